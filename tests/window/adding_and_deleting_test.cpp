// New entries typed into an empty view, and entries deleted with Ctrl+Delete after the
// confirmation; every change is read back from the file.

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "tests/window/EntryTestSupport.h"

using controls::TDBGrid;
using windowtest::article;
using windowtest::Boxes;
using windowtest::currentHeadword;
using windowtest::entries;
using windowtest::focusEnd;
using windowtest::headword;
using windowtest::originalArticles;
using windowtest::storedArticles;
using windowtest::storedRows;
using windowtest::type;
using windowtest::Window;

class AddingAndDeletingTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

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
};

int main(int argc, char** argv) {
    return windowtest::runTests<AddingAndDeletingTest>(argc, argv);
}

#include "adding_and_deleting_test.moc"
