#include "platform/controls/TApplication.h"

#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/controls/Resources.h"
#include "platform/db/ErrorDisplay.h"

namespace controls {

TApplication* Application = nullptr;

namespace {

thread_local void* lastThrowAddress = nullptr;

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

int presentWithMessageBox(const MessageRequest& request) {
    QMessageBox box(
        request.icon == MessageRequest::Error ? QMessageBox::Critical : QMessageBox::Question,
        request.caption, request.text, QMessageBox::NoButton, request.owner);
    std::vector<QPushButton*> buttons;
    for (const QString& caption : request.buttons)
        buttons.push_back(box.addButton(
            caption, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (request.defaultButton >= 0 && request.defaultButton < int(buttons.size()))
        box.setDefaultButton(buttons[size_t(request.defaultButton)]);
    box.exec();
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
    setApplicationVersion(QStringLiteral("0.1.0.34"));
    setWindowIcon(mainIcon());
}

TApplication::~TApplication() {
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
