/*
 * Checks the functions that bring single record values into one form: dates, the order of day and
 * month, statuses, host names, the DNSSEC answer and plain text. Apart from cleanText, each test
 * is a pair: the _data slot lists input and expected output, and the slot of the same base name
 * calls the function once per row. For dates, statuses and host names an empty expected text means
 * that the input must be refused, so the rows fix what is turned down as much as what is read. The
 * functions are called with no set-up, and no row depends on another.
 */
#include <QTest>

#include "record/recordvalues.h"

class TestRecordValues : public QObject {
    Q_OBJECT

private slots:
    void date_data();
    void date();
    void dateOrder_data();
    void dateOrder();
    void status_data();
    void status();
    void nameserver_data();
    void nameserver();
    void dnssec_data();
    void dnssec();
    void cleanText();
};

void TestRecordValues::date_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("jst");
    QTest::addColumn<QString>("iso");
    // Short name for the jst column, which is false in most rows; the rows that write true show
    // what the flag changes.
    const bool no = false;
    // ISO forms keep the registry's offset, and add none.
    QTest::newRow("utc") << "2019-10-04T05:05:04Z" << no << "2019-10-04T05:05:04Z";
    // The digits of a fraction are kept as they stand, neither padded to three nor rounded.
    QTest::newRow("fraction") << "2017-12-16T03:58:55.24Z" << no << "2017-12-16T03:58:55.24Z";
    // Offsets come out with a colon and with minutes: -0700 becomes -07:00 here, and +03 becomes
    // +03:00 below.
    QTest::newRow("offset compact")
        << "2006-04-03T06:38:02-0700" << no << "2006-04-03T06:38:02-07:00";
    QTest::newRow("offset colon") << "2008-10-22T11:33:44+02:00" << no
                                  << "2008-10-22T11:33:44+02:00";
    QTest::newRow("offset hours") << "2011-07-21 18:03:50+03" << no << "2011-07-21T18:03:50+03:00";
    // No offset in, none out. Adding a Z would claim an instant the registry did not give.
    QTest::newRow("blank time") << "2018-12-10 01:00:04" << no << "2018-12-10T01:00:04";
    QTest::newRow("dash T") << "2019-05-17-T23:02:50Z" << no << "2019-05-17T23:02:50Z";
    // The word UTC becomes Z, while a numeric zero offset, as in the next row, stays numeric.
    QTest::newRow("utc word") << "2020-01-01 10:00:00 UTC" << no << "2020-01-01T10:00:00Z";
    QTest::newRow("gmt offset") << "2003-08-18 11:20:09 (GMT+0:00)" << no
                                << "2003-08-18T11:20:09+00:00";
    QTest::newRow("blank offset") << "2020-01-01 10:00:00 +0900" << no
                                  << "2020-01-01T10:00:00+09:00";
    QTest::newRow("long fraction")
        << "2018-02-05 22:59:12.55172" << no << "2018-02-05T22:59:12.55172";
    // Missing seconds are filled with 00, so that a time has one shape.
    QTest::newRow("no seconds") << "2020-01-01 10:30" << no << "2020-01-01T10:30:00";
    // A date alone stays a date.
    QTest::newRow("date") << "2019-10-04" << no << "2019-10-04";
    QTest::newRow("slashes") << "2001/05/14" << no << "2001-05-14";
    QTest::newRow("dots") << "2002.09.19 13:00:00" << no << "2002-09-19T13:00:00";
    QTest::newRow("korean") << "2012. 05. 19." << no << "2012-05-19";
    QTest::newRow("compact") << "20221101 00:10:24" << no << "2022-11-01T00:10:24";
    // Eight digits are the whole date; the number after the hash sign is not taken for a time.
    QTest::newRow("compact, remark") << "19961206 #24302" << no << "1996-12-06";
    QTest::newRow("day first dots") << "15.12.2015 09:48:01" << no << "2015-12-15T09:48:01";
    // One-digit parts are padded: 2 becomes 02.
    QTest::newRow("day first short") << "19.2.2019" << no << "2019-02-19";
    QTest::newRow("month name") << "22-Oct-2017" << no << "2017-10-22";
    // The ordinal ending and the word "at" are passed over, and the zero fraction still comes
    // through.
    QTest::newRow("ordinal") << "30th April 2003 at 00:00:00.000" << no
                             << "2003-04-30T00:00:00.000";
    QTest::newRow("ordinal 1st") << "1st May 2010" << no << "2010-05-01";
    // The .jp registry: JST, said or not.
    QTest::newRow("jst said") << "2019/06/01 04:52:02 (JST)" << no << "2019-06-01T04:52:02+09:00";
    // The flag supplies +09:00 to a time that names no zone; the clock time itself is not shifted.
    QTest::newRow("jst implied") << "2019/06/01 04:52:02" << true << "2019-06-01T04:52:02+09:00";
    // An offset needs a time, so a bare date stays bare even with the flag set.
    QTest::newRow("jst date") << "2020/05/31" << true << "2020-05-31";
    // A zone in the text wins over the flag.
    QTest::newRow("jst, utc given") << "2019-06-01T04:52:02Z" << true << "2019-06-01T04:52:02Z";
    // Month names and weekdays, in the languages registries write.
    QTest::newRow("full month dashed") << "21-March-2002" << no << "2002-03-21";
    QTest::newRow("day month year") << "7 Oct 2018" << no << "2018-10-07";
    QTest::newRow("weekday first") << "Sun Oct 7 2018" << no << "2018-10-07";
    QTest::newRow("weekday, comma")
        << "Sunday, 7 October 2018 10:00:00 UTC" << no << "2018-10-07T10:00:00Z";
    QTest::newRow("month day, year") << "October 7, 2018" << no << "2018-10-07";
    QTest::newRow("abbreviation dot") << "7 Oct. 2018" << no << "2018-10-07";
    QTest::newRow("year month-name day") << "2018-Oct-07" << no << "2018-10-07";
    QTest::newRow("french") << "7 décembre 2018" << no << "2018-12-07";
    // The abbreviation has an accent and a dot, and must still be known as February.
    QTest::newRow("french abbreviation") << "3 févr. 2019" << no << "2019-02-03";
    QTest::newRow("german") << "7. Oktober 2018" << no << "2018-10-07";
    QTest::newRow("german umlaut") << "1. März 2017" << no << "2017-03-01";
    QTest::newRow("spanish") << "15-enero-2016" << no << "2016-01-15";
    QTest::newRow("portuguese") << "5 setembro 2015" << no << "2015-09-05";
    QTest::newRow("italian") << "9 maggio 2014" << no << "2014-05-09";
    QTest::newRow("dutch") << "2 maart 2013" << no << "2013-03-02";
    QTest::newRow("lundi") << "lundi 2 mars 2015" << no << "2015-03-02";
    // Numeric day and month: the form tells when one is over 12.
    QTest::newRow("day first slashes") << "27/07/2000" << no << "2000-07-27";
    // 27 cannot be a month, so 03 must be the month although it comes first.
    QTest::newRow("month first slashes") << "03/27/2013" << no << "2013-03-27";
    QTest::newRow("day first dashes, time") << "30-10-2002 00:00:00" << no << "2002-10-30T00:00:00";
    // Not read: never guessed.
    QTest::newRow("placeholder year one") << "0001-01-01T00:00:00Z" << no << "";
    // A real calendar day, refused for being too early to be a domain's date.
    QTest::newRow("before the first records") << "1984-12-31" << no << "";
    // Read, unlike its neighbours: the year is found even behind the time, past the double blank.
    QTest::newRow("ctime, year after time")
        << "Sun Oct  7 10:00:00 2018" << no << "2018-10-07T10:00:00";
    QTest::newRow("ctime, day of two digits")
        << "Tue Feb 10 09:42:42 2004" << no << "2004-02-10T09:42:42";
    // With a zone word between time and year the form is refused as a whole, not read with the
    // zone dropped.
    QTest::newRow("ctime with a zone before the year")
        << "Tue Feb 10 09:42:42 UTC 2004" << no << "";
    // "18" does not tell its century.
    QTest::newRow("two-digit year") << "07-Oct-18" << no << "";
    // An unknown word where a weekday may stand is not skipped: it spoils the date.
    QTest::newRow("no such day name") << "Sundae Oct 7 2018" << no << "";
    QTest::newRow("day and month both over 12") << "13/13/2013" << no << "";
    // Both 1 March and 3 January fit. Without a known order neither is picked.
    QTest::newRow("month day order unknown") << "01/03/2022" << no << "";
    // A date can be found in it, but "before" makes it a limit and not the date itself.
    QTest::newRow("phrase") << "before 1 January 1996" << no << "";
    QTest::newRow("no such day") << "2019-02-30" << no << "";
    QTest::newRow("no such month") << "2019-13-01" << no << "";
    // A bad time rejects the date with it; there is no falling back to 2019-02-01.
    QTest::newRow("hour 24") << "2019-02-01 24:00:00" << no << "";
    QTest::newRow("empty") << "" << no << "";
    QTest::newRow("year only") << "2019" << no << "";
    // A third digit after the day means the form was misread, so it is not cut to 04.
    QTest::newRow("digits run on") << "2019-10-045" << no << "";
}

