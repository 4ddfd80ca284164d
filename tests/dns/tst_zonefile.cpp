/*
 * Exercises the zone file scanner and the age rules that build on its results. Test zones are
 * written to a temporary directory, plain or compressed with zlib, and scanned through two
 * callbacks: one asks whether an owner is wanted, the other receives each delegation found. The
 * result carries the facts of the zone, such as origin, serial and record count, or an error that
 * mostly names a line. The serial and file times among those facts are what ZoneAgeRefusal weighs
 * against a maximum age, which is tested first on hand-made facts and then on a scanned file.
 */
#include <zlib.h>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "dns/zonefile.h"

namespace {

const QByteArray kSoa =
    "example. 86400 IN SOA a.nic.example. hostmaster.nic.example. 2026122801 1800 900 604800 "
    "86400\n";

// The bytes gzip would write for data, in one member.
QByteArray Gzip(const QByteArray &data) {
    // Zeroed because zlib reads the allocator fields during initialisation; null selects its own.
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    // zlib's input pointer is not const by default, but deflate does not write through it.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // total_out must be read before deflateEnd releases the stream; the buffer shrinks from the
    // bound to the real size.
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    // Anything but a finished stream gives an empty array.
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Collects what the scanner returned together with what it told and asked the callbacks along the
// way.
struct Scan {
    ZoneScanResult result;
    QStringList found;  // "owner nameserver", in the file's order
    QStringList asked;  // the owners wanted() was asked about
};

// Scans the file at path, wanting the names of wanted ("*" wants every owner).
Scan ScanFile(const QString &path, const QByteArrayList &wanted) {
    Scan scan;
    const QSet<QByteArray> names(wanted.begin(), wanted.end());
    scan.result = ScanZoneFile(
        path,
        [&](const QByteArray &owner) {
            // Logged before the answer is known, so owners that are not wanted count as well.
            scan.asked.append(QString::fromLatin1(owner));
            return names.contains("*") || names.contains(owner);
        },
        [&](const QByteArray &owner, const QByteArray &ns) {
            scan.found.append(QString::fromLatin1(owner + ' ' + ns));
        });
    return scan;
}

// WriteOnly truncates, so a short zone leaves nothing of a longer one written to the same path.
// The file is closed on return, which flushes it before the scan.
bool Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestZoneFile : public QObject {
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void errors_data();
    void errors();
    void largeZoneAcrossBlocks();
    void gzipFaults_data();
    void gzipFaults();
    void unreadableFile();
    void serialTime_data();
    void serialTime();
    void ageRefusal_data();
    void ageRefusal();
    void ageRefusalOfScannedFile_data();
    void ageRefusalOfScannedFile();

private:
    // Shared by all rows, which reuse a few file names in it; removed together with the test
    // object.
    QTemporaryDir m_dir;
};

// Each row has to succeed, and records counts all records of the zone, not just the delegations
// reported.
void TestZoneFile::scan_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArrayList>("wanted");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<qint64>("records");

    // "example" is wanted, yet its NS record is not reported because it belongs to the zone
    // itself. The SOA repeated at the end, as a zone transfer writes it, is accepted and counted:
    // 1 + 1 + 2 + 1 + 1 + 1 = 7.
    QTest::newRow("transfer layout, the apex's own servers left out")
        << kSoa +
               "example. 86400 IN NS a.nic.example.\n"
               "alpha.example. 86400 IN NS ns1.host.test.\n"
               "alpha.example. 86400 IN NS ns2.host.test.\n"
               "beta.example. 86400 IN NS ns1.host.test.\n"
               "a.nic.example. 86400 IN A 192.0.2.1\n" +
               kSoa
        << QByteArrayList{"alpha.example", "gamma.example", "example"}
        << QStringList{"alpha.example ns1.host.test", "alpha.example ns2.host.test"}
        << QByteArray("example") << quint32(2026122801) << qint64(7);
    // Relative names get ".example" appended, the line with a blank owner belongs to alpha again,
    // and the parentheses join three lines into one SOA. Beta and its server come out in lower
    // case.
    QTest::newRow("master file: $ORIGIN, $TTL, @, relative and blank owners, parentheses")
        << QByteArray(
               "$ORIGIN example.\n"
               "$TTL 1h\n"
               "@ IN SOA ( a.nic hostmaster.nic ; the servers\n"
               "   2026123005 ; serial\n"
               "   30m 15m 1w 1d )\n"
               "@ NS a.nic\n"
               "alpha NS ns1.alpha\n"
               "      NS ns2.host.test.\n"
               "ns1.alpha A 192.0.2.7\n"
               "Beta 3600 NS NS1.Host.Test.\n")
        << QByteArrayList{"*"}
        << QStringList{"alpha.example ns1.alpha.example", "alpha.example ns2.host.test",
                       "beta.example ns1.host.test"}
        << QByteArray("example") << quint32(2026123005) << qint64(6);
    // The carriage return must not end up in the last field, and a TTL may be written with units,
    // as in 1h30m.
    QTest::newRow("TTL and class in either order, type in any case, CRLF")
        << QByteArray(
               "$ORIGIN example.\r\n"
               "@ SOA a.nic hostmaster.nic 7 1 1 1 1\r\n"
               "alpha IN 300 ns x.test.\r\n"
               "beta 300 in Ns y.test.\r\n"
               "gamma nS z.test.\r\n"
               "delta 1h30m IN NS w.test.\r\n")
        << QByteArrayList{"*"}
        << QStringList{"alpha.example x.test", "beta.example y.test", "gamma.example z.test",
                       "delta.example w.test"}
        << QByteArray("example") << quint32(7) << qint64(5);
    // The escaped quote in the second string does not close it, so the semicolon after it is still
    // text. If the '(' in a comment opened a group, alpha and beta would be swallowed by the
    // record before them.
    QTest::newRow("';' in a quoted string is no comment, '(' in a comment opens nothing")
        << kSoa +
               "note.example. TXT \"a ; (not a comment\" \"b\\\" ;\" ; a comment (\n"
               "alpha.example. NS ns.test. ; trailing ( words\n"
               "beta.example. NS ns.test.\n"
        << QByteArrayList{"*"} << QStringList{"alpha.example ns.test", "beta.example ns.test"}
        << QByteArray("example") << quint32(2026122801) << qint64(4);
    // A dot inside a label is reported as \046, its decimal code, to tell it from a separator;
    // "a.b.example" is wanted too and must not match. \065 is "A" and \050 is "2", giving alpha
    // and ns2, and \c is simply "c".
    QTest::newRow("escapes: \\. is part of a label, \\DDD a byte, both in lower case")
        << kSoa +
               "a\\.b.example. NS ns1.test.\n"
               "\\065LPHA.example. NS NS\\050.test.\n"
               "b\\c.example. NS ns3.test.\n"
        << QByteArrayList{"a.b.example", "a\\046b.example", "alpha.example", "bc.example"}
        << QStringList{"a\\046b.example ns1.test", "alpha.example ns2.test", "bc.example ns3.test"}
        << QByteArray("example") << quint32(2026122801) << qint64(4);
    // "sub" becomes sub.example for the names after it, while the origin in the facts remains the
    // SOA's owner.
    QTest::newRow("relative $ORIGIN goes below the one before")
        << QByteArray(
               "$ORIGIN example.\n"
               "@ SOA a.nic hostmaster.nic 2026122801 1 1 1 1\n"
               "$ORIGIN sub\n"
               "alpha NS ns\n"
               "@ NS ns2.test.\n")
        << QByteArrayList{"*"}
        << QStringList{"alpha.sub.example ns.sub.example", "sub.example ns2.test"}
        << QByteArray("example") << quint32(2026122801) << qint64(3);
    // All six records are counted but only beta is reported. xexample ends in the same letters as
    // the zone's name, so the suffix has to be compared at a label boundary.
    QTest::newRow("names outside the zone and other classes are no delegation")
        << kSoa +
               "other.test. NS ns.test.\n"
               "alpha.example. CH NS ns.test.\n"
               "beta.example. IN NS ns.test.\n"
               "example.test. NS ns.test.\n"
               "xexample. NS ns.test.\n"
        << QByteArrayList{"*"} << QStringList{"beta.example ns.test"} << QByteArray("example")
        << quint32(2026122801) << qint64(6);
    // An absolute $ORIGIN tells the zone's name early enough to judge the delegation before the
    // SOA confirms it.
    QTest::newRow("SOA after $ORIGIN and delegations")
        << QByteArray(
               "$ORIGIN example.\n"
               "alpha NS ns.test.\n"
               "@ 3600 IN SOA a.nic hostmaster.nic 1767225600 1 1 1 1\n")
        << QByteArrayList{"alpha.example"} << QStringList{"alpha.example ns.test"}
        << QByteArray("example") << quint32(1767225600) << qint64(2);
    QTest::newRow("wanted() asked once for consecutive records of one owner")
        << kSoa +
               "alpha.example. NS ns1.test.\n"
               "alpha.example. NS ns2.test.\n"
               "beta.example. NS ns1.test.\n"
               "alpha.example. NS ns3.test.\n"
        << QByteArrayList{"beta.example"} << QStringList{"beta.example ns1.test"}
        << QByteArray("example") << quint32(2026122801) << qint64(5);
    // The origin of the root zone is the empty name, so each other name lies below it.
    QTest::newRow("the root zone, a last line without its line feed")
        << QByteArray(
               ". SOA a.root. nstld.root. 2026122801 1 1 1 1\n"
               "example. NS a.nic.example.\n"
               "test. NS b.nic.test.")
        << QByteArrayList{"test"} << QStringList{"test b.nic.test"} << QByteArray()
        << quint32(2026122801) << qint64(3);
}

// The same zone plain, gzip in one member and gzip in two (as gzip writes appended files).
void TestZoneFile::scan() {
    QFETCH(QByteArray, zone);
    QFETCH(QByteArrayList, wanted);
    QFETCH(QStringList, found);
    QFETCH(QByteArray, origin);
    QFETCH(quint32, serial);
    QFETCH(qint64, records);

    // Takes the first line end after the middle and steps past it, so the first member ends with a
    // whole line. Without a line end there, indexOf gives -1, half is 0 and the first member is
    // empty.
    const qsizetype half = zone.indexOf('\n', zone.size() / 2) + 1;
    const QList<QPair<QString, QByteArray>> forms = {
        {QStringLiteral("plain"), zone},
        {QStringLiteral("gzip"), Gzip(zone)},
        {QStringLiteral("two gzip members"), Gzip(zone.first(half)) + Gzip(zone.mid(half))}};
    for (const auto &form : forms) {
        const QString path = m_dir.filePath(QStringLiteral("zone"));
        QVERIFY(Write(path, form.second));
        const Scan scan = ScanFile(path, wanted);
        // The form's name goes into the message because the three forms share one row and one
        // path.
        QVERIFY2(scan.result.ok, qPrintable(form.first + QStringLiteral(": ") + scan.result.error));
        QCOMPARE(scan.found, found);
        QCOMPARE(scan.result.facts.origin, origin);
        QVERIFY(scan.result.facts.hasSoa);
        QCOMPARE(scan.result.facts.serial, serial);
        QCOMPARE(scan.result.facts.records, records);
    }
    // The same bytes from memory, as the fuzz target reads them.
    const QSet<QByteArray> names(wanted.begin(), wanted.end());
    QStringList fromData;
    // Compressed bytes are handed over with no hint about their form, so this entry point has to
    // recognise gzip as well.
    const ZoneScanResult data = ScanZoneData(
        Gzip(zone),
        [&](const QByteArray &owner) { return names.contains("*") || names.contains(owner); },
        [&](const QByteArray &owner, const QByteArray &ns) {
            fromData.append(QString::fromLatin1(owner + ' ' + ns));
        });
    QVERIFY2(data.ok, qPrintable(data.error));
    QCOMPARE(fromData, found);
    QCOMPARE(data.facts.serial, serial);
    // Memory has no modification time, so the age rules would have to rely on the serial alone.
    QVERIFY(!data.facts.fileTime.isValid());
}

// The expected text is the beginning of the message, so its remainder may change without touching
// these rows.
void TestZoneFile::errors_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("error");

