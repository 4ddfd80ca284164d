#include "ui/resultitemdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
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
    // Only the part of the cell inside the viewport can show; the rest of a 2000-pixel column
    // is usually scrolled out of sight. Cutting the text short is only right where it is
    // elided at its end.
    if (cell.textElideMode == Qt::ElideRight) {
        int right = option.rect.right();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            right = qMin(right, view->viewport()->width());
        const qsizetype shown = qMax(0, right - option.rect.left()) / kNarrowestGlyph + 1;
        if (cell.text.size() > shown)
            cell.text.truncate(shown);
    }
    StyleOf(option)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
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
