#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace controls {

// What the program tells the application object about itself: the controls name no program.
struct ApplicationIdentity {
    // The application's name and version, as the desktop session and the messages given before
    // any window see them.
    QString name;
    QString version;
    // The window icon; asked for once the application object exists (an icon needs the GUI).
    std::function<QIcon()> icon;
    // A font family the window description names, and the installed families drawn instead.
    struct FontSubstitution {
        QString family;
        QStringList substitutes;
    };
    std::vector<FontSubstitution> fontSubstitutions;
    // The language of the window ("ru"), whatever the session's: Qt's own texts of its widgets
    // and dialogs (context menus, buttons of standard dialogs) are loaded in it, from Qt's
    // translations. Empty: Qt's English.
    QString language;
};

}  // namespace controls
