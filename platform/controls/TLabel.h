#pragma once

#include <QLabel>

namespace controls {

// A caption drawn on its parent. It takes no keyboard focus, shows its text as it is (plain
// text, no wrapping) and, with autoSize on, keeps its position and takes the size of its text.
// clicked() is emitted once per click: the left button pressed on the label and released over
// it. A double click counts once, and a press released outside the label counts not at all.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TLabel(QWidget* parent = nullptr);
    explicit TLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitToText();

    bool autoSize_ = true;
    bool pressed_ = false;
};

}  // namespace controls
