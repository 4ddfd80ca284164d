/*
 * Feeds WHOIS answers, written out here or read from collected files, to JudgeWhois and
 * JudgeWhoisAnswer, and checks the result, the reason text and the rate-limit flag that come back.
 * Qt Test fills a table from the slot whose name ends in _data, then runs the slot of the same
 * name once per row, which pulls its columns with QFETCH. Many rows work in pairs: the same
 * wording stands in other surroundings or under another TLD, and the two expected verdicts
 * together fix a rule. Further slots cover rule lookup by TLD, platform signatures, character sets
 * and judging with WhoisScope::CarryOver. The slots share just the constants and builders at the
 * top, so their order does not matter.
 */
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include "outcome/verdict.h"
#include "support/realanswers.h"
#include "whois/whoisplatforms.h"
#include "whois/whoisrules.h"
#include "whois/whoisverdict.h"

namespace {

// Prefix of the reason for an answer that fits no rule. The rows append the first line that is not
// blank, with its outer spaces gone: "\n  Welcome to the server.\nType help for help.\n" must give
// "not a record: Welcome to the server.".
const QString kNotRecord = QStringLiteral("not a record: ");
// The whole expected reason when a record and a not-found line contradict each other. It quotes no
// line of the answer, so the generic, .com and .jp rows can share it.
const QString kBoth = QStringLiteral("the answer holds both a record and a not-found line");

// Takes a UTF-16 literal so that the bytes do not depend on the character set the compiler gives
// narrow strings. fromUtf16 without a length reads up to the terminating zero, so the text must
// not hold a zero character itself.
QByteArray Utf8(const char16_t *text) {
    return QString::fromUtf16(text).toUtf8();
}

// Terms of use in the shape many registries append to every answer, records and not-found
// answers alike; they speak of excessive querying and of rights reserved.
const QByteArray kTerms =
    ">>> Last update of WHOIS database: 2026-03-14T09:26:53Z <<<\n"
    "\n"
    "TERMS OF USE: You are not authorized to access or query our WHOIS database\n"
    "through the use of high-volume, automated, electronic processes. Excessive querying\n"
    "of the database will lead to the suspension of access. The registry reserves the right\n"
    "to modify these terms; see whether a name is available for registration at any time.\n"
    "Copyright (c) 2026 Example Registry. All rights reserved.\n";

// The registry-neutral record layout most gTLD registries send.
QByteArray IcannRecord(const QByteArray &name) {
    // The name goes in exactly as given, so a row picks the letter case or the Unicode form it
    // wants to test. kTerms closes the record, which means that a row built on this also checks
    // that "Excessive querying", "available for registration" and "All rights reserved" in the
    // terms do not sway the verdict.
    return "Domain Name: " + name +
           "\n"
           "Registry Domain ID: D1234567-EXAMPLE\n"
           "Registrar WHOIS Server: whois.registrar.example\n"
           "Updated Date: 2026-01-05T10:00:00Z\n"
           "Creation Date: 2011-02-03T04:05:06Z\n"
           "Registrar: Example Registrar, Inc.\n"
           "Domain Status: clientTransferProhibited "
           "https://icann.org/epp#clientTransferProhibited\n"
           "Name Server: NS1.EXAMPLE.NET\n"
           "DNSSEC: unsigned\n" +
           kTerms;
}

}  // namespace

// The verdict on an answer by the rules of the queried name's TLD.
class TestWhoisVerdict : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its table by name: verdicts_data is not run as a test but called
    // to fill the table for verdicts. Renaming one of the two without the other leaves the QFETCH
    // calls with no data. outcome and platforms have no partner and run once.
    void verdicts_data();
    void verdicts();
    void rulesByTld_data();
    void rulesByTld();
    void outcome();
    void realWorld_data();
    void realWorld();
    void carryOver_data();
    void carryOver();
    void platforms();
    void encodings_data();
    void encodings();
};

