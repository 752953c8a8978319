#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace controls {

// A message box the program would show. The default presenter shows a modal QMessageBox;
// tests install their own and answer without a modal loop.
struct MessageRequest {
    enum Icon { Error, Question };
    QString caption;
    QString text;
    Icon icon = Error;
    QStringList buttons{QStringLiteral("OK")};
    int defaultButton = 0;
    QWidget* owner = nullptr;
    // Centred on the owner's screen rather than over the owner.
    bool centreOnScreen = false;
};
// Returns the index of the button pressed; -1 when the box was closed without one.
using MessagePresenter = std::function<int(const MessageRequest&)>;

// The default presenter: a modal box; the first button accepts, the others reject.
int presentWithMessageBox(const MessageRequest& request);

}  // namespace controls
