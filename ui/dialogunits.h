#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>

// Positions and sizes of a dialog template, in dialog units, turned into pixels with the
// dialog's own font, as the Windows dialog manager does. The font's base units are its average
// character width and its height; a horizontal dialog unit is a quarter of the width, a vertical
// one an eighth of the height. Like Windows, the average width is that of the 52 letters
// "A".."Z" "a".."z", taken as (advance / 26 + 1) / 2 in integers: the advance over 52, rounded.
// Proportional fonts make this differ from the font's own average glyph width, and templates
// were laid out against this figure.
class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    DialogUnits(int baseX, int baseY);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

    // Both round halves away from zero, as MulDiv does.
    int ToPixelsX(int dluX) const;
    int ToPixelsY(int dluY) const;
    QRect ToPixels(const QRect &dlu) const;
    QSize ToPixels(const QSize &dlu) const;

    // The families the templates' font, "ＭＳ Ｐゴシック", is looked for under, best first. Windows
    // has it itself; elsewhere IPAPGothic stands in (the same design and the same metrics), and
    // then the platform's own Japanese sans-serif faces.
    static QStringList TemplateFontFamilies();
    // 9 points in the first of the families that is installed; where none is, the platform's
    // default font, whose fallback still shows Japanese. The base units follow whichever font
    // this is, since they are measured on it.
    static QFont TemplateFont();
    static QFont TemplateFont(const QStringList &families);

private:
    int m_baseX;
    int m_baseY;
};
