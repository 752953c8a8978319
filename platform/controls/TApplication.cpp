#include "platform/controls/TApplication.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include <cxxabi.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Version.h"
#include "platform/controls/Resources.h"
#include "platform/controls/TForm.h"
#include "platform/db/ErrorDisplay.h"

namespace controls {

TApplication* Application = nullptr;

namespace {

thread_local void* lastThrowAddress = nullptr;

// The signal handler's end of the pipe into the message loop.
int terminationWriteEnd = -1;

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationWriteEnd, &byte, 1);
    errno = saved;
}

QString messageOf(std::exception_ptr error, bool* nested, std::exception_ptr* inner) {
    *nested = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (const auto* n = dynamic_cast<const std::nested_exception*>(&e); n && n->nested_ptr()) {
            *nested = true;
            *inner = n->nested_ptr();
        }
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString typeNameOf(std::exception_ptr error) {
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        type = abi::__cxa_current_exception_type();
    }
    if (!type) return QStringLiteral("Exception");
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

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

// "-iconic" and "-maximized" are the window system's start requests, not the program's own
// options: they are taken out of the arguments like the toolkit's other options.
TApplication::ShowRequest takeShowRequest(int& argc, char** argv) {
    TApplication::ShowRequest request = TApplication::ShowNormal;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-iconic") {
            request = TApplication::ShowMinimizedNoActivate;
        } else if (arg == "-maximized") {
            request = TApplication::ShowMaximized;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return request;
}

}  // namespace

QString titleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString errorMessage(std::exception_ptr error) {
    bool nested = false;
    std::exception_ptr inner;
    QString text = messageOf(error, &nested, &inner);
    while (nested) {
        const QString innerText = messageOf(inner, &nested, &inner);
        if (!innerText.isEmpty()) text = innerText;
    }
    return text;
}

QString withFullStop(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.') return text + u'.';
    return text;
}

QString applicationErrorText(const QString& typeName, const QString& module, uintptr_t offset,
                             const QString& message) {
    QString line = message;
    if (!line.endsWith(u'.')) line += u'.';
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(typeName, module,
             QStringLiteral("%1").arg(qulonglong(offset), 8, 16, QChar(u'0')).toUpper(), line);
}

void recordThrowSite(void* address) {
    lastThrowAddress = address;
}

ThrowSite lastThrowSite() {
    ThrowSite site;
    Dl_info info{};
    if (lastThrowAddress && dladdr(lastThrowAddress, &info) && info.dli_fname) {
        site.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        site.offset = reinterpret_cast<uintptr_t>(lastThrowAddress) -
                      reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    if (site.module.isEmpty())
        site.module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return site;
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), showRequest_(takeShowRequest(argc, argv)) {
    Application = this;
    title_ = titleFromExecutable(applicationFilePath());
    setApplicationName(QStringLiteral("Tolvarin"));
    setApplicationVersion(QStringLiteral(TOLVARIN_VERSION));
    refuseUndrawableScreen();
    setWindowIcon(mainIcon());
    watchSessionEnd();
}

// Qt cannot paint on a screen of fewer than 15 bits per pixel (an 8-bit X server, say): every
// painter fails and the first styled frame crashes. No box could be shown there either, so say
// why on standard error and stop before anything is drawn.
void TApplication::refuseUndrawableScreen() {
    const QScreen* screen = primaryScreen();
    if (!screen || screen->depth() >= 15) return;
    std::fprintf(stderr,
                 "%s cannot draw its window on this display: it has %d bits per pixel, and at "
                 "least 15 are needed.\n",
                 qUtf8Printable(applicationName()),
                 screen->depth());
    std::exit(1);
}

void TApplication::watchSessionEnd() {
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!settleForSessionEnd()) manager.cancel();
    });
    // A session that ends by signals (the service manager's TERM, a hang-up) gets the same
    // chance; the handler only wakes the message loop.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    terminationWriteEnd = ends[1];
    terminationNotifier_ = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(terminationNotifier_, &QSocketNotifier::activated, this,
            [this] { terminationRequested(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool TApplication::settleForSessionEnd() {
    for (QWidget* window : topLevelWidgets()) {
        auto* form = qobject_cast<TForm*>(window);
        if (form && form->isVisible() && !form->CloseQuery()) return false;
    }
    return true;
}

void TApplication::terminationRequested() {
    char bytes[64];
    while (::read(int(terminationNotifier_->socket()), bytes, sizeof bytes) > 0) {
    }
    // Closing the windows ends the message loop once a pending edit is stored; when storing
    // fails the window stays and the error box says why.
    closeAllWindows();
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) return;
    quit();
}

TApplication::~TApplication() {
    if (terminationNotifier_) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        ::close(int(terminationNotifier_->socket()));
        ::close(terminationWriteEnd);
        terminationWriteEnd = -1;
    }
    db::setErrorHandler({});
    delete mainForm_;
    mainForm_ = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    initResources();
    // The window names Tahoma and "@Arial Unicode MS"; DejaVu Sans covers Cyrillic and the
    // Udmurt letters ӝ ӟ ӥ ӧ ӵ.
    for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("@Arial Unicode MS")})
        QFont::insertSubstitutions(family, {QStringLiteral("DejaVu Sans")});
    db::setErrorHandler([this](std::exception_ptr error) { ShowException(error); });
}

void TApplication::setMainForm(QWidget* form) {
    delete mainForm_;
    mainForm_ = form;
}

void TApplication::showApplicationError(std::exception_ptr error) {
    buildFailed_ = true;
    const ThrowSite site = lastThrowSite();
    MessageRequest request;
    request.caption = QStringLiteral("Application Error");
    request.text =
        applicationErrorText(typeNameOf(error), site.module, site.offset, errorMessage(error));
    showMessage(request);
}

void TApplication::showForm(QWidget* form, ShowRequest request) {
    switch (request) {
        case ShowMaximized:
            // Maximized although the frame is fixed; the layout stays at the top left.
            form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            form->showMaximized();
            break;
        case ShowMinimizedNoActivate:
            form->setAttribute(Qt::WA_ShowWithoutActivating);
            form->showMinimized();
            break;
        case ShowNormal:
            form->show();
            form->activateWindow();
            break;
    }
}

int TApplication::Run() {
    if (buildFailed_ || !mainForm_) return 1;
    showForm(mainForm_, showRequest_);
    exec();
    return 0;
}

void TApplication::ShowException(std::exception_ptr error) {
    if (!error) return;
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    MessageRequest request;
    request.caption = title_;
    request.text = withFullStop(errorMessage(error));
    request.owner = activeWindow() ? activeWindow() : mainForm_;
    showMessage(request);
}

int TApplication::showMessage(const MessageRequest& request) {
    if (presenter_) return presenter_(request);
    return presentWithMessageBox(request);
}

void TApplication::setPresenter(MessagePresenter presenter) {
    presenter_ = std::move(presenter);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

void handleException() {
    if (Application) {
        Application->ShowException(std::current_exception());
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(errorMessage(std::current_exception())));
}

}  // namespace controls
