/*
 * Turns a `zone` command line into one AXFR transfer and an exit status. ParseZoneArguments fills
 * a ZoneFetchOptions or an error text, with ParseZoneServer and ZoneAce checking the server and
 * the zone before anything is opened. RunZoneCommand then reads the key, opens the output and
 * hands both to an AxfrJob, which writes into that device while the event loop runs. The job's end
 * or a stop signal settles what becomes of the file and leaves the loop with the status. Messages
 * go to standard error, so standard output carries only the zone or the help.
 */
#include "cli/zonefetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "cli/optiontable.h"
#include "cli/stopsignals.h"
#include "dns/axfrjob.h"
#include "dns/tsigkey.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A run ended by a signal exits with 128 plus its number, the shell's convention: SIGINT, 2, gives
// 130.
constexpr int kExitSignalBase = 128;

QString L1(const char *text) {
    return QString::fromLatin1(text);
}

void Say(const QString &message) {
    const QByteArray line = "feldarin-cli: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

int Usage(const QString &message) {
    Say(message);
    return kExitUsage;
}

constexpr char kZoneHelp[] =
    "\n"
    "Zone files by transfer:\n"
    "  feldarin-cli zone fetch ZONE --from HOST[:PORT] [--tsig-file FILE] [--output FILE]\n"
    "transfers ZONE by AXFR over TCP from a server that allows it, and writes it as a master\n"
    "file (for --zone) to FILE or standard output. With a TSIG key file every answer's\n"
    "signature is checked. FILE is replaced only by a whole, verified zone; standard error\n"
    "tells the records, the bytes and the SOA serial. Exit 0 done, 1 the transfer failed,\n"
    "2 a usage error or a key file that cannot be read.\n";

// The zone's name in ASCII, lower case, without the trailing dot; empty when it is none.
QByteArray ZoneAce(const QString &text) {
    QString zone = text.trimmed();
    // Only one dot goes: `example.com.` becomes `example.com`, while the root zone `.` becomes
    // empty and is refused.
    if (zone.endsWith(QLatin1Char('.')))
        zone.chop(1);
    if (zone.isEmpty())
        return QByteArray();
    // An international name takes its xn-- form before the length tests, because the limits of 253
    // and 63 hold for the ASCII form.
    const QByteArray ace = QUrl::toAce(zone).toLower();
    if (ace.isEmpty() || ace.size() > 253)
        return QByteArray();
    for (const QByteArray &label : ace.split('.')) {
        if (label.isEmpty() || label.size() > 63)
            return QByteArray();
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
                return QByteArray();
        }
    }
    return ace;
}

bool ParsePort(const QString &text, quint16 &port) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // toUInt reads `+53` as 53, hence the test for the sign. port is written only on success, so
    // the caller's default survives a bad text.
    if (!ok || value == 0 || value > 65535 || text.startsWith(QLatin1Char('+')))
        return false;
    port = quint16(value);
    return true;
}

}  // namespace

bool ParseZoneServer(const QString &text, QString &host, quint16 &port) {
    // Set on every call, not left to the struct's default: after `--from a:5353 --from b` the port
    // is 53 again.
    port = 53;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // For `[2001:db8::1]:5353` close is 12, so host gets the 11 characters between the
        // brackets and rest is `:5353`. A rest without the colon, as in `[::1]53`, fails.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return false;
        if (rest.isEmpty())
            return true;
        return rest.startsWith(QLatin1Char(':')) && ParsePort(rest.mid(1), port);
    }
    // Two or more colons without brackets can only be a bare IPv6 address, so no port is looked
    // for: in `2001:db8::1:53` the 53 belongs to the address.
    if (text.count(QLatin1Char(':')) > 1) {
        host = text;
        return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    host = colon < 0 ? text : text.left(colon);
    if (colon >= 0 && !ParsePort(text.mid(colon + 1), port))
        return false;
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    // A host name: its labels as a name server's.
    return !ZoneAce(host).isEmpty();
}

bool IsZoneCommand(const QStringList &arguments) {
    return arguments.size() > 1 && arguments.at(1) == L1("zone");
}

