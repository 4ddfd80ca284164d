// Reading TSIG key files: the forms registries publish and tools write, and the files that are
// refused, whose messages never quote the secret.

#include <QTemporaryDir>
#include <QTest>

#include "dns/tsigkey.h"

namespace {

// A made-up secret; the tests look for it in every message.
constexpr char kSecret[] = "c2UldlJ4TIFjQ2GsfY2iTRVeLFGuLYOrCFT0Yzc4HC==";

// Replaces each occurrence, so texts with two keys get the secret twice. The match is
// case-sensitive and leaves the keyword "secret" alone.
QByteArray WithSecret(QByteArray text) {
    return text.replace("SECRET", kSecret);
}

}  // namespace

// Both table tests go through ReadTsigKeyText with text in memory; the last test covers the file
// reader and the permission check.
class TestTsigKey : public QObject {
    Q_OBJECT
private slots:
    void readsKeys_data();
    void readsKeys();
    void refusesFiles_data();
    void refusesFiles();
    void readsFileAndTellsOpenMode();
};

// The secret has no column because each row must yield kSecret; noted tells whether the reader
// should add a note to an accepted key.
void TestTsigKey::readsKeys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("algorithm");
    QTest::addColumn<bool>("noted");
    QTest::newRow("tsig-keygen") << WithSecret(
                                        "key \"transfer-key.example\" {\n\talgorithm "
                                        "hmac-sha256;\n\tsecret \"SECRET\";\n};\n")
                                 << QByteArray("transfer-key.example") << QByteArray("hmac-sha256")
                                 << false;
    // Covers three comment styles, a secret placed before the algorithm, and normalising: the name
    // loses its final dot, and both name and algorithm become lower case.
    QTest::newRow("bind with comments, one line, trailing dot, upper case")
        << WithSecret(
               "# published key\n// for the zone\n/* two\nlines */ key Zone-Key.Example. "
               "{ secret \"SECRET\"; algorithm HMAC-SHA512; };")
        << QByteArray("zone-key.example") << QByteArray("hmac-sha512") << false;
    // hmac-sha1 is accepted, but with a note, unlike hmac-md5, which the refusal table expects to
    // fail.
    QTest::newRow("bind, hmac-sha1 with a note")
        << WithSecret("key \"old\" { algorithm hmac-sha1; secret \"SECRET\"; };")
        << QByteArray("old") << QByteArray("hmac-sha1") << true;
    // The order is name, algorithm, secret, separated by blanks; the comment and empty lines
    // before it do not count as lines of the key.
    QTest::newRow("three words") << WithSecret("# a comment\n\n  tsig-key hmac-sha384 SECRET  \n")
                                 << QByteArray("tsig-key") << QByteArray("hmac-sha384") << false;
    // With colons the algorithm comes first, before the name, unlike the three-word form.
    QTest::newRow("dig -y with algorithm")
        << WithSecret("hmac-sha512:axfr.key:SECRET\n") << QByteArray("axfr.key")
        << QByteArray("hmac-sha512") << false;
    // Two fields leave the algorithm out, and hmac-sha256 is assumed. The underscore in the name
    // is allowed.
    QTest::newRow("dig -y without algorithm")
        << WithSecret("axfr_key:SECRET") << QByteArray("axfr_key") << QByteArray("hmac-sha256")
        << false;
}

void TestTsigKey::readsKeys() {
    QFETCH(QByteArray, text);
    const TsigKeyRead read = ReadTsigKeyText(text);
    // A failing check returns here, so read.key is dereferenced below only when it holds a key.
    QVERIFY2(read.key, qPrintable(read.error));
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, algorithm);
    QCOMPARE(read.key->name, name);
    QCOMPARE(read.key->algorithm, algorithm);
    QCOMPARE(read.key->secretBase64, QByteArray(kSecret));
    // The algorithm as a domain name is the same text with a final dot, such as "hmac-sha256.".
    QCOMPARE(read.key->algorithmDomain(), algorithm + '.');
    QFETCH(bool, noted);
    QCOMPARE(!read.note.isEmpty(), noted);
    // The ban on quoting the secret covers the notes on accepted keys too.
    QVERIFY(!read.note.contains(QLatin1String(kSecret)));
}