// The columns fix the order and the types of what a row streams in. A bare string literal is
// stored as a QString, which suits tld; name and answer are byte columns, so their literals are
// wrapped in QByteArray or joined to kTerms, which is one already.
void TestWhoisVerdict::verdicts_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("rateLimited");

    // Expected reason of a match or a free name. QString's comparison treats a null and an empty
    // string as equal, so these rows accept either; the null case is tested in outcome and
    // realWorld.
    const QString none;
    // The result column is declared as int, and QTest checks the type of a streamed value against
    // its column. Copying the constants into int variables keeps the rows short and gives them the
    // type that the column expects.
    const int match = RESULT_MATCH;
    const int free = RESULT_NO_MATCH;
    const int error = RESULT_ERROR;
    // The return type is spelled out because a lambda would otherwise deduce a return by value,
    // dropping the reference, and a QTestData cannot be copied. The rows stream their values into
    // the very object that newRow put in the table.
    const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };

    // Generic gTLD layouts.
    row("org: taken, ICANN layout, terms mention excessive querying")
        << "org" << QByteArray("example.org") << IcannRecord("EXAMPLE.ORG") << match << none
        << false;
    // The not-found line comes first and kTerms after it. The terms mention excessive querying,
    // yet the flag stays false: a clear verdict outweighs words that would mean a rate limit in an
    // answer without one.
    row("org: free, Domain not found.") << "org" << QByteArray("free-name.org")
                                        << "Domain not found.\n" + kTerms << free << none << false;
    row("aero: free, NOT FOUND") << "aero" << QByteArray("free-name.aero") << "NOT FOUND\n" + kTerms
                                 << free << none << false;
    row("biz: free, No Data Found") << "biz" << QByteArray("free-name.biz")
                                    << "No Data Found\n" + kTerms << free << none << false;
    row("berlin: free, The queried object does not exist")
        << "berlin" << QByteArray("free-name.berlin")
        << "The queried object does not exist: no matching objects found\n" + kTerms << free << none
        << false;
    row("wales: free, has not been registered")
        << "wales" << QByteArray("free-name.wales")
        << "This domain name has not been registered.\n" + kTerms << free << none << false;
    row("by: free, Object does not exist")
        << "by" << QByteArray("free-name.by") << QByteArray("Object does not exist\r\n") << free
        << none << false;
    // kTerms holds the same words in mid-sentence ("is available for registration at any time"),
    // and records ending in kTerms must still be a match. Here the words close their line, and
    // that place is what separates a statement on the name from a remark in the terms.
    row("love: free, is available for registration at the end of the line")
        << "love" << QByteArray("free-name.love")
        << ">>> Domain free-name.love is available for registration\n" + kTerms << free << none
        << false;
    // The verdict stands in a line that starts with a percent sign, as it does in the .ir row
    // below, so such lines cannot simply be dropped as comments before the wording is looked for.
    row("br: free, No match for in a comment line")
        << "br" << QByteArray("free-name.br")
        << QByteArray("% Copyright (c) Example\n%\n% No match for free-name.br\n%\n") << free
        << none << false;
    row("ir: free, no entries found in a comment line")
        << "ir" << QByteArray("free-name.ir")
        << QByteArray("% This is the Whois server.\n%ERROR:101: no entries found\n") << free << none
        << false;
    row("se: free, domain \"X\" not found.")
        << "se" << QByteArray("free-name.se")
        << QByteArray("# Copyright\n# All rights reserved.\ndomain \"free-name.se\" not found.\n")
        << free << none << false;

    // ccTLD layouts of a record.
    row("at: domain: X") << "at" << QByteArray("example.at")
                         << QByteArray(
                                "% Copyright (c)2026 by Example\n%\ndomain:         example.at\n"
                                "registrant:     EX1234-NICAT\nnserver:        ns1.example.at\n")
                         << match << none << false;
    // The query is in capitals and the record in small letters, the reverse of the first row.
    // Names have to be compared without regard to case on both sides.
    row("dk: Domain: X, upper-case query") << "dk" << QByteArray("EXAMPLE.DK")
                                           << QByteArray(
                                                  "# Hello 192.0.2.1.\n#\nDomain:      "
                                                  "         example.dk\nStatus:    Active\n")
                                           << match << none << false;
    // The label has nothing after its colon, so its value is taken from the line below, whose
    // indentation is not part of the name.
    row("uk: Domain name: with the name on the next line")
        << "uk" << QByteArray("example.uk")
        << QByteArray(
               "\n    Domain name:\n        example.uk\n\n    Registrar:\n        Example "
               "Ltd\n")
        << match << none << false;
    // The line below the label reads "EXAMPLE.TK is Active". The name ends at the first space;
    // comparing the whole line with example.tk would turn this record into one of another name.
    row("tk: Domain name: next line, name then words")
        << "tk" << QByteArray("example.tk")
        << QByteArray(
               "\n   Domain name:\n      EXAMPLE.TK is Active\n\n   Owner contact:\n"
               "      Organization: Example Ltd\n")
        << match << none << false;
    row("fi: dotted label") << "fi" << QByteArray("example.fi")
                            << QByteArray(
                                   "domain.............: example.fi\nstatus.............: "
                                   "Registered\n")
                            << match << none << false;
    row("nz: domain_name with 200 Active")
        << "nz" << QByteArray("example.nz")
        << QByteArray(
               "version: 8.7\ndomain_name: example.nz\nquery_status: 200 Active\n"
               "domain_dateregistered: 2010-01-01T00:00:00+13:00\n")
        << match << none << false;
    row("ch: label and tab") << "ch" << QByteArray("example.ch")
                             << QByteArray("Domain name\texample.ch\n\nRegistrar\tExample AG\n")
                             << match << none << false;
    row("bracketed label") << "xyz" << QByteArray("example.xyz")
                           << QByteArray("[Domain Name]   EXAMPLE.XYZ\n[Status]   Active\n")
                           << match << none << false;
    // The value is "xn--fl-fka.se (föl.se)". The first word is compared with the query and the
    // Unicode form in brackets is left aside, much as the words after the name are in the .tk row.
    row("se: ACE name with its Unicode form after it")
        << "se" << QByteArray("xn--fl-fka.se")
        << QByteArray("state:            active\ndomain:           xn--fl-fka.se (f\xc3\xb6l.se)\n")
        << match << none << false;
    // This row and the next cross the two spellings of one name: xn--fl-fka is the ACE form of
    // föl. Both sides must be brought to a common form first. The record here has a capital Ö, so
    // case folding has to reach beyond ASCII letters.
    row("record in Unicode form, query in ACE")
        << "org" << QByteArray("xn--fl-fka.org") << IcannRecord("F\xc3\x96L.ORG") << match << none
        << false;
    row("query in Unicode form, record in ACE")
        << "org" << QByteArray("f\xc3\xb6l.org") << IcannRecord("XN--FL-FKA.ORG") << match << none
        << false;
    // The "query : X" line merely repeats the question, and the next two rows have it without a
    // record. What makes this a match is the fields below it, the domain name and the registrant
    // under Korean labels.
    row("kr: query : X followed by fields")
        << "kr" << QByteArray("example.kr")
        << Utf8(
               u"query : example.kr\n\n\n# KOREAN(UTF8)\n\n도메인이름                  : "
               u"example.kr\n등록인                      : 예시\n")
        << match << none << false;
    // The same echo line as in the row above, now followed by a not-found sentence. Were the echo
    // read as a record, the answer would hold both and end as an error with kBoth.
    row("kr: the echo alone, English not-found sentence")
        << "kr" << QByteArray("free-name.kr")
        << Utf8(
               u"query : free-name.kr\n\n# KOREAN(UTF8)\n\n상기 도메인이름은 등록되어 있지 "
               u"않습니다.\n\n# ENGLISH\n\nThe requested domain was not found in the Registry.\n")
        << free << none << false;
    // With no field and no not-found sentence the echo proves nothing either way, so the result is
    // an error and the reason quotes the echo line itself.
    row("kr: the echo alone, nothing else")
        << "kr" << QByteArray("example.kr") << QByteArray("query : example.kr\n\n# KOREAN(UTF8)\n")
        << error << kNotRecord + "query : example.kr" << false;

    // Free answers in a record's shape: the registry's own status decides.
    row("de: Domain: X then Status: free")
        << "de" << QByteArray("free-name.de") << QByteArray("Domain: free-name.de\nStatus: free\n")
        << free << none << false;
    // The counterpart of the row above: both begin with "Domain: X", and the value of Status tells
    // them apart, "connect" for a registered name and "free" for one that is not.
    row("de: taken") << "de" << QByteArray("example.de")
                     << QByteArray(
                            "Domain: example.de\nNserver: ns1.example.net\nStatus: "
                            "connect\nChanged: 2026-01-01T00:00:00+01:00\n")
                     << match << none << false;
    // The status value is padded with spaces on the left and followed by a carriage return, while
    // the first line ends in a plain newline. Padding and a mix of line ends within one answer
    // must not hide the value.
    row("it: Status: AVAILABLE") << "it" << QByteArray("free-name.it")
                                 << QByteArray(
                                        "Domain:             free-name.it\nStatus:        "
                                        "     AVAILABLE\r\n")
                                 << free << none << false;
    row("eu: Status: AVAILABLE after the terms")
        << "eu" << QByteArray("free-name.eu")
        << QByteArray(
               "% The WHOIS service is provided by the registry.\n\nDomain: free-name.eu\n"
               "Script: LATIN\n\nStatus: AVAILABLE\n")
        << free << none << false;
    // Same layout as the free .it answer, with "ok" in place of "AVAILABLE". The two lines are
    // enough for a match here, whereas a lone "Domain: X" under an unknown TLD, further down, is
    // not.
    row("it: taken, Status: ok") << "it" << QByteArray("example.it")
                                 << QByteArray(
                                        "Domain:             example.it\nStatus:             ok\n")
                                 << match << none << false;
    row("ai: Domain Status: No Object Found")
        << "ai" << QByteArray("free-name.ai")
        << "Domain Name: free-name.ai\nDomain Status: No Object Found\n" + kTerms << free << none
        << false;
    row("cx: taken") << "cx" << QByteArray("example.cx") << IcannRecord("example.cx") << match
                     << none << false;
    // Read together with the earlier .nz row: both have a domain_name line holding the name asked,
    // and query_status decides, "200 Active" for taken and "220 Available" for free.
    row("nz: domain_name with 220 Available")
        << "nz" << QByteArray("free-name.nz")
        << QByteArray("domain_name: free-name.nz\nquery_status: 220 Available\n") << free << none
        << false;
    row("nl: X is free") << "nl" << QByteArray("free-name.nl")
                         << QByteArray("free-name.nl is free\n") << free << none << false;
    row("cn: No matching record.")
        << "cn" << QByteArray("free-name.cn") << QByteArray("No matching record.\r\n") << free
        << none << false;
    row("ch: The domain name is not registered.")
        << "ch" << QByteArray("free-name.ch") << QByteArray("The domain name is not registered.\n")
        << free << none << false;
    row("ru: No entries found for the selected source(s).")
        << "ru" << QByteArray("free-name.ru")
        << QByteArray("% TCI Whois Service.\n\nNo entries found for the selected source(s).\n")
        << free << none << false;
    // A free answer in a record's shape from a registry without rules of its own: the name
    // label holds the name, but no field of a registered name has a value.
    row("unknown TLD: record shape with Status: free") << "zz" << QByteArray("free-name.zz")
                                                       << QByteArray(
                                                              "Domain: free-name.zz\nStatus: "
                                                              "free\n")
                                                       << free << none << false;
    row("unknown TLD: record shape with No Object Found")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray("Domain Name: free-name.zz\nDomain Status: No Object Found\n") << free << none
        << false;
    // A wording one registry was seen to print counts for it, beside the generic ones.
    row("tw: No Found") << "tw" << QByteArray("free-name.tw") << QByteArray("No Found\r\n") << free
                        << none << false;
    // The same bytes as in the .tw row, judged for a TLD without that wording. The expected result
    // is an error rather than a free name, because a wording learned from one registry is not
    // applied to others.
    row("No Found is no generic wording")
        << "zz" << QByteArray("free-name.zz") << QByteArray("No Found\r\n") << error
        << kNotRecord + "No Found" << false;
    row("aw: X is free, the name asked")
        << "aw" << QByteArray("free-name.aw") << QByteArray("free-name.aw is free\n") << free
        << none << false;
    // Partner of the row above. The sentence has the right form but speaks of other.aw, while
    // example.aw was asked, so the name inside the phrase has to be compared before the phrase may
    // count.
    row("aw: another name is free")
        << "aw" << QByteArray("example.aw") << QByteArray("other.aw is free\n") << error
        << kNotRecord + "other.aw is free" << false;
    // A wording of one registry is no verdict for another.
    row("de: a generic not-found wording is not DENIC's")
        << "de" << QByteArray("free-name.de") << QByteArray("Domain not found.\n") << error
        << kNotRecord + "Domain not found." << false;
    // The record is complete and the contradicting line stands by itself after the terms. Neither
    // side wins; the judge reports an error instead of picking one. A not-found phrase inside a
    // field's value is another case and leaves a record valid, as later rows show.
    row("org: a record then a not-found line")
        << "org" << QByteArray("example.org") << IcannRecord("EXAMPLE.ORG") + "\nNOT FOUND\n"
        << error << kBoth << false;

    // A record of another name.
    row("org: record of another name")
        << "org" << QByteArray("example.org") << IcannRecord("OTHER-EXAMPLE.ORG") << error
        << QStringLiteral("the record is of another name: OTHER-EXAMPLE.ORG") << false;
    // "example.de.evil" begins with the name asked, so a test by prefix or by substring would call
    // this a match. The whole name is compared, and the reason gives the name as the record spells
    // it.
    row("de: record of another name")
        << "de" << QByteArray("example.de")
        << QByteArray("Domain: example.de.evil\nStatus: connect\n") << error
        << QStringLiteral("the record is of another name: example.de.evil") << false;
    row("a name that only begins with the queried one")
        << "io" << QByteArray("example.io") << QByteArray("Domain Name: example.io.other.net\n")
        << error << QStringLiteral("the record is of another name: example.io.other.net") << false;

    // Reserved, blocked, premium.
    row("reserved: Status: reserved")
        << "xyz" << QByteArray("nic.xyz")
        << "Domain Name: nic.xyz\nDomain Status: Reserved\n" + kTerms << error
        << QStringLiteral("reserved: Domain Status: Reserved") << false;
    // The reason is the kind of refusal, a colon and the line as it was sent. The terms appended
    // here also say "All rights reserved.", and so do the free and taken rows built on kTerms,
    // which must not be called reserved for that.
    row("reserved: the name is reserved")
        << "org" << QByteArray("reserved.org")
        << "The domain reserved.org is reserved by the registry.\n" + kTerms << error
        << QStringLiteral(
               "reserved: The domain reserved.org is reserved by "
               "the registry.")
        << false;
    row("blocked") << "shop" << QByteArray("brand.shop")
                   << QByteArray("This name is blocked under a trademark protection service.\n")
                   << error
                   << QStringLiteral(
                          "blocked: This name is blocked under a trademark protection service.")
                   << false;
    // NOT FOUND stands on its own line below and would make the name free. The premium statement
    // names the domain that was asked and outweighs it, so the caller gets an error with the
    // reason instead of a free name.
    row("premium") << "app" << QByteArray("cars.app")
                   << QByteArray("Domain cars.app is a premium domain name.\nNOT FOUND\n") << error
                   << QStringLiteral("premium: Domain cars.app is a premium domain name.") << false;
    // The order is turned round from the premium row: NOT FOUND comes first and the refusal
    // second, and the refusal still wins. The phrase also contains "available for registration",
    // so the negated form has to be told from the plain one, which means free.
    row("not available for registration")
        << "au" << QByteArray("nic.au")
        << QByteArray("NOT FOUND\nThis name is not available for registration.\n") << error
        << QStringLiteral(
               "not available for registration: This name is not available for registration.")
        << false;
    // The opposite of the two rows above. The .de rules bring their own sign of a free name,
    // "Status: free", and it decides even though the comment line speaks of both blocked and
    // reserved names.
    row("de: own not-found decides over a reserved wording elsewhere")
        << "de" << QByteArray("free-name.de")
        << QByteArray(
               "% Some names are blocked for reasons; this one is reserved.\n"
               "Domain: free-name.de\nStatus: free\n")
        << free << none << false;

    // Rate limits count only without a record and without a not-found wording.
    row("rate: limit exceeded") << "de" << QByteArray("example.de")
                                << QByteArray(
                                       "% Error: 55000000002 Connection refused; access control "
                                       "limit exceeded\n")
                                << error
                                << QStringLiteral(
                                       "rate limited: % Error: 55000000002 Connection refused; "
                                       "access control limit exceeded")
                                << true;
    // The blank first line is skipped and the reason holds the sentence without its line end. In
    // the rate rows the result is a plain error; the flag in the last column is what sets them
    // apart from the other errors.
    row("rate: Too many requests")
        << "io" << QByteArray("example.io") << QByteArray("\r\nToo many requests, slow down.\r\n")
        << error << QStringLiteral("rate limited: Too many requests, slow down.") << true;
    // The number stands between the words, "quota of 100 per hour exceeded", so looking for the
    // fixed text "quota exceeded" would miss this line. The reason keeps the leading "-7: %" as
    // sent.
    row("rate: quota exceeded") << "eu" << QByteArray("example.eu")
                                << QByteArray("-7: %Query quota of 100 per hour exceeded\n")
                                << error
                                << QStringLiteral(
                                       "rate limited: -7: %Query quota of 100 per hour exceeded")
                                << true;
    row("rate: Query rate of")
        << "pl" << QByteArray("example.pl")
        << QByteArray("Query rate of 10 per minute is over the limit.\n") << error
        << QStringLiteral("rate limited: Query rate of 10 per minute is over the limit.") << true;
    // The words "excessive querying" also occur in kTerms, where they do not matter because a
    // verdict stands beside them. Here nothing else is in the answer, and the same words become a
    // rate limit.
    row("rate: excessive querying notice alone")
        << "org" << QByteArray("example.org")
        << QByteArray("WHOIS LIMIT: excessive querying from your address.\n") << error
        << QStringLiteral("rate limited: WHOIS LIMIT: excessive querying from your address.")
        << true;
    row("rate: try again later") << "co" << QByteArray("example.co")
                                 << QByteArray("Server busy. Please try again later.\n") << error
                                 << QStringLiteral(
                                        "rate limited: Server busy. Please try again later.")
                                 << true;
    // "limit exceeded" sits in a later sentence of the terms while NOT FOUND has a line to itself,
    // so the name is free. When both kinds of wording share one statement, as in the first
    // adversarial row below, the limit wins.
    row("rate wording in a not-found answer's terms")
        << "org" << QByteArray("free-name.org")
        << QByteArray(
               "NOT FOUND\n\nTerms of use: do not query too often; "
               "limit exceeded queries are dropped.\n")
        << free << none << false;
    // Shows that the check for a rate limit reaches .com answers too. The reason is the full line
    // with its carriage return and newline removed.
    row("com: connection limit") << "com" << QByteArray("example.com")
                                 << QByteArray(
                                        "Your connection limit exceeded. Please slow down and try "
                                        "again later.\r\n")
                                 << error
                                 << QStringLiteral(
                                        "rate limited: Your connection limit exceeded. Please "
                                        "slow down and try again later.")
                                 << true;

    // Layouts of a record: dotted and tab leaders, a section heading, "Domain X" without a
    // colon, labels in several languages, the root dot.
    row("dotted leader after the colon") << "tg" << QByteArray("example.tg")
                                         << QByteArray(
                                                "Domain:.............example.tg\n"
                                                "Registered:.........2001-02-03\n"
                                                "Expiration:.........2031-02-03\n")
                                         << match << none << false;
    // The dots come before the colon here and after it in the row above. In both places they are
    // filler: taken as part of the label they would hide it, and taken as part of the value they
    // would spoil the name.
    row("dotted leader before the colon") << "kz" << QByteArray("example.kz")
                                          << QByteArray(
                                                 "Domain Name............: example.kz\n"
                                                 "Creation date..........: 2001-02-03\n")
                                          << match << none << false;
    row("dotted leader of another name")
        << "tn" << QByteArray("example.tn")
        << QByteArray("Domain name.........: other.tn\nCreation date.......: 2001-02-03\n") << error
        << QStringLiteral("the record is of another name: other.tn") << false;
    row("tab leader: taken") << "lt" << QByteArray("example.lt")
                             << QByteArray(
                                    "Domain:\t\t\texample.lt\nStatus:\t\t\tregistered\n"
                                    "Registered:\t\t2001-02-03\n")
                             << match << none << false;
    // Two tests in one: runs of tabs separate label and value, and the value "available" in small
    // letters turns an answer in a record's shape into a free one. The row above has the same
    // layout with "registered".
    row("tab leader: Status available")
        << "lt" << QByteArray("free-name.lt")
        << QByteArray(
               "% Hello, this is the registry.\n%\n"
               "Domain:\t\t\tfree-name.lt\nStatus:\t\t\tavailable\n")
        << free << none << false;
    // "Domain:" is empty, as in the .uk layout, but the line below is a labelled field and not a
    // bare name. Taking that whole line as the value would give "Name: example.zz"; it has to be
    // read as a field of its own.
    row("section heading, then name: X")
        << "zz" << QByteArray("example.zz")
        << QByteArray("Domain:\n   Name: example.zz\n   Created: 2001-02-03\n") << match << none
        << false;
    row("heading, Query: X and fields")
        << "cm" << QByteArray("example.cm")
        << QByteArray(
               "Domain Information\nQuery: example.cm\nStatus: Delegated\n"
               "Created: 07 Oct 2009 10:02 WAT\n")
        << match << none << false;
    // "Not Registered" contains "Registered", so a search for the shorter word would report a
    // taken name. As with the Korean echo, "Query: X" is no proof of a record by itself; the
    // status line decides.
    row("heading, Query: X, Status: Not Registered")
        << "cm" << QByteArray("free-name.cm")
        << QByteArray("Domain Information\nQuery: free-name.cm\nStatus: Not Registered\n") << free
        << none << false;
    // The status label is alone on its line too, so the rule that takes a value from the line
    // below applies to fields other than the name. Without it, "Available" would be a stray line
    // and the answer would lose its verdict.
    row("labels alone, values below: free")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray("Domain name:\n    free-name.zz\n\nStatus:\n    Available\n") << free << none
        << false;
    row("labels alone, values below: taken")
        << "zz" << QByteArray("example.zz")
        << QByteArray(
               "Domain name:\n    example.zz\n\nRegistrar:\n    Example Ltd\n\n"
               "Name servers:\n    ns1.example.net\n")
        << match << none << false;
    // Limits the rule that an empty label takes the next line. "Registrar:" is followed by a blank
    // line, so it stays empty; if it reached across the gap, the not-found sentence would become
    // the registrar and the free name would look registered.
    row("a label alone, then a blank line and a not-found sentence")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray(
               "Domain name:\n    free-name.zz\n\nRegistrar:\n\n"
               "This domain name has not been registered.\n")
        << free << none << false;
    // The same limit for the name itself: reading past the blank line would make "No entries found
    // in the database" the domain name, and the answer would seem to be about another name.
    row("a name label alone, then a not-found line")
        << "fr" << QByteArray("free-name.fr")
        << QByteArray("domain_name:\n\nNo entries found in the database\n") << free << none
        << false;
    // "State" is a status label in the .se and .ru answers of this table, so the label alone
    // cannot rule the line out. "Free State" is the region in a contact's address, and the word
    // "Free" in it must not make a record with a registrar count as free.
    row("a contact's State: Free State is no status of the name")
        << "za" << QByteArray("example.co.za")
        << QByteArray(
               "Domain Name: example.co.za\nRegistrar: Example Registrar\n\n"
               "Registrant:\n  City: Bloemfontein\n  State: Free State\n")
        << match << none << false;
    row("Domain X (ACTIVE) without a colon")
        << "kg" << QByteArray("example.kg")
        << QByteArray(
               "% The registry's server\n\nDomain EXAMPLE.KG (ACTIVE)\n\n"
               "Record created: Tue Feb 10 09:42:42 2004\n")
        << match << none << false;
    // "Domain X" without a colon opens both .kg answers, so it cannot settle the matter alone. The
    // row above adds "(ACTIVE)" and a creation line; this one adds a not-found statement. The name
    // also comes in mixed case, "free-name.KG".
    row("Domain X, then Data not found")
        << "kg" << QByteArray("free-name.kg")
        << QByteArray(
               "Domain free-name.KG\n\nData not found. This name is available for "
               "registration.\n")
        << free << none << false;
    // The verdict is a single word on the first line, above the line with the name. A judge that
    // stopped at "Domain: X", or that looked for a status after it, would miss it.
    row("leading Available above Domain: X")
        << "africa" << QByteArray("free-name.africa")
        << QByteArray(
               "Available\nDomain: free-name.africa\n\n# The use of this service is subject "
               "to terms.\n")
        << free << none << false;
    row("name: no existe") << "cl" << QByteArray("free-name.cl")
                           << QByteArray("free-name.cl: no existe\n") << free << none << false;
    row("Spanish labels") << "ve" << QByteArray("ejemplo.ve")
                          << QByteArray(
                                 "   Nombre de Dominio: ejemplo.ve\n"
                                 "   Fecha de Creacion: 2001-02-03\n")
                          << match << none << false;
    row("French labels") << "zz" << QByteArray("exemple.zz")
                         << Utf8(u"Nom de domaine : exemple.zz\nDate de création : 2001-02-03\n")
                         << match << none << false;
    row("German labels") << "zz" << QByteArray("beispiel.zz")
                         << Utf8(u"Domäne: beispiel.zz\nErstellt: 2001-02-03\n") << match << none
                         << false;
    // The name stands in the middle of the statement, between the word for domain and the words
    // for not found, so the wording is not one unbroken phrase. The accented letters arrive as
    // UTF-8 bytes.
    row("Portuguese not-found statement")
        << "zz" << QByteArray("livre.zz")
        << Utf8(u"% Servidor de exemplo\n\nDomínio livre.zz não encontrado.\n") << free << none
        << false;
    row("Korean labels") << "zz" << QByteArray("example.zz")
                         << Utf8(u"도메인이름 : example.zz\n등록일 : 2010. 01. 01.\n") << match
                         << none << false;
    // Before the label can be recognised, the item letter with its dot and the square brackets
    // have to come off: "a. [ドメイン名]  EXAMPLE.ZZ" is the label for domain name with the value
    // EXAMPLE.ZZ.
    row("Japanese labels, item letters")
        << "zz" << QByteArray("example.zz")
        << Utf8(u"a. [ドメイン名]  EXAMPLE.ZZ\nf. [登録年月日]  2001/02/03\n") << match << none
        << false;
    // A name written out in full ends in the dot of the DNS root. It is dropped before the
    // comparison, or "EXAMPLE.ZZ." would count as a record of another name.
    row("root dot after the name")
        << "zz" << QByteArray("example.zz")
        << QByteArray("Domain Name: EXAMPLE.ZZ.\nRegistrar: Example Registrar\n") << match << none
        << false;
    // "N/A", "-" and "(none)" fill the places of missing values. Taken as real values they would
    // make three fields of a registered name and a false match. No not-found wording is present
    // either, so the outcome is an error and not a free name.
    row("fields that stand for none are no registration")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray(
               "Domain Name: free-name.zz\nRegistrar: N/A\nCreation Date: -\n"
               "Name Server: (none)\n")
        << error << kNotRecord + "Domain Name: free-name.zz" << false;
    row("a link to the registrars is no registration")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray("Domain: free-name.zz\nRegistrars: https://nic.example/registrars\n") << error
        << kNotRecord + "Domain: free-name.zz" << false;
    row("Domain: X alone is no verdict")
        << "zz" << QByteArray("example.zz") << QByteArray("Domain: example.zz\n") << error
        << kNotRecord + "Domain: example.zz" << false;
    // "not found" is part of the value of the Notes field, between two real fields of the record.
    // Contrast the .org row with NOT FOUND on a line of its own, which contradicts the record and
    // gives an error.
    row("a not-found statement inside the record's notes is not the answer's")
        << "zz" << QByteArray("example.zz")
        << QByteArray(
               "Domain Name: example.zz\nNotes: the page was not found\n"
               "Registrar: Example Registrar\n")
        << match << none << false;

    // A note on premium names in the terms is no status of the name asked.
    row("premium note in the terms of a record")
        << "xx" << QByteArray("example.xx")
        << IcannRecord("example.xx") +
               "\nDomains up to 3 letters are premium domains and require a special process.\n"
        << match << none << false;
    // The cars.app row above speaks of the very name asked and is an error. This notice speaks of
    // short names in general, so the not-found line keeps its say.
    row("premium note in the terms of a free answer")
        << "xx" << QByteArray("free-name.xx")
        << QByteArray(
               "Domain not found.\n\nNOTICE: names of up to 3 letters are premium "
               "domains.\n")
        << free << none << false;

    // Refusals and outages, whatever else the answer holds.
    row("refused: numbered") << "nz" << QByteArray("example.nz")
                             << QByteArray("440 Request Denied\n") << error
                             << QStringLiteral("refused: 440 Request Denied") << false;
    // The letters are set apart by spaces, so the words "access denied" are not in the text as
    // such. The reason quotes the line as received, with the wide gap between the words intact.
    row("refused: spaced letters")
        << "il" << QByteArray("example.il") << QByteArray("A C C E S S    D E N I E D\n") << error
        << QStringLiteral("refused: A C C E S S    D E N I E D") << false;
    // An outage, not a rate limit: the flag stays false although the server asks to try again. The
    // row with "Please try again later." above is flagged, so the two wordings are kept apart.
    row("outage: temporarily not answered")
        << "ga" << QByteArray("free-name.ga")
        << QByteArray(
               "WHOIS lookup for free-name.GA can temporarily not be answered. Please try "
               "again.\n")
        << error
        << QStringLiteral(
               "unavailable: WHOIS lookup for free-name.GA can temporarily not be answered. "
               "Please try again.")
        << false;
    row("a server for other names only")
        << "bo" << QByteArray("free-name.bo")
        << QByteArray(
               "\n\nwhois.nic.bo only answers for names under "
               ".bo\n")
        << error << kNotRecord + "whois.nic.bo only answers for names under .bo" << false;
    // The length is passed because the data holds zero bytes; without it the QByteArray would end
    // at the first one, after 8 bytes. The count is 8 for the signature, 4 up to the carriage
    // return, 4 for IHDR and 4 more, which gives the 20 in the reason.
    row("binary answer") << "zz" << QByteArray("example.zz")
                         << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20) << error
                         << QStringLiteral("the answer is binary, not text (20 bytes)") << false;

    // No zero byte occurs here, so a test for zeros alone would miss it: 8 of the 11 bytes are
    // control characters, the rest being "ab" and the newline. The literal is split before "ab"
    // because both letters are hex digits and would otherwise be read as part of the \x04 escape.
    row("mostly control bytes") << "zz" << QByteArray("example.zz")
                                << QByteArray(
                                       "\x01\x02\x03\x04"
                                       "ab\x05\x06\x07\x08\n")
                                << error
                                << QStringLiteral("the answer is binary, not text (11 bytes)")
                                << false;
    // The readable part opens like a not-found answer, 8 bytes of text before 3 zeros, which makes
    // 11. The answer must be rejected as binary before its wording is looked at, and that holds
    // under the .com rules as well.
    row("com: binary answer") << "com" << QByteArray("example.com")
                              << QByteArray("No match\0\0\0", 11) << error
                              << QStringLiteral("the answer is binary, not text (11 bytes)")
                              << false;
    // Cases an adversarial run found: a limit or outage word outweighs a not-found word.
    row("adversarial: too many requests, object not found in the cache")
        << "org" << QByteArray("example.org")
        << QByteArray(
               "Too many requests from your address. The object was not found in the "
               "cache, try again later.\n")
        << error
        << QStringLiteral(
               "rate limited: Too many requests from your address. The object was not "
               "found in the cache, try again later.")
        << true;
    // A web server's error page says "Not Found" twice, in its status line and in its heading, but
    // about a page and not about the domain. The status line marks the answer as unavailable and
    // is quoted as the reason.
    row("adversarial: HTTP 404 page")
        << "org" << QByteArray("example.org")
        << QByteArray(
               "HTTP/1.1 404 Not Found\r\nContent-Type: "
               "text/html\r\n\r\n<h1>Not Found</h1>\r\n")
        << error << QStringLiteral("unavailable: HTTP/1.1 404 Not Found") << false;
    row("adversarial: backend not found")
        << "org" << QByteArray("example.org")
        << QByteArray("Service temporarily unavailable: backend not found\n") << error
        << QStringLiteral("unavailable: Service temporarily unavailable: backend not found")
        << false;
    // "server busy" also occurs in the row of that wording among the rate limits, which is
    // flagged. Here it closes a report of a failed database, so the answer counts as an outage and
    // the flag stays false, in spite of "Object does not exist".
    row("adversarial: object does not exist or server busy")
        << "org" << QByteArray("example.org")
        << QByteArray(
               "ERROR: database connection failed. Object does not exist or server "
               "busy.\n")
        << error
        << QStringLiteral(
               "unavailable: ERROR: database connection failed. Object does not exist "
               "or server busy.")
        << false;
    // A registry's own phrase inside another field's value is not the answer's statement.
    row("adversarial: nl record ends with Use of this service is free")
        << "nl" << QByteArray("example.nl")
        << QByteArray(
               "Domain name: example.nl\nStatus: active\n\nRegistrar:\n   Example B.V.\n"
               "\nCreation Date: 2001-02-03\n\nUse of this service is free\n")
        << match << none << false;
    // The registrant's own name reads like a not-found wording. It follows a label and a colon, so
    // it is data of the record; searching the answer for the words anywhere would set it against
    // the record and give kBoth.
    row("adversarial: kr record with Registrant : Not Found Studio")
        << "kr" << QByteArray("example.kr")
        << QByteArray(
               "query : example.kr\n\n# ENGLISH\n\nDomain Name                 : example.kr\n"
               "Registrant                  : Not Found Studio\n"
               "Registered Date             : 2010. 01. 01.\n")
        << match << none << false;
    row("adversarial: ru record with org: No entries found LLC")
        << "ru" << QByteArray("example.ru")
        << QByteArray(
               "domain:        EXAMPLE.RU\nnserver:       ns1.example.ru.\n"
               "state:         REGISTERED, DELEGATED, VERIFIED\n"
               "org:           No entries found LLC\n"
               "created:       2004-01-01T00:00:00Z\n")
        << match << none << false;
    // The four false MATCH answers of the generic rules.
    row("adversarial: a record line, then a query limit")
        << "org" << QByteArray("echo.org")
        << QByteArray("domain: echo.org\nError: query limit exceeded, try again later\n") << error
        << QStringLiteral("rate limited: Error: query limit exceeded, try again later") << true;
    // The name label holds the name asked and the status contains the word "registered", yet the
    // value as a whole denies it. The two rows below do the same with "vacant" and with the longer
    // label "Registration status".
    row("adversarial: Status: not registered")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray("Domain: free-name.zz\nStatus: not registered\n") << free << none << false;
    row("adversarial: status: vacant")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray("domain: free-name.zz\nstatus: vacant\n") << free << none << false;
    row("adversarial: Registration status: available for registration")
        << "zz" << QByteArray("free-name.zz")
        << QByteArray(
               "Domain name: free-name.zz\nRegistration status: available for "
               "registration\n")
        << free << none << false;
    // A .com/.net record of another name is no record of the name asked.
    row("adversarial: com record of another name")
        << "com" << QByteArray("example.com")
        << QByteArray("   Domain Name: OTHER-EXAMPLE.COM\r\n   Registrar: X\r\n") << error
        << QStringLiteral("the record is of another name: OTHER-EXAMPLE.COM") << false;
    // One line with the name is enough for a match under .com, unlike "Domain: X" alone for an
    // unknown TLD. The root dot and the carriage return after it are both stripped before the
    // names are compared.
    row("com: record with the root dot")
        << "com" << QByteArray("example.com") << QByteArray("   Domain Name: EXAMPLE.COM.\r\n")
        << match << none << false;

    // Everything else.
    row("unknown text") << "io" << QByteArray("example.io")
                        << QByteArray("\n  Welcome to the server.\nType help for help.\n") << error
                        << kNotRecord + "Welcome to the server." << false;
    // A default-constructed QByteArray, with no line to quote, so the reason is a fixed text and
    // does not carry the kNotRecord prefix.
    row("empty") << "io" << QByteArray("example.io") << QByteArray() << error
                 << QStringLiteral("empty answer") << false;

    // .com/.net and .jp keep their rules: the queried name is not looked for.
    row("com: taken") << "com" << QByteArray("example.com")
                      << QByteArray("   Domain Name: EXAMPLE.COM\r\n   Registrar: X\r\n") << match
                      << none << false;
    row("net: free") << "net" << QByteArray("free-name.net")
                     << QByteArray("No match for \"FREE-NAME.NET\".\r\n") << free << none << false;
    row("com: a record and a No match line") << "com" << QByteArray("example.com")
                                             << QByteArray(
                                                    "   Domain Name: EXAMPLE.COM\r\nNo match for "
                                                    "\"EXAMPLE.COM\".\r\n")
                                             << error << kBoth << false;
    // The suffix has two labels, and the rules are found through the last one, jp. The
    // contradiction is noticed with the not-found line first and the record after it, the reverse
    // of the .com row above.
    row("co.jp: a record and a No match line")
        << "co.jp" << QByteArray("example.co.jp")
        << QByteArray("No match!!\nDomain Information:\na. [Domain Name]   EXAMPLE.CO.JP\n")
        << error << kBoth << false;
    row("jp: free") << "jp" << QByteArray("free-name.jp") << QByteArray("[ notice ]\nNo match!!\n")
                    << free << none << false;
}

