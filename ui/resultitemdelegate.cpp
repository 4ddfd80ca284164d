#include "ui/resultitemdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// No glyph of the list's font is narrower than this many pixels, so a cell never shows more
// characters than its visible width divided by it.
constexpr int kNarrowestGlyph = 2;

QStyle *StyleOf(const QStyleOptionViewItem &option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

void ResultItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                         const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = index.column() == kDomainColumn ? Qt::ElideMiddle : Qt::ElideRight;
}

void ResultItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    QStyle *style = StyleOf(option);

    // A cell is one line of text on the list's own background: the style's item paths lay
    // out text, icon and check box for every cell and made a row cost a third of a millisecond.
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const bool selected = cell.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(cell.rect, cell.palette.brush(group, QPalette::Highlight));
    if (cell.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(cell);
        focus.backgroundColor =
            cell.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }

    const QString &text = cell.text;
    const int margin = TextMargin(option);
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    if (text.isEmpty() || textRect.width() <= 0)
        return;
    QString shown = text;
    if (cell.textElideMode == Qt::ElideRight) {
        // Only the part of the cell inside the viewport can show; the rest of a 2000-pixel
        // column is usually scrolled out of sight.
        int right = textRect.right();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            right = qMin(right, view->viewport()->width());
        const qsizetype visible = qMax(0, right - textRect.left()) / kNarrowestGlyph + 1;
        if (shown.size() > visible)
            shown.truncate(visible);
    }
    if (cell.font != m_shapedFont) {
        m_shaped.clear();
        m_shapedFont = cell.font;
    }
    const QString key = QString::number(textRect.width()) + QLatin1Char('|') +
                        QString::number(int(cell.textElideMode)) + QLatin1Char('|') + shown;
    QStaticText *shaped = m_shaped.object(key);
    if (!shaped) {
        const QFontMetrics metrics(cell.font);
        shaped = new QStaticText(metrics.elidedText(shown, cell.textElideMode, textRect.width()));
        shaped->setTextFormat(Qt::PlainText);
        shaped->setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->prepare(QTransform(), cell.font);
        m_shaped.insert(key, shaped, qMax<qsizetype>(1, shown.size()));
    }

    painter->save();
    painter->setFont(cell.font);
    painter->setPen(
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(textRect, Qt::IntersectClip);
    const qreal top = textRect.top() + (textRect.height() - shaped->size().height()) / 2;
    painter->drawStaticText(QPointF(textRect.left(), top), *shaped);
    painter->restore();
}

int ResultItemDelegate::TextMargin(const QStyleOptionViewItem &option) {
    // As the style itself keeps the text off the cell's edges.
    return StyleOf(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

QSize ResultItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.features |= QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("X");
    return StyleOf(option)->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(),
                                             option.widget);
}
