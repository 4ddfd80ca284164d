// The splitting of every list of names into lines, fed in every chunking.

#include <QTest>

#include "check/linesplitter.h"

namespace {

// The splitter's lines taken apart into two parallel lists, so that each can be compared whole;
// entry i of both belongs to the same line.
struct Split {
    QByteArrayList lines;
    QList<bool> tooLong;
};

// Feeds the chunks one after the other.
Split SplitStream(const QByteArrayList &chunks) {
    // One splitter takes all the chunks, because a line, or a line end of several bytes, may begin
    // in one chunk and end in a later one.
    LineSplitter splitter;
    QList<LineSplitter::Line> lines;
    for (const QByteArray &chunk : chunks)
        splitter.feed(chunk.constData(), chunk.size(), lines);
    // Only finish() tells the splitter that no more bytes follow. For "a.com\nb.net" the last name
    // can't be known to be complete before this call.
    splitter.finish(lines);
    Split split;
    for (const LineSplitter::Line &line : lines) {
        split.lines.append(line.bytes);
        split.tooLong.append(line.tooLong);
    }
    return split;
}

// Feeds the stream in chunks of chunkSize bytes (the whole stream when 0).
Split SplitStream(const QByteArray &stream, qsizetype chunkSize) {
    // An empty stream gives no chunks at all, so the splitter then sees finish() and nothing else.
    const qsizetype step = chunkSize > 0 ? chunkSize : std::max<qsizetype>(stream.size(), 1);
    QByteArrayList chunks;
    // mid() cuts the last chunk short: 5 bytes in steps of 2 make chunks of 2, 2 and 1.
    for (qsizetype at = 0; at < stream.size(); at += step)
        chunks.append(stream.mid(at, step));
    return SplitStream(chunks);
}

// The longest line that still comes out whole; longLines_data() builds lines of exactly this
// length and just above it.
constexpr qsizetype kMax = LineSplitter::kMaxLineBytes;

}  // namespace

// Qt Test pairs the slots by name: each _data() slot fills a table, and the slot without the
// suffix runs once for every row of it.
class TstLineSplitter : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void longLines_data();
    void longLines();
    void longLineName_data();
    void longLineName();
};

