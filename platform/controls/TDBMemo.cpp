#include "platform/controls/TDBMemo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>

#include <memory>

#include "platform/controls/TApplication.h"
#include "platform/db/TField.h"
#include "platform/db/TFieldDataLink.h"

namespace controls {

TDBMemo::TDBMemo(QWidget* parent) : TMemo(parent), link_(std::make_unique<db::TFieldDataLink>()) {
    link_->onDataChange = [this] { loadField(); };
    link_->onUpdateData = [this] {
        if (db::TField* field = link_->Field())
            field->setAsString(toFieldText(text()).toStdU16String());
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { contentsChanged(); });
}

TDBMemo::~TDBMemo() {
    // Leaving the data source would empty the text and announce a change to handlers whose
    // objects may already be gone; a control on its way out shows nothing more.
    link_->onDataChange = nullptr;
    link_->onUpdateData = nullptr;
    link_->setDataSource(nullptr);
}

void TDBMemo::bindDataSource(db::TDataSource* source) {
    link_->setDataSource(source);
    loadField();
}

void TDBMemo::setDataField(const QString& name) {
    dataField_ = name;
    link_->setFieldName(name.toStdU16String());
}

QString TDBMemo::text() const {
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

QString TDBMemo::fromFieldText(const QString& fieldText) {
    QString text = fieldText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString TDBMemo::toFieldText(const QString& boxText) {
    QString text = boxText;
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

void TDBMemo::loadField() {
    const db::TField* field = link_->Field();
    const QString wanted =
        field ? fromFieldText(QString::fromStdU16String(field->AsString())) : QString();
    if (wanted == text()) return;
    loading_ = true;
    setPlainText(wanted);
    loading_ = false;
}

void TDBMemo::contentsChanged() {
    const QString now = text();
    if (now == shown_) return;
    shown_ = now;
    if (!loading_) link_->setModified();
    emit OnChange(this);
}

namespace {

// Ctrl+I, Ctrl+J and Ctrl+M type the control characters they stand for.
QString controlCharacter(const QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return {};
    switch (event->key()) {
        case Qt::Key_I:
            return QStringLiteral("\t");
        case Qt::Key_J:
        case Qt::Key_M:
            return QStringLiteral("\n");
        default:
            return {};
    }
}

}  // namespace

bool TDBMemo::changesText(const QKeyEvent* event) const {
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteCompleteLine))
        return true;
    if (!controlCharacter(event).isEmpty()) return true;
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString typed = event->text();
    return !typed.isEmpty() && typed.front().isPrint();
}

bool TDBMemo::startEdit() {
    if (isReadOnly()) return false;
    bool granted = false;
    guarded([&] { granted = link_->Edit(); });
    return granted;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        guarded([&] { link_->Reset(); });
        return;
    }
    if (!isReadOnly() && changesText(event)) {
        if (!startEdit()) {
            event->accept();
            return;
        }
        if (const QString typed = controlCharacter(event); !typed.isEmpty()) {
            event->accept();
            insertPlainText(typed);
            return;
        }
    }
    TMemo::keyPressEvent(event);
}

void TDBMemo::inputMethodEvent(QInputMethodEvent* event) {
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (changes && !startEdit()) {
        event->accept();
        return;
    }
    TMemo::inputMethodEvent(event);
}

void TDBMemo::dropEvent(QDropEvent* event) {
    if (!startEdit()) {
        event->ignore();
        return;
    }
    TMemo::dropEvent(event);
}

QMenu* TDBMemo::createEditMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    const bool editable = !isReadOnly() && link_->CanModify();
    // The menu's own commands change the text at once: each is rewired to start editing first.
    struct Command {
        const char* name;
        void (TDBMemo::*run)();
    };
    static const Command commands[] = {
        {"edit-undo", &TDBMemo::undo},
        {"edit-redo", &TDBMemo::redo},
        {"edit-cut", &TDBMemo::cut},
        {"edit-paste", &TDBMemo::paste},
        {"edit-delete", &TDBMemo::deleteSelection},
    };
    for (QAction* action : menu->actions()) {
        for (const Command& command : commands) {
            if (action->objectName() != QLatin1String(command.name)) continue;
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            if (!editable) action->setEnabled(false);
            connect(action, &QAction::triggered, this, [this, run = command.run] {
                if (startEdit()) (this->*run)();
            });
        }
    }
    return menu;
}

void TDBMemo::deleteSelection() {
    textCursor().removeSelectedText();
}

void TDBMemo::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createEditMenu(event->pos()));
    menu->exec(event->globalPos());
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    TMemo::focusOutEvent(event);
    // Only a move of the focus to another control hands the text in, not a message box or
    // another application taking the activation.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    bool failed = false;
    guarded([&] {
        try {
            link_->UpdateRecord();
        } catch (...) {
            failed = true;
            throw;
        }
    });
    if (failed) setFocus(Qt::OtherFocusReason);
}

}  // namespace controls
