#include "ui/resultlistview.h"

#include <QAccessible>
#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <QtMath>

#include "ui/answerdlg.h"
#include "ui/resultitemdelegate.h"
#include "ui/resultlistaccessible.h"

namespace {

constexpr int kFrameMs = 16;
constexpr int kResponseColumn = 4;
constexpr int kDomainColumn = ResultItemDelegate::kDomainColumn;

}  // namespace

ResultListView::ResultListView(QWidget *parent) : QAbstractItemView(parent) {
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &ResultListView::FlushNewRows);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setStretchLastSection(false);
    m_header->setSectionsClickable(false);
    m_header->setSectionsMovable(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every column's edge can be dragged, and a double click on it fits the column to what it
    // lists.
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setMinimumSectionSize(1);
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { setColumnWidth(column, sizeHintForColumn(column)); });
    // A screen reader reads the list as a table: rows, cells, column heads and selection.
    InstallResultListAccessibility();
    setSelectionBehavior(SelectRows);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setEditTriggers(NoEditTriggers);
    UpdateRowHeight();
}

// The header reads the same model, so its sections are the model's columns; widths can be set only
// once those sections exist.
void ResultListView::setModel(QAbstractItemModel *model) {
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
}

int ResultListView::columnWidth(int column) const {
    return m_header->sectionSize(column);
}

// Resizing the section makes the header emit sectionResized, and the handler connected in the
// constructor then renews the scroll range and repaints.
void ResultListView::setColumnWidth(int column, int width) {
    m_header->resizeSection(column, width);
}

// The style measures the head's text in the header's own font and adds its margins. Without a
// model there is no text, and the width is 0.
int ResultListView::HeadWidth(int column) const {
    if (!model())
        return 0;
    QStyleOptionHeader option;
    option.initFrom(m_header);
    option.section = column;
    option.text = model()->headerData(column, Qt::Horizontal).toString();
    option.fontMetrics = m_header->fontMetrics();
    return m_header->style()
        ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), m_header)
        .width();
}

int ResultListView::CellTextWidth(const QModelIndex &index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) +
           2 * ResultItemDelegate::TextMargin(option);
}

int ResultListView::sizeHintForColumn(int column) const {
    if (!model() || column < 0 || column >= m_header->count())
        return -1;
    int width = HeadWidth(column);
    if (column == kDomainColumn)
        return qMax(width, m_widestName);
    for (int row = 0; row < RowCount(); ++row)
        width = qMax(width, CellTextWidth(model()->index(row, column, rootIndex())));
    return width;
}

bool ResultListView::IsCellCut(const QModelIndex &index) const {
    return index.isValid() && CellTextWidth(index) > m_header->sectionSize(index.column());
}

void ResultListView::FitNameColumn() {
    // As wide as the widest name where the list has room for it beside the number and the
    // time; never made narrower here, so a width the user chose stays while names fit.
    const int room = viewport()->width() - m_header->sectionPosition(kDomainColumn);
    const int width = qMin(m_widestName, qMax(room, HeadWidth(kDomainColumn)));
    if (width > m_header->sectionSize(kDomainColumn))
        setColumnWidth(kDomainColumn, width);
}

// Gives 0 without a model, so callers that stop at zero rows need no model check of their own.
int ResultListView::RowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// At least as wide as the viewport, so a repaint also covers the empty space to the right of the
// last column.
QRect ResultListView::RowRect(int row) const {
    return QRect(-horizontalOffset(), row * m_rowHeight - verticalOffset(),
                 qMax(m_header->length(), viewport()->width()), m_rowHeight);
}

void ResultListView::UpdateRowHeight() {
    // Every row is one line of the list's font high; the delegate measures that line.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The floor of 1 keeps the divisions by m_rowHeight from dividing by zero, whatever the
    // delegate returns.
    m_rowHeight = qMax(1, itemDelegate()->sizeHint(option, QModelIndex()).height());
}

