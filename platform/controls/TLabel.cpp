#include "platform/controls/TLabel.h"

#include <QEvent>
#include <QMouseEvent>

namespace controls {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFocusPolicy(Qt::NoFocus);
}

TLabel::TLabel(const QString& text, QWidget* parent) : TLabel(parent) {
    setText(text);
}

void TLabel::setText(const QString& text) {
    QLabel::setText(text);
    fitToText();
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    fitToText();
}

void TLabel::fitToText() {
    if (autoSize_) resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitToText();
}

// The label takes the button itself (no text interaction), so the release comes back here.
void TLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// The second press of a double click arrives as this event (QWidget would take it for a press):
// the first press and release made the click already, so this one starts none.
void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    event->accept();
}

}  // namespace controls
