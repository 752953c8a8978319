#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>

class QSocketNotifier;
class QWidget;

namespace controls {

// An error that ends the work in hand without a message.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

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

// The title rule: the file name without its folder, cut at its first full stop, every
// character after the first in lower case.
QString titleFromExecutable(const QString& path);
// The error's message, or that of the innermost nested error whose message is not empty.
QString errorMessage(std::exception_ptr error);
// A "." is added when the text ends in a character whose code is above that of ".".
QString withFullStop(const QString& text);
// "Exception <type> in module <module> at <offset>." and the message on the next line.
QString applicationErrorText(const QString& typeName, const QString& module, uintptr_t offset,
                             const QString& message);

// The application object: title and icon, the error box, the main window's start and the
// message loop. There is one, reachable as controls::Application while it lives.
class TApplication : public QApplication {
    Q_OBJECT

public:
    enum ShowRequest { ShowNormal, ShowMaximized, ShowMinimizedNoActivate };

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // The window system's start request; `-iconic` and `-maximized` among the toolkit
    // options ask for a minimized or maximized start (taken out of arguments()).
    ShowRequest showRequest() const { return showRequest_; }
    void setShowRequest(ShowRequest request) { showRequest_ = request; }

    // Font substitutes, resources, and the data components' error display.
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
    void terminationRequested();
    void showApplicationError(std::exception_ptr error);

    QString title_;
    ShowRequest showRequest_ = ShowNormal;
    QWidget* mainForm_ = nullptr;
    bool buildFailed_ = false;
    MessagePresenter presenter_;
    QSocketNotifier* terminationNotifier_ = nullptr;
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

// Where the last error of this thread was thrown, when the program records it.
struct ThrowSite {
    QString module;
    uintptr_t offset = 0;
};
ThrowSite lastThrowSite();
// Called by the program's throw hook with the address that raised an error.
void recordThrowSite(void* address);

}  // namespace controls
