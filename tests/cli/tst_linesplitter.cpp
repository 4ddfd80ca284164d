// The companion's line splitting of standard input, fed in every chunking.

#include <QTest>

#include "cli/linesplitter.h"

namespace {

// Two parallel lists: entry i of both belongs to the i-th line, so the tests can compare all texts
// or all flags in one go.
struct Split {
    QByteArrayList lines;
    QList<bool> tooLong;
};

// Feeds the stream in chunks of chunkSize bytes (the whole stream when 0).
Split SplitStream(const QByteArray &stream, qsizetype chunkSize) {
    // One splitter sees the whole stream, as it has to carry an unfinished line from one chunk to
    // the next. At least 1 is taken as the step, so it stays positive for an empty stream, where
    // the loop is skipped and finish() alone is called.
    LineSplitter splitter;
    QList<LineSplitter::Line> lines;
    const qsizetype step = chunkSize > 0 ? chunkSize : std::max<qsizetype>(stream.size(), 1);
    // The last chunk is cut to what is left: 5 bytes in steps of 2 go in as 2, 2 and 1.
    for (qsizetype at = 0; at < stream.size(); at += step)
        splitter.feed(stream.constData() + at, std::min(step, stream.size() - at), lines);
    // This is how the splitter learns that the stream has ended. A last line without a line end,
    // such as "b.net" in "a.com\nb.net", depends on it.
    splitter.finish(lines);
    Split split;
    for (const LineSplitter::Line &line : lines) {
        split.lines.append(line.bytes);
        split.tooLong.append(line.tooLong);
    }
    return split;
}

constexpr qsizetype kMax = LineSplitter::kMaxLineBytes;

}  // namespace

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

// Each row is a stream and the lines it must give. All of them stay below the length limit, which
// lines() checks as well.
void TstLineSplitter::lines_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("LF") << QByteArray("a.com\nb.net\n") << QByteArrayList{"a.com", "b.net"};
    QTest::newRow("CR LF") << QByteArray("a.com\r\nb.net\r\n") << QByteArrayList{"a.com", "b.net"};
    QTest::newRow("last line without line end")
        << QByteArray("a.com\nb.net") << QByteArrayList{"a.com", "b.net"};
    // The CR of the second line goes with its LF, so that line is as empty as the first.
    QTest::newRow("empty lines are lines")
        << QByteArray("\n\r\na\n") << QByteArrayList{"", "", "a"};
    QTest::newRow("CR inside a line stays") << QByteArray("a\rb\n") << QByteArrayList{"a\rb"};
    QTest::newRow("only the last CR goes") << QByteArray("a\r\r\n") << QByteArrayList{"a\r"};
    // No input gives no line at all, not one empty line.
    QTest::newRow("nothing") << QByteArray() << QByteArrayList();
    // The literal is broken before the "a" because a hex escape takes every hex digit that
    // follows; "\xbfa" would be one escape. The rows below split theirs for the same reason.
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
    QTest::newRow("start of a byte order mark only is text") << QByteArray(
                                                                    "\xef\xbb"
                                                                    "a\n")
                                                             << QByteArrayList{
                                                                    "\xef\xbb"
                                                                    "a"};
    // Once the mark is dropped nothing is left, and this counts as an empty stream, not as an
    // empty line.
    QTest::newRow("byte order mark alone") << QByteArray("\xef\xbb\xbf") << QByteArrayList();
    // Two bytes could still become a mark, so the decision falls when the stream ends: they are
    // text and must come out.
    QTest::newRow("two bytes of a mark, then the end")
        << QByteArray("\xef\xbb") << QByteArrayList{"\xef\xbb"};
    QTest::newRow("UTF-8 passes as bytes") << QByteArray("\xe6\x97\xa5\xe6\x9c\xac.jp\n")
                                           << QByteArrayList{"\xe6\x97\xa5\xe6\x9c\xac.jp"};
}