    QTest::newRow("no SOA") << QByteArray("$ORIGIN example.\nalpha NS ns.test.\n")
                            << QStringLiteral("no SOA record: not a zone file");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("no SOA record: not a zone file");
    QTest::newRow("$INCLUDE") << kSoa + "alpha.example. NS ns.test.\n$include /etc/passwd\n"
                              << QStringLiteral("line 3: $INCLUDE is refused");
    QTest::newRow("unknown directive") << kSoa + "$GENERATE 1-9 a$ NS ns.test.\n"
                                       << QStringLiteral("line 2: unknown directive");
    QTest::newRow("')' without '('") << kSoa + "alpha.example. NS ns.test. )\n"
                                     << QStringLiteral("line 2: a ')' without");
    QTest::newRow("'(' never closed")
        << kSoa + "\nalpha.example. NS ( ns.test.\nbeta.example. NS ns.test.\n"
        << QStringLiteral("line 3: a '(' that is never closed");
    QTest::newRow("quote never closed") << kSoa + "alpha.example. TXT \"a ; b\n"
                                        << QStringLiteral("line 2: a quoted string without");
    QTest::newRow("fault on the third line of a record")
        << QByteArray("example. SOA (\n a.nic.example. hostmaster.nic.example.\n 1 1 1 1 1 ) \"x\n")
        << QStringLiteral("line 3: a quoted string without");
    QTest::newRow("empty label") << kSoa + "alpha..example. NS ns.test.\n"
                                 << QStringLiteral("line 2: an empty label in 'alpha..example.'");
    // \DDD stands for one byte, so values above 255 cannot exist.
    QTest::newRow("escape beyond a byte") << kSoa + "a\\300.example. NS ns.test.\n"
                                          << QStringLiteral("line 2: a bad \\DDD escape");
    QTest::newRow("label over 63 bytes") << kSoa + QByteArray(64, 'a') + ".example. NS ns.test.\n"
                                         << QStringLiteral("line 2: a label longer than 63 bytes");
    // Each label is short enough, but four times 63 bytes, 8 for "example" and 1 for the root make
    // 261.
    QTest::newRow("name over 255 bytes")
        << kSoa + (QByteArray(62, 'a') + '.').repeated(4) + "example. NS ns.test.\n"
        << QStringLiteral("line 2: a name longer than 255 bytes");
    QTest::newRow("relative name before any $ORIGIN")
        << QByteArray("alpha NS ns.test.\n") + kSoa
        << QStringLiteral("line 1: the relative name 'alpha' with no $ORIGIN");
    // The name is complete, unlike in the row before, but nothing yet tells which zone the
    // delegation would belong to.
    QTest::newRow("NS before the SOA, zone unknown")
        << QByteArray("alpha.example. NS ns.test.\n") + kSoa
        << QStringLiteral("line 1: an NS record before the SOA record");
    QTest::newRow("NS with two names") << kSoa + "alpha.example. NS ns1.test. ns2.test.\n"
                                       << QStringLiteral("line 2: an NS record holds one");
    QTest::newRow("no type") << kSoa + "alpha.example. 3600 IN\n"
                             << QStringLiteral("line 2: no record type");
    QTest::newRow("bad TTL") << kSoa + "alpha.example. 36x0 NS ns.test.\n"
                             << QStringLiteral("line 2: '36x0' is no TTL");
    // The word is in the place of the type, so it is reported as an unknown type and not as a
    // missing one.
    QTest::newRow("rdata where the type goes")
        << kSoa + "alpha.example. ns.test.\n"
        << QStringLiteral("line 2: 'ns.test.' is no record type");
    QTest::newRow("bad serial")
        << QByteArray("example. SOA a.nic.example. h.nic.example. 20261228x 1 1 1 1\n")
        << QStringLiteral("line 1: '20261228x' is no SOA serial");
    // 4294967296 is 2 to the power of 32, one more than a serial can hold.
    QTest::newRow("serial over 32 bits")
        << QByteArray("example. SOA a.nic.example. h.nic.example. 4294967296 1 1 1 1\n")
        << QStringLiteral("line 1: '4294967296' is no SOA serial");
    // Two names and four numbers make six fields where seven are needed.
    QTest::newRow("SOA short of a field")
        << QByteArray("example. SOA a.nic.example. h.nic.example. 1 1 1 1\n")
        << QStringLiteral("line 1: an SOA record holds seven fields");
    QTest::newRow("a second zone") << kSoa + "other. SOA a.other. h.other. 1 1 1 1 1\n"
                                   << QStringLiteral("line 2: a second SOA record, of other");
    // alpha was already accepted as a delegation of example, so an SOA for sub.example would make
    // that earlier judgement wrong.
    QTest::newRow("SOA not at the zone's origin after delegations")
        << QByteArray("$ORIGIN example.\nalpha NS ns.test.\nsub SOA a h 1 1 1 1 1\n")
        << QStringLiteral("line 3: the SOA record's owner sub.example is not the zone's origin");
    // A blank owner repeats the one before, and on the first line there is none.
    QTest::newRow("blank owner first") << QByteArray("  NS ns.test.\n") + kSoa
                                       << QStringLiteral("line 1: a record without an owner");
    QTest::newRow("name in quotes") << kSoa + "\"alpha.example.\" NS ns.test.\n"
                                    << QStringLiteral("line 2: a name in quotes");
    // The escape byte is replaced in the message, so printing the error cannot send control
    // sequences to a terminal.
    QTest::newRow("control bytes shown as '?'")
        << kSoa + "alpha.example. \x1b[2J NS ns.test.\n"
        << QStringLiteral("line 2: '?[2J' is no record type");
    // 70,000 bytes in one line exceed the limit on lines.
    QTest::newRow("line over 64 KiB") << kSoa + "alpha.example. NS ns.test.\nbig.example. TXT \"" +
                                             QByteArray(70000, 'x') + "\"\n"
                                      << QStringLiteral("line 3: a line longer than 65536 bytes");
    QTest::newRow("record over 64 KiB in short lines")
        << kSoa + "big.example. TXT (\n" + QByteArray("\"xxxxxxxxxxxxxxxxxx\"\n").repeated(4000) +
               ")\n"
        << QStringLiteral("line 2: a record longer than 65536 bytes");
}

