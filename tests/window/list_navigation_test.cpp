// Moving through the entry lists with keys, the wheel, clicks and the scroll bar over a fixture
// dictionary; moving alone changes nothing in the file.

#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "tests/window/EntryTestSupport.h"

using controls::TDBGrid;
using windowtest::article;
using windowtest::Boxes;
using windowtest::currentHeadword;
using windowtest::headword;
using windowtest::originalArticles;
using windowtest::pressRow;
using windowtest::showRows;
using windowtest::storedArticles;
using windowtest::turnWheel;
using windowtest::type;
using windowtest::Window;

class ListNavigationTest : public QObject {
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
};

int main(int argc, char** argv) {
    return windowtest::runTests<ListNavigationTest>(argc, argv);
}

#include "list_navigation_test.moc"
