/*
 * Feeds ClassifyResponse raw WHOIS answers and checks the result code and the reason text it gives
 * back. Most of the input is put together here from short byte strings and helpers that encode
 * Japanese text, so that a row can join a notice, a record and a not-found line in whatever order
 * it needs. The data slots turn these into rows of input and expected outcome, and the matching
 * test slots make the calls and compare. The last pair reads stored answers from disk instead,
 * with the expected results taken from their manifest.
 */
#include <QFile>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTest>

#include "outcome/verdict.h"
#include "support/realanswers.h"
#include "whois/whoisclassify.h"

// Lets the enum be a QTest column type for addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(WhoisRegistry)

namespace {

// Small answers in the shapes the two registries really send.

const QByteArray kVerisignPreamble =
    "\n"
    "Whois Server Version 2.0\n"
    "\n"
    "Domain names in the .com and .net domains can now be registered\n"
    "with many different competing registrars. Go to http://www.internic.net\n"
    "for detailed information.\n"
    "\n";

// The not-found line starts at column 0, as the rule requires. The notice also holds the words
// "domain name" inside a line, without a colon, so this answer checks as well that such prose is
// not taken for a record.
const QByteArray kComFree =
    "No match for \"EXAMPLE-FREE.COM\".\r\n"
    ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\r\n"
    "\r\n"
    "NOTICE: The expiration date displayed in this record is the date the\r\n"
    "registrar's sponsorship of the domain name registration in the registry is\r\n"
    "currently set to expire.\r\n";

// The "Domain Name:" marker is indented by three blanks here, which a .com/.net record may be. The
// nameAsked rows rely on this record being of EXAMPLE.COM.
const QByteArray kComTaken =
    "   Domain Name: EXAMPLE.COM\r\n"
    "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
    "   Registrar WHOIS Server: whois.registrar.example\r\n"
    "   Registry Expiry Date: 2027-08-13T04:00:00Z\r\n"
    "   Name Server: A.NS.EXAMPLE\r\n"
    ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\r\n";

// Host entries whose names merely begin with EXAMPLE.COM. They carry "Server Name:" and never
// "Domain Name:", so they must count neither as a record nor as the name asked. The blank line at
// the end lets a domain record be appended directly.
const QByteArray kHostRecords =
    "Aborting search 50 records found .....\n"
    "   Server Name: EXAMPLE.COM-NS.JP\n"
    "   Registrar: EXAMPLE REGISTRAR, LTD.\n"
    "   Whois Server: whois.registrar.example\n"
    "\n"
    "   Server Name: EXAMPLE.COM.AU\n"
    "   IP Address: 192.0.2.17\n"
    "   Registrar: OTHER REGISTRAR, INC.\n"
    "\n";

// Built from kVerisignPreamble, so that constant must stay above it: namespace-scope objects in
// one file are initialised in the order of their definitions.
const QByteArray kComOutage2014 = kVerisignPreamble +
                                  "*\n"
                                  "* WELCOME to the Verisign Inc. Registry Whois Server.\n"
                                  "*\n"
                                  "* Sorry, the Whois database is currently down.\n"
                                  "*\n"
                                  "* Please wait a while and try again. Thanks\n"
                                  "*";

// n lines of the .jp registry's bracketed notice, each 80 columns wide.
QByteArray JprsNotice(int n, const char *eol = "\n") {
    // The first line is quoted in full by the rows that expect a notice to be no record; a change
    // to its text or its inner blanks must be made there too.
    static const char *const kLines[] = {
        "[ JPRS database provides information on network administration. Its use is    ]",
        "[ restricted to network administration purposes. For further information,     ]",
        "[ use 'whois -h whois.jprs.jp help'. To suppress Japanese output, add'/e'     ]",
        "[ at the end of command, e.g. 'whois -h whois.jprs.jp xxx/e'.                 ]",
    };
    QByteArray notice;
    for (int i = 0; i < n; ++i) {
        notice += i < 4 ? QByteArray(kLines[i])
                        : "[ Notice line " + QByteArray::number(i + 1).rightJustified(2) +
                              " ------------------------------------------------------------- ]";
        // The line end is added after the last line too, so text appended to the notice starts at
        // column 0, where the .jp rules look for it.
        notice += eol;
    }
    return notice;
}

// The char16_t literals keep the Japanese text independent of the compiler's narrow character set.
// fromUtf16 without a length reads up to the terminating null, so the text can't hold a null
// character.
QByteArray Utf8(const char16_t *text) {
    return QString::fromUtf16(text).toUtf8();
}

QByteArray Cp932(const char16_t *text) {
    // A codec looked up by name is not one of Qt's built-in Unicode ones; it has to be available
    // to the Qt build in use, and the same goes for ISO-2022-JP below.
    QStringEncoder encoder("windows-31j");
    // encode() returns a lazy object that refers to the encoder; the conversion itself happens
    // when it is assigned to the QByteArray, while the encoder is still alive.
    QByteArray bytes = encoder.encode(QString::fromUtf16(text));
    return bytes;
}

QByteArray Jis(const char16_t *text) {
    // ISO-2022-JP is a 7-bit encoding that switches character sets with escape sequences, so the
    // Japanese characters become bytes in the ASCII range. ASCII parts of the text, such as
    // "[Domain Name]", stay readable as they are.
    QStringEncoder encoder("ISO-2022-JP");
    QByteArray bytes = encoder.encode(QString::fromUtf16(text));
    return bytes;
}

// Holds both signs of a .jp record at the start of a line: the "Domain Information:" heading and
// the "[Domain Name]" field. Rows further down test each of them alone.
const QByteArray kJpRecordUtf8 = Utf8(
    u"Domain Information: [ドメイン情報]\n"
    u"[Domain Name]                   EXAMPLE.JP\n"
    u"\n"
    u"[登録者名]                      例示ネットワーク株式会社\n"
    u"[Registrant]                    Reiji Network Co.,Ltd.\n"
    u"[状態]                          Active\n");

const QByteArray kJpFreeHelpUtf8 = Utf8(
    u"JPRS WHOISは、JPRSが管理している以下のドメイン名に関する情報を確認でき\n"
    u"るサービスです。\n");

// The prefix of the reason when no rule matched; the excerpt of the answer follows it. The reasons
// for an empty answer, for a contradictory one and for a record of another name don't have it.
const QString kNotRecord = QStringLiteral("not a record: ");

}  // namespace

