#include "platform/controls/TImage.h"

#include <QPainter>

#include "platform/controls/JpegImage.h"

namespace controls {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TImage::setPicture(const QImage& picture) {
    picture_ = picture;
    fitToPicture();
    updateGeometry();
    update();
}

void TImage::setPictureFile(const QString& path) {
    setPicture(path.isEmpty() ? QImage() : JpegImage::load(path));
    pictureFile_ = path;
}

void TImage::setAutoSize(bool on) {
    autoSize_ = on;
    fitToPicture();
}

void TImage::setCenter(bool on) {
    center_ = on;
    update();
}

void TImage::fitToPicture() {
    if (autoSize_ && !picture_.isNull()) resize(picture_.size());
}

QSize TImage::sizeHint() const {
    return picture_.isNull() ? QSize(105, 105) : picture_.size();
}

QPoint TImage::pictureOrigin() const {
    if (!center_) return {0, 0};
    return {(width() - picture_.width()) / 2, (height() - picture_.height()) / 2};
}

void TImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(pictureOrigin(), picture_);
}

}  // namespace controls