// A fault names its line (when it has one), ends the scan with ok false, plain and gzip alike.
void TestZoneFile::errors() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, error);
    // Compression must not change the message, so line numbers count lines of the unpacked text.
    for (const QByteArray &bytes : {zone, Gzip(zone)}) {
        const QString path = m_dir.filePath(QStringLiteral("zone"));
        QVERIFY(Write(path, bytes));
        const Scan scan = ScanFile(path, {"*"});
        QVERIFY(!scan.result.ok);
        QVERIFY2(scan.result.error.startsWith(error), qPrintable(scan.result.error));
    }
}

// Lines across the reader's blocks and the inflater's output: every delegation counts once.
void TestZoneFile::largeZoneAcrossBlocks() {
    // Two records for each of these owners make a zone well beyond the size of a single read.
    constexpr int kDelegations = 60000;
    QByteArray zone = kSoa;
    QByteArrayList wanted;
    QStringList expected;
    for (int i = 0; i < kDelegations; ++i) {
        // Multiplying by 7919 modulo the prime 1000003 scatters the numbers without repeating one
        // in this range, so owners stay distinct. The largest product, about 475 million, fits an
        // int.
        const QByteArray owner = "name-" + QByteArray::number(i * 7919 % 1000003) + ".example";
        const QByteArray ns =
            "ns" + QByteArray::number(i % 5) + ".host-" + QByteArray::number(i % 97) + ".test";
        // A varying line length puts the line ends at every offset of a block.
        zone += owner + ". " + QByteArray::number(86400 + i % 13) + " IN NS " + ns + ".\n";
        // A second record right after the first with the same owner, so that one question about
        // the owner has to serve both. Its lower-case class and type must be read alike.
        zone += owner + ". 86400 in ns b." + ns + ".\n";
        // Picks i = 0, 997, 1994 and so on up to 59820: 61 owners with two servers each, so 122
        // lines are expected.
        if (i % 997 == 0) {
            wanted.append(owner);
            expected << QString::fromLatin1(owner + ' ' + ns)
                     << QString::fromLatin1(owner + " b." + ns);
        }
    }
    // Guards the purpose of the test: a smaller zone might no longer cross enough block
    // boundaries.
    QVERIFY(zone.size() > 3 * 1024 * 1024);
    for (const QByteArray &bytes : {zone, Gzip(zone)}) {
        const QString path = m_dir.filePath(QStringLiteral("large"));
        QVERIFY(Write(path, bytes));
        const Scan scan = ScanFile(path, wanted);
        QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
        QCOMPARE(scan.found, expected);
        // Two records per owner and the SOA, 120,001 in all; a line lost or split at a block end
        // would change the count.
        QCOMPARE(scan.result.facts.records, 2 * kDelegations + 1);
        // Twice as many records as questions: wanted() is asked once for both neighbouring records
        // of an owner.
        QCOMPARE(scan.asked.size(), kDelegations);
    }
}

