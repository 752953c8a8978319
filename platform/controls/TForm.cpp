#include "platform/controls/TForm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

#include "platform/controls/DataAware.h"
#include "platform/controls/TApplication.h"
#include "platform/db/TComponent.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

namespace controls {

TForm::TForm(QWidget* parent) : QWidget(parent) {
    // A title bar with the system menu and the close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

TForm::~TForm() = default;

void TForm::setBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
}

QPoint TForm::centredOn(const QRect& desktop, const QSize& outerSize) {
    const int left = desktop.left() + desktop.width() / 2 - outerSize.width() / 2;
    const int top = desktop.top() + desktop.height() / 2 - outerSize.height() / 2;
    return {std::max(left, desktop.left()), std::max(top, desktop.top())};
}

QWidget* TForm::firstTabStop(QWidget* container) {
    for (QWidget* w = container->nextInFocusChain(); w && w != container;
         w = w->nextInFocusChain()) {
        if (!container->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(container))
            return w;
    }
    return nullptr;
}

void TForm::registerComponent(db::TComponent& component) {
    component.BeginLoading();
    components_.push_back(&component);
}

db::TDataSource* TForm::findDataSource(const QString& name) const {
    for (db::TComponent* component : components_)
        if (auto* source = dynamic_cast<db::TDataSource*>(component);
            source && QString::fromStdString(source->Name()) == name)
            return source;
    return nullptr;
}

void TForm::applyFontProperties(QWidget* control) {
    if (const QVariant height = control->property("fontHeight"); height.isValid()) {
        QFont font = control->font();
        font.setPixelSize(std::abs(height.toInt()));
        control->setFont(font);
    }
    if (const QVariant color = control->property("fontColor"); color.isValid()) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::WindowText, color.value<QColor>());
        palette.setColor(QPalette::Text, color.value<QColor>());
        control->setPalette(palette);
    }
}

void TForm::loadComponents() {
    applyFontProperties(this);
    const QList<QWidget*> controls = findChildren<QWidget*>();
    for (QWidget* control : controls)
        applyFontProperties(control);
    for (QWidget* control : controls) {
        auto* bound = dynamic_cast<DataAware*>(control);
        if (!bound || bound->dataSourceName().isEmpty()) continue;
        db::TDataSource* source = findDataSource(bound->dataSourceName());
        if (!source)
            throw std::runtime_error(objectName().toStdString() + ": the data source '" +
                                     bound->dataSourceName().toStdString() + "' of " +
                                     control->objectName().toStdString() + " does not exist");
        bound->bindDataSource(source);
    }
    if (borderStyle_ == bsSingle) setFixedSize(size());
    for (db::TComponent* component : components_)
        component->Loaded();
}

void TForm::destroyControls() {
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // No control is named to start with: the first one in tab order takes the focus.
        if (!focusWidget())
            if (QWidget* first = firstTabStop(this)) first->setFocus(Qt::ActiveWindowFocusReason);
        const bool handled = QWidget::event(event);
        emit OnActivate(this);
        return handled;
    }
    return QWidget::event(event);
}

bool TForm::CloseQuery() {
    // A second request while the error box of the first is up waits for that one.
    if (querying_) return false;
    querying_ = true;
    bool canClose = true;
    for (db::TComponent* component : components_) {
        auto* dataSet = dynamic_cast<db::TDataSet*>(component);
        if (!dataSet || !dataSet->Active()) continue;  // it settles only what is pending
        try {
            dataSet->CheckBrowseMode();
        } catch (...) {
            canClose = false;
            handleException();
            break;
        }
    }
    querying_ = false;
    return canClose;
}

void TForm::closeEvent(QCloseEvent* event) {
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
    if (!shown_) {
        shown_ = true;
        // A move of a minimized window makes an X11 window manager show and activate it:
        // a minimized start is placed when the user first brings the window up.
        centrePending_ = position_ == poDesktopCenter;
        if (!isMinimized()) centre();
    }
    QWidget::showEvent(event);
}

void TForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && centrePending_ && !isMinimized()) centre();
    QWidget::changeEvent(event);
}

void TForm::centre() {
    if (!centrePending_) return;
    centrePending_ = false;
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    if (desktop.isValid()) move(centredOn(desktop, frameGeometry().size()));
}

}  // namespace controls