// Each row gives a stream and the lines it must come apart into. None of these lines may be marked
// as too long, which lines() checks as well.
void TstLineSplitter::lines_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("LF") << QByteArray("a.com\nb.net\n") << QByteArrayList{"a.com", "b.net"};
    QTest::newRow("CR LF") << QByteArray("a.com\r\nb.net\r\n") << QByteArrayList{"a.com", "b.net"};
    QTest::newRow("last line without line end")
        << QByteArray("a.com\nb.net") << QByteArrayList{"a.com", "b.net"};
    // Three line ends give three lines. Nothing stands after the last one, so no fourth, empty
    // line is expected.
    QTest::newRow("empty lines are lines")
        << QByteArray("\n\r\na\n") << QByteArrayList{"", "", "a"};
    QTest::newRow("a lone CR ends a line")
        << QByteArray("a\rb\rc") << QByteArrayList{"a", "b", "c"};
    // The first CR has no LF behind it and ends "a" alone; the second pairs with the LF and ends
    // an empty line.
    QTest::newRow("CR CR LF is two line ends")
        << QByteArray("a\r\r\nb") << QByteArrayList{"a", "", "b"};
    // Only CR followed by LF is one line end. In this order they are two, with an empty line
    // between them.
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << QByteArrayList{"a", "", "b"};
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows: "\x85b" in one piece would be a single, different escape.
    QTest::newRow("NEL") << QByteArray(
                                "a.com\xc2\x85"
                                "b.net\xc2\x85")
                         << QByteArrayList{"a.com", "b.net"};
    QTest::newRow("U+2028 and U+2029") << QByteArray(
                                              "a\xe2\x80\xa8"
                                              "b\xe2\x80\xa9"
                                              "c")
                                       << QByteArrayList{"a", "b", "c"};
    QTest::newRow("every line end in one stream")
        << QByteArray(
               "a\nb\r\nc\rd\xc2\x85"
               "e\xe2\x80\xa8"
               "f\xe2\x80\xa9"
               "g")
        << QByteArrayList{"a", "b", "c", "d", "e", "f", "g"};
    // The NEL has already ended "a", so the CR LF behind it ends an empty line of its own.
    QTest::newRow("NEL CR LF is two line ends")
        << QByteArray("a\xc2\x85\r\nb") << QByteArrayList{"a", "", "b"};
    // The lead bytes of the multi-byte line ends begin other characters as well.
    QTest::newRow("characters that begin as a line end does are text")
        << QByteArray("\xc2\xa0\xe2\x80\x94\xe2\x82\xac\xc2\xc2\x85x\n")
        << QByteArrayList{"\xc2\xa0\xe2\x80\x94\xe2\x82\xac\xc2", "x"};
    // After E2 80 comes another E2 where A8 or A9 would finish the line end. The first two bytes
    // are then text, but the new E2 must still be taken as a possible start, or the U+2028 would
    // be missed. The second half does the same after one byte.
    QTest::newRow("a line end begun again after its first bytes")
        << QByteArray(
               "a\xe2\x80\xe2\x80\xa8"
               "b\xe2\xe2\x80\xa9"
               "c")
        << QByteArrayList{"a\xe2\x80", "b\xe2", "c"};
    // Bytes that might have begun a line end have to go back into the line before the LF or CR LF
    // ends it.
    QTest::newRow("the first bytes of a line end, then LF")
        << QByteArray("a\xe2\x80\nb\xc2\r\n") << QByteArrayList{"a\xe2\x80", "b\xc2"};
    // Here no later byte settles the matter, so the end of the stream has to release the bytes as
    // text.
    QTest::newRow("the first bytes of a line end at the end of the stream")
        << QByteArray("a\xe2\x80") << QByteArrayList{"a\xe2\x80"};
    // Runs of printable ASCII are searched eight bytes at a time: text that is not, and line
    // ends, at every place in such a run.
    QTest::newRow("tabs, other characters and line ends among longer runs")
        << QByteArray(
               "0123456789\t0123456789\xe6\x97\xa5\xe6\x9c\xac"
               "0123456789\r0123456\xc2\xa0"
               "789abcdef\xe2\x80\xa8"
               "0123456789abcdef\x7f\n\n0123456789abcdefg")
        << QByteArrayList{
               "0123456789\t0123456789\xe6\x97\xa5\xe6\x9c\xac"
               "0123456789",
               "0123456\xc2\xa0"
               "789abcdef",
               "0123456789abcdef\x7f", "", "0123456789abcdefg"};
    QTest::newRow("a lone lead byte at the end") << QByteArray("\xc2") << QByteArrayList{"\xc2"};
    // The CR ends "a" whether or not an LF could still follow, and no empty line comes after it.
    QTest::newRow("CR at the very end") << QByteArray("a\r") << QByteArrayList{"a"};
    QTest::newRow("nothing") << QByteArray() << QByteArrayList();
    // In chunks of one byte the mark arrives in three pieces, so it can't be recognised from the
    // first chunk alone.
    QTest::newRow("byte order mark at the start dropped") << QByteArray(
                                                                 "\xef\xbb\xbf"
                                                                 "a\n")
                                                          << QByteArrayList{"a"};
    QTest::newRow("byte order mark of a later line kept") << QByteArray(
                                                                 "a\n\xef\xbb\xbf"
                                                                 "b\n")
                                                          << QByteArrayList{"a",
                                                                            "\xef\xbb\xbf"
                                                                            "b"};
    // The third byte is not BF, so the two bytes before it were no mark and must not be lost.
    QTest::newRow("start of a byte order mark only is text") << QByteArray(
                                                                    "\xef\xbb"
                                                                    "a\n")
                                                             << QByteArrayList{
                                                                    "\xef\xbb"
                                                                    "a"};
    // Without its mark the stream is empty and gives no line; the next row adds a line end and so
    // has one empty line in front.
    QTest::newRow("byte order mark alone") << QByteArray("\xef\xbb\xbf") << QByteArrayList();
    QTest::newRow("byte order mark, then a line end") << QByteArray(
                                                             "\xef\xbb\xbf\xe2\x80\xa8"
                                                             "a")
                                                      << QByteArrayList{"", "a"};
    QTest::newRow("two bytes of a mark, then the end")
        << QByteArray("\xef\xbb") << QByteArrayList{"\xef\xbb"};
    QTest::newRow("UTF-8 passes as bytes") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac.jp\n")
                                           << QByteArrayList{"\xe6\x97\xa5\xe6\x9c\xac.jp"};
}

// Runs each row through many chunkings and expects the same lines from all of them.
void TstLineSplitter::lines() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, lines);

    // However the stream is cut into chunks, the lines are the same: cut in two at every
    // byte, and in chunks of one to three bytes, every line end falls across a cut.
    QList<Split> splits;
    // A chunk size of 0 stands for the whole stream in one piece.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3)})
        splits.append(SplitStream(stream, chunk));
    // The cut starts at 1 and stops before the end, so neither part is empty; streams of fewer
    // than two bytes are not cut here.
    for (qsizetype at = 1; at < stream.size(); ++at)
        splits.append(SplitStream({stream.left(at), stream.mid(at)}));
    for (const Split &split : splits) {
        QCOMPARE(split.lines, lines);
        QVERIFY(!split.tooLong.contains(true));
    }
}

