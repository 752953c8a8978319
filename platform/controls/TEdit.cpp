#include "platform/controls/TEdit.h"

#include <QKeyEvent>

#include "platform/controls/TApplication.h"

namespace controls {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(this); });
}

QChar TEdit::typedCharacter(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return QChar(u'\r');
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_M)
        return QChar(u'\r');
    const QString text = event->text();
    return text.size() == 1 ? text.front() : QChar();
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    const QChar typed = typedCharacter(event);
    if (!typed.isNull()) {
        QChar key = typed;
        emit OnKeyPress(this, key);
        if (key.isNull()) {
            event->accept();
            return;
        }
        if (key != typed) {
            guarded([&] { insert(QString(key)); });
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace controls
