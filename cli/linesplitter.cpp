#include "cli/linesplitter.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {

constexpr char kUtf8Bom[] = "\xef\xbb\xbf";

}  // namespace

void LineSplitter::feed(const char *data, qsizetype size, QList<Line> &lines) {
    const char *p = data;
    const char *const end = data + size;
    // The byte order mark may come split over chunks; a partial match is text after all.
    while (m_bomMatched >= 0 && p < end) {
        if (m_bomMatched == kBomBytes) {
            m_bomMatched = -1;
        } else if (*p == kUtf8Bom[m_bomMatched]) {
            ++m_bomMatched;
            ++p;
        } else {
            Append(kUtf8Bom, m_bomMatched);
            m_bomMatched = -1;
        }
    }
    while (p < end) {
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        Append(p, (lf ? lf : end) - p);
        if (!lf)
            break;
        EndLine(lines);
        p = lf + 1;
    }
}

void LineSplitter::finish(QList<Line> &lines) {
    if (m_bomMatched > 0 && m_bomMatched < kBomBytes)
        Append(kUtf8Bom, m_bomMatched);
    m_bomMatched = -1;
    if (m_length > 0)
        EndLine(lines);
}

void LineSplitter::Append(const char *data, qsizetype size) {
    // Up to one byte over the limit is kept whole: it may be the CR of a CR LF.
    if (m_length + size <= kMaxLineBytes + 1) {
        m_line.append(data, size);
    } else {
        const qsizetype room = kKeptBytesOfLongLine - m_line.size();
        if (room > 0)
            m_line.append(data, std::min(size, room));
        else
            m_line.truncate(kKeptBytesOfLongLine);
    }
    m_length += size;
}

void LineSplitter::EndLine(QList<Line> &lines) {
    qsizetype length = m_length;
    if (length <= kMaxLineBytes + 1 && m_line.endsWith('\r')) {
        m_line.chop(1);
        --length;
    }
    Line line;
    line.tooLong = length > kMaxLineBytes;
    if (line.tooLong)
        m_line.truncate(kKeptBytesOfLongLine);
    line.bytes = std::move(m_line);
    lines.append(std::move(line));
    m_line = QByteArray();
    m_length = 0;
}

QString NameFromLine(const QByteArray &bytes) {
    // The stream's byte order mark is gone already; one at the start of a later line is text.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

bool IsBlankLine(const QString &line) {
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

QString LongLineName(const QByteArray &firstBytes) {
    qsizetype cut = std::min(firstBytes.size(), kShownBytesOfLongLine);
    // Back to the start of the character the cut falls in, so that no half character shows.
    if (cut < firstBytes.size()) {
        while (cut > 0 && (static_cast<unsigned char>(firstBytes.at(cut)) & 0xc0) == 0x80)
            --cut;
    }
    return NameFromLine(firstBytes.left(cut)) + QChar(0x2026);
}