// Runs once per row and sends the same answer through both entry points, which have to agree on
// the result and on the reason. A third call repeats it with other line ends and another letter
// case of the TLD.
void TestWhoisVerdict::verdicts() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(bool, rateLimited);

    const WhoisVerdict verdict = JudgeWhois(answer, tld, name);
    QCOMPARE(verdict.nResult, result);
    QCOMPARE(verdict.reason.text(), reason);
    QCOMPARE(verdict.bRateLimited, rateLimited);
    // Starts with a text so that a skipped write shows up. For a match or a free name the expected
    // reason is empty, and a function that left the caller's string alone in that case would fail
    // the comparison below.
    QString why = QStringLiteral("left over");
    QCOMPARE(JudgeWhoisAnswer(answer, tld, name, &why), result);
    QCOMPARE(why, reason);
    // Line ends and the letter case of the TLD change nothing.
    QByteArray crlf = answer;
    // The first replacement brings existing pairs down to a plain newline, so that the second
    // cannot turn "\r\n" into "\r\r\n". The result alone is compared afterwards, because the
    // reason may change: the 20-byte image answer grows to 21 bytes here, and its reason states
    // the size.
    crlf.replace("\r\n", "\n").replace("\n", "\r\n");
    QCOMPARE(JudgeWhoisAnswer(crlf, tld.toUpper(), name), result);
}

