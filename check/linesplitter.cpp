#include "check/linesplitter.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "registry/typedname.h"

namespace {

constexpr char kUtf8Bom[] = "\xef\xbb\xbf";

// The bytes a line end begins with: LF, CR, and the lead bytes of NEL (C2 85) and of U+2028
// and U+2029 (E2 80 A8, E2 80 A9). The lead bytes begin other characters too: the bytes after
// them tell.
bool MayBeginLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\xc2' || c == '\xe2';
}

// The first byte from p on that may begin a line end, or end. Eight bytes at a time while they
// are all printable ASCII, which none of those bytes is, so that a long line costs about what
// a search for LF alone did.
const char *FindLineEndStart(const char *p, const char *end) {
    constexpr quint64 kEach20 = 0x2020202020202020ULL;
    constexpr quint64 kEach80 = 0x8080808080808080ULL;
    for (;;) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            // A byte under 0x20 sets its top bit when 0x20 is taken from it, one of 0x80 or
            // more has it set already; a borrow only runs upwards from such a byte.
            if (((word - kEach20) | word) & kEach80)
                break;
            p += 8;
        }
        // The eight bytes that are not all printable ASCII, or the last few, one by one.
        const char *const stop = end - p > 8 ? p + 8 : end;
        while (p < stop && !MayBeginLineEnd(*p))
            ++p;
        if (p < stop || p == end)
            return p;
    }
}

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
        // Goes on with a line end begun in the last chunk, or in the last byte.
        switch (m_pending) {
            case Pending::None:
                break;
            case Pending::Cr:
                m_pending = Pending::None;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
                break;
            case Pending::C2:
                if (*p == '\x85') {
                    ++p;
                    m_pending = Pending::None;
                    EndLine(lines);
                    continue;
                }
                AppendPending();
                break;
            case Pending::E2:
                if (*p == '\x80') {
                    ++p;
                    m_pending = Pending::E280;
                    continue;
                }
                AppendPending();
                break;
            case Pending::E280:
                if (*p == '\xa8' || *p == '\xa9') {
                    ++p;
                    m_pending = Pending::None;
                    EndLine(lines);
                    continue;
                }
                AppendPending();
                break;
        }
        // The bytes up to one that may begin a line end are text; p is not taken yet.
        const char *const q = FindLineEndStart(p, end);
        Append(p, q - p);
        if (q == end)
            break;
        p = q + 1;
        switch (*q) {
            case '\n':
                EndLine(lines);
                break;
            case '\r':
                EndLine(lines);
                m_pending = Pending::Cr;
                break;
            case '\xc2':
                m_pending = Pending::C2;
                break;
            default:
                m_pending = Pending::E2;
                break;
        }
    }
}

void LineSplitter::finish(QList<Line> &lines) {
    if (m_bomMatched > 0 && m_bomMatched < kBomBytes)
        Append(kUtf8Bom, m_bomMatched);
    m_bomMatched = -1;
    AppendPending();
    if (m_length > 0)
        EndLine(lines);
}

void LineSplitter::Append(const char *data, qsizetype size) {
    if (m_length + size <= kMaxLineBytes) {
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

void LineSplitter::AppendPending() {
    switch (m_pending) {
        case Pending::C2:
            Append("\xc2", 1);
            break;
        case Pending::E2:
            Append("\xe2", 1);
            break;
        case Pending::E280:
            Append("\xe2\x80", 2);
            break;
        case Pending::None:
        case Pending::Cr:
            break;
    }
    m_pending = Pending::None;
}

void LineSplitter::EndLine(QList<Line> &lines) {
    Line line;
    line.tooLong = m_length > kMaxLineBytes;
    if (line.tooLong) {
        // The buffer grew towards the bound before the line was known to pass it: a line
        // that waits to be taken holds only the bytes it keeps.
        m_line.truncate(kKeptBytesOfLongLine);
        m_line.squeeze();
    }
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
    return TrimTypedName(line).isEmpty();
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
