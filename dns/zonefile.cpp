/*
 * Streams a DNS zone file, plain or gzip, and reports the delegations below the zone's origin
 * whose owner the caller wants; it also dates a zone and words the refusal of an old one. A
 * ByteSource delivers blocks; ZoneScanner cuts them into lines, joins lines while a parenthesis is
 * open, splits records into fields and keeps the origin, owner and class that later records
 * inherit. An NS record can be placed only after an $ORIGIN or SOA record has named the zone. The
 * first fault ends the scan, perhaps after delegations were reported, so callers must check ok.
 */
#include "dns/zonefile.h"

#include <zlib.h>
#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTime>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Bytes read from the file (or inflated) at a time.
constexpr qsizetype kBlockBytes = qsizetype(1) << 20;
// What one record may hold, all its lines together: a hostile file cannot make memory grow.
constexpr qsizetype kMaxRecordBytes = 64 * 1024;
// The fields of a record kept for reading: owner, TTL, class, type and the SOA's seven.
constexpr int kKeptTokens = 16;
// A name in presentation form holds at most 255 bytes, each written as at most \DDD.
constexpr int kMaxNameChars = 255 * 4;

// Where the bytes come from, in blocks.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to max bytes into dst; 0 at the end; -1 on an error (then error says why).
    virtual qint64 read(char *dst, qint64 max) = 0;
    QString error;
};

class DeviceSource final : public ByteSource {
public:
    // The device is borrowed: it must be open already and outlive this source.
    explicit DeviceSource(QIODevice *device) : m_device(device) {}
    qint64 read(char *dst, qint64 max) override {
        const qint64 n = m_device->read(dst, max);
        if (n < 0)
            error = m_device->errorString();
        return n;
    }

private:
    QIODevice *m_device;
};

// A gzip stream (one or more members, as gzip writes them) inflated as it is read.
class GzipSource final : public ByteSource {
public:
    explicit GzipSource(ByteSource *raw) : m_raw(raw), m_in(256 * 1024) {
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer. A constructor
        // cannot return the failure, so m_ready keeps it for read, and for the destructor, which
        // may end only a stream that was begun.
        m_ready = inflateInit2(&m_z, 16 + MAX_WBITS) == Z_OK;
    }
    ~GzipSource() override {
        if (m_ready)
            inflateEnd(&m_z);
    }
    // A copy would share zlib's inner state, and both destructors would free it.
    GzipSource(const GzipSource &) = delete;
    GzipSource &operator=(const GzipSource &) = delete;

    qint64 read(char *dst, qint64 max) override {
        if (!m_ready) {
            error = QStringLiteral("zlib could not start inflating");
            return -1;
        }
        // zlib counts room in a uInt, so a larger request is cut to 1 GiB; the caller then gets
        // fewer bytes than it asked for, which read allows.
        const uInt room = static_cast<uInt>(qMin<qint64>(max, 1 << 30));
        m_z.next_out = reinterpret_cast<Bytef *>(dst);
        m_z.avail_out = room;
        // Goes on until at least one byte has come out, because returning 0 would tell the caller
        // that the data is at its end. A header or an empty member uses up input without giving
        // output.
        while (m_z.avail_out == room) {
            if (m_z.avail_in == 0 && !m_rawEnd) {
                const qint64 n = m_raw->read(m_in.data(), static_cast<qint64>(m_in.size()));
                if (n < 0) {
                    error = m_raw->error;
                    return -1;
                }
                if (n == 0) {
                    m_rawEnd = true;
                } else {
                    m_z.next_in = reinterpret_cast<Bytef *>(m_in.data());
                    m_z.avail_in = static_cast<uInt>(n);
                }
            }
            if (m_z.avail_in == 0 && m_rawEnd) {
                // Running out of input is a proper end only right after a complete member;
                // anywhere else the stream was cut off.
                if (m_memberEnd)
                    return 0;
                error = QStringLiteral("the gzip data is truncated");
                return -1;
            }
            if (m_memberEnd) {
                // More bytes after a member: gzip's concatenated members form one stream.
                inflateReset(&m_z);
                m_memberEnd = false;
            }
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // The bytes inflated before the member's end are still returned; the next turn or
                // call decides whether another member follows.
                m_memberEnd = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                // Z_BUF_ERROR is let through above: it only says that no progress was possible,
                // and the next turn fetches more input.
                error = QStringLiteral("the gzip data is corrupt: %1")
                            .arg(QString::fromLatin1(m_z.msg ? m_z.msg : zError(rc)));
                return -1;
            }
        }
        return static_cast<qint64>(room - m_z.avail_out);
    }

private:
    ByteSource *m_raw;
    std::vector<char> m_in;
    z_stream m_z{};
    bool m_ready = false;
    bool m_rawEnd = false;
    bool m_memberEnd = false;
};

enum CharClass : unsigned char {
    kPlain = 0,
    kSpace,    // blank, tab, CR, LF: ends a field
    kSpecial,  // ; ( ) " \ : handled one by one
};

