/*
 * Reads the JSON record section by section into RecordFields, passing dates, statuses and host
 * names through the normalisers of recordvalues so that they come out in one common form. The
 * sections do not depend on each other: one that is missing or of the wrong type leaves its fields
 * unset while the others still fill. For dates, registrar name and ID the first usable value wins;
 * statuses and hosts are kept once each, in the record's order.
 */
#include "record/rdapfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "record/recordvalues.h"

namespace {

// The "fn" of a jCard: ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", NAME]]].
QString VcardName(const QJsonValue &vcard) {
    const QJsonArray properties = vcard.toArray().at(1).toArray();
    for (const QJsonValue &property : properties) {
        const QJsonArray p = property.toArray();
        // The first "fn" ends the search even when its text cleans to nothing; the caller's field
        // then stays empty and the next registrar entity gets its turn.
        if (p.at(0).toString().compare(QLatin1StringView("fn"), Qt::CaseInsensitive) == 0)
            return CleanRecordText(p.at(3).toString());
    }
    return {};
}

bool HasRole(const QJsonObject &entity, QLatin1StringView role) {
    for (const QJsonValue &r : entity.value(QLatin1StringView("roles")).toArray()) {
        if (r.toString().compare(role, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

RecordFields ExtractRdapFields(const QByteArray &json) {
    RecordFields fields;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A caller cannot tell this result from that of a valid object with no known field: both are
    // empty.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fields;
    const QJsonObject domain = doc.object();

    for (const QJsonValue &event : domain.value(QLatin1StringView("events")).toArray()) {
        const QJsonObject e = event.toObject();
        const QString action = e.value(QLatin1StringView("eventAction")).toString();
        // Stays null for any other action, which skips the event. Actions are compared with their
        // letter case.
        QString *target = nullptr;
        if (action == QLatin1StringView("registration"))
            target = &fields.created;
        else if (action == QLatin1StringView("expiration"))
            target = &fields.expires;
        else if (action == QLatin1StringView("last changed"))
            target = &fields.updated;
        // NormalizeRecordDate gives an empty string for a date it cannot read, so a later event
        // with the same action can still fill the field.
        if (target && target->isEmpty())
            *target = NormalizeRecordDate(e.value(QLatin1StringView("eventDate")).toString());
    }

    for (const QJsonValue &entityValue : domain.value(QLatin1StringView("entities")).toArray()) {
        const QJsonObject entity = entityValue.toObject();
        if (!HasRole(entity, QLatin1StringView("registrar")))
            continue;
        // Name and ID are filled independently: if the first registrar entity lacks one of them, a
        // later registrar entity may supply it.
        if (fields.registrar.isEmpty())
            fields.registrar = VcardName(entity.value(QLatin1StringView("vcardArray")));
        for (const QJsonValue &id : entity.value(QLatin1StringView("publicIds")).toArray()) {
            const QJsonObject o = id.toObject();
            if (o.value(QLatin1StringView("type")).toString() !=
                QLatin1StringView("IANA Registrar ID"))
                continue;
            // The identifier is a string of digits; some services send a number.
            const QJsonValue v = o.value(QLatin1StringView("identifier"));
            // The bounds keep the cast to qint64 in range and the result within ten digits; a
            // fraction is cut off. A number outside them reaches toString(), which is empty for a
            // number, and so gives no ID.
            const QString digits = v.isDouble() && v.toDouble() >= 0 && v.toDouble() < 1e10
                                       ? QString::number(static_cast<qint64>(v.toDouble()))
                                       : v.toString().trimmed();
            bool ok = !digits.isEmpty();
            // Compared with '0' to '9' because QChar::isDigit() also accepts the digits of other
            // scripts. "292a" is refused whole.
            for (const QChar c : digits)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (ok && fields.registrarIanaId.isEmpty())
                fields.registrarIanaId = digits;
        }
    }

    for (const QJsonValue &s : domain.value(QLatin1StringView("status")).toArray()) {
        const QString text = s.toString();
        // RFC 8056 writes EPP's "ok" as "active".
        const QString status =
            text.trimmed().compare(QLatin1StringView("active"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("ok")
                : NormalizeRecordStatus(text);
        // Duplicates are looked for after normalising, so "client hold" and "clientHold" give one
        // entry.
        if (!status.isEmpty() && !fields.status.contains(status))
            fields.status.append(status);
    }

    for (const QJsonValue &ns : domain.value(QLatin1StringView("nameservers")).toArray()) {
        const QString host =
            NormalizeNameserver(ns.toObject().value(QLatin1StringView("ldhName")).toString());
        // NormalizeNameserver returns lower case without a closing dot, so "NS1.EXAMPLE.COM." and
        // "ns1.example.com" count as the same host.
        if (!host.isEmpty() && !fields.nameservers.contains(host))
            fields.nameservers.append(host);
    }

    const QJsonValue signedValue = domain.value(QLatin1StringView("secureDNS"))
                                       .toObject()
                                       .value(QLatin1StringView("delegationSigned"));
    // When the member is missing or not a boolean, dnssec stays unset, which is distinct from
    // false.
    if (signedValue.isBool())
        fields.dnssec = signedValue.toBool();
    return fields;
}
