// What a record says, as the real feldarin-cli writes it: JSON Lines' record object, and the
// record fields --fields appends to TSV and CSV rows under a --header row. Against the
// scripted WHOIS server on loopback.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "cliprocess.h"
#include "support/fakewhoisserver.h"

namespace {

// A .com record in the ICANN layout, expired 40 days ago and never renewed: a gTLD's estimate,
// whose window (35 to 80 days after the expiry) is open today.
QDate TakenExpiry() {
    // Counted from today so that the window stays open whenever the test runs: it began 35 - 40 =
    // 5 days ago and ends 80 - 40 = 40 days from now.
    return QDate::currentDate().addDays(-40);
}

// Goes into the record and is also the expected "expires" value, so the program must hand the time
// on unchanged.
QString TakenExpiryText() {
    return TakenExpiry().toString(Qt::ISODate) + QStringLiteral("T04:00:00Z");
}

// The form of the drop cell in TSV: first and last day joined by two dots. recordObject() joins
// the JSON object's two dates the same way to compare them.
QString TakenDrop() {
    return TakenExpiry().addDays(35).toString(Qt::ISODate) + QStringLiteral("..") +
           TakenExpiry().addDays(80).toString(Qt::ISODate);
}

// Several values differ from what the program must write: the status links are dropped, the name
// servers become lower case, and signedDelegation becomes true. The registrar's name holds a
// comma, but the CSV row does not ask for that field.
const QByteArray kTakenCom =
    "   Domain Name: TAKEN.COM\r\n"
    "   Registry Domain ID: 1_DOMAIN_COM-VRSN\r\n"
    "   Updated Date: 2020-01-10T05:06:07Z\r\n"
    "   Creation Date: 1995-08-14T04:00:00Z\r\n"
    "   Registry Expiry Date: " +
    TakenExpiryText().toLatin1() +
    "\r\n"
    "   Registrar: Example Registrar, Inc.\r\n"
    "   Registrar IANA ID: 376\r\n"
    "   Domain Status: clientHold https://icann.org/epp#clientHold\r\n"
    "   Domain Status: clientTransferProhibited https://icann.org/epp#clientTransferProhibited\r\n"
    "   Name Server: NS1.EXAMPLE.NET\r\n"
    "   Name Server: NS2.EXAMPLE.NET\r\n"
    "   DNSSEC: signedDelegation\r\n";

// The .jp registry's Japanese layout in UTF-8: times in JST, no registrar.
const QByteArray kTakenJp = QString::fromUtf16(
                                u"[ JPRS database provides information ]\n"
                                u"Domain Information: [ドメイン情報]\n"
                                u"[ドメイン名]                    TAKEN.JP\n"
                                u"[登録者名]                      株式会社例\n"
                                u"[ネームサーバ]                  ns1.taken.jp\n"
                                u"[登録年月日]                    2001/02/03\n"
                                u"[有効期限]                      2030/02/28\n"
                                u"[状態]                          Active\n"
                                u"[最終更新]                      2024/03/01 01:05:02 (JST)\n")
                                .toUtf8();

// Wraps an answer in a script whose other settings stay at their defaults.
FakeWhoisServer::Script Answer(const QByteArray &answer) {
    FakeWhoisServer::Script script;
    script.answer = answer;
    return script;
}

}  // namespace

// Each test gets a new scripted server from init(), runs the program against it through Run(), and
// compares the output with what the two records above must yield. The expected expiry and drop
// dates come from the same functions that build the .com record, so the two must be changed
// together.
class TstCliRecord : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columns_data();
    void columns();
    void recordObject();
    void headerWithoutNames();

private:
    // Points both registries at the one fake server, which tells the names apart by its scripts.
    // It reads the port, so the server must already be started.
    QStringList ServerArguments() const;
    // Runs the companion to its end; the output with every time replaced by TIME.
    QByteArray Run(const QStringList &arguments, int expectedExit, const QByteArray &input = {});

    std::unique_ptr<FakeWhoisServer> m_server;
};

void TstCliRecord::init() {
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
    // The general script answers any name without one of its own, here free.net; the two taken
    // names get their records.
    m_server->setScript(Answer("No match for \"FREE.NET\".\r\n"));
    m_server->setScriptFor("taken.com", Answer(kTakenCom));
    m_server->setScriptFor("taken.jp", Answer(kTakenJp));
}

void TstCliRecord::cleanup() {
    m_server.reset();
}

