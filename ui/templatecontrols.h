#pragma once

#include <QCheckBox>
#include <QPushButton>

// A push button and a check box of a dialog template. Their size hint is the least width that
// shows the whole text inside what the style draws around it, rather than the style's minimum
// width for a button in a layout (80 pixels in Fusion), which a template's 32-unit button never
// had: the window grows only for texts that do not fit.
//
// The button draws its focus mark whenever it has the focus: some styles draw none on a
// default button, or only once a key has moved the focus within the window.
class TemplateButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TemplateCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override;
};