// A table filled at compile time, so that the scan of a large file sorts each byte with one
// lookup. The index must be an unsigned char: a plain char may be negative for bytes from 0x80 up.
struct CharTable {
    unsigned char cls[256];
    constexpr CharTable() : cls() {
        for (int c = 0; c < 256; ++c)
            cls[c] = kPlain;
        cls[int(' ')] = cls[int('\t')] = cls[int('\r')] = cls[int('\n')] = kSpace;
        cls[int(';')] = cls[int('(')] = cls[int(')')] = cls[int('"')] = cls[int('\\')] = kSpecial;
    }
};
constexpr CharTable kChars;

// One field of a record, in place in the text.
struct Token {
    // Points into the text given to SplitFields and owns nothing, so it holds only until that text
    // moves or is overwritten. Escapes stay as written; the quotes of a quoted string lie outside
    // p and n.
    const char *p = nullptr;
    int n = 0;
    bool quoted = false;
};

// The fields of one record.
struct Fields {
    Token kept[kKeptTokens];
    int count = 0;  // every field, kept or not
    int depth = 0;  // open parentheses at the end of the text
    const char *errorAt = nullptr;
    const char *error = nullptr;
};

// Splits [p, e) into fields: blanks separate them, ';' starts a comment up to the line's
// end, parentheses let a record go on over lines, a quoted string is one field (a ';' in it
// is no comment), a backslash escapes the next character. Stops at the first fault.
void SplitFields(const char *p, const char *e, Fields *f) {
    f->count = 0;
    f->depth = 0;
    f->error = nullptr;
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const unsigned char cls = kChars.cls[c];
        if (cls == kSpace) {
            ++p;
            continue;
        }
        if (c == ';') {
            const void *nl = std::memchr(p, '\n', static_cast<size_t>(e - p));
            p = nl ? static_cast<const char *>(nl) : e;
            continue;
        }
        // Parentheses make no field of their own: "( 1 2 )" adds two fields, and the depth alone
        // tells whether the record goes on.
        if (c == '(') {
            ++f->depth;
            ++p;
            continue;
        }
        if (c == ')') {
            if (f->depth == 0) {
                f->errorAt = p;
                f->error = "a ')' without its '('";
                return;
            }
            --f->depth;
            ++p;
            continue;
        }
        Token t;
        if (c == '"') {
            const char *start = ++p;
            while (p < e && *p != '"') {
                // A string may not cross a line end, even within parentheses, so one missing quote
                // cannot swallow the following records.
                if (*p == '\n')
                    break;
                // The escaped character is stepped over, so that \" does not close the string.
                if (*p == '\\' && p + 1 < e && p[1] != '\n')
                    ++p;
                ++p;
            }
            if (p >= e || *p != '"') {
                f->errorAt = start - 1;
                f->error = "a quoted string without its closing '\"'";
                return;
            }
            t.p = start;
            t.n = static_cast<int>(p - start);
            t.quoted = true;
            ++p;
        } else {
            const char *start = p;
            while (p < e) {
                const unsigned char d = static_cast<unsigned char>(*p);
                const unsigned char dc = kChars.cls[d];
                if (dc == kPlain) {
                    ++p;
                } else if (d == '\\') {
                    if (p + 1 >= e || p[1] == '\n') {
                        f->errorAt = p;
                        f->error = "a '\\' at the end of a line";
                        return;
                    }
                    p += 2;
                } else {
                    break;
                }
            }
            t.p = start;
            t.n = static_cast<int>(p - start);
        }
        // Records such as a long TXT may have more fields than are kept; they are still counted.
        // Code that reads kept must stay below both count and kKeptTokens.
        if (f->count < kKeptTokens)
            f->kept[f->count] = t;
        ++f->count;
    }
}

// The parentheses still open after the line [p, e), given those open before it; -1 on a ')'
// too many. Quotes, escapes and comments are skipped as SplitFields does.
int DepthAfter(const char *p, const char *e, int depth) {
    // Works on one line at a time, so a record over many lines need not be split anew with each
    // line added. It has to agree with SplitFields on quotes, escapes and comments; otherwise a
    // record would be closed too early or too late.
    while (p < e) {
        const char c = *p++;
        if (c == ';')
            return depth;
        if (c == '\\') {
            if (p < e)
                ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                return -1;
        } else if (c == '"') {
            while (p < e && *p != '"')
                p += (*p == '\\' && e - p > 1) ? 2 : 1;
            if (p < e)
                ++p;
        }
    }
    return depth;
}

bool EqualsUpper(const Token &t, const char *upper) {
    const int n = static_cast<int>(std::strlen(upper));
    // Only the token is folded, so upper must be given in capitals. A quoted token is never a
    // keyword.
    if (t.n != n || t.quoted)
        return false;
    for (int i = 0; i < n; ++i) {
        char c = t.p[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upper[i])
            return false;
    }
    return true;
}

