#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Of a line that is too long, the bytes its row shows as the name (as many as a request may
// carry).
inline constexpr qsizetype kShownBytesOfLongLine = 1022;

// Cuts a UTF-8 byte stream into lines as it arrives, however it is chunked: the one splitter
// of every list of names the program reads (standard input, a list pasted into the window,
// the names of `watch add`), so that a list gives the same names wherever it comes in.
//
// LF, CR LF, a lone CR, NEL (U+0085), LINE SEPARATOR (U+2028) and PARAGRAPH SEPARATOR
// (U+2029) each end a line, also when a chunk ends inside one: a CR at the end of one chunk
// and an LF at the start of the next are one line end. A UTF-8 byte order mark at the very
// start of the stream is dropped. A line longer than kMaxLineBytes is never held whole: only
// its first bytes are kept, the rest is skipped up to its line end, so memory stays flat for
// any input.
class LineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    // One byte more than is shown, to tell whether the cut falls inside a character.
    static constexpr qsizetype kKeptBytesOfLongLine = kShownBytesOfLongLine + 1;

    struct Line {
        // Without its line end; of a line that is too long, only its first
        // kKeptBytesOfLongLine bytes.
        QByteArray bytes;
        bool tooLong = false;  // longer than kMaxLineBytes
    };

    // Takes the next chunk; the lines it completes are appended to lines.
    void feed(const char *data, qsizetype size, QList<Line> &lines);
    // The stream has ended: a last line without line end is appended to lines, with the
    // start of a line end that never came whole as its text.
    void finish(QList<Line> &lines);

private:
    static constexpr qsizetype kBomBytes = 3;
    // How far the last bytes went into a line end: the next byte, of this chunk or the next,
    // goes on with it or not.
    enum class Pending : unsigned char {
        None,
        Cr,    // a CR ended the line; an LF next belongs to it
        C2,    // the first byte of NEL
        E2,    // the first byte of U+2028 or U+2029
        E280,  // their first two bytes
    };
    void Append(const char *data, qsizetype size);
    // A pending start of a line end that was not one is text of the line.
    void AppendPending();
    void EndLine(QList<Line> &lines);

    QByteArray m_line;
    qsizetype m_length = 0;      // bytes of the current line so far, skipped ones included
    qsizetype m_bomMatched = 0;  // bytes of a leading byte order mark seen; -1 once decided
    Pending m_pending = Pending::None;
};

// The name a line stands for, decoded from UTF-8 (bytes that are not UTF-8 become U+FFFD).
QString NameFromLine(const QByteArray &bytes);

// A line that holds only blanks (spaces, tabs, ideographic spaces), or nothing, holds no name.
bool IsBlankLine(const QString &line);

// What the row of a line that was too long shows as its name: the line's first
// kShownBytesOfLongLine bytes, cut back to a whole UTF-8 character, and "…".
QString LongLineName(const QByteArray &firstBytes);
