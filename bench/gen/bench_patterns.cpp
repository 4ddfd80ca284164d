// The cost of `feldarin-cli gen` streaming a pattern's names: millions of names through the
// command's own code (its parser, the check of each name, its block writer) to /dev/null, with
// the time and the peak resident size. Run by hand: see README.md.
#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "cli/gencommand.h"

namespace {

// The process's peak resident size so far, in KiB (Linux).
long PeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // MILLIONS (1 to 10) of names: [0-(M-1)] and six digits under .com; --unicode puts "ü"
    // before them, so that each name takes the full check (libidn2) rather than the LDH one.
    bool okNumber = false;
    const int millions = args.value(1, QStringLiteral("1")).toInt(&okNumber);
    if (!okNumber || millions < 1 || millions > 10) {
        std::fprintf(stderr, "usage: bench_patterns [MILLIONS (1-10)] [--unicode]\n");
        return 2;
    }
    const bool unicode = args.contains(QStringLiteral("--unicode"));
    const QString pattern = (unicode ? QStringLiteral("ü") : QString()) +
                            QStringLiteral("[0-%1]\\d\\d\\d\\d\\d\\d").arg(millions - 1);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0)
        return 1;
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    const int status = RunGenCommand(
        {QStringLiteral("feldarin-cli"), QStringLiteral("gen"), pattern, QStringLiteral("--com")},
        devNull, devNull);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(devNull);
    std::printf("gen '%s' --com: %d,000,000 names in %.3f s (%.0f ns a name), exit %d\n",
                qPrintable(pattern), millions, seconds, seconds * 1e9 / (millions * 1e6), status);
    std::printf("VmHWM: %ld KiB before, %ld KiB after\n", before, PeakKiB());
    return status;
}