void TestZoneFile::gzipFaults_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QByteArray zone = kSoa;
    for (int i = 0; i < 2000; ++i)
        zone += "name" + QByteArray::number(i) + ".example. NS ns.test.\n";
    const QByteArray gzip = Gzip(zone);
    QByteArray badCheck = gzip;
    // A gzip member ends in eight bytes, four of checksum and four of length. The sixth from the
    // end lies in the checksum, and the XOR with a non-zero value is sure to change it.
    badCheck[badCheck.size() - 6] = static_cast<char>(badCheck.at(badCheck.size() - 6) ^ 0x55);
    QByteArray badHeader = gzip;
    badHeader[2] = 7;  // no such compression method

    QTest::newRow("cut in the middle")
        << gzip.first(gzip.size() / 2) << QStringLiteral("the gzip data is truncated");
    // All the compressed data is there and only the length field is gone, which still counts as
    // truncated.
    QTest::newRow("cut before its check")
        << gzip.first(gzip.size() - 4) << QStringLiteral("the gzip data is truncated");
    // Two bytes suffice to recognise gzip, so this must not be read as plain text without an SOA.
    QTest::newRow("magic bytes only")
        << gzip.first(2) << QStringLiteral("the gzip data is truncated");
    QTest::newRow("wrong check") << badCheck << QStringLiteral("the gzip data is corrupt: ");
    QTest::newRow("unknown method") << badHeader << QStringLiteral("the gzip data is corrupt: ");
    // Only another gzip member may follow the first, as in the two-member form of scan(); plain
    // text there is an error even if it looks like a record.
    QTest::newRow("bytes after the stream") << gzip + "example. NS x.\n"
                                            << QStringLiteral("the gzip data is corrupt: ");
}

