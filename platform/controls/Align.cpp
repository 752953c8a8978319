#include "platform/controls/Align.h"

#include <QEvent>
#include <QWidget>

namespace controls {

namespace {

void place(QWidget* control, TAlign align) {
    const QWidget* parent = control->parentWidget();
    if (!parent) return;
    switch (align) {
        case alClient:
            control->setGeometry(0, 0, parent->width(), parent->height());
            break;
        case alBottom:
            control->setGeometry(0, parent->height() - control->height(), parent->width(),
                                 control->height());
            break;
        case alNone:
            break;
    }
}

// A child of the control that watches the parent's resizes.
class AlignFilter : public QObject {
public:
    AlignFilter(QWidget* control, TAlign align)
        : QObject(control), control_(control), align_(align) {
        if (control->parentWidget()) control->parentWidget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == control_->parentWidget())
            place(control_, align_);
        return false;
    }

private:
    QWidget* control_;
    TAlign align_;
};

}  // namespace

void setAlign(QWidget* control, TAlign align) {
    if (align != alNone) new AlignFilter(control, align);
    place(control, align);
}

}  // namespace controls
