// The main window driven with real key and mouse events over a fixture dictionary.

#include <QFontInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <stdexcept>

#include "app/Credits.h"
#include "app/LinkTargets.h"
#include "platform/controls/ErrorText.h"
#include "dictionary/Schema.h"
#include "platform/controls/Shell.h"
#include "platform/controls/TApplication.h"
#include "platform/db/TField.h"
#include "tests/window/WindowTestSupport.h"

using controls::TDBGrid;
using windowtest::Boxes;
using windowtest::entries;
using windowtest::type;
using windowtest::Window;

namespace {

QString article(int index) {
    return controls::TDBMemo::fromFieldText(entries()[size_t(index)].memo);
}

QString headword(int index) {
    return entries()[size_t(index)].udm;
}

// The texts the list shows, top to bottom.
QStringList listed(const TDBGrid* grid) {
    QStringList out;
    for (int row = 0; row < grid->shownRowCount(); ++row)
        out << grid->cellText(row);
    return out;
}

QStringList udmOf(std::initializer_list<int> indexes) {
    QStringList out;
    for (int i : indexes)
        out << headword(i);
    return out;
}

QStringList allUdm() {
    QStringList out;
    for (const auto& e : entries())
        out << e.udm;
    return out;
}

void pressRow(TDBGrid* grid, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(grid->viewport(), button, {}, grid->rowRect(row).center());
    QTest::mouseRelease(grid->viewport(), button, {}, grid->rowRect(row).center());
}

void ctrlTab(QWidget* focus, bool forward = true) {
    if (forward)
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    else
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
}

// The current entry as every bound control shows it.
struct Shows {
    int gridRow1, gridRow2;
    QString memo2, memo1, label2, label1;
};

Shows shows(const TForm1& w) {
    return {w.DBGrid1->currentRow(), w.DBGrid2->currentRow(), w.DBMemo2->text(),
            w.DBMemo1->text(),       w.Label2->text(),        w.Label1->text()};
}

void expectCurrent(const TForm1& w, int row, int entry) {
    const Shows s = shows(w);
    QCOMPARE(s.gridRow1, row);
    QCOMPARE(s.gridRow2, row);
    QCOMPARE(s.memo2, article(entry));
    QCOMPARE(s.memo1, article(entry));
    QCOMPARE(s.label2, headword(entry));
    QCOMPARE(s.label1, headword(entry));
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

    // --- The application object.

    void titleFollowsTheExecutableName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/tolvarin"
                               << "tolvarin";
        QTest::newRow("extension") << "C:/Program/Project1.exe"
                                   << "Project1";
        QTest::newRow("capitals") << "TOLVARIN"
                                  << "Tolvarin";
        QTest::newRow("cyrillic") << "/opt/ТОЛВАРИН.bin"
                                  << "Толварин";
        QTest::newRow("first full stop") << "a.b.c"
                                         << "a";
        QTest::newRow("leading full stop") << ".hidden"
                                           << "";
    }
    void titleFollowsTheExecutableName() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(controls::titleFromExecutable(path), title);
    }

    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Disk full"
                                << "Disk full.";
        QTest::newRow("cyrillic") << "Нет файла ӧ"
                                  << "Нет файла ӧ.";
        QTest::newRow("digit") << "Error 42"
                               << "Error 42.";
        QTest::newRow("colon") << "Reason:"
                               << "Reason:.";
        QTest::newRow("question") << "Why?"
                                  << "Why?.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("comma") << "and,"
                               << "and,";
        QTest::newRow("parenthesis") << "(note)"
                                     << "(note)";
        QTest::newRow("hyphen") << "end -"
                                << "end -";
        QTest::newRow("blank") << "trailing "
                               << "trailing ";
        QTest::newRow("line break") << "two\nlines\n"
                                    << "two\nlines\n";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Boxes boxes;
        controls::Application->ShowException(
            std::make_exception_ptr(std::runtime_error(message.toStdString())));
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].text, shown);
        QCOMPARE(boxes.shown[0].caption, controls::Application->Title());
        QCOMPARE(boxes.shown[0].icon, controls::MessageRequest::Error);
        QCOMPARE(boxes.shown[0].buttons, QStringList{"OK"});
    }

    void innermostNonEmptyMessageIsShown() {
        const auto nested = [](const char* outer, const char* middle, const char* inner) {
            try {
                try {
                    try {
                        throw std::runtime_error(inner);
                    } catch (...) {
                        std::throw_with_nested(std::runtime_error(middle));
                    }
                } catch (...) {
                    std::throw_with_nested(std::runtime_error(outer));
                }
            } catch (...) {
                return controls::errorMessage(std::current_exception());
            }
            return QString();
        };
        QCOMPARE(nested("outer", "middle", "inner"), QString("inner"));
        QCOMPARE(nested("outer", "middle", ""), QString("middle"));
        QCOMPARE(nested("outer", "", ""), QString("outer"));
    }

    void silentAbortShowsNothing() {
        Boxes boxes;
        controls::Application->ShowException(std::make_exception_ptr(controls::EAbort()));
        QVERIFY(boxes.shown.empty());
    }

    void errorEscapingTheBuildStopsTheStart() {
        struct BrokenForm : QWidget {
            BrokenForm() { throw std::logic_error("the layout cannot be read"); }
        };
        Boxes boxes;
        BrokenForm* form = nullptr;
        controls::Application->CreateForm(form);
        QVERIFY(form == nullptr);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(boxes.shown[0].caption, QString("Application Error"));
        const QRegularExpression expected(
            QStringLiteral("^Exception std::logic_error in module window_test at [0-9A-F]{8}\\.\n"
                           "the layout cannot be read\\.$"));
        QVERIFY2(expected.match(boxes.shown[0].text).hasMatch(), qPrintable(boxes.shown[0].text));
        QCOMPARE(controls::Application->Run(), 1);
    }

    // --- Start-up.

    void startShowsTheFirstEntryAndActivatesOnce() {
        Boxes boxes;
        Window w;
        QSignalSpy activations(&*w, SIGNAL(OnActivate(QObject*)));
        // The memos took up the first entry while the window was built; their change events
        // set the labels.
        QCOMPARE(w->Label2->text(), headword(0));
        QVERIFY(w.showActive());
        QCOMPARE(activations.count(), 1);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
        QCOMPARE(QApplication::focusWidget(), w->PageControl1->tabBar());
        QCOMPARE(w->ADOTable1.RecNo(), 1);
        expectCurrent(*w, 0, 0);
        QCOMPARE(w->DBMemo2->document()->blockCount(), 3);  // CR LF: a line break
        QCOMPARE(listed(w->DBGrid1), allUdm());

        // Another window takes the activation and gives it back: no second activation.
        pressRow(w->DBGrid1, 3);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*w));
        QCOMPARE(activations.count(), 1);
        QCOMPARE(w->ADOTable1.RecNo(), 4);
        QVERIFY(boxes.shown.empty());
    }

    void startRequestsForMaximizedAndMinimized() {
        Window maximized;
        controls::TApplication::showForm(&*maximized, controls::TApplication::ShowMaximized);
        QVERIFY(QTest::qWaitForWindowExposed(&*maximized));
        QVERIFY(maximized->windowState() & Qt::WindowMaximized);
        QCOMPARE(maximized->GroupBox1->pos(), QPoint(3, 3));

        Window minimized;
        QSignalSpy activations(&*minimized, SIGNAL(OnActivate(QObject*)));
        controls::TApplication::showForm(&*minimized,
                                         controls::TApplication::ShowMinimizedNoActivate);
        QTest::qWait(50);
        QVERIFY(minimized->windowState() & Qt::WindowMinimized);
        // The offscreen platform activates every window it shows, minimized or not, so that
        // the form is activated only when the user brings the window up cannot be seen here:
        // desktop_test checks it with a window manager.
        minimized->showNormal();
        minimized->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*minimized));
        QCOMPARE(activations.count(), 1);
    }

    void closingTheWindowEndsWithExitCodeZero() {
        testsupport::TempDir folder;
        windowtest::writeDictionary(folder.path());
        TForm1* form = nullptr;
        {
            windowtest::WorkingDirectory cwd(folder.path());
            controls::Application->CreateForm(form);
        }
        QVERIFY(form != nullptr);
        QTimer::singleShot(0, form, [form] { form->close(); });
        QCOMPARE(controls::Application->Run(), 0);
        QVERIFY(!form->isVisible());
    }

    void missingOrCorruptFileGivesTheErrorBoxesInOrder_data() {
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("engineMessage");
        QTest::newRow("missing") << int(Window::NoFile) << "Could not find file '%1'.";
        QTest::newRow("corrupt") << int(Window::Corrupt) << "Unrecognized database format '%1'.";
    }
    void missingOrCorruptFileGivesTheErrorBoxesInOrder() {
        QFETCH(int, content);
        QFETCH(QString, engineMessage);
        Boxes boxes;
        Window w{Window::Content(content)};
        // The connection and then the table each report the engine's failure, for the bare
        // name resolved against the working folder.
        const QString file = QString::fromStdString((w.folder() / "udm.vrk").string());
        QCOMPARE(boxes.texts(), (QStringList{engineMessage.arg(file), engineMessage.arg(file)}));
        QVERIFY(w.showActive());
        QCOMPARE(boxes.texts().value(2),
                 QString("ADOTable1: Cannot perform this operation on a closed dataset."));
        // Usable: empty lists and memos; the searches report or record as they do.
        QCOMPARE(w->DBGrid1->shownRowCount(), 1);
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::NoMarker);
        QCOMPARE(w->DBMemo2->text(), QString());
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        QCOMPARE(boxes.texts().value(3),
                 QString("ADOTable1: Field '%1' not found.")
                     .arg(QString::fromUtf16(dictionary::kUdmAsAsked)));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(boxes.shown.size(), size_t(4));
        for (const auto& shown : boxes.shown)
            QCOMPARE(shown.caption, controls::Application->Title());
    }

    // --- The Udmurt–Russian page.

    void typingNarrowsTheListAndEmptyingRestoresIt() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        QCOMPARE(listed(w->DBGrid1), udmOf({0, 1, 2, 5}));
        expectCurrent(*w, 0, 0);
        type(w->Edit2, "ы");
        QCOMPARE(listed(w->DBGrid1), udmOf({0, 1, 2, 5}));
        QCOMPARE(w->ADOTable1.RecNo(), 1);

        // A row further down, then any change makes the first match current again.
        pressRow(w->DBGrid1, 2);
        expectCurrent(*w, 2, 2);
        w->Edit2->setFocus();
        type(w->Edit2, "л");
        QCOMPARE(listed(w->DBGrid1), udmOf({0, 1}));
        expectCurrent(*w, 0, 0);

        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w->Edit2, Qt::Key_Backspace);
        QCOMPARE(w->Edit2->text(), QString());
        QVERIFY(!w->ADOTable1.Filtered());
        QCOMPARE(listed(w->DBGrid1), allUdm());
        expectCurrent(*w, 0, 0);
        QVERIFY(boxes.shown.empty());
    }

    void textThatMatchesNothingLeavesOneBlankMarkedRow() {
        Window w;
        QVERIFY(w.showActive());
        w->Edit2->setFocus();
        type(w->Edit2, "ӝӝ");
        QCOMPARE(w->DBGrid1->shownRowCount(), 1);
        QCOMPARE(w->DBGrid1->cellText(0), QString());
        QCOMPARE(w->DBGrid1->currentRow(), 0);
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::ArrowMarker);
        QCOMPARE(w->DBMemo2->text(), QString());
        QCOMPARE(w->Label2->text(), QString());
        QCOMPARE(w->Label1->text(), QString());
    }

    void emptyingWithoutAFilterKeepsTheCurrentEntry() {
        Window w;
        QVERIFY(w.showActive());
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        ctrlTab(w->Edit2);
        ctrlTab(w->DBGrid2, false);  // the filter is off now, the text still there
        pressRow(w->DBGrid1, 4);
        w->Edit2->setFocus();
        QTest::keyClick(w->Edit2, Qt::Key_Backspace);
        QCOMPARE(w->Edit2->text(), QString());
        expectCurrent(*w, 4, 4);
    }

    void memoChangeEventRunsExactlyWhenItsTextChanges() {
        Window w;
        QVERIFY(w.showActive());
        QSignalSpy changes(w->DBMemo2, SIGNAL(OnChange(QObject*)));
        pressRow(w->DBGrid1, 1);
        QCOMPARE(changes.count(), 1);
        pressRow(w->DBGrid1, 1);  // the current row: nothing moves
        QCOMPARE(changes.count(), 1);
        pressRow(w->DBGrid1, 6);
        QCOMPARE(changes.count(), 2);
        pressRow(w->DBGrid1, 7);  // the same article
        QCOMPARE(changes.count(), 2);
        // Filter off (whole table's first entry) and on (the same entry): the text stays.
        pressRow(w->DBGrid1, 0);
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        const int afterFirstKey = changes.count();
        type(w->Edit2, "ы");
        QCOMPARE(changes.count(), afterFirstKey);
    }

    void closingTheWindowAnnouncesNoMemoChange() {
        // A memo going away with its window has not changed: a handler outside the window
        // must not hear from it while the window is torn down.
        int changes = 0;
        auto w = std::make_unique<Window>();
        QVERIFY(w->showActive());
        for (controls::TDBMemo* memo : {(*w)->DBMemo1, (*w)->DBMemo2})
            connect(memo, &controls::TDBMemo::OnChange, this, [&changes] { ++changes; });
        w.reset();
        QCOMPARE(changes, 0);
    }

    void headwordLabelsFollowEveryMoveAndShowAmpersands() {
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 6);
        pressRow(w->DBGrid1, 7);  // same article as row 6: the memos do not change
        QCOMPARE(w->Label2->text(), headword(7));
        QCOMPARE(w->Label1->text(), headword(7));
        pressRow(w->DBGrid1, 8);
        QCOMPARE(w->Label2->text(), QString("A&B"));
        // Drawn as it is: as wide as the whole text, ampersand included.
        QVERIFY(w->Label2->width() >= w->Label2->fontMetrics().horizontalAdvance("A&B"));
        QVERIFY(w->Label2->width() > w->Label2->fontMetrics().horizontalAdvance("AB"));
    }

    void editedArticleIsStoredBeforeTheCursorMoves() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 0);
        w->DBMemo2->setFocus();
        QTest::keyClick(w->DBMemo2, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(w->DBMemo2, Qt::Key_Return);
        type(w->DBMemo2, "3) речь");
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::EditMarker);
        QCOMPARE(w->Label2->text(), headword(0));
        pressRow(w->DBGrid1, 1);
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::ArrowMarker);
        QCOMPARE(windowtest::storedArticles(w.folder()).value(0),
                 entries()[0].memo + "\r\n3) речь");
        pressRow(w->DBGrid1, 0);
        QCOMPARE(w->DBMemo1->text(), article(0) + "\n3) речь");
        QVERIFY(boxes.shown.empty());
    }

    // --- The Russian–Udmurt page.

    void enterAndButtonSearchTheRussianText() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        w->PageControl1->setActivePage(w->TabSheet2);
        pressRow(w->DBGrid2, 3);
        w->Edit1->setFocus();
        type(w->Edit1, "слово");
        QVERIFY(!w->ADOTable1.Filtered());  // typing alone does not search
        expectCurrent(*w, 3, 3);

        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QCOMPARE(listed(w->DBGrid2), (QStringList{entries()[0].rus, entries()[1].rus}));
        expectCurrent(*w, 0, 0);
        QCOMPARE(w->Edit1->text(), QString("слово"));

        pressRow(w->DBGrid2, 1);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(listed(w->DBGrid2), (QStringList{entries()[0].rus, entries()[1].rus}));
        expectCurrent(*w, 0, 0);
        pressRow(w->DBGrid2, 1);
        QTest::keyClick(w->Edit1, Qt::Key_M,
                        Qt::ControlModifier);  // Ctrl+M types the Enter character
        expectCurrent(*w, 0, 0);
        QCOMPARE(w->Edit1->text(), QString("слово"));

        // The empty text finds every entry that has Russian text.
        w->Edit1->clear();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(w->DBGrid2->shownRowCount(), int(entries().size()));
        QVERIFY(boxes.shown.empty());
    }

    void bothPagesFollowTheOneCursor() {
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 3, Qt::RightButton);  // any button makes the row current
        expectCurrent(*w, 3, 3);
        w->PageControl1->setActivePage(w->TabSheet2);
        pressRow(w->DBGrid2, 9, Qt::MiddleButton);
        expectCurrent(*w, 9, 9);
    }

    // --- Switching pages.

    void pageSwitchesClearTheFilterAndKeepTheSearchText() {
        Window w;
        QVERIFY(w.showActive());
        QSignalSpy switches(w->PageControl1, SIGNAL(OnChange(QObject*)));
        w->Edit2->setFocus();
        type(w->Edit2, "кыл");
        QVERIFY(w->ADOTable1.Filtered());

        // From a control of the page: the new page's first control takes the focus.
        ctrlTab(w->Edit2);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet2);
        QCOMPARE(QApplication::focusWidget(), w->DBGrid2);
        QVERIFY(!w->ADOTable1.Filtered());
        QCOMPARE(w->DBGrid2->shownRowCount(), int(entries().size()));
        QCOMPARE(w->Edit2->text(), QString("кыл"));

        w->Edit1->setFocus();
        type(w->Edit1, "слово");
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        QVERIFY(w->ADOTable1.Filtered());
        ctrlTab(w->Edit1);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet3);
        QCOMPARE(QApplication::focusWidget(), w->Memo1);
        QVERIFY(!w->ADOTable1.Filtered());
        QCOMPARE(w->Edit1->text(), QString("слово"));

        ctrlTab(w->Memo1);  // wraps to the first page
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
        QCOMPARE(QApplication::focusWidget(), w->DBGrid1);
        ctrlTab(w->DBGrid1, false);  // and back to the last
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet3);
        QCOMPARE(switches.count(), 4);
    }

    void tabRowSwitchesKeepTheFocusThere() {
        Window w;
        QVERIFY(w.showActive());
        QSignalSpy switches(w->PageControl1, SIGNAL(OnChange(QObject*)));
        QTabBar* tabs = w->PageControl1->tabBar();
        QCOMPARE(QApplication::focusWidget(), tabs);

        QTest::keyClick(tabs, Qt::Key_Right);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet2);
        QTest::keyClick(tabs, Qt::Key_Left);
        QTest::keyClick(tabs, Qt::Key_Left);  // no wrapping with the arrows
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
        ctrlTab(tabs, false);
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet3);
        QCOMPARE(QApplication::focusWidget(), tabs);

        w->Edit2->setFocus();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
        QCOMPARE(QApplication::focusWidget(), tabs);
        QCOMPARE(switches.count(), 4);

        // A switch made by the program is no user's switch.
        type(w->Edit2, "к");
        w->PageControl1->setActivePage(w->TabSheet2);
        QCOMPARE(switches.count(), 4);
        QVERIFY(w->ADOTable1.Filtered());
    }

    void switchWithoutAFilterKeepsTheCurrentEntry() {
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 5);
        ctrlTab(w->DBGrid1);
        expectCurrent(*w, 5, 5);
    }

    // --- Layout and look.

    void windowAndControlsSitWhereTheDescriptionPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(3, 3, 270, 574);
        QTest::newRow("DBGrid1") << "DBGrid1" << QRect(3, 48, 259, 515);
        QTest::newRow("Edit2") << "Edit2" << QRect(3, 21, 256, 21);
        QTest::newRow("GroupBox4") << "GroupBox4" << QRect(279, 3, 562, 574);
        QTest::newRow("DBMemo2") << "DBMemo2" << QRect(3, 48, 556, 516);
        QTest::newRow("GroupBox2") << "GroupBox2" << QRect(3, 3, 270, 566);
        QTest::newRow("DBGrid2") << "DBGrid2" << QRect(8, 50, 259, 515);
        QTest::newRow("Edit1") << "Edit1" << QRect(8, 21, 177, 21);
        QTest::newRow("Button1") << "Button1" << QRect(185, 19, 75, 25);
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(279, 3, 562, 566);
        QTest::newRow("DBMemo1") << "DBMemo1" << QRect(3, 48, 556, 499);
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 602, 867, 19);
        QTest::newRow("Image1") << "Image1" << QRect(300, 210, 300, 200);
        QTest::newRow("Memo2") << "Memo2" << QRect(3, 487, 649, 42);
        QTest::newRow("Memo1") << "Memo1" << QRect(3, 528, 649, 89);
    }
    void windowAndControlsSitWhereTheDescriptionPutsThem() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        Window w;
        QCOMPARE(w->size(), QSize(875, 649));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->TabSheet1->size(), QSize(867, 621));
        QCOMPARE(w->findChild<QWidget*>(name)->geometry(), geometry);
    }

    void windowIsCentredOnTheWholeDesktop_data() {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("topLeft");
        QTest::newRow("one monitor") << QRect(0, 0, 1920, 1080) << QPoint(523, 216);
        QTest::newRow("two side by side") << QRect(0, 0, 3840, 1080) << QPoint(1483, 216);
        QTest::newRow("left of the primary") << QRect(-1920, 0, 3840, 1080) << QPoint(-437, 216);
        QTest::newRow("odd sizes") << QRect(0, 0, 1281, 801) << QPoint(203, 76);
        QTest::newRow("narrow and low") << QRect(10, 20, 800, 600) << QPoint(10, 20);
    }
    void windowIsCentredOnTheWholeDesktop() {
        QFETCH(QRect, desktop);
        QFETCH(QPoint, topLeft);
        QCOMPARE(controls::TForm::centredOn(desktop, QSize(875, 649)), topLeft);
    }

    void fontsCoverCyrillicAndUdmurtLetters() {
        Window w;
        QCOMPARE(w->font().pixelSize(), 11);
        QCOMPARE(w->Edit2->font().pixelSize(), 11);
        QCOMPARE(w->DBGrid1->font().pixelSize(), 13);
        QCOMPARE(w->Label2->font().pixelSize(), 16);
        QVERIFY(w->Label2->font().bold());
        QCOMPARE(w->Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(w->Label3->font().pixelSize(), 21);
        QVERIFY(w->Label3->font().underline());
        QVERIFY(!w->Label4->font().underline());
        for (QWidget* control : {static_cast<QWidget*>(&*w), static_cast<QWidget*>(w->DBGrid1),
                                 static_cast<QWidget*>(w->Label2)}) {
            QCOMPARE(QFontInfo(control->font()).family(), QString("DejaVu Sans"));
            for (const QChar letter : QString("ӝӟӥӧӵЖжЯя"))
                QVERIFY(control->fontMetrics().inFont(letter));
        }
    }

    void listsShowOneColumnWithoutHeaderCutAtTheEdge() {
        Window w;
        QVERIFY(w.showActive());
        const int digit = w->DBGrid1->fontMetrics().horizontalAdvance(QChar(u'0'));
        QCOMPARE(w->DBGrid1->visibleFieldName(), QString::fromUtf16(dictionary::kUdm));
        QCOMPARE(w->DBGrid1->visibleColumnWidth(), 255 * digit + 4);
        QCOMPARE(w->DBGrid2->visibleFieldName(), QString::fromUtf16(dictionary::kRus));
        QCOMPARE(w->DBGrid2->visibleColumnWidth(), 1250);
        QCOMPARE(w->DBGrid1->rowRect(0).top(), 0);  // no header row
        QCOMPARE(w->DBGrid1->cellText(0), headword(0));
        QVERIFY(!w->DBGrid2->horizontalScrollBar()->isVisible());
        QVERIFY(w->DBGrid1->verticalScrollBar()->isVisible());
    }

    void currentRowIsHighlightedAlsoWithoutFocus() {
        Window w;
        QVERIFY(w.showActive());
        pressRow(w->DBGrid1, 2);
        w->Edit2->setFocus();
        QVERIFY(!w->DBGrid1->hasFocus());
        const QImage image = w->DBGrid1->viewport()->grab().toImage();
        const int x = w->DBGrid1->viewport()->width() - 4;
        const QColor highlight = w->DBGrid1->palette().color(QPalette::Active, QPalette::Highlight);
        QCOMPARE(image.pixelColor(x, w->DBGrid1->rowRect(2).center().y()), highlight);
        QVERIFY(image.pixelColor(x, w->DBGrid1->rowRect(1).center().y()) != highlight);
        // The marker column holds the arrow on the current row only.
        const auto darkIn = [&](int row) {
            const QRect cell(0, w->DBGrid1->rowRect(row).top(), TDBGrid::kIndicatorWidth,
                             w->DBGrid1->rowHeight());
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left() + 1; x < cell.right(); ++x)
                    if (image.pixelColor(x, y).lightness() < 60) return true;
            return false;
        };
        QVERIFY(darkIn(2));
        QVERIFY(!darkIn(1));
    }

    void scrollBarShowsTheCursor() {
        Window w;
        QVERIFY(w.showActive());
        QScrollBar* bar = w->DBGrid1->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), 1);
        pressRow(w->DBGrid1, 6);
        QCOMPARE(bar->value(), 7);
        // The list moves when the dragged thumb is released, to the entry of that number.
        bar->setSliderDown(true);
        bar->setSliderPosition(3);
        QCOMPARE(w->ADOTable1.RecNo(), 7);
        bar->setSliderDown(false);
        QCOMPARE(w->ADOTable1.RecNo(), 3);
        expectCurrent(*w, 2, 2);

        // With a filter on, the thumb has five places: first, in between, last.
        w->Edit2->setFocus();
        type(w->Edit2, "к");
        QCOMPARE(bar->maximum() - bar->minimum(), 4);
        QCOMPARE(bar->value(), bar->minimum());
        QTest::keyClick(w->DBGrid1, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(w->DBGrid1, Qt::Key_Up);
        QCOMPARE(bar->value(), bar->minimum() + 2);
    }

    // --- The About page.

    void linksOpenTheirTargets() {
        Window w;
        QVERIFY(w.showActive());
        w->PageControl1->setActivePage(w->TabSheet3);
        QCOMPARE(w->Label3->text(), QString("Сайт программы: ") + ProgramSiteUrl);
        QCOMPARE(w->Label8->text(), PartnerSiteUrl);
        std::vector<QUrl> opened;
        controls::setOpenRecorder([&](const QUrl& url) { opened.push_back(url); });
        const std::vector<std::pair<controls::TLabel*, QString>> links = {
            {w->Label3, ProgramSiteUrl},    {w->Label4, ForumPageUrl},
            {w->Label6, DevelopersMailUrl}, {w->Label7, DictionaryMailUrl},
            {w->Label8, PartnerSiteUrl},    {w->Label9, PdfPageUrl},
            {w->Label10, DocFileUrl},       {w->Label11, CoursesMailUrl}};
        for (const auto& [label, target] : links) {
            opened.clear();
            QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
            QCOMPARE(opened.size(), size_t(1));
            QCOMPARE(opened[0], QUrl(target));
            QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        }
        opened.clear();
        QTest::mouseClick(w->Label5, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(w->Image1, Qt::LeftButton, {}, QPoint(150, 100));
        QVERIFY(opened.empty());
        controls::setOpenRecorder({});
    }

    void aboutPageHoldsTheCreditsAndTheFlagInOrder() {
        Window w;
        QStringList order;
        for (QObject* child : w->TabSheet3->children())
            if (child->isWidgetType()) order << child->objectName();
        QCOMPARE(order, (QStringList{"Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
                                     "Image1", "Label9", "Label10", "Label11", "Memo1", "Memo2"}));
        QCOMPARE(w->Memo1->toPlainText(), Memo1Text);
        QCOMPARE(w->Memo2->toPlainText(), Memo2Text);
        QVERIFY(w->Memo1->toPlainText().startsWith(
            "Основано на тексте Удмуртско-русского словаря: \n"));
        QVERIFY(w->Memo1->toPlainText().endsWith("\nСловарь содержит дополнения."));
        QVERIFY(w->Memo1->isReadOnly() && w->Memo2->isReadOnly());
        QCOMPARE(w->Image1->picture().size(), QSize(300, 200));
    }

    void aboutPageTabOrderIsMemo1Memo2TabRow() {
        Window w;
        QVERIFY(w.showActive());
        w->PageControl1->setActivePage(w->TabSheet3);
        w->Memo1->setFocus();
        QTest::keyClick(w->Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Memo2);
        QTest::keyClick(w->Memo2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->PageControl1->tabBar());
        QTest::keyClick(w->PageControl1->tabBar(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Memo1);
    }

    void searchPagesTabOrder() {
        Window w;
        QVERIFY(w.showActive());
        const auto chain = [&](QWidget* start, int steps) {
            QList<QWidget*> seen{start};
            start->setFocus();
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                seen << QApplication::focusWidget();
            }
            return seen;
        };
        QWidget* tabs = w->PageControl1->tabBar();
        QCOMPARE(chain(tabs, 4), (QList<QWidget*>{tabs, w->DBGrid1, w->Edit2, w->DBMemo2, tabs}));
        w->PageControl1->setActivePage(w->TabSheet2);
        QCOMPARE(chain(tabs, 5),
                 (QList<QWidget*>{tabs, w->DBGrid2, w->Edit1, w->Button1, w->DBMemo1, tabs}));
    }
};

int main(int argc, char** argv) {
    return windowtest::runTests<WindowTest>(argc, argv);
}

#include "window_test.moc"
