#pragma once

#include <QString>

class QMenu;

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
// Whatever would change the text (a typed or composed character, a deleting or pasting key,
// Cut, Paste, Delete and Undo of the context menu, a drop) first asks the data source to start
// editing (a new entry in an empty view) and is refused without a word when it cannot; the
// changed text goes into the field when the memo loses the focus or the data set asks for it.
// Esc puts back the field's text.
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

    // The context menu as the memo offers it; its changing commands start editing first.
    QMenu* createEditMenu(const QPoint& position);

signals:
    void OnChange(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void loadField();
    void contentsChanged();
    bool changesText(const QKeyEvent* event) const;
    // Asks for editing; false when the change must be refused.
    bool startEdit();
    void deleteSelection();

    std::unique_ptr<db::TFieldDataLink> link_;
    QString dataSourceName_;
    QString dataField_;
    QString shown_;
    bool loading_ = false;
};

}  // namespace controls
