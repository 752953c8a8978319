#pragma once

#include <QPoint>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "platform/controls/Shell.h"

// Mouse input through the window system, as a user's: the press grabs the mouse for the widget
// under it, and doubleClick's second press makes a double click. QTest spaces separate clicks
// beyond the double-click interval.
namespace mouse {

inline QPoint inWindow(QWidget* w, QPoint at) {
    return w->mapTo(w->window(), at);
}

inline void press(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(w->window()->windowHandle(), button, {}, inWindow(w, at));
}

inline void release(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(w->window()->windowHandle(), button, {}, inWindow(w, at));
}

inline void click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w->window()->windowHandle(), button, {}, inWindow(w, at));
}

inline void doubleClick(QWidget* w, QPoint at) {
    QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {}, inWindow(w, at));
}

}  // namespace mouse

// Collects what the desktop would have been asked to open while it lives.
class OpenedTargets {
public:
    OpenedTargets() {
        controls::setOpenRecorder([this](const QUrl& url) { urls.push_back(url); });
    }
    ~OpenedTargets() { controls::setOpenRecorder({}); }
    OpenedTargets(const OpenedTargets&) = delete;
    OpenedTargets& operator=(const OpenedTargets&) = delete;

    std::vector<QUrl> urls;
};