void TestZoneFile::gzipFaults() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("bad.gz"));
    QVERIFY(Write(path, bytes));
    const Scan scan = ScanFile(path, {"*"});
    QVERIFY(!scan.result.ok);
    // Only the beginning is compared, since the detail after the colon is not fixed by these rows.
    QVERIFY2(scan.result.error.startsWith(error), qPrintable(scan.result.error));
}

void TestZoneFile::unreadableFile() {
    const Scan scan = ScanFile(m_dir.filePath(QStringLiteral("missing")), {"*"});
    QVERIFY(!scan.result.ok);
    QVERIFY(!scan.result.error.isEmpty());
    // A file that cannot be opened must fail without reporting a delegation first.
    QVERIFY(scan.found.isEmpty());
}

void TestZoneFile::serialTime_data() {
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QDateTime>("time");

    // The final Z makes the parsed time UTC, which the comparisons and the dates in messages
    // depend on.
    const auto utc = [](const char *iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    };
    QTest::newRow("YYYYMMDDnn") << quint32(2026122801) << utc("2026-12-28T00:00:00Z");
    // The last two digits are a counter and play no part in the time, so even 99 on the current
    // day means its midnight.
    QTest::newRow("YYYYMMDDnn of today") << quint32(2027010399) << utc("2027-01-03T00:00:00Z");
    QTest::newRow("first day of 1990") << quint32(1990010100) << utc("1990-01-01T00:00:00Z");
    // As a date it lies after now, and as seconds since 1970 it falls in 2034, so neither reading
    // gives a time.
    QTest::newRow("YYYYMMDDnn of tomorrow") << quint32(2027010400) << QDateTime();
    // 30 February is no date, and the second reading lies in the future as well.
    QTest::newRow("no calendar day, no past second") << quint32(2021023001) << QDateTime();
    // Digits 17672256 form no calendar day, so the number is tried as seconds, which are accepted
    // from 1990 up to now.
    QTest::newRow("seconds since 1970") << quint32(1767225600) << utc("2026-01-01T00:00:00Z");
    // In the middle of January 2027, days after the fixed now of the test.
    QTest::newRow("seconds of the future") << quint32(1800000000) << QDateTime();
    // Falls in January 1989, below the lower bound.
    QTest::newRow("seconds before 1990") << quint32(600000000) << QDateTime();
    QTest::newRow("a counter") << quint32(42) << QDateTime();
    QTest::newRow("largest serial") << quint32(4294967295u) << QDateTime();
}

