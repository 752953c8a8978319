#pragma once

#include <QPlainTextEdit>

namespace controls {

// A multi-line edit box as the window declares one. Tab moves the focus on rather than
// typing a tab. Read-only, its text can still be selected with the mouse and the keyboard
// and copied; the caret stays visible.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)
    Q_PROPERTY(ScrollStyle scrollBars READ scrollBars WRITE setScrollBars)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(Color color READ color WRITE setColor)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    enum ScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(ScrollStyle)
    enum BorderStyle { bsNone, bsSingle };
    Q_ENUM(BorderStyle)
    // The background, by the system colour it follows.
    enum Color { clWindow, clBtnFace };
    Q_ENUM(Color)

    explicit TMemo(QWidget* parent = nullptr);

    bool wordWrap() const { return lineWrapMode() != NoWrap; }
    void setWordWrap(bool on);
    ScrollStyle scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollStyle style);
    BorderStyle borderStyle() const { return frameShape() == NoFrame ? bsNone : bsSingle; }
    void setBorderStyle(BorderStyle style);
    Color color() const { return color_; }
    void setColor(Color color);
    void setReadOnly(bool on);

private:
    ScrollStyle scrollBars_ = ssNone;
    Color color_ = clWindow;
};

}  // namespace controls