// The verdict on an answer, by the rules of the registry that was asked.
class TestWhoisClassify : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its rows by the "_data" suffix and runs the data slot first, so
    // the two names must be changed together.
    void verdicts_data();
    void verdicts();
    void nameAsked_data();
    void nameAsked();
    void reasonExcerpt_data();
    void reasonExcerpt();
    void realWorldAnswers_data();
    void realWorldAnswers();
};

void TestWhoisClassify::verdicts_data() {
    QTest::addColumn<WhoisRegistry>("registry");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");

    const auto com = WhoisRegistry::ComNet;
    const auto jp = WhoisRegistry::Jp;
    // Stays a null string. QString compares null and empty as equal, so the rows that use it ask
    // only that the reason text be empty.
    const QString none;
    // Qt Test checks that a streamed value has the type of its column, so the result codes are
    // held as int to fit the "result" column.
    const int match = RESULT_MATCH;
    const int free = RESULT_NO_MATCH;
    const int error = RESULT_ERROR;

    // .com/.net
    QTest::newRow("com: free") << com << kComFree << free << none;
    QTest::newRow("com: taken, indented record") << com << kComTaken << match << none;
    QTest::newRow("net: taken, marker at column 0, LF")
        << com << QByteArray("Domain Name: EXAMPLE.NET\nRegistrar: X\n") << match << none;
    QTest::newRow("com: marker in lower case, after a tab")
        << com << QByteArray("\tdomain name: example.com\r\n") << match << none;
    QTest::newRow("com: 2014 preamble, then No match")
        << com << kVerisignPreamble + "No match for \"EXAMPLE-FREE.NET\".\n>>> Last update <<<\n"
        << free << none;
    // The host records before the domain record must not end the search: the marker comes only
    // after the preamble and two host entries.
    QTest::newRow("com: 2014 preamble, host records, then the domain record")
        << com << kVerisignPreamble + kHostRecords + "   Domain Name: EXAMPLE.COM\n   Status: ok\n"
        << match << none;
    // The preamble opens with an empty line, so the excerpt is its second line. Being cut before
    // the domain record must give an error and not "free", since the name may well be taken.
    QTest::newRow("com: 2014 host records cut before the domain record")
        << com << kVerisignPreamble + kHostRecords << error
        << kNotRecord + QStringLiteral("Whois Server Version 2.0");
    QTest::newRow("com: 2014 outage notice")
        << com << kComOutage2014 << error
        << kNotRecord + QStringLiteral("Whois Server Version 2.0");
    QTest::newRow("com: outage notice on the first line")
        << com
        << QByteArray(
               "Sorry, the Whois database is currently down. Please wait a while and try "
               "again.\r\n")
        << error
        << kNotRecord + QStringLiteral(
                            "Sorry, the Whois database is currently down. Please wait "
                            "a while and try again.");
    QTest::newRow("com: connection limit")
        << com
        << QByteArray("Your connection limit exceeded. Please slow down and try again later.\r\n")
        << error
        << kNotRecord +
               QStringLiteral(
                   "Your connection limit exceeded. Please slow down and try again later.");
    QTest::newRow("com: query rate limit, after blank lines")
        << com << QByteArray("\r\n  \r\nQuery rate limit exceeded\r\n") << error
        << kNotRecord + QStringLiteral("Query rate limit exceeded");
    // Once the whole marker has arrived the name is known to be taken, even if the rest is lost.
    // The next row stops inside the marker, which proves nothing and is an error.
    QTest::newRow("com: cut after the marker")
        << com << QByteArray("   Domain Name: EXAMPLE.COM\r\n   Registry Dom") << match << none;
    QTest::newRow("com: cut inside the marker")
        << com << QByteArray("   Domain Na") << error << kNotRecord + QStringLiteral("Domain Na");
    QTest::newRow("com: the marker inside a line is no record")
        << com << QByteArray("NOTICE: each Domain Name: line begins a record\n") << error
        << kNotRecord + QStringLiteral("NOTICE: each Domain Name: line begins a record");
    // The answer does contain "[Domain Name]", but not "Domain Name:" at the start of a line, so
    // the .com/.net rules find no record in it.
    QTest::newRow("com: a .jp record is no .com/.net record")
        << com << kJpRecordUtf8 << error
        << kNotRecord + QString::fromUtf16(u"Domain Information: [ドメイン情報]");

    // The "No match" rule, for both registries alike.
    QTest::newRow("exactly No match") << com << QByteArray("No match") << free << none;
    QTest::newRow("No match on the last line, no LF")
        << jp << QByteArray("x\nNo match") << free << none;
    // A record beside a "No match" line is neither taken nor free, in either order.
    const QString both = QStringLiteral("the answer holds both a record and a not-found line");
    QTest::newRow("No match after a record line") << com << kComTaken + "No match\n"
                                                  << error << both;
    QTest::newRow("com: No match before a record line")
        << com << "No match for \"EXAMPLE.COM\".\r\n" + kComTaken << error << both;
    QTest::newRow("jp: a record, then No match!!")
        << jp << JprsNotice(4) + kJpRecordUtf8 + "No match!!\n"
        << error << both;
    // Unlike the .com/.net record marker, which may be in lower case, the not-found line has to
    // match in letter case. A missed "free" is only an error, while a wrong one would report a
    // name as available.
    QTest::newRow("lower-case no match") << com << QByteArray("no match for \"A.COM\".") << error
                                         << kNotRecord + QStringLiteral("no match for \"A.COM\".");
    QTest::newRow("upper-case NO MATCH")
        << com << QByteArray("NO MATCH\n") << error << kNotRecord + QStringLiteral("NO MATCH");
    // The line must begin at column 0, though a .com/.net record marker may be indented. The
    // excerpt in the reason is trimmed, so the leading blank is gone from the expected text.
    QTest::newRow("indented No match")
        << jp << QByteArray(" No match!!\n") << error << kNotRecord + QStringLiteral("No match!!");
    QTest::newRow("No match inside a line")
        << jp << QByteArray("you will get \"No match!!\".\n") << error
        << kNotRecord + QStringLiteral("you will get \"No match!!\".");
    // Only a line feed starts a new line for the rules. To the excerpt the CR is a control
    // character within the line, so it is shown as a blank: "x No match".
    QTest::newRow("No match after a bare CR is no line start")
        << com << QByteArray("x\rNo match") << error << kNotRecord + QStringLiteral("x No match");
    QTest::newRow("No matc: 7 bytes")
        << com << QByteArray("No matc") << error << kNotRecord + QStringLiteral("No matc");
    QTest::newRow("No match split by a line end")
        << com << QByteArray("No\nmatch") << error << kNotRecord + QStringLiteral("No");
    // An answer of no bytes has a reason of its own, without the "not a record" prefix; one that
    // has bytes but only blank lines, as in the next row, keeps the prefix.
    QTest::newRow("empty") << com << QByteArray() << error << QStringLiteral("empty answer");
    QTest::newRow("blank lines only") << jp << QByteArray("\r\n \r\n\t\n") << error
                                      << kNotRecord + QStringLiteral("only blank lines");

    // .jp
    QTest::newRow("jp: free, notice then No match!! at once (today)")
        << jp << JprsNotice(4) + "No match!!\n\n" + kJpFreeHelpUtf8 << free << none;
    QTest::newRow("jp: free, 16-line notice, blank line, CRLF")
        << jp << JprsNotice(16, "\r\n") + "\r\nNo match!!\r\n\r\n" + Jis(u"ドメイン名の前に")
        << free << none;
    QTest::newRow("jp: free, English")
        << jp
        << JprsNotice(4) + "\nNo match!!\n\nDon't add \"www.\" in front of your domain name.\n"
        << free << none;
    QTest::newRow("jp: taken, UTF-8, no blank line after the notice")
        << jp << JprsNotice(4) + kJpRecordUtf8 << match << none;
    // Heading and ASCII field name survive the encoding as plain bytes, so the record is found
    // without decoding. The notice is longer than the four fixed lines and is followed by a blank
    // line, to show that neither its length nor the gap matters.
    QTest::newRow("jp: taken, ISO-2022-JP, 11-line notice, CRLF")
        << jp
        << JprsNotice(11, "\r\n") + "\r\n" +
               Jis(u"Domain Information: [ドメイン情報]\r\n"
                   u"[Domain Name]                   EXAMPLE.JP\r\n"
                   u"[登録者名]                      例示\r\n")
        << match << none;
    // A reserved name has a record with an empty registrant. It must count as taken, because it
    // can't be registered either.
    QTest::newRow("jp: reserved name, an empty record with [状態] Reserved")
        << jp
        << JprsNotice(4) + Utf8(
                               u"Domain Information: [ドメイン情報]\n"
                               u"[Domain Name]                   EXAMPLE-RESERVED.JP\n"
                               u"\n"
                               u"[登録者名]                       \n"
                               u"[状態]                          Reserved\n")
        << match << none;
    QTest::newRow("ne.jp: taken, English, labelled fields")
        << jp
        << JprsNotice(4) + "Domain Information:\na. [Domain Name]                EXAMPLE.NE.JP\n"
        << match << none;
    // The heading alone is enough, even when the answer breaks off right after the opening
    // bracket.
    QTest::newRow("jp: cut after the record began")
        << jp << JprsNotice(4) + "Domain Information: [" << match << none;
    // The excerpt keeps the run of blanks before the closing bracket: only the ends of the line
    // are trimmed, inner blanks are not collapsed.
    QTest::newRow("jp: notice only, cut before the record")
        << jp << JprsNotice(16) << error
        << kNotRecord + QStringLiteral(
                            "[ JPRS database provides information on network "
                            "administration. Its use is    ]");
    // "[Domain Name]" stands in the middle of a notice line here. A field counts only at the start
    // of a line, after an optional label such as "a. ", or a notice like this would make free
    // names look taken.
    QTest::newRow("jp: a notice that names a field is no record")
        << jp
        << JprsNotice(4) +
               "[ JPRS will add the [Domain Name] element to the response on 2027/01/01.   ]\n"
        << error
        << kNotRecord + QStringLiteral(
                            "[ JPRS database provides information on network "
                            "administration. Its use is    ]");
    QTest::newRow("jp: unknown text for a restricted client")
        << jp << QByteArray("Access from your address is restricted. Try again later.\n") << error
        << kNotRecord + QStringLiteral("Access from your address is restricted. Try again later.");
    QTest::newRow("jp: a .com record is no .jp record")
        << jp << QByteArray("   Domain Name: EXAMPLE.JP\r\n") << error
        << kNotRecord + QStringLiteral("Domain Name: EXAMPLE.JP");
    // The .jp heading must be at column 0, in contrast to the .com/.net marker, which may be
    // indented.
    QTest::newRow("jp: Domain Information indented is no record")
        << jp << QByteArray("  Domain Information:\n") << error
        << kNotRecord + QStringLiteral("Domain Information:");

    // The .jp field alone (a record cut before or without its heading), in each encoding.
    QTest::newRow("jp field: [Domain Name]")
        << jp << QByteArray("[Domain Name]                   EXAMPLE.JP\n") << match << none;
    QTest::newRow("jp field: a. [Domain Name]")
        << jp << QByteArray("a. [Domain Name]                EXAMPLE.CO.JP\n") << match << none;
    // From here on the field name is given as raw bytes, so these rows don't depend on the codecs
    // available to Qt. The answer has no line end, so the field must also be found on an
    // unfinished last line.
    QTest::newRow("jp field: a. [ドメイン名], UTF-8")
        << jp << QByteArray::fromHex("612e205be38389e383a1e382a4e383b3e5908d5d204558414d504c45")
        << match << none;
    QTest::newRow("jp field: [ドメイン名], code page 932")
        << jp << QByteArray::fromHex("5b836883818343839396bc5d204558414d504c452e4a500a") << match
        << none;
    QTest::newRow("jp field: [ドメイン名], ISO-2022-JP")
        << jp << QByteArray::fromHex("5b1b244225492561252425734c3e1b28425d204558414d504c452e4a50")
        << match << none;
    // ISO-2022-JP has more than one escape sequence for entering the Japanese set and for leaving
    // it. This row differs from the one above only in those, and must get the same verdict.
    QTest::newRow("jp field: [ドメイン名], ISO-2022-JP with ESC $ @ and ESC ( J")
        << jp << QByteArray::fromHex("5b1b244025492561252425734c3e1b284a5d204558414d504c452e4a50")
        << match << none;
    // The bytes stop after three whole characters, so the closing part of the field name is
    // missing and the rule must not match on the beginning alone.
    QTest::newRow("jp field: [ドメイン名] cut in the middle")
        << jp << QByteArray::fromHex("5be38389e383a1e382a4") << error
        << kNotRecord + QString::fromUtf16(u"[ドメイ");
    QTest::newRow("jp field: another field is no record")
        << jp << Utf8(u"[登録者名]                      例示\n") << error
        << kNotRecord + QString::fromUtf16(u"[登録者名]                      例示");
}

