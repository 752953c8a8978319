#include "platform/controls/TApplication.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QScreen>
#include <QSessionManager>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "platform/controls/ErrorText.h"
#include "platform/controls/TForm.h"
#include "platform/controls/TerminationSignals.h"
#include "platform/controls/ThrowSite.h"
#include "platform/db/ErrorDisplay.h"

namespace controls {

TApplication* Application = nullptr;

QString titleFromExecutable(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

TApplication::TApplication(int& argc, char** argv, const ApplicationIdentity& identity)
    : QApplication(argc, argv),
      showRequest_(takeShowRequest(argc, argv)),
      fontSubstitutions_(identity.fontSubstitutions) {
    Application = this;
    title_ = titleFromExecutable(applicationFilePath());
    setApplicationName(identity.name);
    setApplicationVersion(identity.version);
    refuseUndrawableScreen();
    loadQtTranslations(identity.language);
    if (identity.icon) setWindowIcon(identity.icon());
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
                 qUtf8Printable(applicationName()), screen->depth());
    std::exit(1);
}

// Qt's own translations, where the Qt packages of the system put them; without them the widgets
// speak Qt's English, and the program goes on.
void TApplication::loadQtTranslations(const QString& language) {
    if (language.isEmpty()) return;
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_") + language,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

void TApplication::watchSessionEnd() {
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!settleForSessionEnd()) manager.cancel();
    });
    terminationSignals_ = std::make_unique<TerminationSignals>([this] { terminationRequested(); });
}

bool TApplication::settleForSessionEnd() {
    for (QWidget* window : topLevelWidgets()) {
        auto* form = qobject_cast<TForm*>(window);
        if (form && form->isVisible() && !form->CloseQuery()) return false;
    }
    return true;
}

void TApplication::terminationRequested() {
    // Closing the windows ends the message loop once a pending edit is stored; when storing
    // fails the window stays and the error box says why.
    closeAllWindows();
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) return;
    quit();
}

TApplication::~TApplication() {
    terminationSignals_.reset();
    db::setErrorHandler({});
    delete mainForm_;
    mainForm_ = nullptr;
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    for (const ApplicationIdentity::FontSubstitution& substitution : fontSubstitutions_)
        QFont::insertSubstitutions(substitution.family, substitution.substitutes);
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
        applicationErrorText(errorTypeName(error), site.module, site.offset, errorMessage(error));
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
