#include "app/Identity.h"

#include "app/Resources.h"
#include "app/Version.h"

namespace app {

controls::ApplicationIdentity identity() {
    initResources();
    controls::ApplicationIdentity identity;
    identity.name = ProgramName;
    identity.version = QStringLiteral(TOLVARIN_VERSION);
    identity.icon = mainIcon;
    // The window's texts are Russian; so are Qt's own, the search boxes' and memos' menus.
    identity.language = QStringLiteral("ru");
    // The window names Tahoma and "@Arial Unicode MS"; DejaVu Sans covers Cyrillic and the
    // Udmurt letters ӝ ӟ ӥ ӧ ӵ.
    for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("@Arial Unicode MS")})
        identity.fontSubstitutions.push_back({family, {QStringLiteral("DejaVu Sans")}});
    return identity;
}

}  // namespace app
