#include "ui/dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

#include "ui/fontnames.h"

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

QStringList DialogUnits::TemplateFontFamilies() {
#if defined(Q_OS_WIN)
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Yu Gothic UI"),
            QStringLiteral("Meiryo UI")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Hiragino Sans"),
            QStringLiteral("Hiragino Kaku Gothic ProN")};
#else
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("Source Han Sans JP"), QStringLiteral("VL PGothic"),
            QStringLiteral("TakaoPGothic")};
#endif
}

QFont DialogUnits::TemplateFont() {
    static const QString family = TemplateFont(TemplateFontFamilies()).family();
    return TemplateFont(QStringList(family));
}

QFont DialogUnits::TemplateFont(const QStringList &families) {
    // One installed family is named outright rather than the list or QFont::insertSubstitution:
    // asking for a family the database lacks sends Qt through fontconfig's fallback search for
    // the scripts of every text it lays out, some 3.5 ms at start-up.
    // Each family is looked for under all its names, as a Japanese locale renames them.
    QFont font;
    for (const QString &family : families) {
        const QString installed = InstalledFamily(family, QFontDatabase::Japanese);
        if (!installed.isEmpty()) {
            font.setFamily(installed);
            break;
        }
    }
    font.setPointSize(9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
