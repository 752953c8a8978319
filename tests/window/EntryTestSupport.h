#pragma once

// The fixture's entries as the window shows them, and the gestures on its lists and memos that
// several window test programs share.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

#include "dictionary/Schema.h"
#include "platform/db/TField.h"
#include "tests/window/WindowTestSupport.h"

namespace windowtest {

inline QString headword(int index) {
    return entries()[size_t(index)].udm;
}

// The article of an entry as a memo shows it.
inline QString article(int index) {
    return controls::TDBMemo::fromFieldText(entries()[size_t(index)].memo);
}

inline QStringList originalArticles() {
    QStringList out;
    for (const auto& e : entries())
        out << e.memo;
    return out;
}

inline QStringList allUdm() {
    QStringList out;
    for (const auto& e : entries())
        out << e.udm;
    return out;
}

// The texts the list shows, top to bottom.
inline QStringList listed(const controls::TDBGrid* grid) {
    QStringList out;
    for (int row = 0; row < grid->shownRowCount(); ++row)
        out << grid->cellText(row);
    return out;
}

inline QString currentHeadword(const TForm1& w) {
    return QString::fromStdU16String(w.ADOTable1.FieldByName(dictionary::kUdm).AsString());
}

// Presses and releases `button` on a row; `x` chooses the place across it (the middle if -1).
inline void pressRow(controls::TDBGrid* grid, int row, Qt::MouseButton button = Qt::LeftButton,
                     int x = -1) {
    QPoint at = grid->rowRect(row).center();
    if (x >= 0) at.setX(x);
    QTest::mousePress(grid->viewport(), button, {}, at);
    QTest::mouseRelease(grid->viewport(), button, {}, at);
}

// Turns the wheel over the rows, or over the vertical scroll bar.
inline void turnWheel(controls::TDBGrid* grid, int angle, bool overScrollBar = false) {
    QWidget* under =
        overScrollBar ? static_cast<QWidget*>(grid->verticalScrollBar()) : grid->viewport();
    const QPointF at = overScrollBar ? QPointF(under->rect().center()) : grid->rowRect(0).center();
    QWheelEvent event(at, under->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &event);
}

// Gives the list room for `rows` rows only, so that moves by the rows in view can be seen.
inline void showRows(controls::TDBGrid* grid, int rows) {
    const int frame = grid->height() - grid->contentsRect().height();
    grid->setFixedHeight(rows * grid->rowStride() + frame);
    QCOMPARE(grid->visibleRowCount(), rows);
}

// The memo focused with the caret at the end of its text.
inline void focusEnd(controls::TDBMemo* memo) {
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
}

inline QAction* menuAction(QMenu* menu, const char* name) {
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

// The current entry as every bound control shows it.
struct Shows {
    int gridRow1, gridRow2;
    QString memo2, memo1, label2, label1;
};

inline Shows shows(const TForm1& w) {
    return {w.DBGrid1->currentRow(), w.DBGrid2->currentRow(), w.DBMemo2->text(),
            w.DBMemo1->text(),       w.Label2->text(),        w.Label1->text()};
}

inline void expectCurrent(const TForm1& w, int row, int entry) {
    const Shows s = shows(w);
    QCOMPARE(s.gridRow1, row);
    QCOMPARE(s.gridRow2, row);
    QCOMPARE(s.memo2, article(entry));
    QCOMPARE(s.memo1, article(entry));
    QCOMPARE(s.label2, headword(entry));
    QCOMPARE(s.label1, headword(entry));
}

}  // namespace windowtest
