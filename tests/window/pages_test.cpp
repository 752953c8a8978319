// The window's pages driven with real key and mouse events: searching on the Udmurt–Russian and
// the Russian–Udmurt page, switching between pages, and the About page.

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "app/Credits.h"
#include "app/LinkTargets.h"
#include "platform/controls/Shell.h"
#include "tests/window/EntryTestSupport.h"

using controls::TDBGrid;
using windowtest::allUdm;
using windowtest::article;
using windowtest::Boxes;
using windowtest::entries;
using windowtest::expectCurrent;
using windowtest::headword;
using windowtest::listed;
using windowtest::pressRow;
using windowtest::type;
using windowtest::Window;

namespace {

QStringList udmOf(std::initializer_list<int> indexes) {
    QStringList out;
    for (int i : indexes)
        out << headword(i);
    return out;
}

void ctrlTab(QWidget* focus, bool forward = true) {
    if (forward)
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    else
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect"))); }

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
    return windowtest::runTests<PagesTest>(argc, argv);
}

#include "pages_test.moc"