// An answer in UTF-16 (byte order mark first) or in its registry's legacy charset is judged
// as its text, not as bytes that happen to hold zeros or high letters.
void TestWhoisVerdict::encodings_data() {
    // There is no reason column, since the rows here expect a clear verdict and the test asks for
    // an empty reason.
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");

    const QString record = QStringLiteral(
        "Domain Name: example.org\nRegistrar: M\u00fcller Namen GmbH\n"
        "Creation Date: 2001-02-03T00:00:00Z\n");
    const QString notFound = QStringLiteral("NOT FOUND\n");
    // Writes the byte order mark and then two bytes per code unit. In little-endian order the low
    // byte comes first, so "D" becomes 44 00, and in big-endian order 00 44. The mark is the sole
    // hint at the order, so it has to match the flag.
    const auto utf16 = [](const QString &text, bool littleEndian) {
        QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xff);
            const char high = char(c.unicode() >> 8);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    // The text is ASCII apart from one letter, and nearly every second byte is zero in UTF-16.
    // Without heeding the mark, the judge would see what the binary rows above contain and reject
    // the answer.
    QTest::newRow("UTF-16 LE record")
        << "org" << QByteArray("example.org") << utf16(record, true) << int(RESULT_MATCH);
    QTest::newRow("UTF-16 BE record")
        << "org" << QByteArray("example.org") << utf16(record, false) << int(RESULT_MATCH);
    QTest::newRow("UTF-16 LE not found")
        << "org" << QByteArray("free-name.org") << utf16(notFound, true) << int(RESULT_NO_MATCH);
    // The byte FC is the letter ü in Latin-1 and cannot occur in valid UTF-8. The record must be
    // judged as text all the same, and the odd byte in the registrar's name must not cost it the
    // match.
    QTest::newRow("Latin-1 record of a Latin-1 registry")
        << "de" << QByteArray("example.de")
        << QByteArray(
               "Domain: example.de\nStatus: connect\nChanged: 2020-01-02T03:04:05+01:00\n"
               "Registrar: M\xfcller Namen GmbH\n")
        << int(RESULT_MATCH);
}

