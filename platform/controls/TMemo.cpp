#include "platform/controls/TMemo.h"

namespace controls {

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setWordWrap(true);
    setScrollBars(ssNone);
    setBorderStyle(bsSingle);
    setColor(clWindow);
    // The edit box's own margin, not the text document's wider default.
    document()->setDocumentMargin(2);
}

void TMemo::setWordWrap(bool on) {
    setLineWrapMode(on ? WidgetWidth : NoWrap);
}

void TMemo::setScrollBars(ScrollStyle style) {
    scrollBars_ = style;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    const bool vertical = style == ssVertical || style == ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::setBorderStyle(BorderStyle style) {
    setFrameShape(style == bsNone ? NoFrame : StyledPanel);
}

void TMemo::setColor(Color color) {
    color_ = color;
    // A role rather than a fixed colour, so the box follows the palette it inherits.
    viewport()->setBackgroundRole(color == clBtnFace ? QPalette::Window : QPalette::Base);
}

void TMemo::setReadOnly(bool on) {
    QPlainTextEdit::setReadOnly(on);
    if (on) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

}  // namespace controls