QStringList TstCliRecord::ServerArguments() const {
    const QString port = QString::number(m_server->port());
    return {QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:") + port,
            QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:") + port};
}

// Problems come back as text instead of through QVERIFY, which can't be used in a function that
// returns a value. The caller's comparison then fails, and columns() and headerWithoutNames() show
// the text in the failure.
QByteArray TstCliRecord::Run(const QStringList &arguments, int expectedExit,
                             const QByteArray &input) {
    CliProcess process(ServerArguments() + arguments, QStringLiteral(FELDARIN_CLI_PATH));
    if (!process.started())
        return "not started";
    // Closing the input after writing gives the program its end of input; with the default empty
    // input it sees the end at once.
    process.write(input);
    process.closeInput();
    if (!process.waitForExit())
        return "did not end";
    // The program's error output goes into the returned text, so a failed comparison also tells
    // why the program ended as it did.
    if (process.exitCode() != expectedExit)
        return "exit " + QByteArray::number(process.exitCode()) + ": " + process.err();
    QString out = QString::fromUtf8(process.out());
    // The word boundaries limit this to times standing alone, such as the row's time column. In
    // 1995-08-14T04:00:00Z the T and the first digit are both word characters, so there is no
    // boundary and the record's times stay as they are for the comparison.
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));
    out.replace(time, QStringLiteral("TIME"));
    return out.toUtf8();
}

// The six fields first, then the named ones in the order named; a free name's cells empty.
void TstCliRecord::columns_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArrayList>("lines");

    const QString names[] = {QStringLiteral("taken.com"), QStringLiteral("free.net"),
                             QStringLiteral("taken.jp")};
    // Puts the options first and then the same three names, so the rows come out as taken.com,
    // free.net and taken.jp in each case.
    const auto args = [&names](std::initializer_list<const char *> options) {
        QStringList list;
        for (const char *option : options)
            list.append(QString::fromLatin1(option));
        for (const QString &name : names)
            list.append(name);
        return list;
    };
    // A field without a value still gets its cell, which keeps the columns aligned. After its
    // answer the free name has five tabs: one before the empty reason and one before each of the
    // four record fields. The .jp name has no registrar and no drop, since the estimate is made
    // for gTLDs.
    QTest::newRow("tsv: expires, registrar, status, drop, under a header")
        << args({"--fields", "expires,registrar,status,drop", "--header"})
        << QByteArrayList{
               "no\ttime\tdomain\tverdict\tresponse\treason\texpires\tregistrar\tstatus\tdrop",
               "1\tTIME\ttaken.com\tMATCH\t*\t\t" + TakenExpiryText().toLatin1() +
                   "\tExample Registrar, Inc.\tclientHold,clientTransferProhibited\t" +
                   TakenDrop().toLatin1(),
               "2\tTIME\tfree.net\tNO MATCH\t*\t\t\t\t\t",
               "3\tTIME\ttaken.jp\tMATCH\t*\t\t2030-02-28\t\tactive\t"};
    // Only a cell that needs quotes gets them: the two name servers are joined by a comma and
    // quoted, the single one of taken.jp is not. The JST time is written with its offset, +09:00.
    QTest::newRow("csv: name servers, DNSSEC, the dates and the IANA ID")
        << args({"--format", "csv", "--header", "--fields",
                 "nameservers,dnssec,created,updated,registrarIanaId"})
        << QByteArrayList{
               "no,time,domain,verdict,response,reason,nameservers,dnssec,created,updated,"
               "registrarIanaId",
               "1,TIME,taken.com,MATCH,*,,\"ns1.example.net,ns2.example.net\",true,"
               "1995-08-14T04:00:00Z,2020-01-10T05:06:07Z,376",
               "2,TIME,free.net,NO MATCH,*,,,,,,",
               "3,TIME,taken.jp,MATCH,*,,ns1.taken.jp,,2001-02-03,2024-03-01T01:05:02+09:00,"};
    // Each line ends in a tab because the sixth field, the reason, is empty.
    QTest::newRow("tsv by default: six fields, no header")
        << args({})
        << QByteArrayList{"1\tTIME\ttaken.com\tMATCH\t*\t", "2\tTIME\tfree.net\tNO MATCH\t*\t",
                          "3\tTIME\ttaken.jp\tMATCH\t*\t"};
}

