#pragma once

#include <QLineEdit>

namespace controls {

// A single-line edit box. OnChange follows every change of the text; OnKeyPress sees each
// typed character first (Enter and Ctrl+M as the character 13) and may replace it, or swallow
// it by setting it to the null character.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent = nullptr);

    // The character a key event types; null for keys that type none.
    static QChar typedCharacter(const QKeyEvent* event);

signals:
    void OnChange(QObject* Sender);
    void OnKeyPress(QObject* Sender, QChar& Key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace controls