void TestWhoisVerdict::encodings() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QString reason;
    QCOMPARE(JudgeWhoisAnswer(answer, tld, name, &reason), result);
    // The reason is given as the failure message, so a failed row shows what the judge objected to
    // and not just that the string was not empty.
    QVERIFY2(reason.isEmpty(), qPrintable(reason));
}

// Which rules a TLD gets: its own, found whatever its letter case and from the last label of
// a longer suffix, and the generic set for every other.
void TestWhoisVerdict::rulesByTld_data() {
    // The own column says whether the TLD has an entry of its own or falls back on the generic
    // set. freeLine is a line that must count as not found under the rules obtained, which proves
    // that the right entry came back and not merely some entry.
    QTest::addColumn<QString>("tld");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QByteArray>("freeLine");

    QTest::newRow("de") << "de" << true << QByteArray("Status: free");
    QTest::newRow("DE") << "DE" << true << QByteArray("Status: free");
    QTest::newRow("eu") << "eu" << true << QByteArray("Status: AVAILABLE");
    QTest::newRow("gs") << "gs" << true << QByteArray("Domain Status: No Object Found");
    QTest::newRow("xn--p1ai") << "xn--p1ai" << true
                              << QByteArray("No entries found for the selected source(s).");
    // The lookup goes by the last label, au, which has no entry, so the generic set applies. An
    // unknown TLD and an empty one end there as well, so the lookup has a usable answer for them.
    QTest::newRow("com.au: generic") << "com.au" << false << QByteArray("NOT FOUND");
    QTest::newRow("unknown") << "example" << false << QByteArray("No Data Found");
    QTest::newRow("empty") << "" << false << QByteArray("No match for \"X\".");
}

