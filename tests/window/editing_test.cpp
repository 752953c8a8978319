// Moving through the entry lists, changing articles and deleting entries, with real key and
// mouse events over a fixture dictionary; every change is read back from the file.

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <csignal>
#include <functional>

#include "dictionary/Schema.h"
#include "jet/text/Unicode.h"
#include "platform/controls/TApplication.h"
#include "platform/db/DataChangeLink.h"
#include "platform/db/TField.h"
#include "tests/window/WindowTestSupport.h"

using controls::TDBGrid;
using controls::TDBMemo;
using windowtest::Boxes;
using windowtest::entries;
using windowtest::storedArticles;
using windowtest::storedRows;
using windowtest::type;
using windowtest::Window;

namespace {

QString headword(int index) {
    return entries()[size_t(index)].udm;
}

QString article(int index) {
    return TDBMemo::fromFieldText(entries()[size_t(index)].memo);
}

QStringList originalArticles() {
    QStringList out;
    for (const auto& e : entries())
        out << e.memo;
    return out;
}

// Another program (vrk) sets the Russian words of the entries with that headword.
testsupport::RunResult vrkUpdate(const windowtest::fs::path& folder, std::u16string_view udm,
                                 std::u16string_view rus) {
    using jet::toUtf8;
    return testsupport::run({testsupport::vrkPath().string(), "update",
                             (folder / "udm.vrk").string(), toUtf8(dictionary::kTable), "--where",
                             toUtf8(dictionary::kUdm) + "=" + toUtf8(udm), "--set",
                             toUtf8(dictionary::kRus) + "=" + toUtf8(rus)});
}

QString currentHeadword(const TForm1& w) {
    return QString::fromStdU16String(w.ADOTable1.FieldByName(dictionary::kUdm).AsString());
}

void pressRow(TDBGrid* grid, int row, Qt::MouseButton button = Qt::LeftButton, int x = -1) {
    QPoint at = grid->rowRect(row).center();
    if (x >= 0) at.setX(x);
    QTest::mousePress(grid->viewport(), button, {}, at);
    QTest::mouseRelease(grid->viewport(), button, {}, at);
}

// Turns the wheel over the rows, or over the vertical scroll bar.
void turnWheel(TDBGrid* grid, int angle, bool overScrollBar = false) {
    QWidget* under = overScrollBar ? static_cast<QWidget*>(grid->verticalScrollBar())
                                   : grid->viewport();
    const QPointF at = overScrollBar ? QPointF(under->rect().center()) : grid->rowRect(0).center();
    QWheelEvent event(at, under->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &event);
}

// Gives the list room for `rows` rows only, so that moves by the rows in view can be seen.
void showRows(TDBGrid* grid, int rows) {
    const int frame = grid->height() - grid->contentsRect().height();
    grid->setFixedHeight(rows * grid->rowStride() + frame);
    QCOMPARE(grid->visibleRowCount(), rows);
}

// The memo focused with the caret at the end of its text.
void focusEnd(TDBMemo* memo) {
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
}

QAction* menuAction(QMenu* menu, const char* name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

// Watches the one cursor: at the first data event that finds it on an entry other than the
// edited one, reads the file and notes whether the edited article was in it already.
class StoreProbe {
public:
    StoreProbe(TForm1& w, const windowtest::fs::path& folder, int entry, const QString& stored) {
        link_.onDataChange = [&w, folder, entry, stored, this](db::TField* field) {
            if (field || moved_ || w.ADOTable1.State() != db::dsBrowse) return;
            if (currentHeadword(w) == headword(entry)) return;
            moved_ = true;
            storedBeforeMove_ = storedArticles(folder).value(entry) == stored;
        };
        link_.setDataSource(&w.DataSource1);
    }
    bool moved() const { return moved_; }
    bool storedBeforeMove() const { return storedBeforeMove_; }

private:
    db::DataChangeLink link_;
    bool moved_ = false;
    bool storedBeforeMove_ = false;
};

// The typed addition every storing case makes: a line break and a word.
const QString kAdded = QStringLiteral("\nещё");
const QString kAddedStored = QStringLiteral("\r\nещё");

// How the pending edit is made to be stored.
enum class Trigger {
    ClickRow,
    KeyDown,
    KeyUpAtFirst,
    Wheel,
    ScrollArrow,
    ThumbReleased,
    FilterOn,
    FilterOff,
    SearchButton,
    PageChangeWithFilter,
    CloseWindow,
    SessionEnd,
    Terminate,
};

}  // namespace

Q_DECLARE_METATYPE(Trigger)

class EditingTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

    // --- Moving through a list.