bool StartsWithUpper(const Token &t, const char *upper, int *rest) {
    const int n = static_cast<int>(std::strlen(upper));
    // The token must be strictly longer than the prefix, so "CLASS" without a number does not
    // match.
    if (t.n <= n || t.quoted)
        return false;
    for (int i = 0; i < n; ++i) {
        char c = t.p[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upper[i])
            return false;
    }
    *rest = n;
    return true;
}

bool AllDigits(const char *p, int n) {
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return true;
}

// A 32-bit number of decimal digits.
bool ParseU32(const char *p, int n, quint32 *out) {
    if (!AllDigits(p, n))
        return false;
    quint64 v = 0;
    for (int i = 0; i < n; ++i) {
        v = v * 10 + static_cast<unsigned>(p[i] - '0');
        // Tested after each digit, so v cannot overflow its 64 bits however many digits follow:
        // 4294967295 passes, 4294967296 fails.
        if (v > 0xffffffffu)
            return false;
    }
    *out = static_cast<quint32>(v);
    return true;
}

// A time in seconds: digits, or digits with units as in "1h30m" (s, m, h, d, w).
bool ParseSeconds(const Token &t, quint32 *out) {
    if (t.quoted)
        return false;
    if (ParseU32(t.p, t.n, out))
        return true;
    // "1h30m" gives 1 * 3600, then 30 * 60 more, 5400 in all. Each number needs its unit, so
    // "1h30" fails, as does a plain number too large for ParseU32.
    quint64 total = 0;
    int i = 0;
    while (i < t.n) {
        quint64 v = 0;
        const int start = i;
        // At most ten digits are taken, which keeps v * unit far within 64 bits. An eleventh digit
        // lands in the switch as a unit and is refused.
        while (i < t.n && t.p[i] >= '0' && t.p[i] <= '9' && i - start < 10)
            v = v * 10 + static_cast<unsigned>(t.p[i++] - '0');
        if (i == start || i >= t.n)
            return false;
        quint64 unit = 0;
        // Setting bit 0x20 turns a capital letter into its small one, so "1H" equals "1h".
        switch (t.p[i] | 0x20) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86400;
                break;
            case 'w':
                unit = 604800;
                break;
            default:
                return false;
        }
        ++i;
        total += v * unit;
        if (total > 0xffffffffu)
            return false;
    }
    *out = static_cast<quint32>(total);
    return true;
}

// IN, CH, HS, CS or CLASSnnn.
bool IsClass(const Token &t, bool *in) {
    int rest = 0;
    if (EqualsUpper(t, "IN")) {
        *in = true;
        return true;
    }
    quint32 number = 0;
    // CLASS1 is another way to write IN: rest becomes 5 and number 1. For CH, HS and CS rest stays
    // 0, so the class is recognized but is not IN.
    if (EqualsUpper(t, "CH") || EqualsUpper(t, "HS") || EqualsUpper(t, "CS") ||
        (StartsWithUpper(t, "CLASS", &rest) && ParseU32(t.p + rest, t.n - rest, &number) &&
         number <= 0xffff)) {
        *in = rest != 0 && number == 1;
        return true;
    }
    return false;
}

// A type's mnemonic (letters, digits and hyphens, from a letter) or TYPEnnn. The records of
// other types than NS and SOA are not read, so any well-formed mnemonic passes.
bool IsTypeMnemonic(const Token &t) {
    if (t.quoted || t.n == 0 || t.n > 20)
        return false;
    // The same bit folds capitals here; no byte that is not a letter falls into a to z by it.
    const char first = static_cast<char>(t.p[0] | 0x20);
    if (first < 'a' || first > 'z')
        return false;
    for (int i = 1; i < t.n; ++i) {
        const char c = static_cast<char>(t.p[i] | 0x20);
        if (!((c >= 'a' && c <= 'z') || (t.p[i] >= '0' && t.p[i] <= '9') || t.p[i] == '-'))
            return false;
    }
    return true;
}

// A field quoted in a message: at most 80 bytes, a control or non-ASCII byte as '?', so that
// a hostile file cannot write to the user's terminal.
QString TokenText(const Token &t) {
    QString text;
    const int n = qMin(t.n, 80);
    text.reserve(n);
    for (int i = 0; i < n; ++i) {
        const uchar c = static_cast<uchar>(t.p[i]);
        text.append(c >= 0x20 && c < 0x7f ? QLatin1Char(char(c)) : QLatin1Char('?'));
    }
    return text;
}

// The bytes written as they are in a name's canonical form; any other byte is \DDD.
bool LiteralInName(unsigned char c) {
    // One spelling for each byte lets names be compared byte by byte. A dot inside a label becomes
    // \046, so a bare dot in a canonical name is always a label boundary.
    return c > 0x20 && c < 0x7f && c != '.' && c != '\\' && c != '"' && c != '(' && c != ')' &&
           c != ';' && c != '@' && c != '$';
}