void TestRecordValues::date() {
    QFETCH(QString, text);
    QFETCH(bool, jst);
    QFETCH(QString, iso);
    // The order argument is left to its default here, and the "month day order unknown" row shows
    // that the default does not choose.
    QCOMPARE(NormalizeRecordDate(text, jst), iso);
}

// An order given reads what the form alone cannot tell, and never overrides what it tells.
void TestRecordValues::dateOrder_data() {
    // The enum travels through the table as int, and dateOrder() casts it back.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("iso");
    QTest::addColumn<int>("form");
    const int day = int(DateOrder::DayFirst);
    const int month = int(DateOrder::MonthFirst);
    const int unknown = int(DateOrder::Unknown);
    // Two different kinds of not knowing: Ambiguous means a numeric day and month that fit both
    // ways, Unknown means that the text is no such pair.
    const int ambiguous = int(DateOrder::Ambiguous);
    QTest::newRow("ambiguous, unknown") << "01/03/2022" << unknown << "" << ambiguous;
    // The form column stays ambiguous although the date is read, since it judges the text alone
    // and not the order handed in.
    QTest::newRow("ambiguous, day first") << "01/03/2022" << day << "2022-03-01" << ambiguous;
    QTest::newRow("ambiguous, month first") << "01/03/2022" << month << "2022-01-03" << ambiguous;
    // GMT+1 behind the time becomes +01:00, so choosing the order must not lose the zone.
    QTest::newRow("dashes, day first")
        << "07-01-1998 00:00:00 GMT+1" << day << "1998-01-07T00:00:00+01:00" << ambiguous;
    // 27 can be nothing but the day, so the month-first order given is ignored.
    QTest::newRow("form over order") << "27/07/2000" << month << "2000-07-27" << day;
    QTest::newRow("form over order, month") << "03/27/2013" << day << "2013-03-27" << month;
    // A year in front fixes the order of the rest. There is nothing to decide, hence Unknown, even
    // with 27 in last place.
    QTest::newRow("iso is not numeric pair") << "2013-03-27" << day << "2013-03-27" << unknown;
}

