#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/controls/ApplicationIdentity.h"
#include "platform/controls/MessageBox.h"
#include "platform/controls/StartOptions.h"

class QWidget;

namespace controls {

class TerminationSignals;

// An error that ends the work in hand without a message.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

// The title rule: the file name without its folder, cut at its first full stop, every
// character after the first in lower case.
QString titleFromExecutable(const QString& path);

// The application object: title and icon, the error box, the main window's start and the
// message loop. There is one, reachable as controls::Application while it lives.
class TApplication : public QApplication {
    Q_OBJECT

public:
    using ShowRequest = controls::ShowRequest;
    using enum controls::ShowRequest;

    // The program says who it is: name, version, icon and font substitutes.
    TApplication(int& argc, char** argv, const ApplicationIdentity& identity);
    ~TApplication() override;

    QString Title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // The window system's start request; `-iconic` and `-maximized` among the toolkit
    // options ask for a minimized or maximized start (taken out of arguments()).
    ShowRequest showRequest() const { return showRequest_; }
    void setShowRequest(ShowRequest request) { showRequest_ = request; }

    // The program's font substitutes, and the data components' error display.
    void Initialize();
    bool MainFormOnTaskBar = false;

    // Builds the main window. An error that escapes the build is shown in the "Application
    // Error" box, and Run() then ends with exit code 1 without showing a window.
    template <typename Form>
    void CreateForm(Form*& reference) {
        buildFailed_ = false;
        try {
            reference = new Form();
            setMainForm(reference);
        } catch (...) {
            reference = nullptr;
            showApplicationError(std::current_exception());
        }
    }
    // Shows `form` as the start request asks.
    static void showForm(QWidget* form, ShowRequest request);
    // Shows the main window as requested and runs the message loop. 0 after the window closed,
    // 1 when it could not be built.
    int Run();
    QWidget* MainForm() const { return mainForm_; }

    // The error box: shows the error modally unless it is a silent abort.
    void ShowException(std::exception_ptr error);
    void HandleException(std::exception_ptr error) { ShowException(error); }
    int showMessage(const MessageRequest& request);
    void setPresenter(MessagePresenter presenter);

    // The desktop session is ending: every shown window stores its pending edit. False when one
    // could not (its error box said why), so the session's end should be cancelled.
    bool settleForSessionEnd();

    // The last line of defence for an event handler that let an error out.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void setMainForm(QWidget* form);
    // The end of the desktop session, or a request to terminate: the main window is asked to
    // close, so that a pending edit is stored first.
    void watchSessionEnd();
    void refuseUndrawableScreen();
    void loadQtTranslations(const QString& language);
    void terminationRequested();
    void showApplicationError(std::exception_ptr error);

    QString title_;
    ShowRequest showRequest_ = ShowNormal;
    std::vector<ApplicationIdentity::FontSubstitution> fontSubstitutions_;
    QWidget* mainForm_ = nullptr;
    bool buildFailed_ = false;
    MessagePresenter presenter_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
};

extern TApplication* Application;

// Shows the error in flight in the error box; for catch (...) blocks of Qt entry points.
void handleException();

// Runs `work` so that no error leaves it: an error goes to the error box.
template <typename Work>
void guarded(Work&& work) noexcept {
    try {
        work();
    } catch (...) {
        handleException();
    }
}

}  // namespace controls
