#include "platform/controls/MessageBox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace controls {

namespace {

// A message box that can stand in the middle of its screen; QDialog would centre it over its
// parent.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool centreOnScreen = false;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // settles the box's size
        if (!centreOnScreen) return;
        const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
        const QScreen* screen =
            anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
};

}  // namespace

int presentWithMessageBox(const MessageRequest& request) {
    MessageBox box(
        request.icon == MessageRequest::Error ? QMessageBox::Critical : QMessageBox::Question,
        request.caption, request.text, QMessageBox::NoButton, request.owner);
    box.centreOnScreen = request.centreOnScreen;
    std::vector<QPushButton*> buttons;
    for (const QString& caption : request.buttons)
        buttons.push_back(box.addButton(
            caption, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (request.defaultButton >= 0 && request.defaultButton < int(buttons.size()))
        box.setDefaultButton(buttons[size_t(request.defaultButton)]);
    box.exec();
    // The owner gets the focus back, whatever the window manager activates next.
    if (request.owner && request.owner->isVisible()) request.owner->window()->activateWindow();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return int(i);
    return -1;
}

}  // namespace controls
