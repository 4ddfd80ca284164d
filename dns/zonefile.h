#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// What a zone file says of itself.
struct ZoneFileFacts {
    QByteArray origin;   // the zone's origin (its SOA owner), ASCII, lower case, no trailing dot
    quint32 serial = 0;  // its SOA serial
    bool hasSoa = false;
    // The serial read as a date (YYYYMMDDnn, or seconds since 1970 from 1990 on); null when it
    // is neither.
    QDateTime serialTime;
    QDateTime fileTime;  // the file's modification time
    qint64 records = 0;  // records read
};

// The result of one pass over a zone file.
struct ZoneScanResult {
    bool ok = false;
    QString error;  // why the file could not be read (a syntax error names its line)
    ZoneFileFacts facts;
};

// Reads an RFC 1035 master file (plain, or gzip told by its first bytes) once, as a stream,
// holding one record at a time: $ORIGIN, $TTL, $INCLUDE refused, parentheses, comments,
// quoted strings, relative owners, blank owners. For every NS record whose owner (ASCII,
// lower case, no trailing dot) wanted() accepts, found(owner, nameserver) is called; the
// names are the caller's, so memory follows them, not the zone. The origin is the file's
// own ($ORIGIN or the SOA's owner); the caller names none.
ZoneScanResult ScanZoneFile(
    const QString &path, const std::function<bool(const QByteArray &ownerAce)> &wanted,
    const std::function<void(const QByteArray &ownerAce, const QByteArray &nameserverAce)> &found);

// The same over a zone file's bytes in memory (plain or gzip); fileTime stays null.
ZoneScanResult ScanZoneData(
    const QByteArray &data, const std::function<bool(const QByteArray &ownerAce)> &wanted,
    const std::function<void(const QByteArray &ownerAce, const QByteArray &nameserverAce)> &found);

// An SOA serial read as a date: YYYYMMDDnn when that is a calendar day from 1990 on (at 00:00
// UTC), else seconds since 1970 from 1990 on; never after now. Null when it is neither.
QDateTime ZoneSerialTime(quint32 serial, const QDateTime &now);

// Why a zone file is too old to be trusted: older than maxAgeSeconds at now by its serial's
// date, or else by its file time; nullopt when it is fresh enough.
std::optional<QString> ZoneAgeRefusal(const ZoneFileFacts &facts, qint64 maxAgeSeconds,
                                      const QDateTime &now);
