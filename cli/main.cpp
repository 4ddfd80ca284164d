#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <cstdio>

#include "cli/checkrun.h"
#include "cli/clioptions.h"
#include "cli/gencommand.h"
#include "cli/standardoutput.h"
#include "cli/standardstreams.h"
#include "cli/stopsignals.h"
#include "cli/watchcommand.h"
#include "cli/zonefetch.h"
#include "registry/bootstrapcache.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// As a shell reports a process ended by a signal.
constexpr int kExitSignalBase = 128;
// After SIGINT or SIGTERM: the time the output has to write the rows it holds, well within a
// second, whether or not anybody reads them.
constexpr std::chrono::milliseconds kStopLimit(500);

#ifdef FELDARIN_TEST_SEAMS
// Only in a build with the test seams: the bootstrap is fetched from the tests' fake server,
// which then stands for IANA's, and the authority that issued its certificate (a PEM file) is
// trusted besides the system's.
void UseTestServers() {
    const QString url = qEnvironmentVariable("FELDARIN_TEST_BOOTSTRAP_URL");
    const QString caFile = qEnvironmentVariable("FELDARIN_TEST_CA_FILE");
    if (!caFile.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(ssl);
    }
    if (!url.isEmpty())
        SetIanaBootstrapUrlForTests(QUrl(url));
}
#endif

bool Write(std::FILE *stream, const QByteArray &bytes) {
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream) ==
           static_cast<size_t>(bytes.size());
}

}  // namespace

int main(int argc, char *argv[]) {
    PrepareStandardStreams();
    // The companion has no GLib main loop to share. Qt's own dispatcher wakes the loop once per
    // pass where GLib's writes its event descriptor for every posted event, several per name.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("feldarin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FELDARIN_VERSION));

#ifdef FELDARIN_TEST_SEAMS
    UseTestServers();
#endif
    if (IsGenCommand(QCoreApplication::arguments()))
        return RunGenCommand(QCoreApplication::arguments());
    if (IsZoneCommand(QCoreApplication::arguments()))
        return RunZoneCommand(QCoreApplication::arguments());
    if (IsWatchCommand(QCoreApplication::arguments()))
        return RunWatchCommand(QCoreApplication::arguments());

    CliOptions options;
    QString error;
    switch (ParseCliArguments(QCoreApplication::arguments(), options, error)) {
        case ParseOutcome::Help:
            // A text longer than the stdio buffer is written past it: the flush alone would
            // not see the failure.
            return Write(stdout, CliHelpText().toUtf8()) && std::fflush(stdout) == 0 ? kExitOk
                                                                                     : kExitFailed;
        case ParseOutcome::Version:
            return Write(stdout, QByteArrayLiteral("feldarin-cli " FELDARIN_VERSION "\n")) &&
                           std::fflush(stdout) == 0
                       ? kExitOk
                       : kExitFailed;
        case ParseOutcome::UsageError:
            Write(stderr, "feldarin-cli: " + error.toUtf8() + '\n');
            return kExitUsage;
        case ParseOutcome::Run:
            break;
    }

    // Everything below runs in this one event loop; nothing waits in a loop of its own.
    StandardOutput output;
    StopSignals stopSignals;
    CheckRun run(options, output);
    QObject::connect(&run, &CheckRun::finished, &app, &QCoreApplication::exit);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, [&](int signalNumber) {
        run.stop();
        // Rows the reader takes in time are written; the others are dropped whole.
        output.finish(kStopLimit);
        QCoreApplication::exit(kExitSignalBase + signalNumber);
    });
    QObject::connect(&output, &StandardOutput::readerGone, &run, [&run] {
        run.stop();
        EndAsBrokenPipe();
    });
    run.start();
    return QCoreApplication::exec();
}
