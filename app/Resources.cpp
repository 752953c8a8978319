#include "app/Resources.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace app {

void initResources() {
    static const bool done = (registerResources(), true);
    (void)done;
}

QIcon mainIcon() {
    initResources();
    QIcon icon;
    for (int side : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/tolvarin-%1.png").arg(side), QSize(side, side));
    return icon;
}

}  // namespace app
