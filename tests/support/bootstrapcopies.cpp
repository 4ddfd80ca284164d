/*
 * Reads the built-in TLD table into a map of TLD to base and writes such a map as JSON with one
 * service per TLD. If the table can't be opened the map stays empty, and json() still gives a
 * complete object with an empty services list.
 */
#include "support/bootstrapcopies.h"

#include <QFile>

QByteArray BootstrapCopy::json() const {
    // Text goes in unescaped, so publication must hold no quote or backslash.
    QByteArray out = "{\"version\":\"1.0\",\"publication\":\"" + publication + "\",\"services\":[";
    bool first = true;
    for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
        if (!first)
            out += ',';
        first = false;
        out += "[[\"" + it.key().toLatin1() + "\"],[\"" + it.value().toEncoded() + "\"]]";
    }
    return out + "]}";
}

BootstrapCopy SnapshotBootstrapCopy() {
    BootstrapCopy copy;
    QFile file(QStringLiteral(":/feldarin/registry/tlds.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return copy;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // tld, type, whois, rdap, source: "I" is IANA's, "S" the registry's own.
        if (fields.size() == 5 && !fields.at(3).isEmpty() && fields.at(4) == "I")
            copy.bases.insert(QString::fromLatin1(fields.at(0)),
                              QUrl(QString::fromLatin1(fields.at(3))));
    }
    return copy;
}