// Holds the state of one scan, so each scan needs a scanner of its own. The source and both
// functions are borrowed and must live until run returns.
class ZoneScanner {
public:
    ZoneScanner(ByteSource *source, const std::function<bool(const QByteArray &)> &wanted,
                const std::function<void(const QByteArray &, const QByteArray &)> &found,
                const QDateTime &now)
        : m_source(source), m_wanted(wanted), m_found(found), m_now(now) {
        // These buffers are written again for record after record; reserving them once spares an
        // allocation for each name.
        m_owner.reserve(kMaxNameChars + 8);
        m_target.reserve(kMaxNameChars + 8);
        m_asked.reserve(kMaxNameChars + 8);
        m_scratch.reserve(kMaxNameChars + 8);
    }

    ZoneScanResult run();

private:
    bool fail(qint64 line, const QString &why) {
        // Returns false so that a caller can write return fail(...); the false travels up to run,
        // which stops and hands out the result with ok unset.
        m_result.error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    }
    bool recordText(const char *p, const char *e, qint64 line);
    bool record(const Fields &f, bool blankOwner, qint64 line);
    bool directive(const Fields &f, qint64 line);
    bool readName(const Token &t, QByteArray *out, int *wire, qint64 line);
    bool below(const QByteArray &name) const;

    ByteSource *m_source;
    const std::function<bool(const QByteArray &)> &m_wanted;
    const std::function<void(const QByteArray &, const QByteArray &)> &m_found;
    QDateTime m_now;
    ZoneScanResult m_result;
    Fields m_fields;

    QByteArray m_origin;  // the current $ORIGIN, canonical
    // The origin's length in wire format, counting the root's byte: 1 for the root, 13 for
    // example.com (1 + 8 + 4).
    int m_originWire = 1;
    bool m_haveOrigin = false;
    QByteArray m_zone;  // the zone's own origin: the SOA's owner, else the first $ORIGIN
    bool m_haveZone = false;
    bool m_reportedBeforeSoa = false;

    QByteArray m_owner;  // the current owner, canonical
    bool m_haveOwner = false;
    bool m_classIn = true;  // the class last given (IN unless told otherwise)
    QByteArray m_target;
    QByteArray m_scratch;
    QByteArray m_asked;  // the owner last asked of wanted(), and its answer
    bool m_haveAsked = false;
    bool m_askedAnswer = false;
};

ZoneScanResult ZoneScanner::run() {
    // Unread bytes lie in [head, tail). Before a read they are moved to the front and number at
    // most kMaxRecordBytes, so there is room for at least a whole block. The room never shrinks to
    // 0, which a source would answer as if the data had ended.
    std::vector<char> buffer(static_cast<size_t>(kBlockBytes + kMaxRecordBytes + 16));
    char *const base = buffer.data();
    const qsizetype capacity = static_cast<qsizetype>(buffer.size());
    qsizetype head = 0;
    qsizetype tail = 0;
    bool atEnd = false;
    qint64 line = 0;
    // A record over several lines is gathered here, up to its closing parenthesis.
    QByteArray joined;
    qint64 joinedLine = 0;
    int joinedDepth = 0;

    for (;;) {
        const char *start = base + head;
        const char *nl =
            static_cast<const char *>(std::memchr(start, '\n', static_cast<size_t>(tail - head)));
        if (!nl) {
            if (!atEnd) {
                // Tested before more is read, so a file without line ends stops here instead of
                // filling the buffer for good.
                if (tail - head > kMaxRecordBytes) {
                    fail(line + 1,
                         QStringLiteral("a line longer than %1 bytes").arg(kMaxRecordBytes));
                    return m_result;
                }
                if (head > 0) {
                    // Moves the unfinished line to the front. start and nl are stale after this;
                    // the continue below computes them again.
                    std::memmove(base, start, static_cast<size_t>(tail - head));
                    tail -= head;
                    head = 0;
                }
                const qint64 n = m_source->read(base + tail, capacity - tail);
                if (n < 0) {
                    m_result.error = m_source->error;
                    return m_result;
                }
                // The loop goes round once more, so that a last line without a line feed is still
                // read as a line.
                if (n == 0)
                    atEnd = true;
                tail += n;
                continue;
            }
            if (head == tail)
                break;
            nl = base + tail;
        }
        ++line;
        const char *end = nl;
        // A last line without its line feed has nothing to step over, hence the minimum with tail.
        head = qMin<qsizetype>(nl - base + 1, tail);
        if (end - start > kMaxRecordBytes) {
            fail(line, QStringLiteral("a line longer than %1 bytes").arg(kMaxRecordBytes));
            return m_result;
        }
        if (end > start && end[-1] == '\r')
            --end;

        // An empty joined means that no record is open: whatever the line, opening a record adds
        // at least its line feed.
        if (joined.isEmpty()) {
            SplitFields(start, end, &m_fields);
            if (m_fields.error) {
                fail(line, QString::fromLatin1(m_fields.error));
                return m_result;
            }
            if (m_fields.depth == 0) {
                // A line that begins with a blank belongs to the owner of the record before it.
                // The fields point into the buffer, so the record is dealt with before anything
                // more is read.
                if (!record(m_fields, start < end && kChars.cls[uchar(*start)] == kSpace, line))
                    return m_result;
                continue;
            }
            // The text is copied because the buffer may be moved or refilled before the closing
            // parenthesis arrives.
            joined.append(start, end - start);
            joined.append('\n');
            joinedLine = line;
            joinedDepth = m_fields.depth;
            continue;
        }
        if (joined.size() + (end - start) > kMaxRecordBytes) {
            fail(joinedLine, QStringLiteral("a record longer than %1 bytes").arg(kMaxRecordBytes));
            return m_result;
        }
        // Both 0 and -1 end the gathering. For a ')' too many, recordText splits the text again
        // and finds the exact place of the fault.
        joinedDepth = DepthAfter(start, end, joinedDepth);
        joined.append(start, end - start);
        joined.append('\n');
        if (joinedDepth > 0)
            continue;
        if (!recordText(joined.constData(), joined.constData() + joined.size(), joinedLine))
            return m_result;
        // Marks that no record is open, while the memory can serve the next record of several
        // lines.
        joined.resize(0);
    }
    if (!joined.isEmpty()) {
        fail(joinedLine, QStringLiteral("a '(' that is never closed"));
        return m_result;
    }
    // Delegations may already have been reported under an $ORIGIN; without an SOA record the scan
    // still counts as failed.
    if (!m_result.facts.hasSoa) {
        m_result.error = QStringLiteral("no SOA record: not a zone file");
        return m_result;
    }
    m_result.ok = true;
    return m_result;
}