void TstCliRecord::columns() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, lines);

    // Looks for an argument that is exactly "csv", the value after --format; without it the output
    // is TSV.
    const bool csv = arguments.contains(QStringLiteral("csv"));
    // The answers, quoted or escaped, are the formats' own tests: here each one is cut out.
    static const QRegularExpression tsvAnswer(QStringLiteral("MATCH\\t[^\\t]*\\t"));
    // A quoted cell runs to the first quote that is not doubled, so the quotes around FREE.NET do
    // not end it early, and line breaks inside it are matched too. The leading MATCH also fits the
    // end of NO MATCH.
    static const QRegularExpression csvAnswer(QStringLiteral("MATCH,\"(?:[^\"]|\"\")*\","));
    QString text = QString::fromUtf8(Run(arguments, 0));
    if (csv)
        text.replace(csvAnswer, QStringLiteral("MATCH,*,"));
    else
        text.replace(tsvAnswer, QStringLiteral("MATCH\t*\t"));
    // Comes after the cut. The answers have to be gone before the text is split into lines,
    // because a quoted CSV cell may itself hold line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(OutputLines(text.toUtf8()), lines);
}

// JSON Lines: the object of a taken name's present fields, none for a free name.
void TstCliRecord::recordObject() {
    // Exit code 0 is expected although one of the names is free: NO MATCH is a result, not an
    // error.
    const QByteArray out =
        Run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("taken.com"),
             QStringLiteral("free.net"), QStringLiteral("taken.jp")},
            0);
    const QByteArrayList lines = OutputLines(out);
    // Guards the loop below, which reads three lines by index.
    QCOMPARE(lines.size(), 3);
    QJsonObject rows[3];
    for (int i = 0; i < 3; ++i) {
        QJsonParseError error;
        rows[i] = QJsonDocument::fromJson(lines.at(i), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, lines.at(i).constData());
    }

    const QJsonObject com = rows[0].value(QLatin1String("record")).toObject();
    // The count catches a field too many; the comparisons that follow cover the nine by name.
    QCOMPARE(com.keys().size(), 9);  // every field
    QCOMPARE(com.value(QLatin1String("created")).toString(),
             QStringLiteral("1995-08-14T04:00:00Z"));
    QCOMPARE(com.value(QLatin1String("expires")).toString(), TakenExpiryText());
    QCOMPARE(com.value(QLatin1String("updated")).toString(),
             QStringLiteral("2020-01-10T05:06:07Z"));
    QCOMPARE(com.value(QLatin1String("registrar")).toString(),
             QStringLiteral("Example Registrar, Inc."));
    QCOMPARE(com.value(QLatin1String("registrarIanaId")).toString(), QStringLiteral("376"));
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(
        com.value(QLatin1String("status")).toArray(),
        (QJsonArray{QStringLiteral("clientHold"), QStringLiteral("clientTransferProhibited")}));
    QCOMPARE(com.value(QLatin1String("nameservers")).toArray(),
             (QJsonArray{QStringLiteral("ns1.example.net"), QStringLiteral("ns2.example.net")}));
    // Compared as a JSON value so that only the boolean passes, not the string "true".
    QCOMPARE(com.value(QLatin1String("dnssec")), QJsonValue(true));
    const QJsonObject drop = com.value(QLatin1String("drop")).toObject();
    QCOMPARE(drop.value(QLatin1String("from")).toString() + QStringLiteral("..") +
                 drop.value(QLatin1String("to")).toString(),
             TakenDrop());
    QCOMPARE(drop.value(QLatin1String("source")).toString(), QStringLiteral("estimate"));

    // The key itself must be missing, not present with an empty object or null.
    QVERIFY(!rows[1].contains(QLatin1String("record")));

    // Only the fields the .jp record gives: no registrar, no DNSSEC, no forecast off a gTLD.
    const QJsonObject jp = rows[2].value(QLatin1String("record")).toObject();
    // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical order.
    QCOMPARE(jp.keys(), (QStringList{"created", "expires", "nameservers", "status", "updated"}));
    QCOMPARE(jp.value(QLatin1String("updated")).toString(),
             QStringLiteral("2024-03-01T01:05:02+09:00"));
}

// The header comes first even when no name follows.
void TstCliRecord::headerWithoutNames() {
    // No name is given as an argument and the input is empty, so the header must be the whole
    // output, with the chosen field after the six fixed ones.
    QCOMPARE(
        Run({QStringLiteral("--header"), QStringLiteral("--fields"), QStringLiteral("expires")}, 0,
            QByteArray()),
        QByteArray("no\ttime\tdomain\tverdict\tresponse\treason\texpires\n"));
    // With no name to look up, the server must not be contacted at all.
    QCOMPARE(m_server->connectionCount(), 0);
}

QTEST_GUILESS_MAIN(TstCliRecord)
#include "tst_clirecord.moc"