// Options and words may be mixed: one pass checks the options and collects the words, which are
// judged afterwards. A bad option is therefore told before a missing subcommand, and --help wins
// over whatever follows it. options may be partly filled when the result is not Run.
ZoneParse ParseZoneArguments(const QStringList &arguments, ZoneFetchOptions &options,
                             QString &error) {
    QStringList words;
    bool from = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == L1("--")) {
            words += arguments.mid(i + 1);
            break;
        }
        if (argument == L1("--help") || argument == L1("-h"))
            return ZoneParse::Help;
        if (!argument.startsWith(L1("--")) || argument.size() == 2) {
            words.append(argument);
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // In `--from=ns1` equals is 6, so mid(2, 4) gives `from`; without an equals sign -1 takes
        // the rest of the argument.
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionSpec *entry = FindOption(OptionGroup::Zone, name);
        if (!entry) {
            error = L1("zone fetch: unknown option --%1").arg(name);
            return ZoneParse::UsageError;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Stepping i here keeps the loop from reading the value again as a word or an option.
            value = arguments.at(++i);
        } else {
            error = L1("zone fetch: --%1 needs a value").arg(name);
            return ZoneParse::UsageError;
        }
        // An empty value must not pass: an empty tsigFile means no key and an empty output means
        // standard output, so `--tsig-file=` would quietly ask for an unsigned transfer.
        if (value.isEmpty()) {
            error = L1("zone fetch: --%1 needs a value").arg(name);
            return ZoneParse::UsageError;
        }
        if (name == L1("from")) {
            if (!ParseZoneServer(value, options.host, options.port)) {
                error = L1("zone fetch: --from %1: not HOST[:PORT]").arg(value);
                return ZoneParse::UsageError;
            }
            from = true;
        } else if (name == L1("tsig-file")) {
            options.tsigFile = value;
        } else if (name == L1("output")) {
            options.output = value;
        }
    }
    // value(0) gives an empty string when there are no words, where at(0) would be out of range.
    const QString subcommand = words.value(0);
    if (subcommand != L1("fetch")) {
        error = subcommand.isEmpty() ? L1("zone: missing subcommand (fetch)")
                                     : L1("zone: unknown subcommand '%1' (fetch)").arg(subcommand);
        return ZoneParse::UsageError;
    }
    if (words.size() != 2) {
        error = words.size() < 2 ? L1("zone fetch: name the zone to transfer")
                                 : L1("zone fetch: one zone at a time");
        return ZoneParse::UsageError;
    }
    options.zoneAce = ZoneAce(words.at(1));
    if (options.zoneAce.isEmpty()) {
        error = L1("zone fetch: %1 is not a zone name").arg(words.at(1));
        return ZoneParse::UsageError;
    }
    if (!from) {
        error = L1("zone fetch: --from HOST[:PORT] names the server to transfer from");
        return ZoneParse::UsageError;
    }
    return ZoneParse::Run;
}

QString ZoneHelpText() {
    return L1(kZoneHelp) + L1("\nZone fetch options:\n") + OptionHelpLines(OptionGroup::Zone);
}