void TestWhoisVerdict::rulesByTld() {
    QFETCH(QString, tld);
    QFETCH(bool, own);
    QFETCH(QByteArray, freeLine);

    // Has to stay a reference: the next line compares addresses to learn whether this is the
    // generic set itself. A copy would have an address of its own, and the check would fail for
    // the generic rows.
    const WhoisRules &rules = WhoisRulesFor(tld);
    QCOMPARE(&rules == &GenericWhoisRules(), !own);
    QCOMPARE(rules.ownNotFound, own);
    // One fitting phrase is enough. The line goes through NormalWhoisLine before PhraseInLine sees
    // it, so the raw text of freeLine is not what the phrases are held against.
    bool free = false;
    for (const WhoisPhrase &phrase : rules.notFound)
        free = free || PhraseInLine(phrase, NormalWhoisLine(freeLine));
    QVERIFY(free);
    // The row may be written in capitals, as "DE" is, while the list is searched for the
    // lower-case form. For generic rows the check does not apply.
    if (own)
        QVERIFY(WhoisRuleTlds().contains(tld.toLower()));
    // Every TLD in the table finds its own entry.
    for (const QString &listed : WhoisRuleTlds())
        QVERIFY2(&WhoisRulesFor(listed) != &GenericWhoisRules(), qPrintable(listed));
}