void TestRecordValues::dateOrder() {
    QFETCH(QString, text);
    QFETCH(int, order);
    QFETCH(QString, iso);
    QFETCH(int, form);
    QCOMPARE(NormalizeRecordDate(text, false, static_cast<DateOrder>(order)), iso);
    // NumericDateOrder is not told the order, so this also shows that its result rests on the
    // text.
    QCOMPARE(int(NumericDateOrder(text)), form);
}

void TestRecordValues::status_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("epp") << "clientTransferProhibited"
                         << "clientTransferProhibited";
    // The link repeats the code behind its hash sign; what counts is the word in front.
    QTest::newRow("epp with url")
        << "clientTransferProhibited https://icann.org/epp#clientTransferProhibited"
        << "clientTransferProhibited";
    QTest::newRow("rfc 8056") << "client transfer prohibited"
                              << "clientTransferProhibited";
    QTest::newRow("upper underscores") << "CLIENT_TRANSFER_PROHIBITED"
                                       << "clientTransferProhibited";
    // Matched without regard to case, and given back with the inner capital that EPP writes.
    QTest::newRow("lower") << "serverhold"
                           << "serverHold";
    QTest::newRow("redemption spaced") << "redemption period"
                                       << "redemptionPeriod";
    QTest::newRow("pending delete") << "Pending Delete"
                                    << "pendingDelete";
    // "by Registrar" turns into the prefix "client", and "by Registry" in the next row into
    // "server".
    QTest::newRow("by registrar") << "Delete Prohibited by Registrar"
                                  << "clientDeleteProhibited";
    QTest::newRow("by registry") << "Transfer Prohibited by Registry"
                                 << "serverTransferProhibited";
    // The dash starts an explanation, which is dropped. In the next row nothing follows the dash,
    // and it goes too.
    QTest::newRow("ok with explanation") << "ok - Normal state."
                                         << "ok";
    QTest::newRow("trailing dash") << "clientRenewProhibited -"
                                   << "clientRenewProhibited";
    // Lower case, but not turned into "ok": that step belongs to RDAP's statuses and not to this
    // function.
    QTest::newRow("registry word") << "Active"
                                   << "active";
    // The date in brackets is a detail of the status and would make it differ from year to year.
    QTest::newRow("registry word, date") << "Connected (2024/03/31)"
                                         << "connected";
    // A phrase outside EPP keeps its blanks, so it is not mistaken for a code.
    QTest::newRow("phrase") << "NOT DELEGATED"
                            << "not delegated";
    // Without "client" or "server" in front it is no EPP code, so it gets no inner capitals.
    QTest::newRow("not epp") << "UpdateProhibited"
                             << "updateprohibited";
    QTest::newRow("sentence dot") << "Registered until expiry date."
                                  << "registered until expiry date";
    QTest::newRow("blank") << "   "
                           << "";
    // With nothing before the link, cutting it would leave an empty status, so the text stays.
    QTest::newRow("url alone") << "https://icann.org/epp"
                               << "https://icann.org/epp";
}

