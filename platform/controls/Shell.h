#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace controls {

// The desktop's default action on a link target: a web address opens in the browser, a
// "mailto:" address as a new message in the mail program. Only http, https and mailto targets
// are handed on; anything else is dropped without a word, and so is any failure of the
// desktop: the program shows no message of its own.
void openTarget(const QString& target);

// True for the targets that openTarget hands on.
bool isOpenableTarget(const QUrl& url);

// Replaces the desktop: every target that would be opened goes to the recorder instead.
// An empty recorder brings the desktop back. For tests.
using OpenRecorder = std::function<void(const QUrl&)>;
void setOpenRecorder(OpenRecorder recorder);

}  // namespace controls