// The lists tooLong and keptBytes have one entry per line: where "next" follows the long line, it
// adds a false and a 4.
void TstLineSplitter::longLines_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<bool>>("tooLong");
    QTest::addColumn<QList<qsizetype>>("keptBytes");

    const QByteArray limit(kMax, 'x');
    const qsizetype kept = LineSplitter::kKeptBytesOfLongLine;
    QTest::newRow("64 KiB exactly is not too long")
        << limit + "\nnext\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    // The bytes of a line end don't count towards the limit: kMax + 2 bytes come in before the
    // next line, and the line still passes.
    QTest::newRow("64 KiB and CR LF is not too long")
        << limit + "\r\nnext\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    QTest::newRow("one byte more is") << limit + "x\nnext\n"
                                      << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    QTest::newRow("one byte more and CR LF")
        << limit + "x\r\nnext\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    QTest::newRow("64 KiB and a lone CR is not too long")
        << limit + "\rnext\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    QTest::newRow("64 KiB and NEL is not too long")
        << limit + "\xc2\x85next\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    // The line is already full when E2 arrives. The byte may not be held against it until it is
    // known whether a line end or text follows.
    QTest::newRow("64 KiB and U+2028 is not too long")
        << limit + "\xe2\x80\xa8next\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    QTest::newRow("one byte more and U+2029")
        << limit + "x\xe2\x80\xa9next\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    // The counterpart of the U+2028 row: the LF shows that E2 80 was text, which makes the line
    // kMax + 2 bytes long.
    QTest::newRow("64 KiB and the start of a line end that is text")
        << limit + "\xe2\x80\nnext\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    // The rest of the long line is dropped, but its end must still be found, or "next" would be
    // lost with it.
    QTest::newRow("a megabyte, then a name")
        << QByteArray(1 << 20, 'y') + "\nnext\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    QTest::newRow("a megabyte without line end")
        << QByteArray(1 << 20, 'y') << QList<bool>{true} << QList<qsizetype>{kept};
    // The stream begins with three more bytes than the line may have, yet the line itself is
    // exactly kMax long.
    QTest::newRow("byte order mark not counted") << "\xef\xbb\xbf" + limit + "\n"
                                                 << QList<bool>{false} << QList<qsizetype>{kMax};
}

void TstLineSplitter::longLines() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<bool>, tooLong);
    QFETCH(QList<qsizetype>, keptBytes);

    const qsizetype kept = LineSplitter::kKeptBytesOfLongLine;
    // In chunks of kMax bytes, a line of exactly that length fills the first chunk and its line
    // end opens the second.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1000), qsizetype(4096), kMax}) {
        const Split split = SplitStream(stream, chunk);
        QCOMPARE(split.tooLong, tooLong);
        QList<qsizetype> sizes;
        for (qsizetype i = 0; i < split.lines.size(); ++i) {
            sizes.append(split.lines.at(i).size());
            // A long line that waits to be taken holds the memory of its kept bytes only, not
            // that of the 64 KiB it was read into.
            if (split.tooLong.at(i))
                QVERIFY2(split.lines.at(i).capacity() <= 2 * kept,
                         qPrintable(QString::number(split.lines.at(i).capacity())));
        }
        QCOMPARE(sizes, keptBytes);
        // What is kept is the start of the line.
        const QByteArray body = stream.startsWith("\xef\xbb\xbf") ? stream.mid(3) : stream;
        // Only the first line starts where the stream does. The mark is taken off beforehand
        // because it is not part of the line.
        QVERIFY(body.startsWith(split.lines.first()));
    }
}

// The expected name is the text of at most the first 1,022 bytes, with the character U+2026 behind
// it. Each row is longer than that, so each name ends in it.
void TstLineSplitter::longLineName_data() {
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<QString>("name");

    const QByteArray ascii(1022, 'a');
    QTest::newRow("ASCII: the first 1,022 bytes")
        << ascii + "bcd" << QString::fromLatin1(ascii) + QChar(0x2026);
    // 1,020 bytes, then 日 (3 bytes) across the cut: it goes whole.
    const QByteArray before(1020, 'a');
    QTest::newRow("a character across the cut is left out")
        << before +
               "\xe6\x97\xa5"
               "b"
        << QString::fromLatin1(before) + QChar(0x2026);
    // 1,019 bytes and 日 end exactly at the cut: it stays.
    const QByteArray fits(1019, 'a');
    QTest::newRow("a character ending at the cut stays")
        << fits +
               "\xe6\x97\xa5"
               "b"
        << QString::fromLatin1(fits) + QString::fromUtf8("日") + QChar(0x2026);
    // None of the 1,030 bytes is a whole character, but the cut still falls at 1,022, and each
    // byte kept becomes one U+FFFD.
    QTest::newRow("bytes that are not UTF-8 become U+FFFD")
        << QByteArray(1030, '\xff') << QString(1022, QChar(0xfffd)) + QChar(0x2026);
}

void TstLineSplitter::longLineName() {
    QFETCH(QByteArray, firstBytes);
    QFETCH(QString, name);
    QCOMPARE(LongLineName(firstBytes), name);
}

// Runs the tests with a QCoreApplication and no window system. The moc file has to be included
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstLineSplitter)
#include "tst_linesplitter.moc"
