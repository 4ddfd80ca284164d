#pragma once

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

// Font faces go by several names: a TrueType or OpenType face lists its family in every
// language it was named in, and fontconfig gives the name in the locale's language first, so
// one face is "IPAPGothic" to an English desktop and "IPA Pゴシック" to a Japanese one. Faces
// are matched here by any of their names, so that the same face is chosen whatever the locale.

// The family names an sfnt 'name' table holds (name IDs 1 and 16, every platform and language
// whose encoding is known), each once, in table order. Empty for a table that is cut short or
// not a 'name' table at all.
QStringList SfntFamilyNames(const QByteArray &nameTable);

// The installed family that anyName names, as the font database spells it (which may be a
// localised name), or empty when no installed face carries that name. Where the database
// knows the name under no spelling, the faces of system are read for their names.
QString InstalledFamily(const QString &anyName,
                        QFontDatabase::WritingSystem system = QFontDatabase::Any);

// Whether a face sets text in cells: every Latin letter, digit and half-width kana one cell
// wide, and every kanji and full-width kana exactly two, to a hundredth of a pixel. Such a face
// keeps the columns of the .jp registry's answers aligned; QFontInfo::fixedPitch() is false for
// it because its glyphs come in two widths.
bool CellsLineUp(const QList<qreal> &halfWidths, const QList<qreal> &fullWidths);
bool SetsTextInCells(const QFont &font);
