// The cost of making every lookalike of a name: the first call, which opens ICU's spoof
// checker and reads its confusable data, and the calls after it. Run by hand: see README.md.
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gen/lookalikes.h"
#include "registry/publicsuffix.h"
#include "support/stats.h"

namespace {

double NowMs() {
    using namespace std::chrono;
    return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A name of ten letters and a preset's worth of TLDs to swap to.
    const QString name = args.size() > 1 ? args.at(1) : QStringLiteral("blackboard.com");
    LookalikeOptions options;
    options.swapTlds = QStringList{
        QStringLiteral("net"), QStringLiteral("org"),  QStringLiteral("io"),
        QStringLiteral("co"),  QStringLiteral("ai"),   QStringLiteral("app"),
        QStringLiteral("dev"), QStringLiteral("de"),   QStringLiteral("co.uk"),
        QStringLiteral("fr"),  QStringLiteral("info"), QStringLiteral("biz"),
    };

    options.mixedScripts = args.contains(QStringLiteral("--mixed-scripts"));

    // The public suffix list is the registry code's, loaded before: not this code's cost.
    IcannPublicSuffixOf(QByteArrayLiteral("example.com"));

    double start = NowMs();
    const QList<Lookalike> first = MakeLookalikes(name, options);
    const double firstMs = NowMs() - start;

    QHash<LookalikeKind, int> perKind;
    for (const Lookalike &lookalike : first)
        ++perKind[lookalike.kind];
    std::printf("%s: %lld lookalikes\n", qPrintable(name), static_cast<long long>(first.size()));
    for (const LookalikeKind kind : AllLookalikeKinds())
        std::printf("  %-14s %4d\n", qPrintable(LookalikeKindName(kind)), perKind.value(kind));
    if (args.contains(QStringLiteral("--list"))) {
        for (const Lookalike &lookalike : first)
            std::printf("%s\t%s\n", qPrintable(lookalike.name),
                        qPrintable(LookalikeKindName(lookalike.kind)));
    }

    constexpr int kRounds = 200;
    std::vector<double> samples;
    samples.reserve(kRounds);
    qsizetype keep = 0;
    for (int round = 0; round < kRounds; ++round) {
        start = NowMs();
        keep += MakeLookalikes(name, options).size();
        samples.push_back(NowMs() - start);
    }
    std::printf("first call (opens ICU's spoof checker): %.2f ms\n", firstMs);
    std::printf("later calls: median %.2f ms, p99 %.2f ms (%d calls, %lld names)\n",
                Median(samples), Percentile(samples, 0.99), kRounds, static_cast<long long>(keep));
    return 0;
}