// A record of several lines, gathered: split again as a whole.
bool ZoneScanner::recordText(const char *p, const char *e, qint64 line) {
    SplitFields(p, e, &m_fields);
    if (m_fields.error) {
        qint64 at = line;
        for (const char *q = p; q < m_fields.errorAt; ++q)
            at += *q == '\n';
        return fail(at, QString::fromLatin1(m_fields.error));
    }
    if (m_fields.depth != 0)
        return fail(line, QStringLiteral("a '(' that is never closed"));
    return record(m_fields, p < e && kChars.cls[uchar(*p)] == kSpace, line);
}

bool ZoneScanner::record(const Fields &f, bool blankOwner, qint64 line) {
    if (f.count == 0)
        return true;  // a blank line or a comment
    const int kept = qMin(f.count, kKeptTokens);
    int i = 0;
    if (!blankOwner) {
        const Token &first = f.kept[0];
        // A directive is known by a bare '$' at the start of its first field, and only on a line
        // that does not begin with a blank.
        if (!first.quoted && first.n > 0 && first.p[0] == '$')
            return directive(f, line);
        int wire = 0;
        // The owner is read for every type, even those passed over below, since the next line may
        // leave its own out and inherit this one.
        if (!readName(first, &m_owner, &wire, line))
            return false;
        m_haveOwner = true;
        i = 1;
    } else if (!m_haveOwner) {
        return fail(line, QStringLiteral("a record without an owner, and none before it"));
    }

    bool haveTtl = false;
    bool haveClass = false;
    // TTL and class may come in either order, each once: "3600 IN NS" and "IN 3600 NS" read alike.
    // A record type begins with a letter, so a field beginning with a digit can only be a TTL.
    while (i < kept) {
        const Token &t = f.kept[i];
        if (!t.quoted && t.n > 0 && t.p[0] >= '0' && t.p[0] <= '9') {
            quint32 ttl = 0;
            if (haveTtl || !ParseSeconds(t, &ttl))
                return fail(line, QStringLiteral("'%1' is no TTL").arg(TokenText(t)));
            haveTtl = true;
        } else if (bool in = false; !haveClass && IsClass(t, &in)) {
            // Kept beyond this record: a later one that names no class takes the class last given.
            m_classIn = in;
            haveClass = true;
        } else {
            break;
        }
        ++i;
    }
    if (i >= kept)
        return fail(line, QStringLiteral("no record type"));
    const Token &type = f.kept[i++];
    const int rdata = f.count - i;
    ++m_result.facts.records;

    if (EqualsUpper(type, "NS")) {
        if (rdata != 1)
            return fail(line, QStringLiteral("an NS record holds one name server name"));
        int wire = 0;
        if (!readName(f.kept[i], &m_target, &wire, line))
            return false;
        // Records of other classes have their form checked, but are not reported.
        if (!m_classIn)
            return true;
        if (!m_haveZone)
            return fail(line, QStringLiteral("an NS record before the SOA record, with no $ORIGIN: "
                                             "its zone is not known"));
        if (!below(m_owner))
            return true;  // the zone's own servers, or a name outside the zone
        // The NS records of one delegation usually stand together, so wanted is asked once for a
        // run of the same owner. An owner that turns up again after another one is asked about
        // anew.
        if (!m_haveAsked || m_asked != m_owner) {
            m_askedAnswer = m_wanted(m_owner);
            m_asked.resize(m_owner.size());
            // Copies the bytes instead of assigning: an assignment would share m_owner's buffer,
            // and the next name written there would need a new allocation.
            std::memcpy(m_asked.data(), m_owner.constData(), static_cast<size_t>(m_owner.size()));
            m_haveAsked = true;
        }
        if (m_askedAnswer) {
            if (!m_result.facts.hasSoa)
                m_reportedBeforeSoa = true;
            m_found(m_owner, m_target);
        }
        return true;
    }
    if (EqualsUpper(type, "SOA")) {
        if (rdata != 7)
            return fail(line, QStringLiteral("an SOA record holds seven fields"));
        int wire = 0;
        // Both names are checked for form only, so the second may overwrite the first.
        if (!readName(f.kept[i], &m_scratch, &wire, line) ||
            !readName(f.kept[i + 1], &m_scratch, &wire, line))
            return false;
        quint32 serial = 0;
        if (f.kept[i + 2].quoted || !ParseU32(f.kept[i + 2].p, f.kept[i + 2].n, &serial))
            return fail(line,
                        QStringLiteral("'%1' is no SOA serial").arg(TokenText(f.kept[i + 2])));
        // The last four fields are times; they too are checked and then dropped.
        for (int k = i + 3; k < i + 7; ++k) {
            quint32 seconds = 0;
            if (!ParseSeconds(f.kept[k], &seconds))
                return fail(line,
                            QStringLiteral("'%1' is no time in seconds").arg(TokenText(f.kept[k])));
        }
        ZoneFileFacts &facts = m_result.facts;
        if (facts.hasSoa) {
            // A transfer's copy ends with the same SOA record; a second zone is a fault.
            if (m_owner != facts.origin)
                return fail(
                    line,
                    QStringLiteral("a second SOA record, of %1, in the zone file of %2")
                        .arg(QString::fromLatin1(m_owner), QString::fromLatin1(facts.origin)));
            return true;
        }
        // Delegations reported so far were judged against the first $ORIGIN. If the SOA record
        // names another zone, they may have been judged wrongly, so the scan fails; if none was
        // reported, the SOA's owner simply takes over.
        if (m_reportedBeforeSoa && m_owner != m_zone)
            return fail(line,
                        QStringLiteral("the SOA record's owner %1 is not the zone's origin %2")
                            .arg(QString::fromLatin1(m_owner), QString::fromLatin1(m_zone)));
        facts.hasSoa = true;
        // A copy of just the name's length; sharing m_owner's buffer would make the next write to
        // it allocate a new one.
        facts.origin = QByteArray(m_owner.constData(), m_owner.size());
        facts.serial = serial;
        facts.serialTime = ZoneSerialTime(serial, m_now);
        m_zone = facts.origin;
        m_haveZone = true;
        return true;
    }
    // Other types' data is not looked at, but the type must have the form of one, which catches
    // text that is no zone file.
    if (!IsTypeMnemonic(type))
        return fail(line, QStringLiteral("'%1' is no record type").arg(TokenText(type)));
    return true;
}

