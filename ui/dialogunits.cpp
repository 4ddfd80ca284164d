#include "ui/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

namespace {

int MulDiv(int number, int numerator, int denominator) {
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

}  // namespace

DialogUnits::DialogUnits(const QFont &font) {
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (advance / 26 + 1) / 2;
    m_baseY = metrics.height();
}

DialogUnits::DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

int DialogUnits::ToPixelsX(int dluX) const {
    return MulDiv(dluX, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int dluY) const {
    return MulDiv(dluY, m_baseY, 8);
}

QRect DialogUnits::ToPixels(const QRect &dlu) const {
    // Position and size are scaled one by one, as the dialog manager creates controls.
    return QRect(ToPixelsX(dlu.x()), ToPixelsY(dlu.y()), ToPixelsX(dlu.width()),
                 ToPixelsY(dlu.height()));
}

QSize DialogUnits::ToPixels(const QSize &dlu) const {
    return QSize(ToPixelsX(dlu.width()), ToPixelsY(dlu.height()));
}

QFont DialogUnits::TemplateFont() {
    // The substitute is named outright rather than through QFont::insertSubstitution: asking
    // for a family the database lacks sends Qt through fontconfig's fallback search for the
    // scripts of every text it lays out, some 3.5 ms at start-up.
    static const QString family = [] {
        const QString wanted = QStringLiteral("ＭＳ Ｐゴシック");
        return QFontDatabase::hasFamily(wanted) ? wanted : QStringLiteral("IPAPGothic");
    }();
    QFont font(family);
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
