#include <QCoreApplication>
#include <cstdio>

#include "cli/checkrun.h"
#include "cli/clioptions.h"
#include "cli/standardoutput.h"
#include "cli/standardstreams.h"
#include "cli/stopsignals.h"
#include "cli/watchcommand.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// As a shell reports a process ended by a signal.
constexpr int kExitSignalBase = 128;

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

    if (IsWatchCommand(QCoreApplication::arguments()))
        return RunWatchCommand(QCoreApplication::arguments());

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

    // Everything below runs in this one event loop; nothing waits in a loop of its own.
    StandardOutput output;
    StopSignals stopSignals;
    CheckRun run(options, output);
    QObject::connect(&run, &CheckRun::finished, &app, &QCoreApplication::exit);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, [&](int signalNumber) {
        run.stop();
        // The rows already handed to the output are written whole before the end.
        const int status = kExitSignalBase + signalNumber;
        const auto exitOnceWritten = [&output, status] {
            if (output.idle())
                QCoreApplication::exit(status);
        };
        QObject::connect(&output, &StandardOutput::rowsWritten, &app, exitOnceWritten);
        QObject::connect(&output, &StandardOutput::failed, &app, exitOnceWritten);
        exitOnceWritten();
    });
    QObject::connect(&output, &StandardOutput::readerGone, &run, [&run] {
        run.stop();
        EndAsBrokenPipe();
    });
    run.start();
    return QCoreApplication::exec();
}
