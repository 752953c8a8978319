// Linked into a copy of the program for the start-up test on a real desktop: reports on
// standard output every message box the program shows ("shown<TAB>text") and, once the box
// has the activation and stands where the window manager put it, where its OK button is
// ("ready<TAB>x<TAB>y", global coordinates). The program itself is unchanged.

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace {

class BoxProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box) return false;
        if (event->type() == QEvent::Show) {
            std::printf("shown\t%s\n", qPrintable(box->text()));
        } else if (event->type() == QEvent::WindowActivate) {
            const QAbstractButton* ok = box->buttons().value(0);
            const QPoint at = ok ? ok->mapToGlobal(ok->rect().center()) : QPoint();
            std::printf("ready\t%d\t%d\n", at.x(), at.y());
        }
        std::fflush(stdout);
        return false;
    }
};

void installBoxProbe() {
    qApp->installEventFilter(new BoxProbe(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installBoxProbe)
