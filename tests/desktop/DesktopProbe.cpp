// Loaded with LD_PRELOAD into the installed program by the desktop tests, so that the program
// runs exactly as the desktop starts it. Once the main window is up it writes what the window
// shows to $TOLVARIN_PROBE_REPORT, types $TOLVARIN_PROBE_TYPE (if set) at the start of the
// article, and closes the window, which stores the edit. Never installed.

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

QString oneLine(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QStringList boxes;  // the texts of the message boxes the program showed, in order
int attempts = 0;

void probe() {
    // A message box (an error during the start) is noted and answered.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << oneLine(box->text());
        box->done(QMessageBox::Ok);
        QTimer::singleShot(50, probe);
        return;
    }
    QWidget* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1") && w->isVisible()) form = w;
    // The first entry is made current when the window first gets the activation.
    if ((!form || QApplication::activeWindow() != form) && ++attempts < 200) {
        QTimer::singleShot(50, probe);
        return;
    }
    QFile report(QString::fromLocal8Bit(std::getenv("TOLVARIN_PROBE_REPORT")));
    if (!report.open(QIODevice::WriteOnly)) std::abort();
    QString out;
    out += QStringLiteral("window=%1\n").arg(form ? 1 : 0);
    out += QStringLiteral("active=%1\n").arg(QApplication::activeWindow() == form ? 1 : 0);
    if (form) {
        auto* label = form->findChild<QLabel*>(QStringLiteral("Label2"));
        auto* memo = form->findChild<QWidget*>(QStringLiteral("DBMemo2"));
        out += QStringLiteral("headword=%1\n").arg(label ? label->text() : QString());
        out += QStringLiteral("article=%1\n")
                   .arg(memo ? oneLine(memo->property("plainText").toString()) : QString());
        const QString typed = QString::fromUtf8(qgetenv("TOLVARIN_PROBE_TYPE"));
        if (memo && !typed.isEmpty()) {
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
            for (const QChar ch : typed)
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            out += QStringLiteral("typed=%1\n").arg(typed);
        }
    }
    for (const QString& text : boxes)
        out += QStringLiteral("box=%1\n").arg(text);
    report.write(out.toUtf8());
    report.close();
    if (form)
        form->close();
    else
        QCoreApplication::exit(3);
}

void start() {
    if (std::getenv("TOLVARIN_PROBE_REPORT")) QTimer::singleShot(0, probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