int RunZoneCommand(const QStringList &arguments) {
    ZoneFetchOptions options;
    QString error;
    switch (ParseZoneArguments(arguments, options, error)) {
        case ZoneParse::Help: {
            const QByteArray help = ZoneHelpText().mid(1).toUtf8();
            // fwrite may only fill a buffer, so a full disk can show as late as fflush; both must
            // succeed for status 0.
            return std::fwrite(help.constData(), 1, size_t(help.size()), stdout) ==
                               size_t(help.size()) &&
                           std::fflush(stdout) == 0
                       ? kExitOk
                       : kExitFailed;
        }
        case ZoneParse::UsageError:
            return Usage(error);
        case ZoneParse::Run:
            break;
    }
    const QString zoneText = QString::fromLatin1(options.zoneAce);

    std::optional<TsigKey> key;
    // The key is dealt with before the output is opened, so a key error touches no file and ends
    // with the usage status.
    if (!options.tsigFile.isEmpty()) {
        const TsigKeyRead read = ReadTsigKeyFile(options.tsigFile);
        if (!read.key)
            return Usage(L1("zone fetch: ") + read.error);
        if (TsigKeyFileIsOpenToOthers(options.tsigFile))
            Say(L1("warning: TSIG key file %1 may be read by other users; chmod 600 it")
                    .arg(QDir::toNativeSeparators(options.tsigFile)));
        if (!read.note.isEmpty())
            Say(L1("note: ") + read.note);
        // Asked before connecting, so the user is told which key to get instead of seeing a
        // transfer fail.
        if (!TsigAlgorithmWorks(read.key->algorithm))
            return Usage(L1("zone fetch: this build's libldns cannot compute %1 signatures "
                            "(libldns 1.8 misnames the algorithm); ask for an hmac-sha256 or "
                            "hmac-sha512 key")
                             .arg(QString::fromLatin1(read.key->algorithm)));
        key = read.key;
    }

    // Only a whole, verified zone replaces the file: QSaveFile writes beside it and renames.
    std::unique_ptr<QSaveFile> file;
    // file and standardOutput are declared before the job, which is given a bare pointer to one of
    // them: locals are destroyed in reverse order, so the device outlives the job.
    QFile standardOutput;
    QIODevice *out = nullptr;
    if (!options.output.isEmpty()) {
        file = std::make_unique<QSaveFile>(options.output);
        if (!file->open(QIODevice::WriteOnly)) {
            Say(L1("zone fetch: %1: %2")
                    .arg(QDir::toNativeSeparators(options.output), file->errorString()));
            return kExitFailed;
        }
        out = file.get();
    } else {
        if (!standardOutput.open(stdout, QIODevice::WriteOnly)) {
            Say(L1("zone fetch: standard output cannot be written"));
            return kExitFailed;
        }
        out = &standardOutput;
    }

    StopSignals stopSignals;
    AxfrJob job(options.zoneAce, options.host, options.port, key, out);
    int status = kExitFailed;
    // The job emits finished from the event loop, so the locals captured by reference are still
    // alive under exec(), and exit() has a running loop to end.
    QObject::connect(&job, &AxfrJob::finished, &job, [&] {
        const AxfrResult &result = job.result();
        const QString where =
            file ? QDir::toNativeSeparators(options.output) : L1("standard output");
        // commit() and flush() run inside these conditions, so the order of the branches matters:
        // the success message is reached only after the file was renamed or the output flushed. A
        // failure in either keeps status at kExitFailed.
        if (result.ok && file && !file->commit()) {
            Say(L1("zone fetch %1: %2: %3").arg(zoneText, where, file->errorString()));
        } else if (result.ok && !file && !standardOutput.flush()) {
            Say(L1("zone fetch %1: standard output cannot be written").arg(zoneText));
        } else if (result.ok) {
            Say(L1("zone %1: serial %2, %3 records, %4 bytes written to %5")
                    .arg(zoneText)
                    .arg(result.serial)
                    .arg(result.records)
                    .arg(result.bytesWritten)
                    .arg(where));
            status = kExitOk;
        } else {
            // Cancelling drops the new file and leaves the old one alone. Standard output cannot
            // be taken back, so what was written is flushed and the message below says that it is
            // incomplete.
            if (file)
                file->cancelWriting();
            else
                standardOutput.flush();
            Say(L1("zone fetch %1: %2; %3")
                    .arg(zoneText, result.error,
                         file ? (QFile::exists(options.output) ? where + L1(" left as it was")
                                                               : L1("nothing written"))
                         : result.bytesWritten == 0
                             ? L1("nothing written")
                             : L1("standard output holds an incomplete zone (%1 records)")
                                   .arg(result.records)));
        }
        QCoreApplication::exit(status);
    });
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &job, [&](int signalNumber) {
        // An aborted job emits no finished, so the handler above cannot replace the signal's exit
        // status with its own.
        job.abort();
        if (file)
            file->cancelWriting();
        Say(L1("zone fetch %1: stopped; nothing kept").arg(zoneText));
        QCoreApplication::exit(kExitSignalBase + signalNumber);
    });
    job.start();
    return QCoreApplication::exec();
}
