#pragma once

#include <QString>

#include "platform/controls/ApplicationIdentity.h"

namespace app {

inline const QString ProgramName = QStringLiteral("Tolvarin");

// The program as the application object presents it: name, version, icon and the fonts that
// stand in for those the window description names. Registers the program's compiled-in
// resources first, which the icon and the window's picture come from.
controls::ApplicationIdentity identity();

}  // namespace app
