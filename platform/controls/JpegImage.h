#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <stdexcept>

namespace controls {

// A picture that cannot be decoded: not a JPEG, corrupt, truncated or too large.
class JpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes JPEG pictures with libjpeg itself, not through Qt's image plugins, so the program
// depends on the one library it names and on no plugin being installed.
class JpegImage {
public:
    // Pictures larger than this are refused before any pixel memory is taken.
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

    // An RGB picture of the data's size. Any libjpeg warning (corrupt or missing data) counts
    // as a failure: a half-grey picture is never shown.
    static QImage decode(const QByteArray& data);
    // Reads the file (a Qt resource path such as ":/flag.jpg" works too) and decodes it.
    static QImage load(const QString& path);
};

}  // namespace controls