void TestRecordValues::status() {
    QFETCH(QString, text);
    QFETCH(QString, status);
    QCOMPARE(NormalizeRecordStatus(text), status);
}

void TestRecordValues::nameserver_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::newRow("upper") << "NS1.GOOGLE.COM"
                           << "ns1.google.com";
    QTest::newRow("root dot") << "ns1.google.com."
                              << "ns1.google.com";
    // The host ends at the first blank; the address behind it is not part of the name. A tab ends
    // it too, as a row below shows.
    QTest::newRow("address after") << "DNS1.ESA.INT 131.176.107.3"
                                   << "dns1.esa.int";
    QTest::newRow("mark after") << "ns-1453.awsdns-53.org [OK]"
                                << "ns-1453.awsdns-53.org";
    QTest::newRow("tab address") << "ns2.switch.ch\t2001:620:0:ff::2f"
                                 << "ns2.switch.ch";
    // Letters outside ASCII are allowed and are not turned into punycode.
    QTest::newRow("idn") << "ns.пример.рф"
                         << "ns.пример.рф";
    // A name needs an inner dot, which also keeps out rules of dashes and loose words.
    QTest::newRow("no dot") << "localhost"
                            << "";
    QTest::newRow("dashes") << "-----------------"
                            << "";
    QTest::newRow("label") << ">>> Last update"
                           << "";
    // It has a dot, but its scheme and slashes cannot be part of a host name.
    QTest::newRow("url") << "http://example.com"
                         << "";
}

void TestRecordValues::nameserver() {
    QFETCH(QString, text);
    QFETCH(QString, host);
    QCOMPARE(NormalizeNameserver(text), host);
}

void TestRecordValues::dnssec_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");  // -1 unclear, 0 unsigned, 1 signed
    // "unsigned" contains "signed", so a plain search for "signed" would give 1 here.
    QTest::newRow("unsigned") << "unsigned" << 0;
    QTest::newRow("unsigned delegation") << "Unsigned delegation, DNSSEC disabled, no records" << 0;
    QTest::newRow("no") << "no" << 0;
    QTest::newRow("inactive") << "Inactive" << 0;
    QTest::newRow("korean unsigned") << "미서명" << 0;
    QTest::newRow("signed delegation") << "signedDelegation" << 1;
    QTest::newRow("yes") << "yes" << 1;
    QTest::newRow("signed") << "Signed" << 1;
    // Text that says neither gives no value, which is not the same as unsigned.
    QTest::newRow("unclear") << "see registrar" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestRecordValues::dnssec() {
    QFETCH(QString, text);
    QFETCH(int, value);
    const std::optional<bool> got = ParseDnssecValue(text);
    // Folds the optional into one number for the comparison; it is read only where it holds a
    // value.
    QCOMPARE(got ? int(*got) : -1, value);
}

void TestRecordValues::cleanText() {
    // The tab and the escape become blanks, "[0m" stays as harmless text, the double blank shrinks
    // to one, and the carriage return with U+0085 counts as one blank. The ends are trimmed,
    // giving "a b [0m c d".
    QCOMPARE(CleanRecordText(u" a\tb\x1b[0m  c\r\u0085d "), QStringLiteral("a b [0m c d"));
    // Control characters alone leave nothing.
    QCOMPARE(CleanRecordText(u"\x01\x02"), QString());
}

// A core application is enough for these text functions, so the test can run where there is no
// display.
QTEST_GUILESS_MAIN(TestRecordValues)
#include "tst_recordvalues.moc"
