#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "check/domaincheck.h"
#include "check/rowformat.h"
#include "cli/clioptions.h"
#include "cli/namelist.h"
#include "cli/progressline.h"
#include "cli/standardstreams.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool Write(std::FILE *stream, const QByteArray &bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream) ==
           static_cast<size_t>(bytes.size());
}

QByteArray ReadStandardInput() {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return QByteArray();
    return input.readAll();
}

}  // namespace

int main(int argc, char *argv[]) {
    PrepareStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("feldarin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FELDARIN_VERSION));

    CliOptions options;
    QString error;
    switch (ParseCliArguments(QCoreApplication::arguments(), options, error)) {
        case ParseOutcome::Help:
            Write(stdout, CliHelpText().toUtf8());
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        case ParseOutcome::Version:
            Write(stdout, QByteArrayLiteral("feldarin-cli " FELDARIN_VERSION "\n"));
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        case ParseOutcome::UsageError:
            Write(stderr, "feldarin-cli: " + error.toUtf8() + '\n');
            return kExitUsage;
        case ParseOutcome::Run:
            break;
    }

    const QStringList names =
        FullNames(TypedNames(options.names, ReadStandardInput), options.suffixes);

    DomainChecker checker(options.config);
    ProgressLine progress;
    bool allSettled = true;
    bool written = true;
    const int total = static_cast<int>(names.size());
    for (int i = 0; i < total; ++i) {
        progress.show(names.at(i), i + 1, total);
        const CheckResult result = checker.CheckTypedDomain(names.at(i));
        allSettled =
            allSettled && (result.nResult == RESULT_MATCH || result.nResult == RESULT_NO_MATCH);
        progress.clear();
        // Each row is flushed at once, so a script reading the pipe sees it as it is done.
        if (!Write(stdout, FormatOutputRow(options.format, MakeOutputRow(i + 1, result))) ||
            std::fflush(stdout) != 0) {
            written = false;
            break;
        }
    }
    checker.CloseSocket();

    if (!written) {
        Write(stderr, QByteArrayLiteral("feldarin-cli: cannot write the output\n"));
        return kExitFailed;
    }
    return allSettled ? kExitOk : kExitFailed;
}