void TestZoneFile::serialTime() {
    QFETCH(quint32, serial);
    QFETCH(QDateTime, time);
    // A fixed present keeps the rows about today and tomorrow valid on whatever day the test runs.
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2027-01-03T12:00:00Z"), Qt::ISODate);
    QCOMPARE(ZoneSerialTime(serial, now), time);
}

// Both times are given directly and need not follow from the serial, hence the 17 in rows where
// its value does not matter. An empty refusal means that the file is accepted.
void TestZoneFile::ageRefusal_data() {
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QDateTime>("serialTime");
    QTest::addColumn<QDateTime>("fileTime");
    QTest::addColumn<qint64>("maxAge");
    QTest::addColumn<QString>("refusal");

    const auto utc = [](const char *iso) {
        return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    };
    const qint64 twoDays = 2 * 86400;
    // Six hours before the test's now; the stale one is 78 hours old, over the limit of 48.
    const QDateTime freshFile = utc("2027-01-03T06:00:00Z");
    const QDateTime staleFile = utc("2026-12-31T06:00:00Z");
    // The serial's date is 36 hours old and decides alone, so the stale file time does not matter.
    QTest::newRow("serial date fresh")
        << quint32(2027010201) << utc("2027-01-02T00:00:00Z") << staleFile << twoDays << QString();
    // A fresh file does not rescue an old serial: copying or downloading a zone again renews the
    // file time but not its content.
    QTest::newRow("serial date stale, file fresh")
        << quint32(2026122801) << utc("2026-12-28T00:00:00Z") << freshFile << twoDays
        << QStringLiteral(
               "the zone file of example is of 2026-12-28, older than 2 days "
               "(--zone-max-age)");
    // Exactly 48 hours old, which is still accepted: only more than the limit is refused.
    QTest::newRow("serial time at the limit")
        << quint32(17) << utc("2027-01-01T12:00:00Z") << staleFile << twoDays << QString();
    // A serial in seconds is precise enough for hour and minute, while a day serial is shown as a
    // bare date.
    QTest::newRow("Unix-time serial stale")
        << quint32(1798638300) << utc("2026-12-30T13:45:00Z") << freshFile << twoDays
        << QStringLiteral(
               "the zone file of example is of 2026-12-30 13:45 UTC, older than 2 days "
               "(--zone-max-age)");
    QTest::newRow("no serial date, file stale")
        << quint32(17) << QDateTime() << staleFile << twoDays
        << QStringLiteral(
               "the zone file of example is of 2026-12-31 06:00 UTC, older than 2 days "
               "(--zone-max-age)");
    QTest::newRow("no serial date, file fresh")
        << quint32(17) << QDateTime() << freshFile << twoDays << QString();
    // 36 hours are no whole number of days, so the limit is printed in hours; 48 hours appear as 2
    // days in the other rows.
    QTest::newRow("limit in hours")
        << quint32(17) << QDateTime() << staleFile << qint64(36 * 3600)
        << QStringLiteral(
               "the zone file of example is of 2026-12-31 06:00 UTC, older than 36 "
               "hours (--zone-max-age)");
    // With neither a serial date nor a file time the age cannot be judged, and that is a refusal
    // too.
    QTest::newRow("no date at all")
        << quint32(17) << QDateTime() << QDateTime() << twoDays
        << QStringLiteral(
               "the zone file of example has no date: its serial is none and the "
               "file's time is unknown");
}

