#pragma once

#include <QPushButton>

namespace controls {

// A push button. OnClick runs for a click, and for Space or Enter while it has the focus.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);

signals:
    void OnClick(QObject* Sender);
};

}  // namespace controls
