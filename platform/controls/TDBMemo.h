#pragma once

#include <QString>

class QMenu;
class QMimeData;

#include <exception>
#include <memory>

#include "platform/controls/DataAware.h"
#include "platform/controls/TMemo.h"

namespace db {
class TFieldDataLink;
}

namespace controls {

// An article memo: shows one field of the current entry, word-wrapped, without scroll bars.
// The text is replaced only when the text to show differs from the text held, and OnChange
// runs exactly when the text changes, whether the data or the user changed it. Line breaks
// are CR LF in the field and plain line breaks in the box.
//
// Every change of the text, whatever made it (a key of any key scheme, the input method, a
// paste of either selection, a drop, a drag that moves text out, the menu, Undo), is checked at
// the document before anything else hears of it: while the entry is not being edited, the
// data source is asked to start editing (a new entry in an empty view), and a change it cannot
// start is undone at once, the caret and selection put back, without a word. A drop asks
// first, so that the program the text comes from learns of a refusal. The changed text goes
// into the field when the memo loses the focus or the data set asks for it. Esc puts back the
// field's text.
class TDBMemo : public TMemo, public DataAware {
    Q_OBJECT
    Q_PROPERTY(QString dataSource READ dataSourceName WRITE setDataSource)
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)

public:
    explicit TDBMemo(QWidget* parent = nullptr);
    ~TDBMemo() override;

    QString dataSourceName() const override { return dataSourceName_; }
    void setDataSource(const QString& name) { dataSourceName_ = name; }
    void bindDataSource(db::TDataSource* source) override;
    QString dataField() const { return dataField_; }
    void setDataField(const QString& name);
    db::TFieldDataLink& dataLink() const { return *link_; }

    // The text the box holds, its line breaks as "\n".
    QString text() const;
    // Field text as the box shows it, and the box's text as the field stores it.
    static QString fromFieldText(const QString& fieldText);
    static QString toFieldText(const QString& boxText);

    // The context menu as the memo offers it; its changing commands are disabled while no
    // edit could be started.
    QMenu* createEditMenu(const QPoint& position);

signals:
    void OnChange(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    struct Caret {
        int anchor = 0;
        int position = 0;
    };

    void loadField();
    void contentsChanging();
    void contentsChanged();
    void noteCaret();
    // Whether an edit could be started (or runs already).
    bool canEdit() const;
    // Asks for editing; false when the change must be refused. An error the data set raises
    // is handed back rather than shown, so that the change is undone before its box comes up.
    bool startEdit(std::exception_ptr* error);
    // Puts back the text last accepted, and the caret and selection it had.
    void undoRefusedChange();

    std::unique_ptr<db::TFieldDataLink> link_;
    QString dataSourceName_;
    QString dataField_;
    QString shown_;      // the text as last accepted
    Caret caret_;        // the caret as last seen outside a change
    Caret caretBefore_;  // ... and as it was when the change in hand began
    bool changing_ = false;
    bool loading_ = false;
    bool starting_ = false;  // an edit is being started for a change the document holds
    bool undoing_ = false;
};

}  // namespace controls
