// What only a real desktop does, on the xcb platform under Xvfb with a window manager
// (xsession.sh starts both): the desktop key scheme's Ctrl+K, the X11 primary selection pasted
// with the middle button, text dragged out of a memo, activation by the window manager, Qt's
// own texts in Russian, and the program's start-up without its dictionary. The input comes as real
// X events from xdotool (XTEST).

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include "platform/controls/TApplication.h"
#include "platform/db/TField.h"
#include "tests/window/WindowTestSupport.h"

using controls::TDBMemo;
using windowtest::Boxes;
using windowtest::Window;
namespace fs = std::filesystem;

namespace {

// Runs xdotool with `arguments`; its events are in the X server's queue when it returns.
bool xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QString at(int value) {
    return QString::number(value);
}

// The pointer to `point` of `widget`, through the server.
bool pointTo(QWidget* widget, const QPoint& point) {
    const QPoint global = widget->mapToGlobal(point);
    return xdotool({"mousemove", "--sync", at(global.x()), at(global.y())});
}

Window readOnlyOrWritable(bool readOnly) {
    return Window([readOnly](const fs::path& folder) {
        windowtest::writeDictionary(folder);
        if (readOnly)
            fs::permissions(folder / "udm.vrk",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    });
}

// What a memo change did: the entry's state when OnChange first ran, and the texts.
struct Watch {
    explicit Watch(Window& w) : w_(w) {
        QObject::connect(w->DBMemo2, &TDBMemo::OnChange, &context_, [this] {
            if (stateAtChange.isEmpty())
                stateAtChange = w_->ADOTable1.State() == db::dsEdit ? "edit" : "browse";
        });
    }
    Window& w_;
    QObject context_;
    QString stateAtChange;
};

// The memo focused in an active window that has the X input focus too, with `from`..`to` of
// its text selected.
bool prepareMemo(Window& w, int from, int to) {
    if (!w.showActive()) return false;
    const QString id = QString::number(w->winId());
    if (!QTest::qWaitFor([&] {
            QProcess focus;
            focus.start(QStringLiteral("xdotool"), {"getwindowfocus"});
            return focus.waitForFinished() && QString(focus.readAll()).trimmed() == id;
        }))
        return false;
    w->DBMemo2->setFocus();
    QTextCursor cursor = w->DBMemo2->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    w->DBMemo2->setTextCursor(cursor);
    return QTest::qWaitFor([&] { return w->DBMemo2->hasFocus(); });
}

const QString kClosedTable =
    QStringLiteral("ADOTable1: Cannot perform this operation on a closed dataset.");

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the xcb platform: run through tests/window/xsession.sh");
    }

    // --- Memo changes that no key list names.