void TestZoneFile::ageRefusal() {
    QFETCH(quint32, serial);
    QFETCH(QDateTime, serialTime);
    QFETCH(QDateTime, fileTime);
    QFETCH(qint64, maxAge);
    QFETCH(QString, refusal);
    ZoneFileFacts facts;
    facts.origin = "example";
    facts.hasSoa = true;
    facts.serial = serial;
    facts.serialTime = serialTime;
    facts.fileTime = fileTime;
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2027-01-03T12:00:00Z"), Qt::ISODate);
    // No refusal becomes the empty string, so one comparison serves both outcomes.
    QCOMPARE(ZoneAgeRefusal(facts, maxAge, now).value_or(QString()), refusal);
}

// From the file to the refusal, with times around the present: the serial's date decides
// when it has one, the file's modification time when not.
void TestZoneFile::ageRefusalOfScannedFile_data() {
    // Ages are in seconds before the present; serialAge is ignored for "none", where the serial
    // carries no time.
    QTest::addColumn<QString>("serialForm");  // "day", "seconds" or "none"
    QTest::addColumn<qint64>("serialAge");
    QTest::addColumn<qint64>("fileAge");
    QTest::addColumn<QString>("refusedBy");  // "serial", "file" or empty

    const qint64 day = 86400;
    // A day serial drops the time of day, so this one is between one and just under two days old,
    // within the limit at any hour.
    QTest::newRow("day fresh, file stale")
        << QStringLiteral("day") << 1 * day << 9 * day << QString();
    QTest::newRow("day stale, file fresh")
        << QStringLiteral("day") << 5 * day << 0 * day << QStringLiteral("serial");
    QTest::newRow("seconds fresh") << QStringLiteral("seconds") << day / 2 << 9 * day << QString();
    QTest::newRow("seconds stale")
        << QStringLiteral("seconds") << 3 * day << 0 * day << QStringLiteral("serial");
    QTest::newRow("no date, file fresh") << QStringLiteral("none") << 0 * day << day << QString();
    QTest::newRow("no date, file stale")
        << QStringLiteral("none") << 0 * day << 3 * day << QStringLiteral("file");
}

