#pragma once

#include <QIcon>
#include <QString>

namespace app {

// The program's compiled-in resources (resources/resources.qrc) live in a static library, whose
// registration the linker would drop unless someone refers to it: call this once before the
// first use (identity() and mainIcon() do).
void initResources();

// The flag picture, a baseline JPEG.
inline const QString kFlagPicture = QStringLiteral(":/flag.jpg");

// MAINICON: the red eight-pointed star in 16, 32 and 48 pixels.
QIcon mainIcon();

}  // namespace app