void TestWhoisClassify::verdicts() {
    QFETCH(WhoisRegistry, registry);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, reason);

    // Starts with a reason already set. On a match or no match the expected text is empty, so a
    // call that left the old reason in place would fail the comparison.
    ErrorReason why(ReasonCode::CheckAborted);  // left over
    QCOMPARE(ClassifyResponse(answer, registry, &why), result);
    QCOMPARE(why.text(), reason);
    // The reason pointer may be left out, and the result must not depend on it.
    QCOMPARE(ClassifyResponse(answer, registry), result);
}

// Given the name asked, a .com/.net record must be of that name: the record of another name
// would show its dates and registrar under the name asked.
void TestWhoisClassify::nameAsked_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("unnamed");  // the result without the name, as before

    const int match = RESULT_MATCH;
    const int free = RESULT_NO_MATCH;
    const int error = RESULT_ERROR;
    // The name is quoted as the record writes it, in capitals, not as it was asked.
    const QString another = QStringLiteral("the record is of another name: EXAMPLE.COM");
    QTest::newRow("the name asked")
        << QByteArray("example.com") << kComTaken << match << QString() << match;
    QTest::newRow("letter case ignored")
        << QByteArray("Example.COM") << kComTaken << match << QString() << match;
    QTest::newRow("another name") << QByteArray("other.com") << kComTaken << error << another
                                  << match;
    // "my-example.com" ends with "example.com", so a comparison by suffix would accept the record.
    // The whole name has to be equal.
    QTest::newRow("a longer name that ends the same")
        << QByteArray("my-example.com") << kComTaken << error << another << match;
    QTest::newRow("host records, then the record of the name asked")
        << QByteArray("example.com") << kHostRecords + kComTaken << match << QString() << match;
    // With the name given, the record of EXAMPLE.COM doesn't count and the not-found line decides:
    // free. Without it, the same answer holds both a record and a not-found line, which is an
    // error.
    QTest::newRow("No match beside a record of another name")
        << QByteArray("free-name.com") << kComTaken + "No match for \"FREE-NAME.COM\".\r\n"
        << free << QString() << error;
}

