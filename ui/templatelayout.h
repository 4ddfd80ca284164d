#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// A dialog template's controls, laid out so that every text shows whole in the font really
// used. The template's rectangles hold the texts in the font it was drawn for; in a wider face
// a control grows to the width its text needs, the controls to its right (those beside it on
// any of its lines) move along by as much, keeping their gaps, and the window grows with them.
// A control that spans the window from the left margin to the right one, such as the results
// list, widens with the window. Where every text fits, the layout is the template's, exactly.
struct TemplateLayout {
    QSize size;
    QList<QRect> rects;
};

// rects are the template's controls in pixels, needed the width each one's text needs (0 for a
// control without text); both in the same order, which the result keeps.
TemplateLayout FitTemplateLayout(const QSize &size, const QList<QRect> &rects,
                                 const QList<int> &needed);
