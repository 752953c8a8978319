#include "platform/controls/TDBGrid.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

#include "platform/controls/TApplication.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"

namespace controls {

namespace {

// A column that shows a field without a width of its own and no field to measure.
constexpr int kDefaultColumnWidth = 64;
// The positions of the scroll bar's thumb while a filter is on: the first entry, in between,
// the last entry.
constexpr int kFilteredTop = 0;
constexpr int kFilteredMiddle = 2;
constexpr int kFilteredBottom = 4;

}  // namespace

class TDBGrid::Link : public db::TDataLink {
public:
    explicit Link(TDBGrid* grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_->dataChanged(); }
    void EditingChanged() override { grid_->dataChanged(); }
    void DataSetChanged() override { grid_->dataChanged(); }
    void DataSetScrolled(int) override { grid_->dataChanged(); }
    void RecordChanged(db::TField*) override { grid_->dataChanged(); }

private:
    TDBGrid* grid_;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), link_(std::make_unique<Link>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QScrollBar* bar = verticalScrollBar();
    bar->setTracking(false);
    connect(bar, &QScrollBar::actionTriggered, this, [this](int action) { scrollAction(action); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { thumbReleased(); });
    // The bar would turn the wheel into a thumb move; over it the wheel moves as over the rows.
    bar->installEventFilter(this);
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

TDBGrid::~TDBGrid() {
    link_->setDataSource(nullptr);
}

void TDBGrid::bindDataSource(db::TDataSource* source) {
    link_->setDataSource(source);
    link_->setBufferCount(visibleRowCount());
    dataChanged();
}

db::TDataLink& TDBGrid::dataLink() const {
    return *link_;
}

void TDBGrid::setColumns(const QStringList& columnSettings) {
    columnSettings_ = columnSettings;
    columns_.clear();
    for (const QString& columnSetting : columnSettings) {
        Column column;
        const qsizetype colon = columnSetting.indexOf(u':');
        column.field = columnSetting.left(colon).trimmed();
        if (colon >= 0) {
            const QString setting = columnSetting.mid(colon + 1).trimmed();
            bool number = false;
            const int width = setting.toInt(&number);
            if (setting == QLatin1String("hidden")) {
                column.kind = Column::Hidden;
            } else if (number && width >= 0) {
                column.kind = Column::Fixed;
                column.width = width;
            }
        }
        columns_.push_back(column);
    }
    viewport()->update();
}

QString TDBGrid::visibleFieldName() const {
    for (const Column& column : columns_)
        if (column.kind != Column::Hidden) return column.field;
    return {};
}

db::TDataSet* TDBGrid::dataSet() const {
    return link_->DataSet();
}

bool TDBGrid::isActive() const {
    return link_->Active() && dataSet();
}

db::TField* TDBGrid::visibleField() const {
    const QString name = visibleFieldName();
    if (!isActive() || name.isEmpty()) return nullptr;
    return dataSet()->FindField(name.toStdU16String());
}

int TDBGrid::visibleColumnWidth() const {
    for (const Column& column : columns_) {
        if (column.kind == Column::Hidden) continue;
        if (column.kind == Column::Fixed) return column.width;
        // The field's display width in characters, each as wide as the digit "0".
        if (const db::TField* field = visibleField())
            return field->DisplayWidth() * fontMetrics().horizontalAdvance(QChar(u'0')) + 4;
        return kDefaultColumnWidth;
    }
    return 0;
}

int TDBGrid::rowHeight() const {
    return fontMetrics().height() + 3;
}

int TDBGrid::visibleRowCount() const {
    // From the frame's inside rather than the viewport, which a hidden list has not laid out.
    return std::max(1, contentsRect().height() / rowStride());
}

int TDBGrid::shownRowCount() const {
    if (!isActive()) return 1;
    return std::max(1, link_->RecordCount());
}

int TDBGrid::currentRow() const {
    if (!isActive()) return -1;
    return link_->RecordCount() == 0 ? 0 : link_->ActiveRecord();
}

TDBGrid::Marker TDBGrid::marker() const {
    if (!isActive()) return NoMarker;
    switch (dataSet()->State()) {
        case db::dsEdit:
            return EditMarker;
        case db::dsInsert:
            return InsertMarker;
        default:
            return ArrowMarker;
    }
}

QString TDBGrid::cellText(int row) const {
    const db::TField* field = visibleField();
    if (!field) return {};
    return QString::fromStdU16String(link_->RecordText(row, field->Index()));
}

QRect TDBGrid::rowRect(int row) const {
    return QRect(0, row * rowStride(), viewport()->width(), rowHeight());
}

int TDBGrid::rowAt(const QPoint& point) const {
    if (point.y() < 0) return -1;
    const int row = point.y() / rowStride();
    return row < shownRowCount() ? row : -1;
}

void TDBGrid::dataChanged() {
    updateScrollBar();
    viewport()->update();
}

void TDBGrid::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    bool shown = false;
    if (isActive()) {
        db::TDataSet* data = dataSet();
        if (data->IsSequenced()) {
            const int count = data->RecordCount();
            shown = count > 1;
            bar->setRange(1, std::max(count, 1));
            bar->setPageStep(visibleRowCount());
            const int number = data->RecNo();
            bar->setValue(number > 0 ? number : 1);
        } else {
            shown = true;
            bar->setRange(kFilteredTop, kFilteredBottom);
            bar->setPageStep(1);
            bar->setValue(data->Bof()   ? kFilteredTop
                          : data->Eof() ? kFilteredBottom
                                        : kFilteredMiddle);
        }
    }
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void TDBGrid::drawMarker(QPainter& painter, const QRect& cell, Marker marker) const {
    const int x = cell.left() + 3;
    const int cy = cell.center().y();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(palette().color(QPalette::WindowText));
    switch (marker) {
        case ArrowMarker: {
            const QPoint points[] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
            painter.drawPolygon(points, 3);
            break;
        }
        case EditMarker:
            painter.drawLine(x + 2, cy - 5, x + 2, cy + 5);
            painter.drawLine(x, cy - 5, x + 4, cy - 5);
            painter.drawLine(x, cy + 5, x + 4, cy + 5);
            break;
        case InsertMarker:
            painter.drawLine(x + 2, cy - 4, x + 2, cy + 4);
            painter.drawLine(x - 1, cy - 2, x + 5, cy + 2);
            painter.drawLine(x - 1, cy + 2, x + 5, cy - 2);
            break;
        case NoMarker:
            break;
    }
    painter.setBrush(Qt::NoBrush);
}

void TDBGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int rows = shownRowCount();
    const int current = currentRow();
    const int height = rowHeight();
    const int columnLeft = kIndicatorWidth + 1;
    const int columnRight = columnLeft + visibleColumnWidth();
    const db::TField* field = visibleField();
    const int fieldIndex = field ? field->Index() : -1;
    const QColor line = colours.color(QPalette::Mid);
    painter.setFont(font());
    for (int row = 0; row < rows; ++row) {
        const int top = row * rowStride();
        const QRect indicator(0, top, kIndicatorWidth, height);
        painter.fillRect(indicator, colours.color(QPalette::Button));
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(indicator.topLeft(), indicator.topRight());
        painter.drawLine(indicator.topLeft(), indicator.bottomLeft());
        if (row == current) drawMarker(painter, indicator, marker());

        const QRect cell(columnLeft, top, columnRight - columnLeft, height);
        const bool highlighted = row == current;
        if (highlighted)
            painter.fillRect(cell, colours.color(QPalette::Active, QPalette::Highlight));
        if (fieldIndex >= 0) {
            painter.setPen(highlighted ? colours.color(QPalette::Active, QPalette::HighlightedText)
                                       : colours.color(QPalette::Text));
            const QString text = QString::fromStdU16String(link_->RecordText(row, fieldIndex));
            painter.drawText(cell.adjusted(2, 0, -2, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        // The cell lines: below every row and right of every column.
        painter.setPen(line);
        painter.drawLine(0, top + height, columnRight, top + height);
        painter.drawLine(kIndicatorWidth, top, kIndicatorWidth, top + height);
        painter.drawLine(columnRight, top, columnRight, top + height);
    }
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    link_->setBufferCount(visibleRowCount());
    dataChanged();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    event->accept();
    guarded([&] {
        const int row = rowAt(event->position().toPoint());
        if (row < 0 || !isActive() || row >= link_->RecordCount()) return;
        const int distance = row - link_->ActiveRecord();
        if (distance != 0) dataSet()->MoveBy(distance);
    });
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    event->accept();
    guarded([&] {
        if (!isActive()) return;
        db::TDataSet* data = dataSet();
        const int rows = link_->RecordCount();
        const int active = link_->ActiveRecord();
        switch (key) {
            case Qt::Key_Up:
                data->MoveBy(control ? -active : -1);
                break;
            case Qt::Key_Left:
                if (!control) data->MoveBy(-1);
                break;
            case Qt::Key_Down:
                data->MoveBy(control ? std::max(rows - 1 - active, 0) : 1);
                break;
            case Qt::Key_Right:
                if (!control) data->MoveBy(1);
                break;
            case Qt::Key_PageUp:
                data->MoveBy(control ? -active : -visibleRowCount());
                break;
            case Qt::Key_PageDown:
                data->MoveBy(control ? std::max(rows - 1 - active, 0) : visibleRowCount());
                break;
            case Qt::Key_Home:
                data->First();
                break;
            case Qt::Key_End:
                data->Last();
                break;
            case Qt::Key_Escape:
                data->Cancel();
                break;
            case Qt::Key_Delete:
                if (control) confirmDelete();
                break;
            default:
                break;
        }
    });
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Fine-grained wheels report parts of a notch; one entry per whole notch.
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) return;
    guarded([&] {
        if (isActive()) dataSet()->MoveBy(-notches);
    });
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Leaving the list for another control drops a new entry that was given no text; another
    // window or a menu taking the focus for a while does not.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    guarded([&] {
        db::TDataSet* data = isActive() ? dataSet() : nullptr;
        if (data && data->State() == db::dsInsert && !data->Modified()) data->Cancel();
    });
}

void TDBGrid::scrollAction(int action) {
    guarded([&] {
        if (!isActive()) return;
        db::TDataSet* data = dataSet();
        const int active = link_->ActiveRecord();
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:  // the entry above the top row
                data->MoveBy(-active - 1);
                break;
            case QAbstractSlider::SliderSingleStepAdd:  // the entry below the bottom row
                data->MoveBy(link_->RecordCount() - active);
                break;
            case QAbstractSlider::SliderPageStepSub:
                data->MoveBy(-visibleRowCount());
                break;
            case QAbstractSlider::SliderPageStepAdd:
                data->MoveBy(visibleRowCount());
                break;
            default:  // a dragged thumb moves nothing until it is released
                return;
        }
    });
    // The bar shows the cursor, not where the user's action would have put the thumb.
    QMetaObject::invokeMethod(
        this, [this] { updateScrollBar(); }, Qt::QueuedConnection);
}

void TDBGrid::thumbReleased() {
    guarded([&] {
        if (!isActive()) return;
        db::TDataSet* data = dataSet();
        const int value = verticalScrollBar()->sliderPosition();
        if (data->IsSequenced()) {
            data->setRecNo(std::clamp(value, 1, std::max(data->RecordCount(), 1)));
        } else if (value <= kFilteredTop) {
            data->First();
        } else if (value >= kFilteredBottom) {
            data->Last();
        } else if (value != kFilteredMiddle) {
            data->MoveBy(value < kFilteredMiddle ? -visibleRowCount() : visibleRowCount());
        } else {
            data->CheckBrowseMode();  // moves nothing, but a use of the bar stores the edit
        }
    });
    updateScrollBar();
}

void TDBGrid::confirmDelete() {
    db::TDataSet* data = dataSet();
    if (data->State() != db::dsInsert && (data->IsEmpty() || !data->CanModify())) return;
    MessageRequest request;
    request.caption = QStringLiteral("Confirm");
    request.text = QStringLiteral("Delete record?");
    request.icon = MessageRequest::Question;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    request.defaultButton = 0;
    request.owner = window();
    request.centreOnScreen = true;
    const int answer = Application ? Application->showMessage(request) : -1;
    if (answer == 0) data->Delete();
}

}  // namespace controls
