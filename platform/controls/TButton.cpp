#include "platform/controls/TButton.h"

namespace controls {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Enter presses the focused button, as Space does; it is still no default button.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] { emit OnClick(this); });
}

}  // namespace controls