void TestWhoisClassify::nameAsked() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(int, unnamed);

    ErrorReason why(ReasonCode::CheckAborted);  // left over
    QCOMPARE(ClassifyResponse(answer, WhoisRegistry::ComNet, &why, name), result);
    QCOMPARE(why.text(), reason);
    // Without a name the record is not checked against one, so the record of another name is still
    // a match here.
    QCOMPARE(ClassifyResponse(answer, WhoisRegistry::ComNet), unnamed);
}

// The reason quotes the first non-blank line as text, cut to 120 characters.
void TestWhoisClassify::reasonExcerpt_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("excerpt");

    QTest::newRow("300 ASCII characters: the first 120") << QByteArray(300, 'x') + "\n"
                                                         << QString(120, QLatin1Char('x'));
    QTest::newRow("exactly 120 characters stay whole")
        << QByteArray(120, 'y') << QString(120, QLatin1Char('y'));
    // One such character takes three bytes in UTF-8. The answer is 600 bytes long, and a cut at
    // 120 bytes would leave only 40 characters in place of 120.
    const QString kanji = QString::fromUtf16(u"混").repeated(200);
    QTest::newRow("UTF-8: 120 characters, not 120 bytes") << kanji.toUtf8() << kanji.left(120);
    // An emoji takes two UTF-16 units in a QString. 119 letters and one emoji are 120 characters
    // but 121 units, hence left(121); a cut at 120 units would leave half a surrogate pair.
    const QString emoji = QString(119, QLatin1Char('a')) + QString::fromUtf16(u"😀😀");
    QTest::newRow("a character outside the BMP is not split") << emoji.toUtf8() << emoji.left(121);
    QTest::newRow("ISO-2022-JP line is decoded")
        << Jis(u"混雑しています。\r\n") << QString::fromUtf16(u"混雑しています。");
    QTest::newRow("code page 932 line is decoded")
        << Cp932(u"混雑しています。\r\n") << QString::fromUtf16(u"混雑しています。");
    // The literal is split after \x01 because the "a" of "again" is a hex digit and would be read
    // as part of the escape. The blanks made from the leading tab and the line end are trimmed
    // away.
    QTest::newRow("control characters become blanks") << QByteArray(
                                                             " \tBusy\tnow\x01"
                                                             "again\x7f!\r\n")
                                                      << QStringLiteral("Busy now again !");
}

