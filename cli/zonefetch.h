#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// `feldarin-cli zone fetch ZONE --from HOST[:PORT] [--tsig-file FILE] [--output FILE]`: a
// zone file made by AXFR from a server that allows it, for --zone to read.

struct ZoneFetchOptions {
    QByteArray zoneAce;  // ASCII, lower case, without the trailing dot
    QString host;        // a name or an address, IPv6 without its brackets
    quint16 port = 53;
    QString tsigFile;  // empty: no key
    QString output;    // empty: standard output
};

enum class ZoneParse { Run, Help, UsageError };

// Parses a zone command line (program name first, then "zone"). On UsageError, error holds a
// one-line message.
ZoneParse ParseZoneArguments(const QStringList &arguments, ZoneFetchOptions &options,
                             QString &error);

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT, or a bare IPv6 address; false for anything else.
bool ParseZoneServer(const QString &text, QString &host, quint16 &port);

// Whether the command line's first argument is "zone" ("feldarin-cli -- zone" checks a name).
bool IsZoneCommand(const QStringList &arguments);

// Runs a zone command line in the application's event loop; the exit status: 0 the zone was
// written whole, 1 the transfer failed (an --output file is left as it was), 2 a usage error
// or a key file that cannot be read.
int RunZoneCommand(const QStringList &arguments);

// The help's part on zone fetch.
QString ZoneHelpText();