QRect ResultListView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.parent() != rootIndex())
        return QRect();
    // The header has already taken its offset off the horizontal position, while the vertical one
    // is taken off here.
    return QRect(m_header->sectionViewportPosition(index.column()),
                 index.row() * m_rowHeight - verticalOffset(),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

// Works out the new scroll bar value in content pixels. Values outside the range need no check,
// since setValue clamps them; for the same reason the range must be up to date before a new row is
// scrolled to.
void ResultListView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    if (!index.isValid())
        return;
    // Only the vertical position follows a row: the columns stay where the user put them.
    const int top = index.row() * m_rowHeight;
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
        case PositionAtTop:
            value = top;
            break;
        case PositionAtBottom:
            value = top + m_rowHeight - height;
            break;
        case PositionAtCenter:
            value = top - (height - m_rowHeight) / 2;
            break;
        // Scrolls by the least amount, and not at all for a row wholly in sight. With rows of 20
        // pixels, a viewport of 300 and value 0, row 30 has its top at 600 and ends at 620, so the
        // value becomes 320 and the row sits at the bottom edge.
        case EnsureVisible:
            if (top < value)
                value = top;
            else if (top + m_rowHeight > value + height)
                value = top + m_rowHeight - height;
            break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex ResultListView::indexAt(const QPoint &point) const {
    // Points above the viewport are refused first: added to the offset, a negative y could land on
    // a row scrolled out of sight, or round towards zero to row 0.
    if (!model() || point.y() < 0)
        return QModelIndex();
    const int row = (point.y() + verticalOffset()) / m_rowHeight;
    const int column = m_header->logicalIndexAt(point.x());
    // The column is negative when the point lies beyond the last section.
    if (row >= RowCount() || column < 0)
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

// Returns the index that a key moves to, kept within the list, so moving up from the first row
// stays there. The column is kept, and without a current index the first cell is taken.
QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = RowCount();
    if (rows == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    // A page is one row less than fits, so one row stays in view as a landmark: 300 pixels of
    // 20-pixel rows give 15 - 1 = 14. A very low viewport still moves by one row.
    const int page = qMax(1, viewport()->height() / m_rowHeight - 1);
    int row = current.row();
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
            // The answer runs far to the right; the arrow keys scroll to it.
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            // Returning the current index leaves the current row as it is while the view scrolls
            // sideways.
            return current;
        case MoveRight:
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return current;
    }
    return model()->index(qBound(0, row, rows - 1), current.column(), rootIndex());
}

int ResultListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int ResultListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool ResultListView::isIndexHidden(const QModelIndex &) const {
    return false;
}

// Turns a rectangle in viewport coordinates into whole rows, from the first column to the last.
// The rectangle may come from a drag upwards or to the left, hence normalized().
void ResultListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = RowCount();
    const QRect area = rect.normalized();
    const int first = qMax(0, (area.top() + verticalOffset()) / m_rowHeight);
    const int last = qMin(rows - 1, (area.bottom() + verticalOffset()) / m_rowHeight);
    QItemSelection selection;
    // Integer division rounds towards zero, so an area wholly above row 0 would give row 0 as its
    // last row; the test on the bottom edge rules that out. When no row is hit, the empty
    // selection is still passed on, so that a command that clears takes effect.
    if (rows > 0 && first <= last && area.bottom() + verticalOffset() >= 0)
        selection.select(model()->index(first, 0, rootIndex()),
                         model()->index(last, model()->columnCount(rootIndex()) - 1, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ResultListView::visualRegionForSelection(const QItemSelection &selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        // A range's rows are contiguous, so the union of its first and last row covers those
        // between.
        const QRect rows = RowRect(range.top()).united(RowRect(range.bottom()));
        region += rows.intersected(shown);
    }
    return region;
}

void ResultListView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    PaintRows(painter, event->rect());
    if (hasFocus()) {
        // The list's own focus mark, with rows or none, wherever the current row is: the
        // style draws one only around a current cell, and only after a key moved the focus.
        QStyleOptionFocusRect focus;
        focus.initFrom(viewport());
        focus.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        focus.rect = viewport()->rect();
        focus.backgroundColor = viewport()->palette().color(viewport()->backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ResultListView::PaintRows(QPainter &painter, const QRect &area) {
    const int rows = RowCount();
    if (rows == 0)
        return;
    const int first = qMax(0, (area.top() + verticalOffset()) / m_rowHeight);
    const int last = qMin(rows - 1, (area.bottom() + verticalOffset()) / m_rowHeight);
    const int columns = m_header->count();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State baseState = option.state;
    for (int row = first; row <= last; ++row) {
        const int top = row * m_rowHeight - verticalOffset();
        for (int column = 0; column < columns; ++column) {
            const int x = m_header->sectionViewportPosition(column);
            const int width = m_header->sectionSize(column);
            if (width <= 0 || x + width <= area.left() || x > area.right())
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = QRect(x, top, width, m_rowHeight);
            option.state = baseState;
            if (selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focused && index == current)
                option.state |= QStyle::State_HasFocus;
            option.viewItemPosition = columns == 1            ? QStyleOptionViewItem::OnlyOne
                                      : column == 0           ? QStyleOptionViewItem::Beginning
                                      : column == columns - 1 ? QStyleOptionViewItem::End
                                                              : QStyleOptionViewItem::Middle;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
}

// The base class goes first, because it draws the style's frame that is then painted over. Only
// the widget's own paint events come here; those of the viewport go through viewportEvent.
bool ResultListView::event(QEvent *event) {
    const bool handled = QAbstractItemView::event(event);
    if (event->type() == QEvent::Paint)
        PaintFrameOnDevicePixels();
    return handled;
}

void ResultListView::PaintFrameOnDevicePixels() {
    // At a fractional scale the list's edges fall between device pixels: the style draws its
    // line at a fractional position, where it is clipped away or the header, the rows and the
    // scroll bars cover it. The frame is drawn again on the outermost device pixels it owns,
    // which no child covers, since every child starts at least one logical pixel inside.
    if (frameShape() == NoFrame)
        return;
    QPainter painter(this);
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = toDevice.m11();
    // At a whole scale the edges already fall on device pixels, and a rotated or sheared transform
    // has no upright pixel rectangle to draw on.
    if (toDevice.type() > QTransform::TxScale || qFuzzyCompare(scale, qreal(qRound(scale))))
        return;
    // As the widget's own area is rounded to device pixels.
    const QRect pixels = toDevice.mapRect(rect());
    // Undoing the device transform makes one painter unit one device pixel for the rest of the
    // method.
    painter.setWorldTransform(toDevice.inverted());
    // The style's own line lies in the band between the edge and the children; it goes, and
    // only pixels wholly inside the children's area are left as the style drew them.
    const QRectF contents = toDevice.mapRect(QRectF(contentsRect()));
    // Rounded inwards: at scale 1.25 a contents edge at 1 maps to 1.25, so the inner area starts
    // at pixel 2 and the shared pixel 1 belongs to the band. The -1 is there because a QRect's
    // bottom-right point is inclusive.
    const QRect inner(QPoint(qCeil(contents.left()), qCeil(contents.top())),
                      QPoint(qFloor(contents.right()) - 1, qFloor(contents.bottom()) - 1));
    const QRegion band = QRegion(pixels).subtracted(QRegion(inner));
    for (const QRect &part : band)
        painter.fillRect(part, palette().brush(backgroundRole()));
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.rect = pixels;
    style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
}

bool ResultListView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        // An answer's tooltip is set in the answer view's face, so that its columns line up.
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QVariant tip = index.isValid() ? index.data(Qt::ToolTipRole) : QVariant();
        if (index.column() == kResponseColumn && !tip.isNull()) {
            QToolTip::showText(help->globalPos(), CAnswerDlg::CellToolTip(tip.toString()), this,
                               visualRect(index));
            return true;
        }
        // A name gives itself whole only where the column cuts it.
        if (index.column() == kDomainColumn && !IsCellCut(index)) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QAbstractItemView::viewportEvent(event);
}

// The row height is measured anew before the geometry, since the scroll range is a multiple of it.
void ResultListView::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateRowHeight();
        updateGeometries();
        viewport()->update();
    }
    QAbstractItemView::changeEvent(event);
}

void ResultListView::scrollContentsBy(int dx, int dy) {
    m_header->setOffset(horizontalOffset());
    // Moves what is already drawn; only the strip that comes into sight is painted.
    viewport()->scroll(dx, dy);
    if (hasFocus()) {
        // The focus mark stays on the edges, where the scroll moved it from.
        const QRect shown = viewport()->rect();
        viewport()->update(QRegion(shown).subtracted(QRegion(shown.adjusted(3, 3, -3, -3))));
    }
}

// Places the header in the viewport's top margin and sets both scroll ranges from the content's
// size. The flag stops re-entry: changing the margin or a range can resize the viewport, which
// calls this method again.
void ResultListView::updateGeometries() {
    if (m_inGeometryUpdate)
        return;
    m_inGeometryUpdate = true;
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    if (viewportMargins().top() != headerHeight)
        setViewportMargins(0, headerHeight, 0, 0);
    const QRect shown = viewport()->geometry();
    const QRect headerRect(shown.left(), shown.top() - headerHeight, shown.width(), headerHeight);
    if (m_header->geometry() != headerRect)
        m_header->setGeometry(headerRect);

    QScrollBar *vertical = verticalScrollBar();
    vertical->setSingleStep(m_rowHeight);
    vertical->setPageStep(shown.height());
    // The greatest value puts the last row at the bottom edge: 100 rows of 20 pixels in a viewport
    // of 300 give 2000 - 300 = 1700. Content that fits gives 0, so there is nothing to scroll.
    vertical->setRange(0, qMax(0, RowCount() * m_rowHeight - shown.height()));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setSingleStep(qMax(1, m_rowHeight));
    horizontal->setPageStep(shown.width());
    horizontal->setRange(0, qMax(0, m_header->length() - shown.width()));
    m_header->setOffset(horizontal->value());
    m_inGeometryUpdate = false;
    QAbstractItemView::updateGeometries();
}

void ResultListView::rowsInserted(const QModelIndex &parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    if (end + 1 < RowCount()) {
        // Rows put in between push the ones below them down: everything is laid out again.
        scheduleDelayedItemsLayout();
        return;
    }
    m_firstNewRow = m_firstNewRow < 0 ? start : qMin(m_firstNewRow, start);
    for (int row = start; row <= end; ++row)
        m_widestName =
            qMax(m_widestName, CellTextWidth(model()->index(row, kDomainColumn, rootIndex())));
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this,
                                                QAccessibleTableModelChangeEvent::RowsInserted);
        change.setFirstRow(start);
        change.setLastRow(end);
        QAccessible::updateAccessibility(&change);
    }
    if (!m_frame.isActive())
        m_frame.start();
}

// Only the latest request counts; an earlier one in the same frame is overwritten.
void ResultListView::FollowRow(int row) {
    m_followRow = row;
    if (!m_frame.isActive())
        m_frame.start();
}

bool ResultListView::FlushNewRows() {
    m_frame.stop();
    const int first = m_firstNewRow;
    const int follow = m_followRow;
    m_firstNewRow = -1;
    m_followRow = -1;
    if (first < 0 && follow < 0)
        return false;

    if (first >= 0)
        FitNameColumn();
    updateGeometries();
    if (first >= 0 && first < RowCount()) {
        // Appended rows move nothing already shown: only their own strip is painted.
        const QRect strip =
            RowRect(first).united(RowRect(RowCount() - 1)).intersected(viewport()->rect());
        if (!strip.isEmpty())
            viewport()->update(strip);
    }
    if (follow >= 0 && follow < RowCount()) {
        // The row comes wholly into sight, the first one that overflows the list too; only
        // the vertical position follows it.
        const QRect rect = RowRect(follow);
        if (rect.top() < 0 || rect.bottom() >= viewport()->height())
            scrollTo(model()->index(follow, 0, rootIndex()), EnsureVisible);
    }
    return true;
}

void ResultListView::reset() {
    m_frame.stop();
    m_firstNewRow = -1;
    m_followRow = -1;
    m_widestName = 0;
    QAbstractItemView::reset();
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
}

void ResultListView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(ResultListCellChild(*this, current.row(), current.column()));
        QAccessible::updateAccessibility(&focus);
    }
}

void ResultListView::selectionChanged(const QItemSelection &selected,
                                      const QItemSelection &deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    const auto tell = [this](const QItemSelection &ranges, QAccessible::Event kind) {
        for (const QItemSelectionRange &range : ranges) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                QAccessibleEvent event(this, kind);
                event.setChild(ResultListCellChild(*this, row, range.left()));
                QAccessible::updateAccessibility(&event);
            }
        }
    };
    tell(selected, QAccessible::SelectionAdd);
    tell(deselected, QAccessible::SelectionRemove);
}

void ResultListView::focusInEvent(QFocusEvent *event) {
    QAbstractItemView::focusInEvent(event);
    // The whole list carries the focus mark, rows or none.
    viewport()->update();
}

void ResultListView::focusOutEvent(QFocusEvent *event) {
    QAbstractItemView::focusOutEvent(event);
    viewport()->update();
}
