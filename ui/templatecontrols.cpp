#include "ui/templatecontrols.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

QSize TemplateButton::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The text is centred inside the frame and the default-button ring; a margin on either
    // side keeps it off them.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int ring =
        isDefault() ? style()->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, this) : 0;
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    const int width = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return QSize(width + 2 * (frame + ring) + margin, QPushButton::sizeHint().height());
}

void TemplateButton::paintEvent(QPaintEvent *event) {
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionButton button;
    initStyleOption(&button);
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(button);
    focus.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
    focus.backgroundColor = palette().color(QPalette::Button);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

QSize TemplateCheckBox::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The text starts after the box and its spacing; the focus frame drawn around the text
    // takes a pixel on either side of it.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    const int width = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    return QSize(box + spacing + width + 2, QCheckBox::sizeHint().height());
}
