// Times ExtractWhoisFields on a typical 5 KB answer in the ICANN layout and on 1 MiB answers
// (the same record followed by contacts and notice lines), and ExtractRdapFields on a typical
// RDAP domain object; best of N rounds each. Then times answers of 64 KiB to 1 MiB to show
// that the time grows with the length and no faster.
// Usage: bench_recordfields [ROUNDS]

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "record/rdapfields.h"
#include "record/whoisfields.h"

namespace {

// Best checks the expiry date, the registrar's IANA ID and the name servers of this text, and
// kRdap carries the same values, so a change to one of them has to be made in all three places.
const char kRecord[] =
    "   Domain Name: EXAMPLE.COM\r\n"
    "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
    "   Registrar WHOIS Server: whois.registrar.example\r\n"
    "   Registrar URL: http://www.registrar.example\r\n"
    "   Updated Date: 2024-08-14T07:01:34Z\r\n"
    "   Creation Date: 1995-08-14T04:00:00Z\r\n"
    "   Registry Expiry Date: 2026-08-13T04:00:00Z\r\n"
    "   Registrar: Example Registrar, Inc.\r\n"
    "   Registrar IANA ID: 376\r\n"
    "   Registrar Abuse Contact Email: abuse@registrar.example\r\n"
    "   Registrar Abuse Contact Phone: +1.2025551234\r\n"
    "   Domain Status: clientDeleteProhibited https://icann.org/epp#clientDeleteProhibited\r\n"
    "   Domain Status: clientTransferProhibited https://icann.org/epp#clientTransferProhibited\r\n"
    "   Domain Status: clientUpdateProhibited https://icann.org/epp#clientUpdateProhibited\r\n"
    "   Name Server: A.IANA-SERVERS.NET\r\n"
    "   Name Server: B.IANA-SERVERS.NET\r\n"
    "   DNSSEC: signedDelegation\r\n"
    "   URL of the ICANN Whois Inaccuracy Complaint Form: https://www.icann.org/wicf/\r\n"
    ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\r\n"
    "\r\n";

// Neither this block nor kNotice holds an expiry date, an IANA ID or a name server, so the tail
// adds length without a second value for the fields that Best checks.
const char kContact[] =
    "Registrant Name: Domain Administrator\r\n"
    "Registrant Organization: Example Holdings LLC\r\n"
    "Registrant Street: 1600 Example Parkway\r\n"
    "Registrant City: Mountain View\r\n"
    "Registrant State/Province: CA\r\n"
    "Registrant Postal Code: 94043\r\n"
    "Registrant Country: US\r\n"
    "Registrant Phone: +1.6502530000\r\n"
    "Registrant Email: dns-admin@example.com\r\n";

const char kNotice[] =
    "NOTICE: The expiration date displayed in this record is the date the registrar's\r\n"
    "sponsorship of the domain name registration in the registry is currently set to expire.\r\n"
    "This date does not necessarily reflect the expiration date of the domain name\r\n"
    "registrant's agreement with the sponsoring registrar. Users may consult the sponsoring\r\n"
    "registrar's Whois database to view the registrar's reported date of expiration.\r\n"
    "\r\n";

// The record, then contacts and notice lines until the answer holds bytes bytes.
QString Answer(qsizetype bytes) {
    QByteArray answer = kRecord;
    // The last pass may overshoot by part of a contact block and notice; truncate then cuts to
    // exactly the length asked for, possibly in the middle of a line. A length below the record's
    // own, a little under 1 KB, would cut into the record and lose fields that Best checks.
    while (answer.size() < bytes) {
        answer += kContact;
        answer += kNotice;
    }
    answer.truncate(bytes);
    // The text is pure ASCII, so each byte becomes one character, and the size() that main prints
    // as bytes holds for the string too.
    return QString::fromLatin1(answer);
}

// The same registration as kRecord, laid out over indented lines, so the white space counts in the
// size printed and in the time to parse it.
const QByteArray kRdap = R"({
  "objectClassName": "domain", "handle": "2336799_DOMAIN_COM-VRSN", "ldhName": "EXAMPLE.COM",
  "links": [{"value": "https://rdap.example/domain/EXAMPLE.COM", "rel": "self",
             "href": "https://rdap.example/domain/EXAMPLE.COM", "type": "application/rdap+json"}],
  "status": ["client delete prohibited", "client transfer prohibited", "client update prohibited"],
  "entities": [{"objectClassName": "entity", "handle": "376", "roles": ["registrar"],
    "publicIds": [{"type": "IANA Registrar ID", "identifier": "376"}],
    "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                             ["fn", {}, "text", "Example Registrar, Inc."]]],
    "entities": [{"objectClassName": "entity", "roles": ["abuse"],
      "vcardArray": ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", ""],
                               ["tel", {"type": "voice"}, "uri", "tel:+1.2025551234"],
                               ["email", {}, "text", "abuse@registrar.example"]]]}]}],
  "events": [{"eventAction": "registration", "eventDate": "1995-08-14T04:00:00Z"},
             {"eventAction": "expiration", "eventDate": "2026-08-13T04:00:00Z"},
             {"eventAction": "last changed", "eventDate": "2024-08-14T07:01:34Z"},
             {"eventAction": "last update of RDAP database", "eventDate": "2026-03-14T09:26:53Z"}],
  "secureDNS": {"delegationSigned": true},
  "nameservers": [{"objectClassName": "nameserver", "ldhName": "A.IANA-SERVERS.NET"},
                  {"objectClassName": "nameserver", "ldhName": "B.IANA-SERVERS.NET"}],
  "rdapConformance": ["rdap_level_0", "icann_rdap_technical_implementation_guide_0"],
  "notices": [{"title": "Terms of Use", "description": ["Service subject to Terms of Use."],
               "links": [{"href": "https://www.example/terms", "type": "text/html"}]}]
})";

