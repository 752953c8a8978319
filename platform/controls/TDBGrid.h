#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/controls/DataAware.h"

namespace db {
class TDataLink;
class TDataSet;
class TField;
}  // namespace db

namespace controls {

// An entry list: the rows of its data source's view, one text column shown, a marker column
// at the left, no header row. The current entry's whole row is highlighted, also while
// another control has the focus; an empty view shows one blank, marked row. The list holds no
// rows of its own: it draws the window of rows its data link keeps in step with the cursor.
// A press of any mouse button on a row makes that entry current. The list moves through the
// entries with the keys, the wheel and the scroll bar, deletes with Ctrl+Delete after asking,
// and discards a pending edit with Esc; it never edits, inserts or searches by itself.
class TDBGrid : public QAbstractScrollArea, public DataAware {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSource)
    Q_PROPERTY(QStringList columns READ columns WRITE setColumns)

public:
    static constexpr int kIndicatorWidth = 11;
    enum Marker { NoMarker, ArrowMarker, EditMarker, InsertMarker };

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    QString dataSourceName() const override { return dataSourceName_; }
    void setDataSource(const QString& name) { dataSourceName_ = name; }
    void bindDataSource(db::TDataSource* source) override;
    db::TDataLink& dataLink() const;

    // The columns in order: "Field" shown as wide as the field's display width in the list's
    // font, "Field:N" shown N pixels wide, "Field:hidden" not shown. One column is shown.
    QStringList columns() const { return columnSettings_; }
    void setColumns(const QStringList& columnSettings);

    // What the list shows.
    QString visibleFieldName() const;
    int visibleColumnWidth() const;
    int rowHeight() const;
    int rowStride() const { return rowHeight() + 1; }
    // Whole rows that fit: the size of the data link's window.
    int visibleRowCount() const;
    // Rows drawn: the entries in the window, or the one blank row.
    int shownRowCount() const;
    // The highlighted row; -1 when the table is closed.
    int currentRow() const;
    Marker marker() const;
    QString cellText(int row) const;
    // Rows in viewport coordinates; -1 outside every shown row.
    QRect rowRect(int row) const;
    int rowAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Link;
    struct Column {
        QString field;
        enum Kind { Auto, Fixed, Hidden } kind = Auto;
        int width = 0;
    };

    void dataChanged();
    void updateScrollBar();
    db::TDataSet* dataSet() const;
    db::TField* visibleField() const;
    bool isActive() const;
    void drawMarker(QPainter& painter, const QRect& cell, Marker marker) const;
    void confirmDelete();
    void scrollAction(int action);
    void thumbReleased();

    std::unique_ptr<Link> link_;
    QString dataSourceName_;
    QStringList columnSettings_;  // as given to setColumns
    std::vector<Column> columns_;
    int wheelRest_ = 0;  // wheel turn short of a whole notch
};

}  // namespace controls