// The outcome of a transaction gets the verdict and tells a rate limit apart.
void TestWhoisVerdict::outcome() {
    // The same object is judged twice without being reset. The first answer sets the reason and
    // the rate-limit flag, so the second half also proves that a match clears what the earlier
    // verdict left behind.
    LookupOutcome outcome;
    outcome.received = "Too many requests\n";
    outcome.bConnected = true;
    JudgeWhoisOutcome(outcome, QStringLiteral("io"), "example.io");
    QCOMPARE(outcome.nResult, int(RESULT_ERROR));
    QCOMPARE(outcome.reason.text(), QStringLiteral("rate limited: Too many requests"));
    QVERIFY(outcome.bRateLimited);
    // The answer gives no waiting time, and the field is expected to read -1. The next check makes
    // sure that judging leaves the received bytes as they were.
    QCOMPARE(outcome.nRetryAfterSeconds, -1);
    QCOMPARE(outcome.received, QByteArray("Too many requests\n"));

    outcome.received = "Domain: example.de\nStatus: connect\n";
    JudgeWhoisOutcome(outcome, QStringLiteral("de"), "example.de");
    QCOMPARE(outcome.nResult, int(RESULT_MATCH));
    QVERIFY(outcome.reason.isNull());
    QVERIFY(!outcome.bRateLimited);
}

