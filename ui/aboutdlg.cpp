#include "ui/aboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogunits.h"
#include "ui/resource.h"

namespace {

// Template IDD_ABOUTBOX, in dialog units.
constexpr QSize kTemplateSize(235, 55);
constexpr QRect kIconRect(11, 17, 20, 20);
constexpr QRect kVersionRect(40, 10, 119, 8);
constexpr QRect kSecondLineRect(40, 25, 119, 8);
constexpr QRect kOkRect(178, 7, 50, 14);

constexpr int kIconPixels = 32;  // an icon control takes the icon's own size

QLabel *AddLabel(QWidget *parent, const QString &text, const QRect &rect) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setFont(DialogUnits::TemplateFont());
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("FELDARINのﾊﾞｰｼﾞｮﾝ情報"));
    setFixedSize(units.ToPixels(kTemplateSize));

    const QIcon icon = LoadResIcon(IDR_MAINFRAME);
    setWindowIcon(icon);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("IDR_MAINFRAME"));
    const QRect iconRect = units.ToPixels(kIconRect);
    picture->setGeometry(iconRect.x(), iconRect.y(), kIconPixels, kIconPixels);
    picture->setPixmap(icon.pixmap(kIconPixels, kIconPixels));

    AddLabel(this, QStringLiteral("FELDARIN Version 2005.05"), units.ToPixels(kVersionRect));
    AddLabel(this, QStringLiteral("ドメイン名登録チェッカー"), units.ToPixels(kSecondLineRect));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(units.ToPixels(kOkRect));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}