bool ZoneScanner::directive(const Fields &f, qint64 line) {
    const Token &name = f.kept[0];
    if (EqualsUpper(name, "$INCLUDE"))
        return fail(line,
                    QStringLiteral("$INCLUDE is refused: a zone file may not make the program "
                                   "read another file"));
    if (EqualsUpper(name, "$ORIGIN")) {
        if (f.count != 2)
            return fail(line, QStringLiteral("$ORIGIN takes one name"));
        int wire = 0;
        // Read into m_scratch, not into m_origin: a relative name is completed with the old
        // origin, which must stay whole until the new name is finished.
        if (!readName(f.kept[1], &m_scratch, &wire, line))
            return false;
        m_origin = QByteArray(m_scratch.constData(), m_scratch.size());
        m_originWire = wire;
        m_haveOrigin = true;
        // Only the first $ORIGIN stands in for the zone. Later ones change how relative names are
        // completed, not what counts as below the zone.
        if (!m_haveZone) {
            m_zone = m_origin;
            m_haveZone = true;
            if (m_result.facts.origin.isEmpty())
                m_result.facts.origin = m_origin;
        }
        return true;
    }
    if (EqualsUpper(name, "$TTL")) {
        quint32 ttl = 0;
        // Checked for form only, as no TTL is used in the results.
        if (f.count != 2 || !ParseSeconds(f.kept[1], &ttl))
            return fail(line, QStringLiteral("$TTL takes one time in seconds"));
        return true;
    }
    return fail(line, QStringLiteral("unknown directive %1").arg(TokenText(name)));
}

