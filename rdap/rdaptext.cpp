/*
 * Builds the reply text line by line: small readers each pull one value out of the JSON,
 * AppendField turns it into an indented "label: value" line, and both kinds of answer close with
 * the same source line. The readers report no errors: Qt's JSON accessors give an empty object,
 * array or string for a missing key or a wrong type, so a malformed record only yields fewer
 * lines. Nothing is kept between calls.
 */
#include "rdap/rdaptext.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace {

constexpr char kEol[] = "\r\n";

// The text of a record field with every control character (line breaks among them) made a
// space.
QByteArray FieldText(const QString &text) {
    QString clean = text;
    // Other_Control covers CR, LF, tab and DEL, but U+2028 and U+2029 belong to separator
    // categories of their own, so they are tested by name. The exchange is one for one: a CR LF
    // pair becomes two spaces.
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return clean.toUtf8();
}

void AppendField(QByteArray &out, const char *label, const QString &value) {
    // The test comes before the cleaning, so a value made of control characters alone still gets
    // its line, with blanks after the colon.
    if (value.isEmpty())
        return;
    out += "   ";
    out += label;
    out += ": ";
    out += FieldText(value);
    out += kEol;
}

bool HasRole(const QJsonObject &entity, const QString &role) {
    const QJsonArray roles = entity.value(QLatin1String("roles")).toArray();
    for (const QJsonValue &r : roles) {
        if (r.toString().compare(role, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first entity with the role wins; entities nested inside others are not searched. With no
// registrar the result is an empty object, for which VcardName and IanaId return nothing, so both
// registrar lines drop out.
QJsonObject RegistrarOf(const QJsonObject &domain) {
    const QJsonArray entities = domain.value(QLatin1String("entities")).toArray();
    for (const QJsonValue &e : entities) {
        const QJsonObject entity = e.toObject();
        if (HasRole(entity, QStringLiteral("registrar")))
            return entity;
    }
    return {};
}

// The formatted name ("fn") of an entity's jCard: ["vcard", [[name, params, type, value]...]].
QString VcardName(const QJsonObject &entity) {
    // at() past the end gives an undefined value, which toArray() turns into an empty array, so a
    // missing or short vcardArray needs no check of its own.
    const QJsonArray properties =
        entity.value(QLatin1String("vcardArray")).toArray().at(1).toArray();
    for (const QJsonValue &p : properties) {
        const QJsonArray property = p.toArray();
        if (property.at(0).toString() == QLatin1String("fn"))
            return property.at(3).toString();
    }
    return {};
}

QString IanaId(const QJsonObject &entity) {
    const QJsonArray ids = entity.value(QLatin1String("publicIds")).toArray();
    for (const QJsonValue &v : ids) {
        const QJsonObject id = v.toObject();
        if (id.value(QLatin1String("type"))
                .toString()
                .compare(QLatin1String("IANA Registrar ID"), Qt::CaseInsensitive) == 0)
            return id.value(QLatin1String("identifier")).toVariant().toString();
    }
    return {};
}

// Returns the date of the first event with this action exactly as sent, with no check of its
// format.
QString EventDate(const QJsonObject &domain, const char *action) {
    const QJsonArray events = domain.value(QLatin1String("events")).toArray();
    for (const QJsonValue &v : events) {
        const QJsonObject event = v.toObject();
        if (event.value(QLatin1String("eventAction"))
                .toString()
                .compare(QLatin1String(action), Qt::CaseInsensitive) == 0)
            return event.value(QLatin1String("eventDate")).toString();
    }
    return {};
}

}  // namespace

QByteArray RdapSourceLine(const QUrl &source) {
    // The encoded form holds no control character, whatever the server redirected to.
    return "RDAP answer from: " + source.toEncoded() + kEol;
}

QByteArray RdapRecordText(const QJsonObject &domain, const QUrl &source) {
    QByteArray out;
    AppendField(out, "Domain Name", domain.value(QLatin1String("ldhName")).toString().toUpper());
    AppendField(out, "Registry Domain ID", domain.value(QLatin1String("handle")).toString());
    AppendField(out, "Updated Date", EventDate(domain, "last changed"));
    AppendField(out, "Creation Date", EventDate(domain, "registration"));
    AppendField(out, "Registry Expiry Date", EventDate(domain, "expiration"));

    const QJsonObject registrar = RegistrarOf(domain);
    AppendField(out, "Registrar", VcardName(registrar));
    AppendField(out, "Registrar IANA ID", IanaId(registrar));

    // Statuses keep the record's own spelling, so "client hold" stays in two words.
    for (const QJsonValue &status : domain.value(QLatin1String("status")).toArray())
        AppendField(out, "Domain Status", status.toString());
    for (const QJsonValue &ns : domain.value(QLatin1String("nameservers")).toArray())
        AppendField(out, "Name Server",
                    ns.toObject().value(QLatin1String("ldhName")).toString().toUpper());

    const QJsonValue signedValue = domain.value(QLatin1String("secureDNS"))
                                       .toObject()
                                       .value(QLatin1String("delegationSigned"));
    // Tested for being a boolean first, since toBool() on a missing value gives false and a record
    // silent about DNSSEC would then read "unsigned".
    if (signedValue.isBool())
        AppendField(
            out, "DNSSEC",
            signedValue.toBool() ? QStringLiteral("signedDelegation") : QStringLiteral("unsigned"));

    const QString lastUpdate = EventDate(domain, "last update of RDAP database");
    // This line does not go through AppendField, so it needs its own test for empty text and its
    // own call to FieldText.
    if (!lastUpdate.isEmpty())
        out += ">>> Last update of RDAP database: " + FieldText(lastUpdate) + " <<<" + kEol;
    out += RdapSourceLine(source);
    return out;
}

// The name is inserted without FieldText, so callers have to pass the checked query form.
QByteArray RdapNoMatchText(const QByteArray &asciiName, const QUrl &source) {
    return "No match for \"" + asciiName.toUpper() + "\"." + kEol + RdapSourceLine(source);
}
