#include "platform/controls/JpegImage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace controls {

namespace {

// libjpeg's default error handling prints and calls exit(); ours records the text and jumps
// back to the decoder, which turns it into an exception once libjpeg's frames are gone.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings mean corrupt or missing data; trace messages (level > 0) are dropped.
void onMessage(j_common_ptr info, int level) {
    if (level < 0) onError(info);
}

void silent(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager err;
    bool created = false;
    QImage image;
};

// Records a failure found by our own checks.
bool refuse(Decoder* d, const char* message) {
    std::snprintf(d->err.message, sizeof d->err.message, "%s", message);
    return false;
}

// Keeps only plain data in its own frame, so the longjmp from libjpeg skips no destructor.
bool runDecoder(Decoder* d, const unsigned char* bytes, unsigned long size) {
    d->info.err = jpeg_std_error(&d->err.base);
    d->err.base.error_exit = onError;
    d->err.base.emit_message = onMessage;
    d->err.base.output_message = silent;
    d->err.message[0] = '\0';
    if (setjmp(d->err.jump)) return false;

    jpeg_create_decompress(&d->info);
    d->created = true;
    d->info.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_mem_src(&d->info, bytes, size);
    jpeg_read_header(&d->info, TRUE);
    if (d->info.image_width > unsigned(JpegImage::kMaxSide) ||
        d->info.image_height > unsigned(JpegImage::kMaxSide) ||
        qint64(d->info.image_width) * d->info.image_height > JpegImage::kMaxPixels) {
        std::snprintf(d->err.message, sizeof d->err.message,
                      "The picture is too large (%u x %u pixels)", d->info.image_width,
                      d->info.image_height);
        return false;
    }
    d->info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d->info);
    if (d->info.output_components != 3) return refuse(d, "Unexpected number of colour components");
    d->image = QImage(int(d->info.output_width), int(d->info.output_height), QImage::Format_RGB888);
    if (d->image.isNull()) return refuse(d, "Not enough memory for the picture");
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = d->image.scanLine(int(d->info.output_scanline));
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1)
            return refuse(d, "The picture data ends early");
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

}  // namespace

QImage JpegImage::decode(const QByteArray& data) {
    Decoder d{};
    const bool ok = runDecoder(&d, reinterpret_cast<const unsigned char*>(data.constData()),
                               static_cast<unsigned long>(data.size()));
    if (d.created) jpeg_destroy_decompress(&d.info);
    if (ok) return d.image;
    throw JpegError(std::string("Cannot decode the JPEG picture: ") + d.err.message);
}

QImage JpegImage::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JpegError("Cannot read the picture " + path.toStdString() + ": " +
                        file.errorString().toStdString());
    return decode(file.readAll());
}

}  // namespace controls
