#include "platform/controls/TPageControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>

#include "platform/controls/Align.h"
#include "platform/controls/TForm.h"

namespace controls {

// The tab row. Switches that come from the user's mouse and keys are marked as such, and the
// wheel does not switch pages.
class TPageControl::TabRow : public QTabBar {
public:
    explicit TabRow(TPageControl* owner) : QTabBar(owner), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setDrawBase(false);
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const bool before = std::exchange(owner_->userInput_, true);
        QTabBar::mousePressEvent(event);
        owner_->userInput_ = before;
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool before = std::exchange(owner_->userInput_, true);
        QTabBar::keyPressEvent(event);
        owner_->userInput_ = before;
    }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

private:
    TPageControl* owner_;
};

TTabSheet::TTabSheet(QWidget* parent) : QWidget(parent) {
    // A page has the window's face colour, whatever the style draws around it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    if (TPageControl* control = pageControl()) control->addPage(this);
}

TTabSheet::~TTabSheet() {
    if (TPageControl* control = pageControl()) control->removePage(this);
}

void TTabSheet::setCaption(const QString& caption) {
    caption_ = caption;
    if (TPageControl* control = pageControl()) control->captionChanged(this);
}

TPageControl* TTabSheet::pageControl() const {
    return qobject_cast<TPageControl*>(parentWidget());
}

TPageControl::TPageControl(QWidget* parent) : QWidget(parent), tabs_(new TabRow(this)) {
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(tabs_);
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { showPage(index, userInput_); });
    const auto addShortcut = [this](QKeyCombination keys, bool forward) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, forward] { SelectNextPage(forward); });
    };
    addShortcut(Qt::CTRL | Qt::Key_Tab, true);
    addShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, false);
    addShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, false);
}

TPageControl::~TPageControl() {
    // The pages unregister themselves while this object is still a page control.
    for (TTabSheet* page : std::vector<TTabSheet*>(pages_))
        delete page;
}

TTabSheet* TPageControl::Pages(int index) const {
    return index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr;
}

int TPageControl::ActivePageIndex() const {
    const auto it = std::find(pages_.begin(), pages_.end(), active_);
    return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void TPageControl::setActivePage(TTabSheet* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it != pages_.end()) showPage(int(it - pages_.begin()), false);
}

void TPageControl::SelectNextPage(bool forward) {
    const int count = PageCount();
    if (count == 0) return;
    const int index = (std::max(ActivePageIndex(), 0) + (forward ? 1 : count - 1)) % count;
    showPage(index, true);
}

QTabBar* TPageControl::tabBar() const {
    return tabs_;
}

void TPageControl::setAlignClient(bool on) {
    if (on && !alignClient_) setAlign(this, alClient);
    alignClient_ = on;
}

void TPageControl::addPage(TTabSheet* page) {
    pages_.push_back(page);
    {
        const QSignalBlocker blocker(tabs_);
        tabs_->addTab(page->caption());
    }
    page->setGeometry(pageRect());
    if (!active_)
        showPage(0, false);
    else
        page->hide();
    layoutPages();
}

void TPageControl::removePage(TTabSheet* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    const int index = int(it - pages_.begin());
    pages_.erase(it);
    {
        const QSignalBlocker blocker(tabs_);
        tabs_->removeTab(index);
    }
    if (active_ == page) {
        active_ = nullptr;
        if (!pages_.empty()) showPage(std::min(index, PageCount() - 1), false);
    }
}

void TPageControl::captionChanged(TTabSheet* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    tabs_->setTabText(int(it - pages_.begin()), page->caption());
    layoutPages();
}

void TPageControl::showPage(int index, bool byUser) {
    TTabSheet* page = Pages(index);
    if (!page) return;
    if (tabs_->currentIndex() != index) {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(index);
    }
    if (page == active_) return;
    TTabSheet* old = active_;
    QWidget* focus = QApplication::focusWidget();
    const bool focusWasOnOldPage = old && focus && old->isAncestorOf(focus);
    active_ = page;
    page->setGeometry(pageRect());
    page->show();
    page->raise();
    if (focusWasOnOldPage) {
        QWidget* first = TForm::firstTabStop(page);
        (first ? first : static_cast<QWidget*>(tabs_))->setFocus(Qt::TabFocusReason);
    }
    if (old) old->hide();
    update();
    if (byUser) emit OnChange(this);
}

QRect TPageControl::pageRect() const {
    return QRect(kPageLeft, kPageTop, std::max(0, width() - 2 * kPageLeft),
                 std::max(0, height() - kPageTop - kPageLeft));
}

void TPageControl::layoutPages() {
    const int rowHeight = std::min(tabs_->sizeHint().height(), kPageTop - 2);
    tabs_->setGeometry(2, kPageTop - 2 - rowHeight,
                       std::min(tabs_->sizeHint().width(), width() - 4), rowHeight);
    for (TTabSheet* page : pages_)
        page->setGeometry(pageRect());
}

void TPageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void TPageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.rect = pageRect().adjusted(-2, -2, 2, 2);
    option.shape = QTabBar::RoundedNorth;
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.tabBarSize = tabs_->size();
    option.tabBarRect = tabs_->geometry();
    if (const int current = tabs_->currentIndex(); current >= 0)
        option.selectedTabRect = tabs_->tabRect(current).translated(tabs_->pos());
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

}  // namespace controls