void TestTsigKey::refusesFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");  // a piece of the message
    QTest::newRow("empty") << QByteArray("# nothing\n") << QStringLiteral("no key");
    QTest::newRow("bad base64") << QByteArray(
                                       "key k { algorithm hmac-sha256; secret \"not*base64!\"; };")
                                << QStringLiteral("not base64");
    // 14 characters are no multiple of four and carry no padding, so the last group is incomplete.
    QTest::newRow("base64 cut short")
        << QByteArray("k hmac-sha256 c2VjcmV0LXNlY3") << QStringLiteral("not base64");
    QTest::newRow("unknown algorithm")
        << WithSecret("key k { algorithm hmac-whirlpool; secret \"SECRET\"; };")
        << QStringLiteral("unknown TSIG algorithm");
    // A known algorithm that is turned down gets its own message, not the one for unknown names.
    QTest::newRow("hmac-md5") << WithSecret("hmac-md5:k:SECRET")
                              << QStringLiteral("hmac-md5 is not accepted");
    // The reader finds the secret where it expects the algorithm. An error that quoted the unknown
    // word would print the secret, which refusesFiles checks for.
    QTest::newRow("fields swapped, secret where the algorithm goes")
        << WithSecret("k SECRET hmac-sha256") << QStringLiteral("unknown TSIG algorithm");
    // The line reported is the one where the second key starts.
    QTest::newRow("two keys") << WithSecret(
                                     "key a { algorithm hmac-sha256; secret \"SECRET\"; };\n"
                                     "key b { algorithm hmac-sha256; secret \"SECRET\"; };\n")
                              << QStringLiteral("line 2: the file holds more than one key");
    QTest::newRow("two lines") << WithSecret("a hmac-sha256 SECRET\nb hmac-sha256 SECRET\n")
                               << QStringLiteral("more than one line");
    QTest::newRow("no secret") << QByteArray("key k {\n algorithm hmac-sha256;\n};")
                               << QStringLiteral("no secret");
    QTest::newRow("no algorithm") << WithSecret("key k { secret \"SECRET\"; };")
                                  << QStringLiteral("no algorithm");
    QTest::newRow("other field")
        << WithSecret("key k {\n algorithm hmac-sha256;\n secret \"SECRET\";\n port 53;\n};")
        << QStringLiteral("line 4: a key holds only");
    QTest::newRow("missing semicolon")
        << WithSecret("key k { algorithm hmac-sha256 secret \"SECRET\"; };")
        << QStringLiteral("\";\" expected");
    QTest::newRow("not closed") << WithSecret("key k { algorithm hmac-sha256; secret \"SECRET\";\n")
                                << QStringLiteral("\"}\" expected");
    QTest::newRow("open quote") << QByteArray("key \"k { algorithm hmac-sha256;\n")
                                << QStringLiteral("line 1: a quoted string is not closed");
    QTest::newRow("bad name") << WithSecret("bad..name hmac-sha256 SECRET")
                              << QStringLiteral("not a domain name");
    QTest::newRow("server statement")
        << WithSecret("server 192.0.2.1 { keys { k; }; };") << QStringLiteral("not a key");
}

void TestTsigKey::refusesFiles() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const TsigKeyRead read = ReadTsigKeyText(text);
    QVERIFY(!read.key);
    QVERIFY2(read.error.contains(reason), qPrintable(read.error));
    // Holds for each row, whatever the fault; the message passed along is shown if the secret is
    // found in it.
    QVERIFY2(!read.error.contains(QLatin1String(kSecret)), qPrintable(read.error));
    // The first eight characters of the secret: catches a message that quotes a shortened form,
    // and covers the row whose base64 is cut short.
    QVERIFY(!read.error.contains(QLatin1String("c2VjcmV0")));
}

void TestTsigKey::readsFileAndTellsOpenMode() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("key.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(WithSecret("key \"k\" { algorithm hmac-sha256; secret \"SECRET\"; };\n"));
    // Closing flushes the buffered text, so the reader below finds the whole key on disk.
    file.close();
    // Set explicitly because the mode of a new file depends on the umask of whoever runs the test.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const TsigKeyRead read = ReadTsigKeyFile(path);
    QVERIFY2(read.key, qPrintable(read.error));
    QCOMPARE(read.key->name, QByteArray("k"));
#ifdef Q_OS_UNIX
    QVERIFY(!TsigKeyFileIsOpenToOthers(path));
    // Adds read permission for group and others, which must turn the answer around for the same
    // file.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(TsigKeyFileIsOpenToOthers(path));
#endif
    // The message has to contain the path, recognised here by the file's name "none".
    const TsigKeyRead missing = ReadTsigKeyFile(dir.filePath(QStringLiteral("none")));
    QVERIFY(!missing.key);
    QVERIFY2(missing.error.contains(QStringLiteral("none")), qPrintable(missing.error));
}

QTEST_GUILESS_MAIN(TestTsigKey)
#include "tst_tsigkey.moc"
