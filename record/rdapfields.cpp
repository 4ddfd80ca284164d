/*
 * Turns the JSON body of an RDAP answer into a RecordFields, with one pass for each member of the
 * domain object it reads. Dates, statuses and host names go through the normalizers of
 * recordvalues, so what lands in the fields is already in its final form or empty. Members that
 * are missing or of the wrong type need no checks of their own: Qt's JSON conversions then give an
 * empty array, object or string, and the pass finds nothing. The passes do not depend on each
 * other's order.
 */
#include "record/rdapfields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "record/recordvalues.h"

namespace {

// A text property of a jCard: ["vcard", [["version", {}, "text", "4.0"], [NAME, {}, "text",
// VALUE]]]; an "org" may give its value as an array of units, the first being the name.
QString VcardText(const QJsonValue &vcard, QLatin1StringView name) {
    // Element 1 holds the properties. Past the end of an array at() gives an undefined value, so a
    // short or malformed vCard ends as an empty text.
    const QJsonArray properties = vcard.toArray().at(1).toArray();
    for (const QJsonValue &property : properties) {
        const QJsonArray p = property.toArray();
        if (p.at(0).toString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QJsonValue value = p.at(3);
        const QString text = value.isArray() ? value.toArray().at(0).toString() : value.toString();
        // Cut before it is cleaned, so a huge value costs no more than the limit; cleaning never
        // makes it longer.
        const QString clean = CleanRecordText(QStringView(text).left(kMaxRecordValueChars));
        // A blank property does not end the search: a later one of the same name may still hold
        // text.
        if (!clean.isEmpty())
            return clean;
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
    // Nothing is filled in yet, so the caller gets a record whose isEmpty() is true.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fields;
    const QJsonObject domain = doc.object();

    for (const QJsonValue &event : domain.value(QLatin1StringView("events")).toArray()) {
        const QJsonObject e = event.toObject();
        const QString action = e.value(QLatin1StringView("eventAction")).toString();
        // Stays null for an event with another action, which is then passed over.
        QString *target = nullptr;
        if (action == QLatin1StringView("registration"))
            target = &fields.created;
        else if (action == QLatin1StringView("expiration"))
            target = &fields.expires;
        else if (action == QLatin1StringView("last changed"))
            target = &fields.updated;
        // The first readable date of an action wins. An unreadable one leaves the field empty, so
        // a later event of the same action can still fill it.
        if (target && target->isEmpty())
            *target = NormalizeRecordDate(e.value(QLatin1StringView("eventDate")).toString());
    }

    for (const QJsonValue &entityValue : domain.value(QLatin1StringView("entities")).toArray()) {
        const QJsonObject entity = entityValue.toObject();
        if (!HasRole(entity, QLatin1StringView("registrar")))
            continue;
        // Name and ID are filled independently: once a name is found, further registrar entities
        // are still searched for an ID.
        if (fields.registrar.isEmpty()) {
            // Its formatted name; a registrar entity without one gives its organisation.
            const QJsonValue vcard = entity.value(QLatin1StringView("vcardArray"));
            fields.registrar = VcardText(vcard, QLatin1StringView("fn"));
            if (fields.registrar.isEmpty())
                fields.registrar = VcardText(vcard, QLatin1StringView("org"));
        }
        for (const QJsonValue &id : entity.value(QLatin1StringView("publicIds")).toArray()) {
            const QJsonObject o = id.toObject();
            if (o.value(QLatin1StringView("type")).toString() !=
                QLatin1StringView("IANA Registrar ID"))
                continue;
            // The identifier is a string of digits; some services send a number.
            const QJsonValue v = o.value(QLatin1StringView("identifier"));
            // The range is tested before the cast, which is undefined for a double that does not
            // fit. A number 292 becomes "292"; one out of range reaches toString(), which is empty
            // for a number, and is refused below.
            const QString digits = v.isDouble() && v.toDouble() >= 0 && v.toDouble() < 1e10
                                       ? QString::number(static_cast<qint64>(v.toDouble()))
                                       : v.toString().trimmed();
            bool ok = !digits.isEmpty();
            for (const QChar c : digits)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (ok && fields.registrarIanaId.isEmpty())
                fields.registrarIanaId = digits;
        }
    }

    for (const QJsonValue &s : domain.value(QLatin1StringView("status")).toArray()) {
        // Counts what was kept, so empty and repeated entries do not use up the limit.
        if (fields.status.size() >= kMaxRecordListItems)
            break;
        const QString status =
            NormalizeRdapStatus(QStringView(s.toString()).left(kMaxRecordValueChars));
        if (!status.isEmpty() && !fields.status.contains(status))
            fields.status.append(status);
    }

    for (const QJsonValue &ns : domain.value(QLatin1StringView("nameservers")).toArray()) {
        if (fields.nameservers.size() >= kMaxRecordListItems)
            break;
        // "NS1.EXAMPLE.NET." is the same host as "ns1.example.net".
        const QString host =
            NormalizeNameserver(ns.toObject().value(QLatin1StringView("ldhName")).toString());
        if (!host.isEmpty() && !fields.nameservers.contains(host))
            fields.nameservers.append(host);
    }

    const QJsonValue signedValue = domain.value(QLatin1StringView("secureDNS"))
                                       .toObject()
                                       .value(QLatin1StringView("delegationSigned"));
    // A missing or non-boolean value leaves dnssec unset, which is not the same as false, the
    // answer for an unsigned name.
    if (signedValue.isBool())
        fields.dnssec = signedValue.toBool();
    return fields;
}
