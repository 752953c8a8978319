// Changing an article with real key and mouse events: the pending edit is stored before every
// move, view change and ending, Esc takes it back, and whatever alters the text starts the edit.

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <memory>

#include "platform/controls/TApplication.h"
#include "platform/db/DataChangeLink.h"
#include "tests/window/EntryTestSupport.h"

using controls::TDBGrid;
using controls::TDBMemo;
using windowtest::article;
using windowtest::Boxes;
using windowtest::currentHeadword;
using windowtest::entries;
using windowtest::focusEnd;
using windowtest::headword;
using windowtest::menuAction;
using windowtest::originalArticles;
using windowtest::pressRow;
using windowtest::showRows;
using windowtest::storedArticles;
using windowtest::turnWheel;
using windowtest::type;
using windowtest::Window;

namespace {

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
        for (const auto& [file, name] :
             {std::pair{0, "writable"}, std::pair{1, "read-only"}, std::pair{2, "missing"}})
            for (const char* change : {"insert", "remove selection", "set text"})
                if (file != 2 || QString(change) != "remove selection")  // nothing to select
                    QTest::newRow(qPrintable(QString("%1, %2").arg(name, change)))
                        << file << change;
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
};

int main(int argc, char** argv) {
    // The test library would take the terminate signal for a crash; the program handles it.
    return windowtest::runTests<EditingTest>(argc, argv, {QStringLiteral("-nocrashhandler")});
}

#include "editing_test.moc"
