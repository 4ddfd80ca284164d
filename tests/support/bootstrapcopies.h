#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

// Bootstrap copies in IANA's shape for the tests, built from the program's own snapshot, so
// that a copy covers its TLDs as IANA's does: a map of TLD to base, made into JSON.
struct BootstrapCopy {
    QMap<QString, QUrl> bases;  // ordered, so that the JSON is the same run after run
    QByteArray publication = "2030-01-01T00:00:00Z";

    QByteArray json() const;
};

// Every TLD whose RDAP service IANA lists in the built-in snapshot, at the snapshot's base.
BootstrapCopy SnapshotBootstrapCopy();
