/*
 * Places controls from left to right, each at the width its text needs, and passes every move of a
 * right edge on to the controls beside it on the right. The largest move of any right edge then
 * widens the window and the controls that span it. Neighbours are always judged by the rectangles
 * passed in, while the moves are read from those already placed.
 */
#include "ui/templatelayout.h"

#include <algorithm>
#include <numeric>

namespace {

bool SideBySide(const QRect &a, const QRect &b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

TemplateLayout FitTemplateLayout(const QSize &size, const QList<QRect> &rects,
                                 const QList<int> &needed) {
    TemplateLayout layout{size, rects};
    if (rects.isEmpty())
        return layout;
    int left = rects.first().left();
    int right = rects.first().right();
    for (const QRect &rect : rects) {
        left = std::min(left, rect.left());
        right = std::max(right, rect.right());
    }
    const auto spans = [&](const QRect &rect) {
        return rect.left() == left && rect.right() == right;
    };

    // From left to right, so that every control left of one is placed before it.
    QList<qsizetype> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return rects.at(a).left() < rects.at(b).left();
    });
    int growth = 0;
    for (const qsizetype i : order) {
        const QRect &rect = rects.at(i);
        if (spans(rect))
            continue;
        // The shift is the largest move among the left neighbours, not their sum. If a neighbour
        // at 0 is 50 wide and needs 60, its right edge goes from 49 to 59, so a control at 60
        // moves to 70.
        int shift = 0;
        for (qsizetype j = 0; j < rects.size(); ++j) {
            const QRect &other = rects.at(j);
            if (j != i && !spans(other) && other.right() < rect.left() && SideBySide(other, rect))
                shift = std::max(shift, layout.rects.at(j).right() - other.right());
        }
        QRect &placed = layout.rects[i];
        placed.moveLeft(rect.left() + shift);
        placed.setWidth(std::max(rect.width(), i < needed.size() ? needed.at(i) : 0));
        growth = std::max(growth, placed.right() - rect.right());
    }
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (spans(rects.at(i)))
            layout.rects[i].setWidth(rects.at(i).width() + growth);
    }
    layout.size.setWidth(size.width() + growth);
    return layout;
}