// The name in canonical form: ASCII lower case, absolute without the trailing dot (the root is
// empty), each byte other than a letter, digit or plain sign written \DDD. A relative name
// is completed with $ORIGIN, '@' is $ORIGIN itself.
bool ZoneScanner::readName(const Token &t, QByteArray *out, int *wire, qint64 line) {
    if (t.quoted)
        return fail(line, QStringLiteral("a name in quotes"));
    if (t.n == 1 && t.p[0] == '@') {
        if (!m_haveOrigin)
            return fail(line, QStringLiteral("'@' with no $ORIGIN"));
        out->resize(m_origin.size());
        std::memcpy(out->data(), m_origin.constData(), static_cast<size_t>(m_origin.size()));
        *wire = m_originWire;
        return true;
    }
    if (t.n > kMaxNameChars)
        return fail(line, QStringLiteral("a name longer than 255 bytes"));
    out->resize(kMaxNameChars + 8);
    char *const d0 = out->data();
    char *d = d0;
    int labelLen = 0;
    int total = 1;  // the root's byte
    bool absolute = false;
    const char *p = t.p;
    const char *const e = t.p + t.n;
    if (t.n == 1 && *p == '.') {
        out->resize(0);
        *wire = 1;
        return true;
    }
    while (p < e) {
        unsigned char c = static_cast<unsigned char>(*p++);
        if (c == '.') {
            if (labelLen == 0)
                return fail(line, QStringLiteral("an empty label in '%1'").arg(TokenText(t)));
            total += labelLen + 1;
            labelLen = 0;
            // A dot at the very end makes the name absolute and is not written out; the canonical
            // form goes without it.
            if (p == e) {
                absolute = true;
                break;
            }
            *d++ = '.';
            continue;
        }
        if (c == '\\') {
            if (p >= e)
                return fail(line, QStringLiteral("a '\\' at the end of '%1'").arg(TokenText(t)));
            if (*p >= '0' && *p <= '9') {
                if (e - p < 3 || !AllDigits(p, 3))
                    return fail(line,
                                QStringLiteral("a bad \\DDD escape in '%1'").arg(TokenText(t)));
                const int v = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
                if (v > 255)
                    return fail(line,
                                QStringLiteral("a bad \\DDD escape in '%1'").arg(TokenText(t)));
                c = static_cast<unsigned char>(v);
                p += 3;
            } else {
                // Any other escaped character stands for itself, so \. is a byte of the label and
                // not a separator: a\.b becomes a\046b.
                c = static_cast<unsigned char>(*p++);
            }
        }
        // Folding comes after the escape is resolved, so \065, a capital A, ends up as a plain "a"
        // like the letter itself.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        if (LiteralInName(c)) {
            *d++ = static_cast<char>(c);
        } else {
            *d++ = '\\';
            *d++ = static_cast<char>('0' + c / 100);
            *d++ = static_cast<char>('0' + c / 10 % 10);
            *d++ = static_cast<char>('0' + c % 10);
        }
        if (++labelLen > 63)
            return fail(line,
                        QStringLiteral("a label longer than 63 bytes in '%1'").arg(TokenText(t)));
    }
    if (!absolute) {
        total += labelLen + 1;
        if (!m_haveOrigin)
            return fail(line,
                        QStringLiteral("the relative name '%1' with no $ORIGIN").arg(TokenText(t)));
        // Under the root there is nothing to append: "com" stays "com", without a dot.
        if (!m_origin.isEmpty()) {
            *d++ = '.';
            std::memcpy(d, m_origin.constData(), static_cast<size_t>(m_origin.size()));
            d += m_origin.size();
        }
        // m_originWire and total both hold the root's byte, so one is taken off: "www" under
        // example.com gives 1 + 4 + 13 - 1 = 17.
        total += m_originWire - 1;
    }
    if (total > 255)
        return fail(line, QStringLiteral("a name longer than 255 bytes"));
    out->resize(d - d0);
    *wire = total;
    return true;
}

// Strictly below the zone's origin: a delegation, not the zone's own apex.
bool ZoneScanner::below(const QByteArray &name) const {
    // In the root zone, every name but the root itself lies below.
    if (m_zone.isEmpty())
        return !name.isEmpty();
    const qsizetype n = name.size();
    const qsizetype z = m_zone.size();
    // The dot before the suffix is required: "example.com" is below "com", while "notcom" ends in
    // the same letters and is not. The length test comes first, so the index cannot be negative.
    return n > z + 1 && name.at(n - z - 1) == '.' &&
           std::memcmp(name.constData() + n - z, m_zone.constData(), static_cast<size_t>(z)) == 0;
}

ZoneScanResult ScanDevice(
    QIODevice *device, const std::function<bool(const QByteArray &)> &wanted,
    const std::function<void(const QByteArray &, const QByteArray &)> &found) {
    DeviceSource raw(device);
    // Peeking leaves the two bytes in the device, so the chosen source still reads from the start.
    // The content decides, not the file's name.
    const QByteArray magic = device->peek(2);
    std::unique_ptr<GzipSource> gzip;
    ByteSource *source = &raw;
    if (magic.size() == 2 && uchar(magic.at(0)) == 0x1f && uchar(magic.at(1)) == 0x8b) {
        gzip = std::make_unique<GzipSource>(&raw);
        source = gzip.get();
    }
    ZoneScanner scanner(source, wanted, found, QDateTime::currentDateTimeUtc());
    return scanner.run();
}