void TstLineSplitter::lines() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArrayList, lines);

    // However the stream is cut into chunks, the lines are the same.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3)}) {
        // Chunks of 1 part every CR from its LF and every byte of a mark from the next; chunks of
        // 2 cut a leading mark after its second byte; chunks of 3 deliver it whole.
        const Split split = SplitStream(stream, chunk);
        QCOMPARE(split.lines, lines);
        QVERIFY(!split.tooLong.contains(true));
    }
}

// Lines around the limit: whether each is flagged, and how many of its bytes are kept. The short
// "next" (4 bytes) shows that splitting recovers after a long line.
void TstLineSplitter::longLines_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<bool>>("tooLong");
    QTest::addColumn<QList<qsizetype>>("keptBytes");

    const QByteArray limit(kMax, 'x');
    const qsizetype kept = LineSplitter::kKeptBytesOfLongLine;
    QTest::newRow("64 KiB exactly is not too long")
        << limit + "\nnext\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    // The line is kMax bytes plus a CR when its LF arrives; the CR belongs to the line end and
    // must not tip it over the limit.
    QTest::newRow("64 KiB and CR LF is not too long")
        << limit + "\r\nnext\n"
        << QList<bool>{false, false} << QList<qsizetype>{kMax, 4};
    QTest::newRow("one byte more is") << limit + "x\nnext\n"
                                      << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    QTest::newRow("one byte more and CR LF")
        << limit + "x\r\nnext\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    // However far a line runs past the limit, it is reported once, not in several pieces.
    QTest::newRow("a megabyte, then a name")
        << QByteArray(1 << 20, 'y') + "\nnext\n"
        << QList<bool>{true, false} << QList<qsizetype>{kept, 4};
    QTest::newRow("a megabyte without line end")
        << QByteArray(1 << 20, 'y') << QList<bool>{true} << QList<qsizetype>{kept};
    // The stream has three bytes more than the limit before its LF, yet the line itself is exactly
    // kMax long.
    QTest::newRow("byte order mark not counted") << "\xef\xbb\xbf" + limit + "\n"
                                                 << QList<bool>{false} << QList<qsizetype>{kMax};
}

void TstLineSplitter::longLines() {
    QFETCH(QByteArray, stream);
    QFETCH(QList<bool>, tooLong);
    QFETCH(QList<qsizetype>, keptBytes);

    // With chunks of kMax, a line of exactly that length fills the first chunk, and the splitter
    // has to wait for the next one to know whether it is too long.
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1000), qsizetype(4096), kMax}) {
        const Split split = SplitStream(stream, chunk);
        QCOMPARE(split.tooLong, tooLong);
        QList<qsizetype> sizes;
        for (const QByteArray &line : split.lines)
            sizes.append(line.size());
        QCOMPARE(sizes, keptBytes);
        // What is kept is the start of the line.
        const QByteArray body = stream.startsWith("\xef\xbb\xbf") ? stream.mid(3) : stream;
        // The size check above has already failed the test if there were no lines, so first() has
        // something to return. The dropped mark is taken off the stream before comparing.
        QVERIFY(body.startsWith(split.lines.first()));
    }
}

void TstLineSplitter::longLineName_data() {
    QTest::addColumn<QByteArray>("firstBytes");
    QTest::addColumn<QString>("name");

    // 1,022 bytes and "bcd" make 1,025; the last three are dropped and an ellipsis (U+2026) marks
    // the cut.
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
    // Each invalid byte becomes one replacement character, 1,022 in all. The cut must not move
    // back here in search of a character's start.
    QTest::newRow("bytes that are not UTF-8 become U+FFFD")
        << QByteArray(1030, '\xff') << QString(1022, QChar(0xfffd)) + QChar(0x2026);
}

// Calls LongLineName directly, without a splitter, so the rows can place the cut to the byte.
void TstLineSplitter::longLineName() {
    QFETCH(QByteArray, firstBytes);
    QFETCH(QString, name);
    QCOMPARE(LongLineName(firstBytes), name);
}

QTEST_GUILESS_MAIN(TstLineSplitter)
#include "tst_linesplitter.moc"