void TestWhoisClassify::reasonExcerpt() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, excerpt);

    // The excerpt must not depend on the registry, so Japanese encodings are decoded for a
    // .com/.net answer as well.
    for (const WhoisRegistry registry : {WhoisRegistry::ComNet, WhoisRegistry::Jp}) {
        ErrorReason reason;
        QCOMPARE(ClassifyResponse(answer, registry, &reason), int(RESULT_ERROR));
        QCOMPARE(reason.text(), kNotRecord + excerpt);
    }
}

// Answers the registries really sent, read where they are kept beside the source tree (they
// belong to other projects and are not part of this one). Each must get the verdict its
// manifest gives.
void TestWhoisClassify::realWorldAnswers_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<WhoisRegistry>("registry");
    QTest::addColumn<int>("result");

    REAL_ANSWERS_OR_SKIP(answers, RealAnswerSet::TwoRegistries);
    for (const QJsonValue &value : answers.fixtures()) {
        const QJsonObject fixture = value.toObject();
        const QString suffix = fixture.value(QStringLiteral("suffix")).toString();
        // None marks a suffix that neither branch below knows. The .jp test is by ending, so that
        // "ne.jp" and "co.jp" are covered along with "jp".
        WhoisRegistry registry = WhoisRegistry::None;
        if (suffix == QLatin1String("com") || suffix == QLatin1String("net"))
            registry = WhoisRegistry::ComNet;
        else if (suffix.endsWith(QLatin1String("jp")))
            registry = WhoisRegistry::Jp;
        const int result = ExpectedResult(fixture);
        // Stops on an entry whose suffix is unknown or whose expected result is negative, naming
        // its id, so that a bad manifest entry fails the test and is not skipped silently.
        // QVERIFY2 returns from this function, so no later rows are added.
        QVERIFY2(registry != WhoisRegistry::None && result >= 0,
                 qPrintable(fixture.value(QStringLiteral("id")).toString()));
        // The row holds only the path; the file is read when the row runs, so a missing one fails
        // that row alone.
        QTest::newRow(qPrintable(fixture.value(QStringLiteral("id")).toString()))
            << answers.answerPath(fixture) << registry << result;
    }
}

void TestWhoisClassify::realWorldAnswers() {
    QFETCH(QString, file);
    QFETCH(WhoisRegistry, registry);
    QFETCH(int, result);

    QFile answer(file);
    QVERIFY2(answer.open(QIODevice::ReadOnly), qPrintable(file));
    ErrorReason reason;
    QCOMPARE(ClassifyResponse(answer.readAll(), registry, &reason), result);
    // The reason texts of real answers are not compared, only that a reason is set for an error
    // and for no other result.
    QCOMPARE(reason.isNull(), result != RESULT_ERROR);
}

// No GUI is needed, so the test runs under a QCoreApplication. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWhoisClassify)
#include "tst_whoisclassify.moc"