    void memoChanges_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("readOnly");
        for (const char* input : {"Ctrl+K", "middle-click paste", "drag out"}) {
            QTest::newRow(qPrintable(QString("%1, writable").arg(input))) << input << false;
            QTest::newRow(qPrintable(QString("%1, read-only").arg(input))) << input << true;
        }
    }
    void memoChanges() {
        QFETCH(QString, input);
        QFETCH(bool, readOnly);
        Boxes boxes;
        testsupport::WithoutFileOverride guard;
        if (readOnly && !guard.effective())
            QSKIP("root without the power to give up file overrides");
        Window w = readOnlyOrWritable(readOnly);
        QCOMPARE(w->ADOTable1.CanModify(), !readOnly);
        const QString before = w->DBMemo2->text();  // "кыл сущ.\n1) язык\n2) слово"
        Watch watch(w);
        QString expected;
        QPlainTextEdit target;  // where dragged text goes
        if (input == "Ctrl+K") {
            QVERIFY(prepareMemo(w, 4, 4));
            QVERIFY(xdotool({"key", "ctrl+k"}));
            expected = before.left(4) + before.mid(before.indexOf(u'\n'));
        } else if (input == "middle-click paste") {
            QVERIFY(prepareMemo(w, 0, 0));
            QGuiApplication::clipboard()->setText("ВЫБОР", QClipboard::Selection);
            QVERIFY(pointTo(w->DBMemo2->viewport(), {3, 5}));
            QVERIFY(xdotool({"click", "2"}));
            expected = "ВЫБОР" + before;
        } else {
            target.setWindowTitle("target");
            // Beside the centred window, so that the window does not cover it.
            target.resize(160, 120);
            target.move(5, 5);
            target.show();
            QVERIFY(QTest::qWaitForWindowExposed(&target));
            QVERIFY(prepareMemo(w, 0, 3));  // "кыл"
            const QRect word = w->DBMemo2->cursorRect();
            QVERIFY(pointTo(w->DBMemo2->viewport(), {word.left() - 8, word.center().y()}));
            // One run of xdotool for the whole drag: the drag's own event loop holds this
            // thread from the first moves on.
            const QPoint to = target.viewport()->mapToGlobal(target.viewport()->rect().center());
            const QPoint from =
                w->DBMemo2->viewport()->mapToGlobal(QPoint(word.left() - 8, word.center().y()));
            // A person's pace: the drag has begun well before the button comes up.
            QStringList drag{"mousedown", "1", "sleep", "0.2"};
            for (int step = 1; step <= 10; ++step) {
                const QPoint p = from + (to - from) * step / 10;
                drag << "mousemove" << at(p.x()) << at(p.y()) << "sleep"
                     << (step == 1 ? "0.3" : "0.05");
            }
            drag << "sleep"
                 << "0.3"
                 << "mouseup"
                 << "1";
            QProcess dragging;
            // Should the drag miss the button's release, a click at the target ends it
            // rather than the test.
            QTimer::singleShot(8000, &target, [] {
                QProcess::startDetached(QStringLiteral("xdotool"), {"click", "1"});
            });
            dragging.start(QStringLiteral("xdotool"), drag);
            QVERIFY(dragging.waitForStarted());
            QTRY_COMPARE(dragging.state(), QProcess::NotRunning);
            QTRY_COMPARE(target.toPlainText(), QString("кыл"));
            expected = before.mid(3);
        }
        if (readOnly) {
            QTest::qWait(300);  // time for the input to arrive and be refused
            QCOMPARE(w->DBMemo2->text(), before);
            QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
            QCOMPARE(watch.stateAtChange, QString());
        } else {
            QTRY_COMPARE(w->DBMemo2->text(), expected);
            QCOMPARE(watch.stateAtChange, QString("edit"));
            QCOMPARE(w->ADOTable1.State(), db::dsEdit);
        }
        // Leaving the memo hands the text in, or has nothing to hand in.
        w->DBGrid1->setFocus();
        QCOMPARE(boxes.texts(), QStringList{});
        QVERIFY(w->DBGrid1->hasFocus());
    }

    // --- Activation.

    // The window manager shows a minimized start only as an icon; the form is activated when
    // the user first brings the window up (here through the manager, as a task bar would).
    void minimizedStartActivatesWhenBroughtUp() {
        Boxes boxes;
        Window w;
        QSignalSpy activations(&*w, SIGNAL(OnActivate(QObject*)));
        controls::TApplication::showForm(&*w, controls::TApplication::ShowMinimizedNoActivate);
        QTRY_VERIFY(w->windowState() & Qt::WindowMinimized);
        QTest::qWait(500);
        QCOMPARE(activations.count(), 0);
        QVERIFY(!w->isActiveWindow());
        QVERIFY(xdotool({"windowactivate", "--sync", at(int(w->winId()))}));
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(activations.count(), 1);
        QCOMPARE(w->ADOTable1.RecNo(), 1);
        // Placed in the middle of the desktop once it is up.
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        QTRY_COMPARE(w->frameGeometry().topLeft(),
                     controls::TForm::centredOn(desktop, w->frameGeometry().size()));
        // Minimized and brought up again: no second activation.
        w->showMinimized();
        QTRY_VERIFY(!w->isActiveWindow());
        QVERIFY(xdotool({"windowactivate", "--sync", at(int(w->winId()))}));
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(activations.count(), 1);
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // --- Qt's own texts.

    // The context menus of Qt's widgets are Russian like the window, from Qt's translations; the
    // box that asks before a delete keeps its English texts. Real right-clicks and keys.
    void qtTextsAreRussianButDeleteAsksInEnglish() {
        Window w;
        QVERIFY(w.showActive());
        // The menu's texts, read as it shows; the memo's runs its own event loop.
        auto menuTexts = [&](QWidget* widget) {
            QStringList texts;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu || !menu->isVisible()) return;
                poll.stop();
                for (QAction* action : menu->actions())
                    if (!action->isSeparator())
                        texts << action->text().section(u'\t', 0, 0).remove(u'&');
                menu->close();
            });
            poll.start(50);
            if (!pointTo(widget, widget->rect().center()) || !xdotool({"click", "3"})) return texts;
            if (!QTest::qWaitFor([&] { return !texts.isEmpty(); })) return texts;
            QTest::qWait(100);
            return texts;
        };
        for (QWidget* widget : {static_cast<QWidget*>(w->Edit2), w->DBMemo2->viewport()}) {
            const QStringList texts = menuTexts(widget);
            for (const char* russian : {"Отменить действие", "Вырезать", "Копировать", "Вставить",
                                        "Удалить", "Выделить всё"})
                QVERIFY2(texts.contains(QString::fromUtf8(russian)), qPrintable(texts.join(", ")));
        }
        // Ctrl+Delete in the list: the real box, not a test's presenter.
        QString title, text;
        QStringList buttons;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->reject();  // as Cancel: nothing is deleted
        });
        poll.start(50);
        const int rows = w->ADOTable1.RecordCount();
        w->DBGrid1->setFocus();
        QTRY_VERIFY(w->DBGrid1->hasFocus());
        QVERIFY(xdotool({"key", "ctrl+Delete"}));
        QTRY_COMPARE(title, QString("Confirm"));
        QCOMPARE(text, QString("Delete record?"));
        QCOMPARE(buttons, (QStringList{"OK", "Cancel"}));
        QCOMPARE(w->ADOTable1.RecordCount(), rows);
    }

    // --- The program started without its dictionary.

    // Two boxes from the build, then the closed-table box at the first activation, in every
    // run, however soon or late OK is pressed and whether by key or by mouse.
    void missingFileGivesThreeBoxesInEveryRun_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("click");
        QTest::newRow("Return at once") << 50 << false;
        QTest::newRow("click at once") << 50 << true;
        QTest::newRow("Return at a person's pace") << 2500 << false;
        QTest::newRow("click at a person's pace") << 2500 << true;
        QTest::newRow("Return after a second") << 1000 << false;
    }
    void missingFileGivesThreeBoxesInEveryRun() {
        QFETCH(int, delayMs);
        QFETCH(bool, click);
        testsupport::TempDir folder;
        QProcess program;
        program.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(STARTUP_PROBE), {});
        QVERIFY(program.waitForStarted());
        const QString file = QString::fromStdString((folder.path() / "udm.vrk").string());
        const QString notFound = QString("Could not find file '%1'.").arg(file);
        QStringList shown;
        QDeadlineTimer deadline(30000);
        // Answers each box once it is ready; after the third, waits whether another comes.
        QDeadlineTimer quiet(QDeadlineTimer::Forever);
        while (!quiet.hasExpired() && !deadline.hasExpired()) {
            if (!program.canReadLine() && !program.waitForReadyRead(100)) continue;
            const QStringList line = QString::fromUtf8(program.readLine()).chopped(1).split('\t');
            if (line.value(0) == "shown") {
                shown << line.value(1);
            } else if (line.value(0) == "ready") {
                QThread::msleep(ulong(delayMs));
                if (click)
                    QVERIFY(xdotool(
                        {"mousemove", "--sync", line.value(1), line.value(2), "click", "1"}));
                else
                    QVERIFY(xdotool({"key", "Return"}));
                if (shown.size() >= 3) quiet.setRemainingTime(1500);
            }
        }
        QCOMPARE(shown, (QStringList{notFound, notFound, kClosedTable}));
        program.terminate();  // the window closes as on the end of the session
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int main(int argc, char** argv) {
    return windowtest::runTests<DesktopTest>(argc, argv);
}

#include "desktop_test.moc"
