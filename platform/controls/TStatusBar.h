#pragma once

#include <QWidget>

namespace controls {

// A status bar along its parent's bottom edge with one panel of a fixed width. It holds no
// text of its own.
class TStatusBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int panelWidth READ panelWidth WRITE setPanelWidth)
    Q_PROPERTY(bool alignBottom READ alignBottom WRITE setAlignBottom)

public:
    explicit TStatusBar(QWidget* parent = nullptr);

    int panelWidth() const { return panelWidth_; }
    void setPanelWidth(int width);
    bool alignBottom() const { return alignBottom_; }
    void setAlignBottom(bool on);
    // The panel's rectangle.
    QRect panelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int panelWidth_ = 50;
    bool alignBottom_ = false;
};

}  // namespace controls