// Best time of rounds calls, in microseconds; each call's fields are checked first.
double Best(int rounds, const std::function<RecordFields()> &call) {
    // This first call stays outside the timing. Its fields get the full comparison, while the
    // calls in the loop get a cheap test of one field.
    const RecordFields fields = call();
    // At least two name servers rather than exactly two, because the answer filled with name
    // server lines holds thousands.
    if (fields.expires != QStringLiteral("2026-08-13T04:00:00Z") ||
        fields.registrarIanaId != QStringLiteral("376") || fields.nameservers.size() < 2) {
        std::fprintf(stderr, "wrong fields\n");
        std::exit(1);
    }
    // Any measured time is below this start value. With 0 rounds it would itself be returned, so
    // callers pass 1 or more.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The result lives in f until the end of the round, so freeing it falls after the clock is
        // read, as does the test below. An elapsed 2500 ns gives 2.5 us.
        const RecordFields f = call();
        const double us = static_cast<double>(timer.nsecsElapsed()) / 1000.0;
        if (f.created.isEmpty())
            std::exit(1);
        // The minimum is kept because other work on the machine can lengthen a round but not
        // shorten the work itself.
        best = std::min(best, us);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const QString typical = Answer(5 * 1024);
    const QString large = Answer(1024 * 1024);

    std::printf("best of %d rounds each\n", rounds);
    // The short inputs get 50 times the rounds, 10,000 by default, against 200 for the 1 MiB
    // answer. Best runs while the arguments of printf are evaluated, so a row appears once its
    // timing is done.
    std::printf("WHOIS, %lld bytes:  %9.1f us\n", static_cast<long long>(typical.size()),
                Best(rounds * 50, [&] { return ExtractWhoisFields(typical); }));
    std::printf("WHOIS, %lld bytes: %9.1f us\n", static_cast<long long>(large.size()),
                Best(rounds, [&] { return ExtractWhoisFields(large); }));
    // Both answers above begin with this record. Timed alone, it shows how much of their rows is
    // due to the contacts and notices.
    const QString record = QString::fromLatin1(kRecord);
    std::printf("  of which the record, %lld bytes: %9.1f us\n",
                static_cast<long long>(record.size()),
                Best(rounds * 50, [&] { return ExtractWhoisFields(record); }));
    std::printf("RDAP, %lld bytes:   %9.1f us\n", static_cast<long long>(kRdap.size()),
                Best(rounds * 50, [&] { return ExtractRdapFields(kRdap); }));

    // The record, then a name server of its own on every line to 1 MiB (28,635 of them).
    QString servers = QString::fromLatin1(kRecord);
    // The number makes every name different, so no line repeats an earlier one. A search through
    // all names found so far for each new line would show here as time growing with the square of
    // their count.
    for (int n = 0; servers.size() < 1024 * 1024; ++n)
        servers += QStringLiteral("   Name Server: NS%1.EXAMPLE.NET\r\n").arg(n);
    servers.truncate(1024 * 1024);
    // By default 10 rounds; below 20 the division gives 0, which max raises to 1.
    std::printf("WHOIS, %lld bytes of name servers: %9.1f us\n",
                static_cast<long long>(servers.size()),
                Best(std::max(1, rounds / 20), [&] { return ExtractWhoisFields(servers); }));

    std::printf("growth (WHOIS):\n");
    double first = 0;
    // Doubling from 64 KiB to 1 MiB gives five rows.
    for (qsizetype size = 64 * 1024; size <= 1024 * 1024; size *= 2) {
        const QString answer = Answer(size);
        const double us = Best(std::max(1, rounds / 4), [&] { return ExtractWhoisFields(answer); });
        // Zero marks that no row has been timed yet, so the 64 KiB row becomes the base and prints
        // 1.00x.
        if (first == 0)
            first = us;
        // The two factors are to be read side by side: at 1 MiB the length is 16x, so linear
        // growth shows about 16x in time, while quadratic growth would show about 256x.
        std::printf("  %8lld bytes: %9.1f us  (%.2fx the 64 KiB time for %lldx the length)\n",
                    static_cast<long long>(size), us, us / first,
                    static_cast<long long>(size / (64 * 1024)));
    }
    return 0;
}
