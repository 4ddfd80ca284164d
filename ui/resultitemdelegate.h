#pragma once

#include <QStyledItemDelegate>

// Draws the cells of the results list. An answer can run to thousands of characters on its one
// line; laying all of them out for every paint and every size query made each new row cost
// milliseconds. Every row is one line high, so the height is measured on a one-character text,
// and a cell draws only as much of its text as its visible width can show.
class ResultItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
