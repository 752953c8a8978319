#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace controls {

// A picture drawn unscaled. With autoSize on, the control keeps its position and takes the
// picture's size; with center on, a picture smaller than the control sits in its middle,
// otherwise at its top left. A larger picture is cut at the control's edges.
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool center READ center WRITE setCenter)
    Q_PROPERTY(QString pictureFile READ pictureFile WRITE setPictureFile)

public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    // A JPEG file or Qt resource (":/flag.jpg"), decoded with JpegImage. Throws JpegError.
    QString pictureFile() const { return pictureFile_; }
    void setPictureFile(const QString& path);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool center() const { return center_; }
    void setCenter(bool on);

    QSize sizeHint() const override;
    // Where the picture's top left corner is drawn, in the control's coordinates.
    QPoint pictureOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToPicture();

    QImage picture_;
    QString pictureFile_;
    bool autoSize_ = false;
    bool center_ = false;
};

}  // namespace controls
