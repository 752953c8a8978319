#include "platform/controls/TDBMemo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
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
    // The document reports a change first to contentsChange, then to the layout and the
    // cursors, and last to contentsChanged, which the box's own textChanged relays.
    QTextDocument* doc = document();
    connect(doc, &QTextDocument::contentsChange, this, [this] { contentsChanging(); });
    connect(doc, &QTextDocument::contentsChanged, this, [this] { contentsChanged(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { noteCaret(); });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] { noteCaret(); });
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
    // Starting an edit for a change in hand announces the entry afresh; the change stays.
    if (starting_) return;
    const db::TField* field = link_->Field();
    const QString wanted =
        field ? fromFieldText(QString::fromStdU16String(field->AsString())) : QString();
    if (wanted == text()) return;
    loading_ = true;
    setPlainText(wanted);
    loading_ = false;
}

void TDBMemo::noteCaret() {
    if (changing_) return;
    const QTextCursor cursor = textCursor();
    caret_ = {cursor.anchor(), cursor.position()};
}

void TDBMemo::contentsChanging() {
    if (changing_) return;
    changing_ = true;
    caretBefore_ = caret_;
}

void TDBMemo::contentsChanged() {
    if (!changing_) caretBefore_ = caret_;
    changing_ = false;
    if (undoing_) return;
    const QString now = text();
    if (now == shown_) {
        noteCaret();
        return;
    }
    if (!loading_) {
        std::exception_ptr error;
        if (!startEdit(&error)) {
            undoRefusedChange();
            if (error && Application) Application->ShowException(error);
            return;
        }
        link_->setModified();
    }
    shown_ = now;
    noteCaret();
    emit OnChange(this);
}

bool TDBMemo::canEdit() const {
    return !isReadOnly() && (link_->Editing() || link_->CanModify());
}

bool TDBMemo::startEdit(std::exception_ptr* error) {
    if (isReadOnly()) return false;
    if (link_->Editing()) return true;
    bool granted = false;
    starting_ = true;
    try {
        granted = link_->Edit();
    } catch (...) {
        *error = std::current_exception();
    }
    starting_ = false;
    return granted;
}

void TDBMemo::undoRefusedChange() {
    // Only the stretch between the common beginning and end is put back, so that the rest of
    // the document, and the layout of it, stay as they were.
    const QString now = document()->toRawText();
    QString wanted = shown_;
    wanted.replace(u'\n', QChar::ParagraphSeparator);
    qsizetype head = 0;
    const qsizetype shorter = std::min(now.size(), wanted.size());
    while (head < shorter && now[head] == wanted[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && now[now.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
        ++tail;
    undoing_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(int(head));
    cursor.setPosition(int(now.size() - tail), QTextCursor::KeepAnchor);
    cursor.insertText(shown_.mid(head, shown_.size() - tail - head));
    // Neither the refused change nor its undoing is a step the user could take back.
    document()->clearUndoRedoStacks();
    const int last = int(shown_.size());
    QTextCursor caret = textCursor();
    caret.setPosition(std::clamp(caretBefore_.anchor, 0, last));
    caret.setPosition(std::clamp(caretBefore_.position, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(caret);
    undoing_ = false;
    noteCaret();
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

void TDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        guarded([&] { link_->Reset(); });
        return;
    }
    if (const QString typed = controlCharacter(event); !typed.isEmpty() && !isReadOnly()) {
        event->accept();
        insertPlainText(typed);
        return;
    }
    TMemo::keyPressEvent(event);
}

bool TDBMemo::canInsertFromMimeData(const QMimeData* source) const {
    return canEdit() && TMemo::canInsertFromMimeData(source);
}

void TDBMemo::dropEvent(QDropEvent* event) {
    // Asked before the drop is taken: a drop refused later would already have been moved out
    // of the program it came from.
    std::exception_ptr error;
    const bool granted = startEdit(&error);
    if (error) guarded([&] { std::rethrow_exception(error); });
    if (!granted) {
        event->ignore();
        return;
    }
    TMemo::dropEvent(event);
}

QMenu* TDBMemo::createEditMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    if (canEdit()) return menu;
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-undo") || name == QLatin1String("edit-redo") ||
            name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste") ||
            name == QLatin1String("edit-delete"))
            action->setEnabled(false);
    }
    return menu;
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
