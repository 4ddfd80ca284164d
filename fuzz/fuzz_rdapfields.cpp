/*
 * Feeds the fuzzer's bytes to ExtractRdapFields and traps when the record it returns breaks a
 * rule. Bytes that don't parse to a JSON object must give an empty record, and the run ends there.
 * Otherwise the document's string and number values are gathered into one text, and the record's
 * values are looked up in it: dates by their year, the registrar word by word, name servers in
 * lower case and statuses through Key.
 */
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "record/rdapfields.h"
#include "record/recordvalues.h"

namespace {

// Rejects the C0 and C1 controls, DEL and the Unicode line and paragraph separators, which could
// break a value over two lines. An empty value passes.
bool Clean(const QString &value) {
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// Every string and number of the JSON document, one a line: the text the values come from.
void CollectStrings(const QJsonValue &value, QString &out) {
    if (value.isString()) {
        out += value.toString() + QLatin1Char('\n');
    } else if (value.isDouble()) {
        out += QString::number(static_cast<qint64>(value.toDouble())) + QLatin1Char('\n');
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            CollectStrings(v, out);
    } else if (value.isObject()) {
        // The named copy keeps both iterators on one object. Only member values are collected, so
        // a value that matches nothing but a member's name fails the checks.
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            CollectStrings(it.value(), out);
    }
}

// Keeps letters and digits in lower case, so "client transfer prohibited" and
// "clientTransferProhibited" compare equal.
QString Key(const QString &text) {
    QString key;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

}  // namespace

// Feeds arbitrary bytes as an RDAP answer: no crash, no control character in a value, every
// value taken from the document's own strings, lists and values bounded, no placeholder date.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const RecordFields f = ExtractRdapFields(body);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        if (!f.isEmpty())
            __builtin_trap();
        return 0;
    }
    QString strings;
    CollectStrings(doc.object(), strings);
    const QString lower = strings.toLower();
    const QString key = Key(strings);

    // An empty date means none was found. For 2031-05-01, "2031" must occur in the text.
    for (const QString *date : {&f.created, &f.expires, &f.updated}) {
        if (!Clean(*date) || (!date->isEmpty() &&
                              (!RecordDateOf(*date).isValid() || !strings.contains(date->left(4)))))
            __builtin_trap();
    }
    if (!Clean(f.registrar) || !Clean(f.registrarIanaId) || !strings.contains(f.registrarIanaId))
        __builtin_trap();
    // Going word by word leaves the spacing free to differ from the document's.
    for (const QString &word : f.registrar.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!strings.contains(word))
            __builtin_trap();
    }
    for (const QString &status : f.status) {
        if (status.isEmpty() || !Clean(status))
            __builtin_trap();
        // RFC 8056 writes "ok" as "active".
        const QString k =
            status == QLatin1StringView("ok") ? QStringLiteral("active") : Key(status);
        // For "ok", k is "active"; the second test accepts a document that says "ok" itself.
        if (!key.contains(k) && !key.contains(Key(status)))
            __builtin_trap();
    }
    for (const QString &host : f.nameservers) {
        if (host.isEmpty() || !Clean(host) || !lower.contains(host))
            __builtin_trap();
    }
    // An RDAP record must leave drop unset.
    if (f.drop || f.nameservers.size() > kMaxRecordListItems ||
        f.status.size() > kMaxRecordListItems || f.registrar.size() > kMaxRecordValueChars)
        __builtin_trap();
    for (const QString *date : {&f.created, &f.expires, &f.updated}) {
        if (!date->isEmpty() && RecordDateOf(*date).year() < kFirstRecordYear)
            __builtin_trap();
    }
    return 0;
}
