// The cost of planning a name (its registry, public suffix and steps) and of the first load of
// the registry snapshot. Run by hand: see README.md.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <vector>

#include "registry/checkplan.h"
#include "registry/publicsuffix.h"
#include "registry/registrydata.h"
#include "support/stats.h"

namespace {

double NowUs() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);

    // The first load: read the resource and build the table. Measured once per process, as
    // the program pays it; run the benchmark several times for a spread.
    double start = NowUs();
    const RegistryData &data = RegistryData::builtIn();
    const double loadUs = NowUs() - start;
    start = NowUs();
    IcannPublicSuffixOf(QByteArrayLiteral("example.com"));
    const double pslUs = NowUs() - start;
    std::printf("first load of the snapshot: %.0f us (%lld TLDs)\n", loadUs,
                static_cast<long long>(data.size()));
    std::printf("first public-suffix lookup (loads the list): %.0f us\n", pslUs);

    const QStringList names = {
        QStringLiteral("example.com"),     QStringLiteral("example.org"),
        QStringLiteral("example.co.uk"),   QStringLiteral("example.tokyo.jp"),
        QStringLiteral("müller.de"),       QStringLiteral("пример.рф"),
        QStringLiteral("www.example.com"), QStringLiteral("example.xx"),
    };
    const PlanOverrides none;
    constexpr int kRounds = 20000;
    std::printf("%-20s %10s %10s\n", "name", "median us", "p99 us");
    for (const QString &name : names) {
        std::vector<double> samples;
        samples.reserve(kRounds / 100);
        qsizetype keep = 0;
        // Batches of 100 plans, so that the clock's own cost stays out of the figure.
        for (int round = 0; round < kRounds / 100; ++round) {
            const double t0 = NowUs();
            for (int i = 0; i < 100; ++i)
                keep += PlanCheck(name, data, none, CheckProtocol::Auto).steps.size();
            samples.push_back((NowUs() - t0) / 100);
        }
        std::printf("%-20s %10.3f %10.3f%s\n", qPrintable(name), Median(samples),
                    Percentile(samples, 0.99), keep < 0 ? "!" : "");
    }
    return 0;
}
