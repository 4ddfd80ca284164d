#pragma once

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws the cells of the results list. An answer can run to a thousand characters on its one
// line; laying all of them out for every paint and every size query made each new row cost
// milliseconds. Every row is one line high, so the height is measured on a one-character text,
// and a cell elided at its end draws only as much of its text as its visible width can show.
// The name column elides in the middle, so that the suffix of a long name stays in sight.
// The shaped text of the cells last drawn is kept, so that scrolling and repainting shape
// only the cells that come into sight.
class ResultItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDomainColumn = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Pixels between a cell's edge and its text.
    static int TextMargin(const QStyleOptionViewItem &option);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // The shaped texts in m_shapedFont, by width, elision and text; their cost is their length.
    mutable QCache<QString, QStaticText> m_shaped{200 * 1000};
    mutable QFont m_shapedFont;
};
