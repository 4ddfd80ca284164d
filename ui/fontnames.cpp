#include "ui/fontnames.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QtEndian>

namespace {

constexpr quint16 kFamilyNameId = 1;
constexpr quint16 kTypographicFamilyNameId = 16;

quint16 Word(const QByteArray &data, qsizetype at) {
    return qFromBigEndian<quint16>(data.constData() + at);
}

// Names in the Unicode and Windows platforms are UTF-16BE; Macintosh Roman names (platform 1,
// encoding 0) are ASCII in every name a family uses. Other encodings are skipped.
QString DecodeName(quint16 platform, quint16 encoding, const QByteArray &bytes) {
    if (platform == 0 || platform == 3) {
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            text.append(QChar(Word(bytes, i)));
        return text;
    }
    if (platform == 1 && encoding == 0) {
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return QString();
        }
        return QString::fromLatin1(bytes);
    }
    return QString();
}

bool NamesFamily(const QString &family, const QString &name) {
    if (family.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    QFont font(family);
    const QRawFont raw = QRawFont::fromFont(font);
    return raw.isValid() &&
           SfntFamilyNames(raw.fontTable("name")).contains(name, Qt::CaseInsensitive);
}

}  // namespace

QStringList SfntFamilyNames(const QByteArray &nameTable) {
    // Header: format, count, offset of the strings; then 12-byte records.
    constexpr qsizetype kHeader = 6;
    constexpr qsizetype kRecord = 12;
    QStringList names;
    if (nameTable.size() < kHeader)
        return names;
    const quint16 count = Word(nameTable, 2);
    const qsizetype strings = Word(nameTable, 4);
    if (kHeader + count * kRecord > nameTable.size())
        return names;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = kHeader + i * kRecord;
        const quint16 nameId = Word(nameTable, record + 6);
        if (nameId != kFamilyNameId && nameId != kTypographicFamilyNameId)
            continue;
        const qsizetype length = Word(nameTable, record + 8);
        const qsizetype offset = strings + Word(nameTable, record + 10);
        if (offset + length > nameTable.size())
            continue;
        const QString name = DecodeName(Word(nameTable, record), Word(nameTable, record + 2),
                                        nameTable.mid(offset, length));
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

QString InstalledFamily(const QString &anyName, QFontDatabase::WritingSystem system) {
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family.compare(anyName, Qt::CaseInsensitive) == 0)
            return family;
    }
    // The database may know the name as an alias of a family it lists under another name;
    // the face it then picks must carry the name itself, not merely stand in for it.
    if (QFontDatabase::hasFamily(anyName)) {
        const QString resolved = QFontInfo(QFont(anyName)).family();
        if (families.contains(resolved) && NamesFamily(resolved, anyName))
            return resolved;
    }
    // Else every family is asked for its names: slow, and only reached when the name is
    // missing under all its spellings or the database keeps no aliases.
    for (const QString &family : QFontDatabase::families(system)) {
        if (!QFontDatabase::isPrivateFamily(family) && NamesFamily(family, anyName))
            return family;
    }
    return QString();
}

bool CellsLineUp(const QList<qreal> &halfWidths, const QList<qreal> &fullWidths) {
    if (halfWidths.isEmpty() || halfWidths.first() <= 0)
        return false;
    const qreal cell = halfWidths.first();
    const auto near = [](qreal a, qreal b) { return qAbs(a - b) < 0.01; };
    for (const qreal width : halfWidths) {
        if (!near(width, cell))
            return false;
    }
    for (const qreal width : fullWidths) {
        if (!near(width, 2 * cell))
            return false;
    }
    return true;
}

bool SetsTextInCells(const QFont &font) {
    const QFontMetricsF metrics(font);
    QList<qreal> half;
    for (const QChar c : QStringLiteral("0Mil.:[ ]ｱﾟ"))
        half.append(metrics.horizontalAdvance(c));
    QList<qreal> full;
    for (const QChar c : QStringLiteral("名録状態ドメイン　［］"))
        full.append(metrics.horizontalAdvance(c));
    return CellsLineUp(half, full);
}