    void listKeysMoveAsTheTableSays_data() {
        QTest::addColumn<int>("downs");  // Down presses from the first entry to start from
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("recNo");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        // Four rows in view; ten entries.
        QTest::newRow("Down") << 0 << int(Qt::Key_Down) << none << "" << 2;
        QTest::newRow("Right") << 0 << int(Qt::Key_Right) << none << "" << 2;
        QTest::newRow("Up") << 2 << int(Qt::Key_Up) << none << "" << 2;
        QTest::newRow("Left") << 2 << int(Qt::Key_Left) << none << "" << 2;
        QTest::newRow("Up at the first") << 0 << int(Qt::Key_Up) << none << "" << 1;
        QTest::newRow("Down at the last") << 9 << int(Qt::Key_Down) << none << "" << 10;
        QTest::newRow("Page Down") << 0 << int(Qt::Key_PageDown) << none << "" << 5;
        QTest::newRow("Page Up") << 9 << int(Qt::Key_PageUp) << none << "" << 6;
        QTest::newRow("Home") << 5 << int(Qt::Key_Home) << none << "" << 1;
        QTest::newRow("Ctrl+Home") << 5 << int(Qt::Key_Home) << ctrl << "" << 1;
        QTest::newRow("End") << 0 << int(Qt::Key_End) << none << "" << 10;
        QTest::newRow("Ctrl+End") << 0 << int(Qt::Key_End) << ctrl << "" << 10;
        // After five Downs entry 6 is current at the bottom of rows 3..6.
        QTest::newRow("Ctrl+Up") << 5 << int(Qt::Key_Up) << ctrl << "" << 3;
        QTest::newRow("Ctrl+Page Up") << 5 << int(Qt::Key_PageUp) << ctrl << "" << 3;
        QTest::newRow("Ctrl+Down") << 0 << int(Qt::Key_Down) << ctrl << "" << 4;
        QTest::newRow("Ctrl+Page Down") << 0 << int(Qt::Key_PageDown) << ctrl << "" << 4;
        // Nothing: no insertion, no editing, no search by typing.
        QTest::newRow("Insert") << 2 << int(Qt::Key_Insert) << none << "" << 3;
        QTest::newRow("F2") << 2 << int(Qt::Key_F2) << none << "" << 3;
        QTest::newRow("Enter") << 2 << int(Qt::Key_Return) << none << "\r" << 3;
        QTest::newRow("Ctrl+Left") << 2 << int(Qt::Key_Left) << ctrl << "" << 3;
        QTest::newRow("Ctrl+Right") << 2 << int(Qt::Key_Right) << ctrl << "" << 3;
        QTest::newRow("letter") << 2 << int(Qt::Key_unknown) << none << "ш" << 3;
        QTest::newRow("digit") << 2 << int(Qt::Key_1) << none << "1" << 3;
    }
    void listKeysMoveAsTheTableSays() {
        QFETCH(int, downs);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, recNo);
        for (const int page : {1, 2}) {
            Boxes boxes;
            Window w;
            QVERIFY(w.showActive());
            if (page == 2) w->PageControl1->setActivePage(w->TabSheet2);
            TDBGrid* grid = page == 1 ? w->DBGrid1 : w->DBGrid2;
            showRows(grid, 4);
            grid->setFocus();
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(w->ADOTable1.RecNo(), downs + 1);
            QTest::sendKeyEvent(QTest::Click, grid, Qt::Key(key), text,
                                Qt::KeyboardModifiers(modifiers));
            QCOMPARE(w->ADOTable1.RecNo(), recNo);
            QCOMPARE(w->ADOTable1.RecordCount(), 10);
            QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
            QCOMPARE(w->DBMemo2->text(), article(recNo - 1));
            QVERIFY(w->Edit2->text().isEmpty() && w->Edit1->text().isEmpty());
            QCOMPARE(QApplication::focusWidget(), grid);
            QVERIFY(boxes.shown.empty());
            QCOMPARE(storedArticles(w.folder()), originalArticles());
        }
    }

    void tabLeavesTheListAndCtrlDownStopsAtTheLastOfAShortView() {
        Window w;
        QVERIFY(w.showActive());
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->Edit2);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w->PageControl1->tabBar());

        type(w->Edit2, "кыл");  // кыл, кылбур: a view shorter than the list
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(currentHeadword(*w), headword(1));
        QTest::keyClick(w->DBGrid1, Qt::Key_Down);  // no row is added
        QCOMPARE(w->ADOTable1.RecordCount(), 2);
        QCOMPARE(w->DBGrid1->shownRowCount(), 2);
    }

    void mouseWheelAndClicksMoveTheCursor() {
        Window w;
        QVERIFY(w.showActive());
        turnWheel(w->DBGrid1, -120);  // one notch towards the user: the next entry
        QCOMPARE(w->ADOTable1.RecNo(), 2);
        turnWheel(w->DBGrid1, -240);
        QCOMPARE(w->ADOTable1.RecNo(), 4);
        turnWheel(w->DBGrid1, 120);
        QCOMPARE(w->ADOTable1.RecNo(), 3);
        turnWheel(w->DBGrid1, -60);  // half notches add up
        QCOMPARE(w->ADOTable1.RecNo(), 3);
        turnWheel(w->DBGrid1, -60);
        QCOMPARE(w->ADOTable1.RecNo(), 4);
        // Over the scroll bar the wheel does the same, with or without a filter on.
        QVERIFY(w->DBGrid1->verticalScrollBar()->isVisible());
        turnWheel(w->DBGrid1, -120, true);
        QCOMPARE(w->ADOTable1.RecNo(), 5);
        turnWheel(w->DBGrid1, 240, true);
        QCOMPARE(w->ADOTable1.RecNo(), 3);
        QTRY_COMPARE(w->DBGrid1->verticalScrollBar()->value(), 3);
        type(w->Edit2, "к");  // кыл, кылбур, кыре, кыӵе
        turnWheel(w->DBGrid1, -120, true);
        QCOMPARE(currentHeadword(*w), headword(1));
        turnWheel(w->DBGrid1, 120, true);
        QCOMPARE(currentHeadword(*w), headword(0));
        w->Edit2->clear();
        w->ADOTable1.setRecNo(4);

        pressRow(w->DBGrid1, 6, Qt::LeftButton, TDBGrid::kIndicatorWidth / 2);  // marker cell
        QCOMPARE(w->ADOTable1.RecNo(), 7);
        pressRow(w->DBGrid1, 1, Qt::MiddleButton);
        QCOMPARE(w->ADOTable1.RecNo(), 2);
        // Below the last row: nothing.
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {},
                          w->DBGrid1->rowRect(12).center());
        QCOMPARE(w->ADOTable1.RecNo(), 2);
    }

    void scrollBarArrowsAndPagesAndTheFilteredThumb() {
        Window w;
        QVERIFY(w.showActive());
        showRows(w->DBGrid1, 4);
        QScrollBar* bar = w->DBGrid1->verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // just below the bottom row
        QCOMPARE(w->ADOTable1.RecNo(), 5);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(w->ADOTable1.RecNo(), 9);
        // Rows 6..9 in view now: the arrow up makes entry 5 current.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(w->ADOTable1.RecNo(), 5);
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(w->ADOTable1.RecNo(), 1);
        QTRY_COMPARE(bar->value(), 1);

        // With a filter on, the thumb released on a place does what the place names.
        type(w->Edit2, "к");  // кыл, кылбур, кыре, кыӵе
        showRows(w->DBGrid1, 2);
        const auto release = [&](int place) {
            bar->setSliderDown(true);
            bar->setSliderPosition(bar->minimum() + place);
            bar->setSliderDown(false);
            return currentHeadword(*w);
        };
        QCOMPARE(release(4), headword(5));
        QCOMPARE(release(1), headword(1));  // a page back
        QCOMPARE(release(2), headword(1));  // in between: nothing
        QCOMPARE(release(3), headword(5));  // a page forward
        QCOMPARE(release(0), headword(0));
    }

    // --- Storing a changed article.

    void editIsStoredBeforeEveryMoveAndViewChange_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("click on another row") << Trigger::ClickRow;
        QTest::newRow("Down") << Trigger::KeyDown;
        QTest::newRow("Up at the first entry") << Trigger::KeyUpAtFirst;
        QTest::newRow("wheel") << Trigger::Wheel;
        QTest::newRow("scroll-bar arrow") << Trigger::ScrollArrow;
        QTest::newRow("thumb released") << Trigger::ThumbReleased;
        QTest::newRow("filter on") << Trigger::FilterOn;
        QTest::newRow("filter off") << Trigger::FilterOff;
        QTest::newRow("search button") << Trigger::SearchButton;
        QTest::newRow("page change with a filter") << Trigger::PageChangeWithFilter;
        QTest::newRow("window closed") << Trigger::CloseWindow;
        QTest::newRow("session end") << Trigger::SessionEnd;
        QTest::newRow("terminate signal") << Trigger::Terminate;
    }
    void editIsStoredBeforeEveryMoveAndViewChange() {
        QFETCH(Trigger, trigger);
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        const bool russianPage =
            trigger == Trigger::SearchButton || trigger == Trigger::PageChangeWithFilter;
        const int entry = trigger == Trigger::KeyUpAtFirst ? 0 : 3;  // ӝуж, "высокий"
        if (trigger == Trigger::FilterOff) type(w->Edit2, "ӝ");
        if (russianPage) {
            w->PageControl1->setActivePage(w->TabSheet2);
            if (trigger == Trigger::PageChangeWithFilter) {
                type(w->Edit1, "высокий");
                QTest::keyClick(w->Edit1, Qt::Key_Return);
                QVERIFY(w->ADOTable1.Filtered());
            }
        }
        if (trigger != Trigger::FilterOff && trigger != Trigger::PageChangeWithFilter)
            w->ADOTable1.setRecNo(entry + 1);
        QCOMPARE(currentHeadword(*w), headword(entry));

        TDBMemo* memo = russianPage ? w->DBMemo1 : w->DBMemo2;
        focusEnd(memo);
        QTest::keyClick(memo, Qt::Key_Return);
        type(memo, "ещё");
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::EditMarker);
        QCOMPARE(w->DBGrid2->marker(), TDBGrid::EditMarker);
        QCOMPARE(storedArticles(w.folder()), originalArticles());  // nothing yet

        const QString stored = entries()[size_t(entry)].memo + kAddedStored;
        StoreProbe probe(*w, w.folder(), entry, stored);
        QScrollBar* bar = w->DBGrid1->verticalScrollBar();
        switch (trigger) {
            case Trigger::ClickRow:
                pressRow(w->DBGrid1, 7);
                break;
            case Trigger::KeyDown:
                w->DBGrid1->setFocus();
                QTest::keyClick(w->DBGrid1, Qt::Key_Down);
                break;
            case Trigger::KeyUpAtFirst:
                w->DBGrid1->setFocus();
                QTest::keyClick(w->DBGrid1, Qt::Key_Up);
                break;
            case Trigger::Wheel:
                turnWheel(w->DBGrid1, -120);
                break;
            case Trigger::ScrollArrow:
                showRows(w->DBGrid1, 4);
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                break;
            case Trigger::ThumbReleased:
                bar->setSliderDown(true);
                bar->setSliderPosition(9);
                bar->setSliderDown(false);
                break;
            case Trigger::FilterOn:
                type(w->Edit2, "к");
                break;
            case Trigger::FilterOff:
                w->Edit2->setFocus();
                QTest::keyClick(w->Edit2, Qt::Key_Backspace);
                break;
            case Trigger::SearchButton:
                w->Edit1->setText("слово");
                QTest::mouseClick(w->Button1, Qt::LeftButton);
                break;
            case Trigger::PageChangeWithFilter:
                QTest::keyClick(memo, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                QCOMPARE(w->PageControl1->ActivePage(), w->TabSheet1);
                QVERIFY(!w->ADOTable1.Filtered());
                break;
            case Trigger::CloseWindow:
                QVERIFY(w->close());
                break;
            case Trigger::SessionEnd:
                QVERIFY(controls::Application->settleForSessionEnd());
                break;
            case Trigger::Terminate:
                std::raise(SIGTERM);
                QTRY_VERIFY(!w->isVisible());
                break;
        }
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QStringList expected = originalArticles();
        expected[entry] = stored;
        QCOMPARE(storedArticles(w.folder()), expected);
        const bool moves = trigger != Trigger::KeyUpAtFirst && trigger != Trigger::CloseWindow &&
                           trigger != Trigger::SessionEnd && trigger != Trigger::Terminate;
        QCOMPARE(probe.moved(), moves);
        if (moves) QVERIFY(probe.storedBeforeMove());
        if (trigger == Trigger::KeyUpAtFirst || trigger == Trigger::CloseWindow) {
            QCOMPARE(w->DBMemo1->text(), article(entry) + kAdded);
            QCOMPARE(w->DBGrid1->marker(), TDBGrid::ArrowMarker);
        }
    }

    void clickOnTheCurrentRowStoresNothing() {
        Window w;
        QVERIFY(w.showActive());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "!");
        pressRow(w->DBGrid1, 0);
        // The text went into the field when the memo lost the focus; the other page shows it.
        QCOMPARE(w->ADOTable1.State(), db::dsEdit);
        QCOMPARE(w->DBMemo1->text(), article(0) + "!");
        QCOMPARE(storedArticles(w.folder()), originalArticles());
    }

    void escapeInTheMemoPutsBackTheFieldText() {
        Window w;
        QVERIFY(w.showActive());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "abc");
        QTest::keyClick(w->DBMemo2, Qt::Key_Escape);
        QCOMPARE(w->DBMemo2->text(), article(0));
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::EditMarker);  // still pending

        // Handed in on leaving; Esc later puts back that text, not the stored one.
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "1");
        w->DBGrid1->setFocus();
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "2");
        QTest::keyClick(w->DBMemo2, Qt::Key_Escape);
        QCOMPARE(w->DBMemo2->text(), article(0) + "1");

        // Escape and then a move: nothing changed, nothing stored.
        Window v;
        QVERIFY(v.showActive());
        focusEnd(v->DBMemo2);
        type(v->DBMemo2, "abc");
        QTest::keyClick(v->DBMemo2, Qt::Key_Escape);
        pressRow(v->DBGrid1, 2);
        QCOMPARE(v->ADOTable1.RecNo(), 3);
        QCOMPARE(storedArticles(v.folder()), originalArticles());
    }

    void escapeInTheListDiscardsThePendingEdit() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        w->PageControl1->setActivePage(w->TabSheet2);
        focusEnd(w->DBMemo1);
        type(w->DBMemo1, " изменено");
        w->DBGrid2->setFocus();
        QCOMPARE(w->DBMemo2->text(), article(0) + " изменено");
        QTest::keyClick(w->DBGrid2, Qt::Key_Escape);
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QCOMPARE(w->DBMemo1->text(), article(0));
        QCOMPARE(w->DBMemo2->text(), article(0));
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::ArrowMarker);
        QCOMPARE(w->DBGrid2->marker(), TDBGrid::ArrowMarker);
        QTest::keyClick(w->DBGrid2, Qt::Key_Down);
        QCOMPARE(storedArticles(w.folder()), originalArticles());
        QVERIFY(boxes.shown.empty());
    }

    // --- The commands that start an edit.

    void changingKeysAndCommandsStartTheEditFirst_data() {
        QTest::addColumn<QString>("command");  // a key, or "menu:<action>"
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("edits");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const QString a = article(1);  // "кылбур сущ. слово, речь"
        const QString k = "key";
        QTest::newRow("character")
            << k << int(Qt::Key_unknown) << none << "ӧ" << false << a + "ӧ" << true;
        QTest::newRow("Backspace")
            << k << int(Qt::Key_Backspace) << none << "" << false << a.chopped(1) << true;
        QTest::newRow("Enter") << k << int(Qt::Key_Return) << none << "\r" << false << a + "\n"
                               << true;
        QTest::newRow("Ctrl+I") << k << int(Qt::Key_I) << ctrl << "" << false << a + "\t" << true;
        QTest::newRow("Ctrl+J") << k << int(Qt::Key_J) << ctrl << "" << false << a + "\n" << true;
        QTest::newRow("Ctrl+M") << k << int(Qt::Key_M) << ctrl << "" << false << a + "\n" << true;
        QTest::newRow("Delete") << k << int(Qt::Key_Delete) << none << "" << true << "" << true;
        QTest::newRow("Shift+Insert")
            << k << int(Qt::Key_Insert) << shift << "" << false << a + "ВСТАВКА" << true;
        QTest::newRow("Ctrl+V") << k << int(Qt::Key_V) << ctrl << "" << false << a + "ВСТАВКА"
                                << true;
        QTest::newRow("Ctrl+X") << k << int(Qt::Key_X) << ctrl << "" << true << "" << true;
        QTest::newRow("menu Cut") << "menu:edit-cut" << 0 << none << "" << true << "" << true;
        QTest::newRow("menu Paste")
            << "menu:edit-paste" << 0 << none << "" << false << a + "ВСТАВКА" << true;
        QTest::newRow("menu Delete") << "menu:edit-delete" << 0 << none << "" << true << "" << true;
        // Keys that change nothing start nothing.
        QTest::newRow("Left") << k << int(Qt::Key_Left) << none << "" << false << a << false;
        QTest::newRow("Ctrl+C") << k << int(Qt::Key_C) << ctrl << "" << true << a << false;
        QTest::newRow("Ctrl+A") << k << int(Qt::Key_A) << ctrl << "" << false << a << false;
        QTest::newRow("menu Copy") << "menu:edit-copy" << 0 << none << "" << true << a << false;
    }
    void changingKeysAndCommandsStartTheEditFirst() {
        QFETCH(QString, command);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, selectAll);
        QFETCH(QString, after);
        QFETCH(bool, edits);
        Window w;
        QVERIFY(w.showActive());
        w->ADOTable1.setRecNo(2);
        QApplication::clipboard()->setText("ВСТАВКА");
        focusEnd(w->DBMemo2);
        if (selectAll) w->DBMemo2->selectAll();
        // The change is made only once the entry is being edited.
        QString stateAtChange;
        connect(w->DBMemo2, &TDBMemo::OnChange, this, [&] {
            if (stateAtChange.isEmpty())
                stateAtChange = w->ADOTable1.State() == db::dsEdit ? "edit" : "browse";
        });
        if (command.startsWith("menu:")) {
            std::unique_ptr<QMenu> menu(w->DBMemo2->createEditMenu({}));
            QAction* action = menuAction(menu.get(), qPrintable(command.mid(5)));
            QVERIFY(action);
            action->trigger();
        } else {
            QTest::sendKeyEvent(QTest::Click, w->DBMemo2, Qt::Key(key), text,
                                Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(w->DBMemo2->text(), after);
        QCOMPARE(w->ADOTable1.State(), edits ? db::dsEdit : db::dsBrowse);
        QCOMPARE(w->DBGrid1->marker(), edits ? TDBGrid::EditMarker : TDBGrid::ArrowMarker);
        if (edits) QCOMPARE(stateAtChange, QString("edit"));
    }

    // --- Changes that reach the memo's document by any road (a key of the desktop's key
    // scheme, a paste of the primary selection, text dragged out with a move), made here
    // through the document itself.

    void documentChangesStartTheEditOrAreRefused_data() {
        QTest::addColumn<int>("file");  // 0 writable, 1 read-only, 2 missing
        QTest::addColumn<QString>("change");
        for (const auto& [file, name] : {std::pair{0, "writable"}, std::pair{1, "read-only"},
                                         std::pair{2, "missing"}})
            for (const char* change : {"insert", "remove selection", "set text"})
                if (file != 2 || QString(change) != "remove selection")  // nothing to select
                    QTest::newRow(qPrintable(QString("%1, %2").arg(name, change))) << file << change;
    }
    void documentChangesStartTheEditOrAreRefused() {
        QFETCH(int, file);
        QFETCH(QString, change);
        Boxes boxes;
        testsupport::WithoutFileOverride guard;
        if (file == 1 && !guard.effective())
            QSKIP("root without the power to give up file overrides");
        Window w([file](const windowtest::fs::path& folder) {
            if (file == 2) return;
            windowtest::writeDictionary(folder);
            if (file == 1)
                windowtest::fs::permissions(folder / "udm.vrk",
                                            windowtest::fs::perms::owner_read |
                                                windowtest::fs::perms::group_read |
                                                windowtest::fs::perms::others_read);
        });
        boxes.shown.clear();  // a missing file has said so already
        w->show();
        const QString before = w->DBMemo2->text();
        w->DBMemo2->setFocus();
        QTextCursor selection = w->DBMemo2->textCursor();
        selection.setPosition(1);
        selection.setPosition(3, QTextCursor::KeepAnchor);
        w->DBMemo2->setTextCursor(selection);
        const int anchor = w->DBMemo2->textCursor().anchor();
        const int position = w->DBMemo2->textCursor().position();
        QStringList statesAtChange;
        QObject listening;  // goes before the list it fills
        connect(w->DBMemo2, &TDBMemo::OnChange, &listening, [&] {
            statesAtChange << (w->ADOTable1.State() == db::dsBrowse ? "browse" : "edit");
        });

        QTextCursor cursor(w->DBMemo2->document());
        if (change == "insert") {
            cursor.setPosition(0);
            cursor.insertText("+");
        } else if (change == "remove selection") {
            cursor = w->DBMemo2->textCursor();
            cursor.removeSelectedText();
        } else {
            w->DBMemo2->document()->setPlainText("новая\nстатья");
        }

        if (file == 0) {
            QCOMPARE(statesAtChange, QStringList{"edit"});
            QVERIFY(w->DBMemo2->text() != before);
            QCOMPARE(w->DBGrid1->marker(), TDBGrid::EditMarker);
            const QString changed = w->DBMemo2->text();
            w->DBGrid1->setFocus();
            QTest::keyClick(w->DBGrid1, Qt::Key_Down);
            QCOMPARE(storedArticles(w.folder()).value(0), TDBMemo::toFieldText(changed));
        } else {
            QCOMPARE(statesAtChange, QStringList{});
            QCOMPARE(w->DBMemo2->text(), before);
            QCOMPARE(w->DBMemo2->textCursor().anchor(), anchor);
            QCOMPARE(w->DBMemo2->textCursor().position(), position);
            QVERIFY(!w->DBMemo2->document()->isUndoAvailable());
            QCOMPARE(w->ADOTable1.State(), file == 1 ? db::dsBrowse : db::dsInactive);
            w->DBGrid1->setFocus();  // leaving the memo has nothing to hand in
            QCOMPARE(boxes.texts(), QStringList{});
            if (file == 1) QCOMPARE(storedArticles(w.folder()), originalArticles());
        }
    }

    void menuUndoTakesBackTheTyping() {
        Window w;
        QVERIFY(w.showActive());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "ы");
        std::unique_ptr<QMenu> menu(w->DBMemo2->createEditMenu({}));
        QAction* undo = menuAction(menu.get(), "edit-undo");
        QVERIFY(undo && undo->isEnabled());
        undo->trigger();
        QCOMPARE(w->DBMemo2->text(), article(0));
    }

    // --- A new entry in an empty view.

    void typingIntoAnEmptyViewComposesANewEntry() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        type(w->Edit2, "я");  // matches nothing
        QVERIFY(w->ADOTable1.IsEmpty());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "новая статья");
        QCOMPARE(w->ADOTable1.State(), db::dsInsert);
        QCOMPARE(w->ADOTable1.RecNo(), -1);
        for (TDBGrid* grid : {w->DBGrid1, w->DBGrid2}) {
            QCOMPARE(grid->shownRowCount(), 1);
            QCOMPARE(grid->marker(), TDBGrid::InsertMarker);
        }
        QTest::keyClick(w->DBMemo2, Qt::Key_Return);
        type(w->DBMemo2, "вторая строка");
        // Typing into the search box switches the filter off: the new entry is stored first.
        w->Edit2->setFocus();
        QTest::keyClick(w->Edit2, Qt::Key_Backspace);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join('\n')));
        const auto rows = storedRows(w.folder());
        QCOMPARE(rows.size(), entries().size() + 1);
        QCOMPARE(rows.back(), (QStringList{"<null>", "<null>", "новая статья\r\nвторая строка"}));
        QCOMPARE(w->ADOTable1.RecordCount(), 11);
    }

    void anEmptyNewEntryIsDroppedWhenTheListLosesTheFocus() {
        Window w;
        QVERIFY(w.showActive());
        type(w->Edit2, "я");
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "x");
        QTest::keyClick(w->DBMemo2, Qt::Key_Escape);  // the memo is empty again
        QCOMPARE(w->ADOTable1.State(), db::dsInsert);
        w->DBGrid1->setFocus();
        QCOMPARE(w->ADOTable1.State(), db::dsInsert);
        QTest::keyClick(w->DBGrid1, Qt::Key_Tab);
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::ArrowMarker);
        QCOMPARE(w->DBGrid1->shownRowCount(), 1);
        QCOMPARE(storedRows(w.folder()).size(), entries().size());

        // With text it stays until Esc in the list takes it away.
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "y");
        w->DBGrid1->setFocus();
        w->Edit2->setFocus();
        QCOMPARE(w->ADOTable1.State(), db::dsInsert);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QVERIFY(w->DBMemo2->text().isEmpty());
        QCOMPARE(storedRows(w.folder()).size(), entries().size());
    }

    // --- Deleting.

    void ctrlDeleteAsksAndDeletes_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("deleted");  // entry index, -1 for none
        QTest::addColumn<int>("current");  // entry shown afterwards
        QTest::newRow("OK") << 0 << 3 << 2 << 3;
        QTest::newRow("OK on the last") << 0 << 10 << 9 << 8;
        QTest::newRow("Cancel") << 1 << 3 << -1 << 2;
        QTest::newRow("closed") << -1 << 3 << -1 << 2;
    }
    void ctrlDeleteAsksAndDeletes() {
        QFETCH(int, answer);
        QFETCH(int, recNo);
        QFETCH(int, deleted);
        QFETCH(int, current);
        Boxes boxes;
        boxes.answer = answer;
        Window w;
        QVERIFY(w.showActive());
        w->ADOTable1.setRecNo(recNo);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown.size(), size_t(1));
        const windowtest::Shown& box = boxes.shown[0];
        QCOMPARE(box.caption, QString("Confirm"));
        QCOMPARE(box.text, QString("Delete record?"));
        QCOMPARE(box.buttons, (QStringList{"OK", "Cancel"}));
        QCOMPARE(box.defaultButton, 0);
        QVERIFY(box.centreOnScreen);
        QStringList expected = originalArticles();
        if (deleted >= 0) expected.removeAt(deleted);
        QCOMPARE(storedArticles(w.folder()), expected);
        QCOMPARE(currentHeadword(*w), headword(current));
        QCOMPARE(w->DBMemo1->text(), article(current));
        QCOMPARE(w->Label1->text(), headword(current));
        QCOMPARE(w->ADOTable1.RecordCount(), 10 - (deleted >= 0 ? 1 : 0));
    }

    void deletingTheOnlyEntryOfTheViewEmptiesIt() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        type(w->Edit2, "ш");
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(w->ADOTable1.IsEmpty());
        QVERIFY(w->DBMemo2->text().isEmpty());
        // An empty view: no question at all.
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(storedRows(w.folder()).size(), entries().size() - 1);

        // On a new entry it only discards that entry.
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "z");
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QCOMPARE(storedRows(w.folder()).size(), entries().size() - 1);
    }

    void confirmationStandsInTheMiddleOfTheScreen() {
        Window w;
        QVERIFY(w.showActive());
        w->move(0, 0);
        QRect seen;
        QString defaultButton;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = box->frameGeometry();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            box->reject();
        });
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(seen.isValid());
        QCOMPARE(defaultButton, QString("OK"));
        const QPoint centre = w->screen()->availableGeometry().center();
        QVERIFY2((seen.center() - centre).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2").arg(seen.center().x()).arg(seen.center().y())));
        QCOMPARE(storedRows(w.folder()).size(), entries().size());
        QTRY_COMPARE(QApplication::focusWidget(), w->DBGrid1);
    }

    // --- Refusals.

    void refusedPostOfANewEntryKeepsItPending() {
        Boxes boxes;
        Window w([](const windowtest::fs::path& folder) {
            jet::NewTable table = dictionary::newTable();
            table.columns[dictionary::kUdmAt].required = true;
            windowtest::writeDictionary(folder, table);
        });
        QVERIFY(w.showActive());
        type(w->Edit2, "я");
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "без заголовка");
        w->Edit2->setFocus();
        QTest::keyClick(w->Edit2, Qt::Key_Backspace);
        QCOMPARE(boxes.texts(), QStringList{QString("Field '%1' must have a value.")
                                                 .arg(QString::fromUtf16(dictionary::kUdm))});
        QCOMPARE(w->ADOTable1.State(), db::dsInsert);
        QVERIFY(w->ADOTable1.Filtered());
        QCOMPARE(w->DBGrid1->marker(), TDBGrid::InsertMarker);
        QCOMPARE(w->DBMemo2->text(), QString("без заголовка"));
        QCOMPARE(storedRows(w.folder()).size(), entries().size());

        // Esc in the list takes it away; then the view changes as asked.
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        type(w->Edit2, "ш");
        QCOMPARE(currentHeadword(*w), headword(9));
        QCOMPARE(boxes.shown.size(), size_t(1));
        QCOMPARE(storedRows(w.folder()).size(), entries().size());
    }

    void conflictWithAnotherProgramKeepsTheCursorAndTheEdit() {
        Boxes boxes;
        Window w;
        QVERIFY(w.showActive());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, " мой");
        // Another program changes the same entry meanwhile.
        const auto result = vrkUpdate(w.folder(), u"кыл", u"чужое");
        QCOMPARE(result.exitCode, 0);
        pressRow(w->DBGrid1, 4);
        QCOMPARE(boxes.shown.size(), size_t(1));
        QVERIFY2(boxes.shown[0].text.startsWith("Row cannot be located for updating"),
                 qPrintable(boxes.shown[0].text));
        QCOMPARE(w->ADOTable1.RecNo(), 1);
        QCOMPARE(w->ADOTable1.State(), db::dsEdit);
        QCOMPARE(w->DBMemo2->text(), article(0) + " мой");

        // Neither closing nor the session's end can store it: the window stays open, the end of
        // the session is refused, until Esc drops the edit.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QVERIFY(!controls::Application->settleForSessionEnd());
        QCOMPARE(boxes.shown.size(), size_t(3));
        QCOMPARE(w->ADOTable1.State(), db::dsEdit);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
        const auto rows = storedRows(w.folder());
        QCOMPARE(rows[0], (QStringList{headword(0), "чужое", entries()[0].memo}));

        // A delete the engine refuses leaves the entry where it was.
        QTest::keyClick(w->DBGrid1, Qt::Key_Down);
        QCOMPARE(vrkUpdate(w.folder(), u"кылбур", u"тоже чужое").exitCode, 0);
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(boxes.shown.size(), size_t(5));  // the question, then the refusal
        QVERIFY2(boxes.shown[4].text.startsWith("Row cannot be located"),
                 qPrintable(boxes.shown[4].text));
        QCOMPARE(currentHeadword(*w), headword(1));
        QCOMPARE(w->ADOTable1.RecordCount(), 10);
        QCOMPARE(storedRows(w.folder()).size(), entries().size());
        QVERIFY(w->close());
    }

    void readOnlyFileTakesNoChanges() {
        Boxes boxes;
        testsupport::WithoutFileOverride guard;
        if (!guard.effective()) QSKIP("root without the power to give up file overrides");
        Window w([](const windowtest::fs::path& folder) {
            windowtest::writeDictionary(folder);
            windowtest::fs::permissions(folder / "udm.vrk", windowtest::fs::perms::owner_read |
                                                                windowtest::fs::perms::group_read |
                                                                windowtest::fs::perms::others_read);
        });
        QVERIFY(w.showActive());
        QVERIFY(!w->ADOTable1.CanModify());
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "abc");
        QTest::keyClick(w->DBMemo2, Qt::Key_Backspace);
        QCOMPARE(w->DBMemo2->text(), article(0));
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        std::unique_ptr<QMenu> menu(w->DBMemo2->createEditMenu({}));
        for (const char* name : {"edit-undo", "edit-cut", "edit-paste", "edit-delete"})
            QVERIFY2(!menuAction(menu.get(), name)->isEnabled(), name);
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(w->DBGrid1, Qt::Key_Down);  // moving still works
        QCOMPARE(w->ADOTable1.RecNo(), 2);
        // Even with the view empty, typing starts no new entry.
        type(w->Edit2, "я");
        focusEnd(w->DBMemo2);
        type(w->DBMemo2, "abc");
        QCOMPARE(w->ADOTable1.State(), db::dsBrowse);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(storedArticles(w.folder()), originalArticles());
    }
};

int main(int argc, char** argv) {
    // The test library would take the terminate signal for a crash; the program handles it.
    return windowtest::runTests<EditingTest>(argc, argv, {QStringLiteral("-nocrashhandler")});
}

#include "editing_test.moc"
