// Changes the file does not take: a new entry the table refuses, rows another program (vrk)
// changed first, a read-only file; the edit stays until the user drops it and nothing is lost.

#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "platform/controls/TApplication.h"
#include "tests/window/EntryTestSupport.h"
#include "text/Utf8.h"

using controls::TDBGrid;
using windowtest::article;
using windowtest::Boxes;
using windowtest::currentHeadword;
using windowtest::entries;
using windowtest::focusEnd;
using windowtest::headword;
using windowtest::menuAction;
using windowtest::originalArticles;
using windowtest::pressRow;
using windowtest::storedArticles;
using windowtest::storedRows;
using windowtest::type;
using windowtest::Window;

namespace {

// Another program (vrk) sets the Russian words of the entries with that headword.
testsupport::RunResult vrkUpdate(const windowtest::fs::path& folder, std::u16string_view udm,
                                 std::u16string_view rus) {
    using text::toUtf8;
    return testsupport::run({testsupport::vrkPath().string(), "update",
                             (folder / "udm.vrk").string(), toUtf8(dictionary::kTable), "--where",
                             toUtf8(dictionary::kUdm) + "=" + toUtf8(udm), "--set",
                             toUtf8(dictionary::kRus) + "=" + toUtf8(rus)});
}

}  // namespace

class RefusedChangesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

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
    return windowtest::runTests<RefusedChangesTest>(argc, argv);
}

#include "refused_changes_test.moc"
