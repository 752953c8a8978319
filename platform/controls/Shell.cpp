#include "platform/controls/Shell.h"

#include <QDesktopServices>

namespace controls {

namespace {
OpenRecorder& recorder() {
    static OpenRecorder instance;
    return instance;
}
}  // namespace

bool isOpenableTarget(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return false;
}

void openTarget(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    if (!isOpenableTarget(url)) return;
    if (recorder()) {
        recorder()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void setOpenRecorder(OpenRecorder r) {
    recorder() = std::move(r);
}

}  // namespace controls