// The real answers of the three collections, read where they are kept beside the source tree
// (they belong to other projects and are not part of this one). Each must get the verdict its
// manifest gives, by the rules of its TLD.
void TestWhoisVerdict::realWorld_data() {
    // The table holds the path of an answer and not its content, so the file is opened by the row
    // that needs it, and a file that cannot be read fails under that row's name.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("result");

    for (const RealAnswerSet set :
         {RealAnswerSet::TwoRegistries, RealAnswerSet::ManyTlds, RealAnswerSet::MoreTlds}) {
        REAL_ANSWERS_OR_SKIP(answers, set);
        for (const QJsonValue &value : answers.fixtures()) {
            const QJsonObject fixture = value.toObject();
            const QString id = fixture.value(QStringLiteral("id")).toString();
            // A negative value means that no expected result could be had from the entry. QVERIFY2
            // returns from this function when it fails, so rows after a bad entry are not added;
            // the message names the entry.
            const int result = ExpectedResult(fixture);
            QVERIFY2(result >= 0, qPrintable(id));
            QString tld = fixture.value(QStringLiteral("tld")).toString();
            // toString gives an empty string for a key that is absent or not a string, and the
            // suffix is used then. It may have several labels, which the rule lookup copes with by
            // taking the last.
            if (tld.isEmpty())
                tld = fixture.value(QStringLiteral("suffix")).toString();
            QTest::newRow(qPrintable(id))
                << answers.answerPath(fixture) << tld
                << fixture.value(QStringLiteral("domain")).toString().toUtf8() << result;
        }
    }
}

void TestWhoisVerdict::realWorld() {
    QFETCH(QString, file);
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(int, result);

    // Opened without text mode, so the line ends reach the judge just as they are stored on disk.
    QFile answer(file);
    QVERIFY2(answer.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray bytes = answer.readAll();
    const WhoisVerdict verdict = JudgeWhois(bytes, tld, name);
    // Uses QVERIFY2 where QCOMPARE would do for the number, because the judge's own reason says
    // more about a wrong verdict than two integers would.
    QVERIFY2(verdict.nResult == result, qPrintable(verdict.reason.text()));
    // Ties the reason to the result in both directions: a match or a free name must have none, and
    // an error must have one.
    QCOMPARE(verdict.reason.isNull(), result != RESULT_ERROR);
    QVERIFY(!verdict.bRateLimited);
    // Without the TLD's own rules an answer may lose its verdict, never get the wrong one.
    const WhoisVerdict carried = JudgeWhois(bytes, tld, name, WhoisScope::CarryOver);
    // Accepts the expected result or an error. An expected match may therefore turn into an error
    // but not into a free name, and where an error is expected both halves ask for the same thing,
    // so no verdict may appear out of nowhere.
    QVERIFY2(carried.nResult == result || carried.nResult == RESULT_ERROR,
             qPrintable(carried.reason.text()));
}

// Without its TLD's own rules an answer is judged by the generic and platform rules alone:
// the long-standing .com/.net and .jp rules and DENIC's own wording do not count then.
void TestWhoisVerdict::carryOver_data() {
    // own is the result with the TLD's rules in force and carried the one under
    // WhoisScope::CarryOver. The same answer is judged both ways, so a row shows what the TLD's
    // own rules add or take away.
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("carried");

    QTest::newRow("com record") << "com" << QByteArray("example.com")
                                << QByteArray(
                                       "   Domain Name: EXAMPLE.COM\r\n   Registrar: Example\r\n")
                                << int(RESULT_MATCH) << int(RESULT_MATCH);
    QTest::newRow("com free") << "com" << QByteArray("free-name.com")
                              << QByteArray("No match for \"FREE-NAME.COM\".\r\n")
                              << int(RESULT_NO_MATCH) << int(RESULT_NO_MATCH);
    // The labels are in square brackets, and a registration date stands beside the name. With
    // these two fields the record is recognised without the .jp rules as well.
    QTest::newRow("jp record in UTF-8")
        << "jp" << QByteArray("example.jp")
        << Utf8(
               u"[ 注意事項 ]\n\nDomain Information: [ドメイン情報]\n[ドメイン名]  EXAMPLE.JP\n"
               u"[登録年月日]  2001/02/03\n")
        << int(RESULT_MATCH) << int(RESULT_MATCH);
    // The one row here whose two results differ. The .de rules do not know "Domain not found.", so
    // it is an error with them; with them out of the way the generic wording applies and the name
    // is free.
    QTest::newRow("de: a generic wording counts once DENIC's rules are off")
        << "de" << QByteArray("free-name.de") << QByteArray("Domain not found.\n")
        << int(RESULT_ERROR) << int(RESULT_NO_MATCH);
    QTest::newRow("de free") << "de" << QByteArray("free-name.de")
                             << QByteArray("Domain: free-name.de\nStatus: free\n")
                             << int(RESULT_NO_MATCH) << int(RESULT_NO_MATCH);
}

// The first call leaves out the scope and so gets the default, which applies the TLD's own rules.
// The last one passes nullptr for the reason, which a caller who wants just the result may do.
void TestWhoisVerdict::carryOver() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, own);
    QFETCH(int, carried);

    QCOMPARE(JudgeWhois(answer, tld, name).nResult, own);
    QCOMPARE(JudgeWhois(answer, tld, name, WhoisScope::CarryOver).nResult, carried);
    QCOMPARE(JudgeWhoisAnswer(answer, tld, name, nullptr, WhoisScope::CarryOver), carried);
}

// A platform is recognised from its signature in the answer, whatever the TLD, and counts only
// when two or more TLDs share it.
void TestWhoisVerdict::platforms() {
    // For each platform an answer is put together from a generic not-found line and its first
    // signature. The loop variable is a reference because its address is compared with what
    // WhoisPlatformOf returns; a copy would not be the table's entry. The check also fails if a
    // signature is claimed by another platform.
    for (const WhoisPlatform &platform : WhoisPlatforms()) {
        QVERIFY2(platform.tlds.size() >= 2, platform.name);
        QVERIFY2(!platform.signatures.isEmpty() && !platform.notFound.isEmpty(), platform.name);
        const QByteArray answer = "Domain not found\n\n" + platform.signatures.first() + "\n";
        QCOMPARE(WhoisPlatformOf(answer), &platform);
    }
    // A name label without a signature belongs to no platform, and the lookup says so with a null
    // pointer.
    QCOMPARE(WhoisPlatformOf("Domain Name: example.zz\n"), nullptr);
    // A free answer of a platform on a TLD that no rule names.
    const QByteArray jwhois =
        "This is JWhoisServer serving ccTLD zz\nJava Whois Server (c) Example\n\n"
        "Rights restricted by copyright.\n\nNO OBJECT FOUND!\n";
    // The verdict is checked, not which platform was recognised. The TLD has no rules of its own,
    // and the not-found line is in capitals with an exclamation mark, so neither may stand in the
    // way.
    QCOMPARE(JudgeWhois(jwhois, QStringLiteral("zz"), "free-name.zz").nResult,
             int(RESULT_NO_MATCH));
}

// Builds a main function around a QCoreApplication, so the tests need no display. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestWhoisVerdict)
#include "tst_whoisverdict.moc"
