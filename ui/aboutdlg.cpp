/*
 * Builds the about box entirely in its constructor: fixed rectangles in dialog units are converted
 * to pixels with the dialog's font, fitted to the widths the texts ask for, and applied to child
 * widgets that the dialog owns as their parent. The window is then locked to the fitted size, and
 * OK closes it through accept().
 */
#include "ui/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogunits.h"
#include "ui/resource.h"
#include "ui/templatecontrols.h"
#include "ui/templatelayout.h"

namespace {

// Template IDD_ABOUTBOX, in dialog units.
constexpr QSize kTemplateSize(235, 55);
// Only the top-left corner decides where the picture finally goes; its 20 by 20 size is replaced
// by kIconPixels.
constexpr QRect kIconRect(11, 17, 20, 20);
// Ends at 40 + 119 = 159, which leaves 19 units before the OK button at 178.
constexpr QRect kVersionRect(40, 10, 119, 8);
constexpr QRect kSecondLineRect(40, 25, 119, 8);
constexpr QRect kOkRect(178, 7, 50, 14);

constexpr int kIconPixels = 32;  // an icon control takes the icon's own size

QLabel *AddLabel(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    // QLabel's default format would render text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    // Must come before units, which is built from font(); the children inherit this font, so their
    // size hints match it.
    setFont(DialogUnits::TemplateFont());
    const DialogUnits units(font());
    setWindowTitle(tr("FELDARINのﾊﾞｰｼﾞｮﾝ情報"));

    const QIcon icon = LoadResIcon(IDR_MAINFRAME);
    setWindowIcon(icon);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    picture->setPixmap(icon.pixmap(kIconPixels, kIconPixels));
    picture->setAccessibleName(tr("FELDARIN のｱｲｺﾝ"));

    auto *version = AddLabel(this, QStringLiteral("FELDARIN Version 2005.05"));
    auto *second = AddLabel(this, tr("ドメイン名登録チェッカー"));

    auto *ok = new TemplateButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setDefault(true);
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setAccessibleDescription(tr("ﾊﾞｰｼﾞｮﾝ情報を閉じます"));

    // As the checker window: the template's rectangles, widened for texts that need more.
    const QList<QWidget *> controls = {picture, version, second, ok};
    const QList<QRect> rects = {units.ToPixels(kIconRect), units.ToPixels(kVersionRect),
                                units.ToPixels(kSecondLineRect), units.ToPixels(kOkRect)};
    // Same order as controls and rects, since all three are matched by index; the picture has no
    // text and asks for 0.
    const QList<int> needed = {0, version->sizeHint().width(), second->sizeHint().width(),
                               ok->sizeHint().width()};
    const TemplateLayout layout = FitTemplateLayout(units.ToPixels(kTemplateSize), rects, needed);
    for (qsizetype i = 1; i < controls.size(); ++i)
        controls.at(i)->setGeometry(layout.rects.at(i));
    // An icon control takes the icon's own size.
    picture->setGeometry(QRect(layout.rects.first().topLeft(), QSize(kIconPixels, kIconPixels)));
    setFixedSize(layout.size);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}