void TestZoneFile::ageRefusalOfScannedFile() {
    QFETCH(QString, serialForm);
    QFETCH(qint64, serialAge);
    QFETCH(qint64, fileAge);
    QFETCH(QString, refusedBy);

    // Read once and passed on to ZoneAgeRefusal, so the written times and the judged age refer to
    // the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime serialTime = now.addSecs(-serialAge);
    // 12 is neither a date nor a plausible number of seconds, so it leaves the decision to the
    // file time.
    QByteArray serial = "12";
    if (serialForm == u"day")
        serial = serialTime.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "03";
    else if (serialForm == u"seconds")
        serial = QByteArray::number(serialTime.toSecsSinceEpoch());
    const QString path = m_dir.filePath(QStringLiteral("dated"));
    QVERIFY(Write(path, "example. SOA a.nic.example. h.nic.example. " + serial + " 1 1 1 1\n"));
    const QDateTime fileTime = now.addSecs(-fileAge);
    {
        // The time is set after writing, as writing would renew it. ReadWrite keeps the content,
        // and the scope closes the file before the scan.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }
    // No owner is wanted, yet the facts must be gathered all the same.
    const Scan scan = ScanFile(path, {});
    QVERIFY2(scan.result.ok, qPrintable(scan.result.error));
    // Compared in whole seconds, because a file system may store the time more coarsely than the
    // clock gives it.
    QCOMPARE(scan.result.facts.fileTime.toSecsSinceEpoch(), fileTime.toSecsSinceEpoch());
    QCOMPARE(scan.result.facts.serialTime.isValid(), serialForm != u"none");

    const std::optional<QString> refusal = ZoneAgeRefusal(scan.result.facts, 2 * 86400, now);
    QCOMPARE(refusal.has_value(), !refusedBy.isEmpty());
    if (!refusal)
        return;
    // The date the message should show comes from the source that caused the refusal: a bare day
    // for a day serial, otherwise minutes in UTC.
    QString of;
    if (refusedBy == u"file")
        of = fileTime.toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'"));
    else if (serialForm == u"day")
        of = serialTime.date().toString(Qt::ISODate);
    else
        of = serialTime.toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'"));
    QCOMPARE(*refusal, QStringLiteral("the zone file of example is of %1, older than 2 days "
                                      "(--zone-max-age)")
                           .arg(of));
}

QTEST_GUILESS_MAIN(TestZoneFile)
#include "tst_zonefile.moc"