QString AgeText(qint64 seconds) {
    struct Unit {
        qint64 size;
        const char *one;
        const char *many;
    };
    static const Unit units[] = {
        {86400, "day", "days"}, {3600, "hour", "hours"}, {60, "minute", "minutes"}};
    // The largest unit that divides evenly is taken, so nothing is rounded: 172800 gives "2 days",
    // 90000 gives "25 hours", 90 gives "90 seconds".
    for (const Unit &unit : units) {
        if (seconds >= unit.size && seconds % unit.size == 0) {
            const qint64 n = seconds / unit.size;
            return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? unit.one : unit.many));
        }
    }
    return QStringLiteral("%1 %2").arg(seconds).arg(
        QLatin1String(seconds == 1 ? "second" : "seconds"));
}

// A day for a serial of the form YYYYMMDDnn, else a time to the minute.
QString DateText(const QDateTime &time, bool day) {
    const QDateTime utc = time.toUTC();
    if (day)
        return utc.date().toString(Qt::ISODate);
    return utc.toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'"));
}

}  // namespace

QDateTime ZoneSerialTime(quint32 serial, const QDateTime &now) {
    // Tries the serial as YYYYMMDDnn first: 2024010203 gives 2024, 1 and 2, and the last two
    // digits are dropped.
    const int year = static_cast<int>(serial / 1000000);
    const int month = static_cast<int>(serial / 10000 % 100);
    const int day = static_cast<int>(serial / 100 % 100);
    const QDate date(year, month, day);
    if (year >= 1990 && date.isValid()) {
        const QDateTime time(date, QTime(0, 0), Qt::UTC);
        // A date still to come is not believed, as the serial may be a mere counter that happens
        // to look like one.
        if (time <= now)
            return time;
    }
    // 1990-01-01 in seconds since 1970.
    constexpr qint64 k1990 = 631152000;
    // Next the serial is tried as Unix time: 1704153600 has the year 1704 as a date, but is
    // 2024-01-02 in seconds. A small counter such as 42 fits neither and gives an invalid time.
    if (serial >= k1990 && serial <= now.toSecsSinceEpoch())
        return QDateTime::fromSecsSinceEpoch(serial, Qt::UTC);
    return {};
}

ZoneScanResult ScanZoneFile(
    const QString &path, const std::function<bool(const QByteArray &ownerAce)> &wanted,
    const std::function<void(const QByteArray &ownerAce, const QByteArray &nameserverAce)> &found) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ZoneScanResult result;
        result.error = file.errorString();
        return result;
    }
    const QDateTime fileTime = QFileInfo(file).lastModified().toUTC();
    ZoneScanResult result = ScanDevice(&file, wanted, found);
    // Set after the scan, since ScanDevice builds a fresh result; a failed scan carries the file's
    // time as well.
    result.facts.fileTime = fileTime;
    return result;
}

ZoneScanResult ScanZoneData(
    const QByteArray &data, const std::function<bool(const QByteArray &ownerAce)> &wanted,
    const std::function<void(const QByteArray &ownerAce, const QByteArray &nameserverAce)> &found) {
    // Wraps the caller's bytes without copying them; QBuffer wants an array it may write to, and
    // opening it for reading only leaves them untouched. There is no file here, so facts.fileTime
    // stays unset.
    QByteArray copy = QByteArray::fromRawData(data.constData(), data.size());
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ScanDevice(&buffer, wanted, found);
}

std::optional<QString> ZoneAgeRefusal(const ZoneFileFacts &facts, qint64 maxAgeSeconds,
                                      const QDateTime &now) {
    const QString zone =
        facts.origin.isEmpty() ? QStringLiteral(".") : QString::fromLatin1(facts.origin);
    // The serial's date comes before the file's time, since a download or a copy can make an old
    // zone look new.
    const bool bySerial = facts.serialTime.isValid();
    const QDateTime of = bySerial ? facts.serialTime : facts.fileTime;
    const QDate serialDay(static_cast<int>(facts.serial / 1000000),
                          static_cast<int>(facts.serial / 10000 % 100),
                          static_cast<int>(facts.serial / 100 % 100));
    // True when the serial was read as a date, so the message shows a day alone. A serial in Unix
    // seconds gives no matching date and is shown to the minute.
    const bool day = bySerial && serialDay == of.toUTC().date() && of.toUTC().time() == QTime(0, 0);
    if (!of.isValid())
        return QStringLiteral(
                   "the zone file of %1 has no date: its serial is none and the "
                   "file's time is unknown")
            .arg(zone);
    // An age exactly at the limit is still accepted.
    if (of.secsTo(now) <= maxAgeSeconds)
        return std::nullopt;
    // One arg call fills all three places at once, so a '%' within the zone's name is not taken
    // for a placeholder.
    return QStringLiteral("the zone file of %1 is of %2, older than %3 (--zone-max-age)")
        .arg(zone, DateText(of, day), AgeText(maxAgeSeconds));
}
