#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QTabBar;

namespace controls {

class TPageControl;

// One page of a page control; its caption is the text of its tab.
class TTabSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    // Becomes the last page of `parent` when that is a page control.
    explicit TTabSheet(QWidget* parent = nullptr);
    ~TTabSheet() override;

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    TPageControl* pageControl() const;

private:
    QString caption_;
};

// Pages with a row of text tabs above them. The pages lie at fixed places in the control
// (4 pixels in from the sides and the bottom, 24 from the top), and OnChange reports the
// switches the user makes: a click on a tab, the arrow keys on the tab row, and Ctrl+Tab /
// Ctrl+Shift+Tab from anywhere inside the control, wrapping around. A switch moves the focus
// to the new page's first control when it was on a control of the page being left.
class TPageControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool alignClient READ alignClient WRITE setAlignClient)

public:
    static constexpr int kPageLeft = 4;
    static constexpr int kPageTop = 24;

    explicit TPageControl(QWidget* parent = nullptr);
    ~TPageControl() override;

    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return active_; }
    int ActivePageIndex() const;
    // A switch made by the program: no OnChange.
    void setActivePage(TTabSheet* page);
    // A switch as the user makes it with Ctrl+Tab (forward) or Ctrl+Shift+Tab.
    void SelectNextPage(bool forward);
    // The tab row; it takes the focus for the control.
    QTabBar* tabBar() const;

    bool alignClient() const { return alignClient_; }
    void setAlignClient(bool on);

signals:
    void OnChange(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TTabSheet;
    class TabRow;

    void addPage(TTabSheet* page);
    void removePage(TTabSheet* page);
    void captionChanged(TTabSheet* page);
    void showPage(int index, bool byUser);
    void layoutPages();
    QRect pageRect() const;

    TabRow* tabs_;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
    bool userInput_ = false;
    bool alignClient_ = false;
};

}  // namespace controls
