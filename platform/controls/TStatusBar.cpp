#include "platform/controls/TStatusBar.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include "platform/controls/Align.h"

namespace controls {

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TStatusBar::setPanelWidth(int width) {
    panelWidth_ = width;
    update();
}

void TStatusBar::setAlignBottom(bool on) {
    if (on && !alignBottom_) setAlign(this, alBottom);
    alignBottom_ = on;
}

QRect TStatusBar::panelRect() const {
    return QRect(0, 2, panelWidth_, height() - 2);
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = panelRect();
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
}

}  // namespace controls
