#pragma once

#include <QObject>

class QWidget;

namespace controls {

// How a control follows its parent's size: alClient fills the parent, alBottom keeps the
// control's height at the parent's bottom edge across its whole width.
enum TAlign { alNone, alClient, alBottom };

// Places `control` by `align` now and whenever its parent is resized. Called once per control.
void setAlign(QWidget* control, TAlign align);

}  // namespace controls
