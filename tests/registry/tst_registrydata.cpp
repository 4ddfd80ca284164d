/*
 * Tests how TLD facts are read from a tab-separated snapshot, how an RDAP bootstrap in JSON is
 * parsed and laid over them, and how a fetched bootstrap is kept in a cache directory. The path
 * under test runs from ParseRdapBootstrap through applyBootstrap to RegistryData::find, and RdapOf
 * turns what find returns into one string to compare. A bootstrap may change the IANA-sourced
 * services, while WHOIS hosts, supplemental services and the set of TLDs must come through
 * unchanged. Tests that modify data work on a copy of the built-in snapshot or on a small one
 * written inline, so they do not depend on each other's order.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "registry/bootstrapcache.h"
#include "registry/registrydata.h"
#include "support/bootstrapcopies.h"

namespace {

// Takes the inside of the services array: entries of the form [[labels],[urls]], joined by commas,
// without the outer brackets. The publication time is fixed because bootstrapShape and
// bootstrapReplacesIanaPartOnly compare against it.
QByteArray Bootstrap(const QByteArray &services) {
    return "{\"version\":\"1.0\",\"publication\":\"2030-01-02T03:04:05Z\",\"services\":[" +
           services + "]}";
}

// Folds source and base into one string, so that a single comparison catches a wrong address as
// well as a right address credited to the wrong source. An unknown TLD gives "(none)", which keeps
// it apart from a known TLD without RDAP.
QString RdapOf(const RegistryData &data, const char *tld) {
    const TldFacts *facts = data.find(QString::fromLatin1(tld));
    if (!facts)
        return QStringLiteral("(none)");
    const char *source = facts->rdapSource == RdapSource::Iana           ? "I"
                         : facts->rdapSource == RdapSource::Supplemental ? "S"
                                                                         : "-";
    // Without a service the base is empty and the result is "- ", trailing space included; the
    // expected strings must keep that space.
    return QString::fromLatin1(source) + QLatin1Char(' ') + facts->rdapBase.toString();
}

// Replaces what the file held, since WriteOnly alone truncates. A short write counts as failure,
// and the directory must already exist because QFile does not create it.
bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// The slots whose names end in _data are not tests of their own: Qt Test calls them to fill the
// table for the slot with the same base name.
class TestRegistryData : public QObject {
    Q_OBJECT
private slots:
    void builtInSnapshot_data();
    void builtInSnapshot();
    void snapshotMatchesSources();
    void badSnapshot_data();
    void badSnapshot();
    void bootstrapShape_data();
    void bootstrapShape();
    void bootstrapReplacesIanaPartOnly();
    void bootstrapAppliedTwice();
    void bootstrapSanity_data();
    void bootstrapSanity();
    void builtInReadStrictly();
    void bootstrapFile();
    void cachedCopy();
    void cacheState();
    void staleness_data();
    void staleness();
};

void TestRegistryData::builtInSnapshot_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("whois");
    QTest::addColumn<QString>("rdap");  // source and base, as RdapOf writes them

    QTest::newRow("com") << QStringLiteral("com") << QByteArray("whois.verisign-grs.com")
                         << QStringLiteral("I https://rdap.verisign.com/com/v1/");
    QTest::newRow("de, supplemental") << QStringLiteral("de") << QByteArray("whois.denic.de")
                                      << QStringLiteral("S https://rdap.denic.de/");
    QTest::newRow("jp, no RDAP") << QStringLiteral("jp") << QByteArray("whois.jprs.jp")
                                 << QStringLiteral("- ");
    // The TLD stays known and keeps its WHOIS host; just the service is left out.
    QTest::newRow("kg: plain HTTP dropped")
        << QStringLiteral("kg") << QByteArray("whois.kg") << QStringLiteral("- ");
    QTest::newRow("a base without its slash gets one")
        << QStringLiteral("aarp") << QByteArray("whois.nic.aarp")
        << QStringLiteral("I https://rdap.nic.aarp/");
    QTest::newRow("IDN TLD by its A-label")
        << QStringLiteral("xn--p1ai") << QByteArray("whois.tcinet.ru") << QStringLiteral("- ");
    // The empty WHOIS value is a filler: find returns null for this row, so the host is not
    // compared.
    QTest::newRow("undelegated") << QStringLiteral("abarth") << QByteArray()
                                 << QStringLiteral("(none)");
}

void TestRegistryData::builtInSnapshot() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, whois);
    QFETCH(QString, rdap);
    const RegistryData &data = RegistryData::builtIn();
    // This count and the publication time below pin one particular snapshot, so replacing the
    // built-in snapshot means updating both.
    QCOMPARE(data.size(), 1438);
    QCOMPARE(data.bootstrapPublication(), QStringLiteral("2026-07-23T02:00:03Z"));
    QCOMPARE(RdapOf(data, qPrintable(tld)), rdap);
    // Null is expected for the undelegated row, and the comparison above has already checked that
    // a TLD is missing only where "(none)" is expected.
    if (const TldFacts *facts = data.find(tld))
        QCOMPARE(facts->whoisHost, whois);
}

// The snapshot holds what its sources say, when they are at hand: every delegated TLD of the
// root zone database with its WHOIS server, and every HTTPS service of the bootstrap.
void TestRegistryData::snapshotMatchesSources() {
    // The macro has to expand to a string literal, since QStringLiteral builds the string at
    // compile time.
    const QString dir = QStringLiteral(FELDARIN_REGISTRIES_DIR);
    QFile tsv(dir + QStringLiteral("/tld-servers.tsv"));
    QFile json(dir + QStringLiteral("/iana-rdap-dns.json"));
    // Both files are needed; with either one missing the test is skipped, not failed.
    if (!tsv.open(QIODevice::ReadOnly) || !json.open(QIODevice::ReadOnly))
        QSKIP("the registry sources are not at hand");
    const RegistryData &data = RegistryData::builtIn();
    int delegated = 0;
    // Skips the header row.
    tsv.readLine();
    while (!tsv.atEnd()) {
        // chopped(1) removes the newline that readLine leaves on, which would otherwise stick to
        // the last field. The last line of the file must therefore end in a newline too, or it
        // loses a real character.
        const QList<QByteArray> fields = tsv.readLine().chopped(1).split('\t');
        // Field 0 is the TLD, field 3 says whether it is delegated and field 4 is its WHOIS
        // server. Rows that are too short or not marked "True" do not enter the count.
        if (fields.size() < 5 || fields.at(3) != "True")
            continue;
        ++delegated;
        const TldFacts *facts = data.find(QString::fromLatin1(fields.at(0)));
        QVERIFY2(facts, fields.at(0).constData());
        QCOMPARE(facts->whoisHost, fields.at(4));
    }
    // The loop showed that no delegated TLD is missing from the snapshot; equal counts show that
    // the snapshot has no extra ones.
    QCOMPARE(data.size(), delegated);
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(json.readAll());
    QVERIFY(bootstrap);
    // The prefix demands that the service is credited to IANA, so a supplemental entry with the
    // same address would fail. A service listed for a TLD that the snapshot lacks would fail as
    // well, as "(none)".
    for (auto it = bootstrap->bases.cbegin(); it != bootstrap->bases.cend(); ++it)
        QCOMPARE(RdapOf(data, qPrintable(it.key())), QStringLiteral("I ") + it->toString());
}

void TestRegistryData::badSnapshot_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // Comment lines and the publication line do not count as content: a snapshot without a single
    // TLD is refused.
    QTest::newRow("comments only") << QByteArray("# x\n#@bootstrap-publication\tx\n");
    // A line has five fields: TLD, type, WHOIS host, RDAP base and source. Here the text after the
    // third tab is an empty base and the source field is missing, whereas a TLD without RDAP ends
    // in two tabs.
    QTest::newRow("four fields") << QByteArray("de\tcctld\twhois.denic.de\t\n");
    // A snapshot with a plain HTTP base is refused as a whole, unlike a bootstrap, where such a
    // service is dropped and the rest is kept.
    QTest::newRow("plain HTTP base")
        << QByteArray("kg\tcctld\twhois.kg\thttp://rdap.cctld.kg/\tI\n");
}

void TestRegistryData::badSnapshot() {
    QFETCH(QByteArray, text);
    QString error;
    QVERIFY(!RegistryData::fromSnapshot(text, &error));
    QVERIFY(!error.isEmpty());
}

void TestRegistryData::bootstrapShape_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("bases");  // "tld=url" sorted, or "!" for a rejected file
    QTest::addColumn<QStringList>("dropped");

    // Both labels share the one URL, and BB comes out in lower case.
    QTest::newRow("one service, two labels")
        << Bootstrap("[[\"aa\",\"BB\"],[\"https://r.example/\"]]")
        << QStringLiteral("aa=https://r.example/ bb=https://r.example/") << QStringList{};
    // The kept base also gains its final slash: /x becomes /x/. The dropped TLD is reported by
    // name.
    QTest::newRow("plain HTTP service dropped, others kept")
        << Bootstrap("[[\"kg\"],[\"http://rdap.cctld.kg/\"]],[[\"aa\"],[\"https://r.example/x\"]]")
        << QStringLiteral("aa=https://r.example/x/") << QStringList{"kg"};
    // The HTTPS address is taken although it stands second, and aa is not reported as dropped,
    // since it still has a service.
    QTest::newRow("HTTPS chosen beside HTTP")
        << Bootstrap("[[\"aa\"],[\"http://r.example/\",\"https://s.example/\"]]")
        << QStringLiteral("aa=https://s.example/") << QStringList{};
    // A label that is a string but not a valid name costs just itself: its neighbour aa keeps the
    // service, and the skipped label is not reported among the dropped ones.
    QTest::newRow("a label that is no A-label is skipped")
        << Bootstrap("[[\"a b\",\"aa\"],[\"https://r.example/\"]]")
        << QStringLiteral("aa=https://r.example/") << QStringList{};
    QTest::newRow("only plain HTTP: nothing left")
        << Bootstrap("[[\"kg\"],[\"http://rdap.cctld.kg/\"]]") << QStringLiteral("!")
        << QStringList{};
    QTest::newRow("not JSON") << QByteArray("<html>") << QStringLiteral("!") << QStringList{};
    // Cuts off the last three characters, "]]}", so the entry itself is complete but the lists
    // around it and the object are never closed.
    QTest::newRow("cut short") << Bootstrap("[[\"aa\"],[\"https://r.example/\"]]").chopped(3)
                               << QStringLiteral("!") << QStringList{};
    QTest::newRow("a list, not an object")
        << QByteArray("[]") << QStringLiteral("!") << QStringList{};
    QTest::newRow("no services") << QByteArray("{\"publication\":\"x\"}") << QStringLiteral("!")
                                 << QStringList{};
    QTest::newRow("services not a list")
        << QByteArray("{\"services\":{\"aa\":\"https://r.example/\"}}") << QStringLiteral("!")
        << QStringList{};
    QTest::newRow("a service of one list")
        << Bootstrap("[[\"aa\"]]") << QStringLiteral("!") << QStringList{};
    // A value of the wrong JSON type rejects the whole file, even though a badly spelled label is
    // merely skipped.
    QTest::newRow("a number for a URL")
        << Bootstrap("[[\"aa\"],[7]]") << QStringLiteral("!") << QStringList{};
    QTest::newRow("a number for a label")
        << Bootstrap("[[7],[\"https://r.example/\"]]") << QStringLiteral("!") << QStringList{};
}

void TestRegistryData::bootstrapShape() {
    QFETCH(QByteArray, json);
    QFETCH(QString, bases);
    QFETCH(QStringList, dropped);
    QString error;
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(json, &error);
    // For a rejected file the dropped list in the row is not compared, because there is no result
    // to read it from. The error text must be set.
    if (bases == QLatin1String("!")) {
        QVERIFY(!bootstrap);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(bootstrap, qPrintable(error));
    QStringList got;
    for (auto it = bootstrap->bases.cbegin(); it != bootstrap->bases.cend(); ++it)
        got.append(it.key() + QLatin1Char('=') + it->toString());
    // Sorting makes the comparison independent of the order in which the container yields its
    // keys.
    got.sort();
    QCOMPARE(got.join(QLatin1Char(' ')), bases);
    QCOMPARE(bootstrap->droppedNotHttps, dropped);
    // Each accepted row is built by Bootstrap, so its fixed time is the one expected here.
    QCOMPARE(bootstrap->publication, QStringLiteral("2030-01-02T03:04:05Z"));
}

void TestRegistryData::bootstrapReplacesIanaPartOnly() {
    // One line for each case: org and net have IANA services, de and io have supplemental ones,
    // and cn has none. The bootstrap below lists org and io but not net or de, offers cn plain
    // HTTP only, and adds new, which the snapshot does not know.
    const std::optional<RegistryData> snapshot = RegistryData::fromSnapshot(
        "#@bootstrap-publication\told\n"
        "org\tgtld\twhois.org.example\thttps://old.example/org/\tI\n"
        "net\tgtld\twhois.net.example\thttps://old.example/net/\tI\n"
        "de\tcctld\twhois.de.example\thttps://de.example/\tS\n"
        "io\tcctld\twhois.io.example\thttps://io.example/\tS\n"
        "cn\tcctld\twhois.cn.example\t\t\n");
    QVERIFY(snapshot);
    const std::optional<RdapBootstrap> bootstrap =
        ParseRdapBootstrap(Bootstrap("[[\"org\",\"io\",\"new\"],[\"https://new.example/"
                                     "\"]],[[\"cn\"],[\"http://cn.example/\"]]"));
    QVERIFY(bootstrap);
    // Works on a copy, so that the end of the test can show that applying a bootstrap does not
    // reach back into the source object.
    RegistryData data = *snapshot;
    // Called without a trust argument, this goes through although the bootstrap covers just one of
    // the two IANA-listed TLDs, org but not net. The 90% floor tested in bootstrapSanity is not
    // applied here.
    data.applyBootstrap(*bootstrap);

    QCOMPARE(RdapOf(data, "org"), QStringLiteral("I https://new.example/"));  // replaced
    QCOMPARE(RdapOf(data, "net"), QStringLiteral("- "));  // IANA no longer lists it
    QCOMPARE(RdapOf(data, "de"), QStringLiteral("S https://de.example/"));  // stays
    // The registry's own service stays, so that its 404 is still confirmed over WHOIS.
    QCOMPARE(RdapOf(data, "io"), QStringLiteral("S https://io.example/"));
    QCOMPARE(RdapOf(data, "cn"), QStringLiteral("- "));  // HTTP dropped
    // A TLD the snapshot does not delegate is no name's.
    QCOMPARE(RdapOf(data, "new"), QStringLiteral("(none)"));
    QCOMPARE(data.size(), 5);
    // Losing its RDAP service must not cost net its WHOIS host, which is then the remaining way to
    // look it up.
    QCOMPARE(data.find(QStringLiteral("net"))->whoisHost, QByteArray("whois.net.example"));
    QCOMPARE(data.find(QStringLiteral("io"))->whoisHost, QByteArray("whois.io.example"));
    QCOMPARE(data.bootstrapPublication(), QStringLiteral("2030-01-02T03:04:05Z"));
    // The snapshot it came from is untouched.
    QCOMPARE(RdapOf(*snapshot, "org"), QStringLiteral("I https://old.example/org/"));
}

// A second bootstrap replaces the first one's services, not only the snapshot's.
void TestRegistryData::bootstrapAppliedTwice() {
    const std::optional<RegistryData> snapshot = RegistryData::fromSnapshot(
        "org\tgtld\twhois.org.example\thttps://old.example/org/\tI\n"
        "de\tcctld\twhois.de.example\thttps://de.example/\tS\n");
    QVERIFY(snapshot);
    RegistryData data = *snapshot;
    data.applyBootstrap(
        *ParseRdapBootstrap(Bootstrap("[[\"org\",\"new\"],[\"https://first.example/\"]]")));
    data.applyBootstrap(*ParseRdapBootstrap(Bootstrap("[[\"de\"],[\"https://second.example/\"]]")));
    // The second bootstrap does not list org, so the address from the first one goes, and the
    // snapshot's old address does not come back either.
    QCOMPARE(RdapOf(data, "org"), QStringLiteral("- "));
    // The first bootstrap listed new, but applying it did not create an entry.
    QCOMPARE(RdapOf(data, "new"), QStringLiteral("(none)"));
    // Listed by the second bootstrap, yet the supplemental service wins, just as io's does in the
    // test above.
    QCOMPARE(RdapOf(data, "de"), QStringLiteral("S https://de.example/"));
    QCOMPARE(data.find(QStringLiteral("org"))->whoisHost, QByteArray("whois.org.example"));
    QCOMPARE(data.find(QStringLiteral("de"))->type, QStringLiteral("cctld"));
    QCOMPARE(data.size(), 2);
}

// The program indexes its own snapshot without looking at every line's service: read
// strictly, every line is whole and every service HTTPS, and the two agree.
void TestRegistryData::builtInReadStrictly() {
    // Reads the snapshot from the Qt resources compiled into the program, so this needs no file on
    // disk.
    QFile file(QStringLiteral(":/feldarin/registry/tlds.tsv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const std::optional<RegistryData> strict = RegistryData::fromSnapshot(file.readAll(), &error);
    QVERIFY2(strict, qPrintable(error));
    // A line lost by either way of reading shows up as a difference in size.
    QCOMPARE(strict->size(), RegistryData::builtIn().size());
    // A sample, not the full list: it includes TLDs with an IANA service (com), a supplemental one
    // (de) and none (jp, xn--p1ai).
    for (const char *tld : {"com", "org", "de", "io", "jp", "xn--p1ai", "dev", "bz"})
        QCOMPARE(RdapOf(RegistryData::builtIn(), tld), RdapOf(*strict, tld));
}

void TestRegistryData::bootstrapFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    // A file that cannot be opened gives no data at all. It does not fall back to the built-in
    // snapshot, as a missing cached copy does.
    QVERIFY(!RegistryData::withBootstrapFile(dir.filePath(QStringLiteral("missing.json")), &error));
    QVERIFY(!error.isEmpty());

    const QString bad = dir.filePath(QStringLiteral("bad.json"));
    QVERIFY(WriteFile(bad, "{\"services\": 3}"));
    // Cleared so that the check below cannot pass on the message left by the missing file.
    error.clear();
    QVERIFY(!RegistryData::withBootstrapFile(bad, &error));
    QVERIFY(!error.isEmpty());

    const QString good = dir.filePath(QStringLiteral("dns.json"));
    // This file lists org alone and is accepted: a file named by the caller is not held to the 90%
    // floor.
    QVERIFY(WriteFile(good, Bootstrap("[[\"org\"],[\"https://mirror.example/org/\"]]")));
    const std::optional<RegistryData> data = RegistryData::withBootstrapFile(good, &error);
    QVERIFY2(data, qPrintable(error));
    QCOMPARE(RdapOf(*data, "org"), QStringLiteral("I https://mirror.example/org/"));
    QCOMPARE(RdapOf(*data, "com"), QStringLiteral("- "));  // the file no longer lists it
    QCOMPARE(RdapOf(*data, "de"), QStringLiteral("S https://rdap.denic.de/"));
    QCOMPARE(data->find(QStringLiteral("com"))->whoisHost, QByteArray("whois.verisign-grs.com"));
}

void TestRegistryData::bootstrapSanity_data() {
    // The enum travels as an int, which QTest can store in a column without registering a type;
    // bootstrapSanity casts it back.
    QTest::addColumn<int>("trust");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("org");
    QTest::addColumn<QString>("de");

    // Taken from the built-in data instead of being written out, so these expectations follow the
    // snapshot when it changes.
    const QString snapshotOrg = RdapOf(RegistryData::builtIn(), "org");
    const QString snapshotDe = RdapOf(RegistryData::builtIn(), "de");
    const QString evil = QStringLiteral("https://evil.example/");
    const auto iana = int(BootstrapTrust::Iana);

    // IANA's copy as it stands, but for .org's new server.
    BootstrapCopy moved = SnapshotBootstrapCopy();
    moved.bases.insert(QStringLiteral("org"), QUrl(QStringLiteral("https://moved.example/org/")));
    // .org and .de sent elsewhere, and 20,000 TLDs nobody delegated.
    BootstrapCopy poisoned = SnapshotBootstrapCopy();
    poisoned.bases.insert(QStringLiteral("org"), QUrl(evil));
    poisoned.bases.insert(QStringLiteral("de"), QUrl(evil));
    // Makes zz0 to zz19999; bootstrapSanity looks up zz0 and compares the size to see that none of
    // them got in.
    for (int i = 0; i < 20000; ++i)
        poisoned.bases.insert(QStringLiteral("zz%1").arg(i), QUrl(evil));
    // Just enough, and just too little, of the snapshot's IANA-listed TLDs.
    BootstrapCopy enough = moved;
    BootstrapCopy tooLittle = moved;
    // The divisions by ten round down, which keeps the first copy at or above 90%. With 1205
    // listed, 120 are removed from it and 1085 remain (90.04%); the other copy loses 121 and keeps
    // 1084 (89.96%).
    const qsizetype listed = SnapshotBootstrapCopy().bases.size();
    QStringList others = moved.bases.keys();
    // org is never among the removed TLDs, so both copies still carry its moved address and differ
    // from each other just in coverage.
    others.removeOne(QStringLiteral("org"));
    for (qsizetype i = 0; i < listed / 10; ++i)
        enough.bases.remove(others.at(i));
    for (qsizetype i = 0; i < listed / 10 + 1; ++i)
        tooLittle.bases.remove(others.at(i));
    // A single TLD: refused when it comes from IANA, accepted when the same bytes are a file given
    // by the user.
    BootstrapCopy stub;
    stub.bases.insert(QStringLiteral("org"), QUrl(evil));

    QTest::newRow("IANA's copy moves a service")
        << iana << moved.json() << true << QStringLiteral("I https://moved.example/org/")
        << snapshotDe;
    QTest::newRow("IANA's copy, poisoned: .de and made-up TLDs untouched")
        << iana << poisoned.json() << true << QStringLiteral("I ") + evil << snapshotDe;
    QTest::newRow("IANA's copy with 90% of the TLDs")
        << iana << enough.json() << true << QStringLiteral("I https://moved.example/org/")
        << snapshotDe;
    QTest::newRow("IANA's copy with under 90%: refused")
        << iana << tooLittle.json() << false << snapshotOrg << snapshotDe;
    QTest::newRow("IANA's copy listing .org alone: refused")
        << iana << stub.json() << false << snapshotOrg << snapshotDe;
    // The call reports success, but org keeps the snapshot's address because the copy names a
    // different one.
    QTest::newRow("a copy of unknown origin confirms only")
        << int(BootstrapTrust::Unknown) << poisoned.json() << true << snapshotOrg << snapshotDe;
    QTest::newRow("a file given: taken as it stands, .de kept")
        << int(BootstrapTrust::Given) << stub.json() << true << QStringLiteral("I ") + evil
        << snapshotDe;
}

// What a copy may change of the built-in snapshot, by where it came from and what it holds.
void TestRegistryData::bootstrapSanity() {
    QFETCH(int, trust);
    QFETCH(QByteArray, json);
    QFETCH(bool, applied);
    QFETCH(QString, org);
    QFETCH(QString, de);
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(json);
    QVERIFY(bootstrap);
    // Copies the built-in data, which the comparisons below still need in its original state.
    RegistryData data = RegistryData::builtIn();
    QString refusal;
    QCOMPARE(data.applyBootstrap(*bootstrap, BootstrapTrust(trust), &refusal), applied);
    // The refusal text goes with the return value: empty when the copy was applied, filled when it
    // was not.
    QCOMPARE(refusal.isEmpty(), applied);
    if (!applied)
        QVERIFY2(refusal.contains(QStringLiteral("(under 90%)")), qPrintable(refusal));
    QCOMPARE(RdapOf(data, "org"), org);
    QCOMPARE(RdapOf(data, "de"), de);
    QCOMPARE(data.find(QStringLiteral("de"))->rdapSource, RdapSource::Supplemental);
    // A made-up TLD must not become known, whatever the trust, and the size check below covers the
    // others.
    QCOMPARE(RdapOf(data, "zz0"), QStringLiteral("(none)"));
    QCOMPARE(data.size(), RegistryData::builtIn().size());
    // Every copy but the file given lists .com as the snapshot does, or changes nothing.
    if (BootstrapTrust(trust) == BootstrapTrust::Given)
        QCOMPARE(RdapOf(data, "com"), QStringLiteral("- "));
    else
        QCOMPARE(RdapOf(data, "com"), RdapOf(RegistryData::builtIn(), "com"));
}

// The steps share one directory, and each overwrites what the one before left there.
// withCachedBootstrap reports no error: a copy that may not be used shows as the snapshot's own
// address for org.
void TestRegistryData::cachedCopy() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString snapshotOrg = RdapOf(RegistryData::builtIn(), "org");
    // No copy: the snapshot.
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"), snapshotOrg);
    // A copy that came from IANA's server takes the place of the IANA part.
    BootstrapCopy copy = SnapshotBootstrapCopy();
    copy.bases.insert(QStringLiteral("org"), QUrl(QStringLiteral("https://mirror.example/org/")));
    // The digest is not filled in here, because WriteBootstrapCache works it out from the bytes it
    // writes.
    BootstrapCacheState state;
    state.fetched = QDateTime::currentDateTimeUtc();
    state.origin = IanaBootstrapUrl();
    QVERIFY(WriteBootstrapCache(dir.path(), copy.json(), state));
    QVERIFY(ReadCachedBootstrap(dir.path()).fromIana);
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"),
             QStringLiteral("I https://mirror.example/org/"));
    // The same file put in the cache by another hand: its digest is not the one recorded.
    copy.bases.insert(QStringLiteral("org"), QUrl(QStringLiteral("https://planted.example/")));
    // Writes the copy alone, past WriteBootstrapCache, so the stored state still holds the digest
    // of the earlier bytes and still names IANA as the origin.
    QVERIFY(WriteFile(BootstrapCacheFile(dir.path()), copy.json()));
    QVERIFY(!ReadCachedBootstrap(dir.path()).fromIana);
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"), snapshotOrg);
    // Written with its digest, but from another server.
    state.origin = QUrl(QStringLiteral("https://mirror.example/rdap/dns.json"));
    // This call records a digest that matches the new bytes, which leaves the origin as the one
    // reason for fromIana to be false.
    QVERIFY(WriteBootstrapCache(dir.path(), copy.json(), state));
    QVERIFY(!ReadCachedBootstrap(dir.path()).fromIana);
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"), snapshotOrg);
    // From IANA but covering too little: refused when read, too.
    state.origin = IanaBootstrapUrl();
    // Origin and digest are both right this time, so the refusal can come only from the coverage
    // check.
    QVERIFY(WriteBootstrapCache(dir.path(),
                                Bootstrap("[[\"org\"],[\"https://mirror.example/org/\"]]"), state));
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"), snapshotOrg);
    // A damaged copy is no copy.
    QVERIFY(WriteFile(BootstrapCacheFile(dir.path()), "{\"services\": ["));
    QCOMPARE(RdapOf(RegistryData::withCachedBootstrap(dir.path()), "org"), snapshotOrg);
}

void TestRegistryData::cacheState() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A directory without any state reads as an invalid fetch time, which BootstrapCacheIsStale
    // treats as stale.
    QVERIFY(!ReadBootstrapCacheState(dir.path()).fetched.isValid());
    BootstrapCacheState state;
    // A fixed time in whole seconds, so the round trip does not hinge on whether milliseconds are
    // stored.
    state.fetched = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    state.etag = "\"abc\"";
    state.lastModified = "Wed, 02 Jan 2030 03:04:05 GMT";
    const QString sub = dir.filePath(QStringLiteral("a/b"));  // made when missing
    QVERIFY(WriteBootstrapCache(sub, Bootstrap("[[\"aa\"],[\"https://r.example/\"]]"), state));
    const BootstrapCacheState read = ReadBootstrapCacheState(sub);
    QCOMPARE(read.fetched, state.fetched);
    QCOMPARE(read.etag, state.etag);
    QCOMPARE(read.lastModified, state.lastModified);
    // The origin was left unset when writing, and it must read back as empty, not as some default
    // address.
    QVERIFY(read.origin.isEmpty());
    // The state passed in had no digest, so this value was computed during the write.
    QCOMPARE(read.sha256, BootstrapDigest(Bootstrap("[[\"aa\"],[\"https://r.example/\"]]")));
    // SHA-256 has 32 bytes, written as 64 hexadecimal digits.
    QCOMPARE(read.sha256.size(), 64);
    // The state alone (after a 304) leaves the copy as it was, and its digest.
    const QByteArray before = [&] {
        QFile f(BootstrapCacheFile(sub));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Starts from the state that was read back, so the ETag, the modification time and the digest
    // are carried along and just the fetch time and the origin change.
    BootstrapCacheState renewed = read;
    renewed.fetched = state.fetched.addDays(1);
    renewed.origin = IanaBootstrapUrl();
    // An empty body means that there is no new copy; it must not empty the stored file or replace
    // the digest with that of zero bytes.
    QVERIFY(WriteBootstrapCache(sub, QByteArray(), renewed));
    QCOMPARE(ReadBootstrapCacheState(sub).fetched, renewed.fetched);
    QCOMPARE(ReadBootstrapCacheState(sub).origin, IanaBootstrapUrl());
    QCOMPARE(ReadBootstrapCacheState(sub).sha256, read.sha256);
    // With IANA now recorded as origin and the digest still matching the file, the copy counts as
    // IANA's. That it lists a single TLD plays no part here, since coverage is checked when the
    // bootstrap is applied.
    QVERIFY(ReadCachedBootstrap(sub).fromIana);
    QFile after(BootstrapCacheFile(sub));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestRegistryData::staleness_data() {
    QTest::addColumn<QDateTime>("fetched");
    QTest::addColumn<bool>("stale");
    // Must be the same moment as in staleness(), because the rows are offsets from it.
    const QDateTime now(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("never fetched") << QDateTime() << true;
    QTest::newRow("an hour old") << now.addSecs(-3600) << false;
    // The limit itself is still fresh: an age of exactly kBootstrapMaxAgeSeconds passes, and one
    // second more is stale.
    QTest::newRow("24 hours exactly") << now.addSecs(-kBootstrapMaxAgeSeconds) << false;
    QTest::newRow("a second over 24 hours") << now.addSecs(-kBootstrapMaxAgeSeconds - 1) << true;
    // The age here is minus 60 seconds. A plain test for "older than the limit" would call that
    // fresh, and keep doing so until the clock caught up.
    QTest::newRow("from the future: the clock went back") << now.addSecs(60) << true;
}

void TestRegistryData::staleness() {
    QFETCH(QDateTime, fetched);
    QFETCH(bool, stale);
    const QDateTime now(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
    // The current time is passed in, so the result does not depend on the machine's clock.
    QCOMPARE(BootstrapCacheIsStale(fetched, now), stale);
}

// Starts a QCoreApplication without a GUI, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestRegistryData)
#include "tst_registrydata.moc"
