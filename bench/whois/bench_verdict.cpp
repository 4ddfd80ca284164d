// Times the verdict on typical WHOIS answers of about 5 KB: a gTLD record with its terms of
// use, the same answer for a name that is not in it, a not-found answer, and a .com record
// judged by the long-standing rules. Pure computation: nothing is sent anywhere.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "outcome/verdict.h"
#include "support/stats.h"
#include "whois/whoisverdict.h"

namespace {

// Terms of use as registries append them, grown to the size of a typical answer.
QByteArray Terms(qsizetype bytes) {
    const QByteArray paragraph =
        "TERMS OF USE: You are not authorized to access or query our WHOIS database through the\n"
        "use of electronic processes that are high-volume and automated. Excessive querying may\n"
        "lead to the suspension of access. The data is provided for information purposes only\n"
        "and to assist persons in obtaining information about a domain name registration.\n"
        "Copyright (c) 2026 Example Registry. All rights reserved.\n\n";
    QByteArray terms;
    // Whole paragraphs are added until the size is reached, so the result may exceed it by less
    // than one paragraph. A size of zero or less gives an empty text.
    while (terms.size() < bytes)
        terms += paragraph;
    return terms;
}

// The name is written as given. The cases pass it in capitals and ask in lower case, so a match
// depends on the verdict ignoring case.
QByteArray Record(const QByteArray &name, qsizetype bytes) {
    QByteArray record = "Domain Name: " + name +
                        "\nRegistry Domain ID: D1234567-EXAMPLE\n"
                        "Registrar WHOIS Server: whois.registrar.example\n"
                        "Registrar URL: https://registrar.example\n"
                        "Updated Date: 2026-01-05T10:00:00Z\n"
                        "Creation Date: 2011-02-03T04:05:06Z\n"
                        "Registry Expiry Date: 2027-02-03T04:05:06Z\n"
                        "Registrar: Example Registrar, Inc.\n"
                        "Registrar IANA ID: 9999\n"
                        "Domain Status: clientTransferProhibited https://icann.org/epp#ctp\n"
                        "Registrant Organization: REDACTED FOR PRIVACY\n"
                        "Name Server: NS1.EXAMPLE.NET\nName Server: NS2.EXAMPLE.NET\n"
                        "DNSSEC: unsigned\n"
                        ">>> Last update of WHOIS database: 2026-03-14T09:26:53Z <<<\n\n";
    // The terms only fill what the record leaves of the wanted size; a record that is already
    // longer gets none.
    return record + Terms(bytes - record.size());
}

// One answer to judge and the verdict it must get. The name is the one asked for, which the answer
// need not be about, and the TLD goes to the verdict along with it.
struct Case {
    const char *what;
    QString tld;
    QByteArray name;
    QByteArray answer;
    int expected;
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
    const qsizetype size = 5000;
    // The two .org records differ only in the name they carry: asked about example.org, one must
    // match and the record of OTHER.ORG must be an error. The not-found and free answers put their
    // telling lines first and the terms after them.
    const std::vector<Case> cases = {
        {"gTLD record, 5 KB", QStringLiteral("org"), "example.org", Record("EXAMPLE.ORG", size),
         RESULT_MATCH},
        {"gTLD record of another name", QStringLiteral("org"), "example.org",
         Record("OTHER.ORG", size), RESULT_ERROR},
        {"gTLD not found, 5 KB", QStringLiteral("org"), "free-name.org",
         "Domain not found.\n" + Terms(size), RESULT_NO_MATCH},
        {".de free (own rules)", QStringLiteral("de"), "free-name.de",
         "Domain: free-name.de\nStatus: free\n" + Terms(size), RESULT_NO_MATCH},
        {".com record (classic rules)", QStringLiteral("com"), "example.com",
         Record("EXAMPLE.COM", size), RESULT_MATCH},
    };
    std::printf("%-30s %8s %10s %10s %10s\n", "answer", "bytes", "median", "p99", "MB/s");
    for (const Case &c : cases) {
        // Each verdict is checked once, untimed, before its runs. A wrong one ends the program,
        // since the speed of a wrong verdict is of no use.
        if (JudgeWhoisAnswer(c.answer, c.tld, c.name) != c.expected) {
            std::fprintf(stderr, "%s: wrong verdict\n", c.what);
            return 1;
        }
        std::vector<double> micros;
        // Room for every sample is taken up front, so the list does not grow between timed calls.
        micros.reserve(static_cast<size_t>(runs));
        // Adds up the verdicts so that the calls have a visible use and cannot be dropped as dead
        // code. The printed line reads it for the same reason, adding a mark if the sum is
        // negative.
        int sink = 0;
        // An untimed tenth of the runs goes first: 2,000 calls for 20,000 runs, and none for fewer
        // than ten.
        for (int i = 0; i < runs / 10; ++i)
            sink += JudgeWhoisAnswer(c.answer, c.tld, c.name);
        for (int i = 0; i < runs; ++i) {
            // A timer for each call, rather than one around the loop, gives the single times that
            // the 99th percentile needs.
            QElapsedTimer timer;
            timer.start();
            sink += JudgeWhoisAnswer(c.answer, c.tld, c.name);
            micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
        }
        const double median = Median(micros);
        // Bytes per microsecond are the same number as millions of bytes per second, so no factor
        // is needed: 5,000 bytes in 10 us are 500 MB/s.
        std::printf("%-30s %8lld %8.1f us %7.1f us %10.1f%s\n", c.what,
                    static_cast<long long>(c.answer.size()), median, Percentile(micros, 0.99),
                    static_cast<double>(c.answer.size()) / median, sink < 0 ? "!" : "");
    }
    return 0;
}
