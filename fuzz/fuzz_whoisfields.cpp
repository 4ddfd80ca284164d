#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "record/recordvalues.h"
#include "record/whoisfields.h"
#include "text/answertext.h"

namespace {

bool Clean(const QString &value) {
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// Letters and digits in lower case, as statuses are compared across spellings.
QString Key(const QString &text) {
    QString key;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

// Each blank-separated word of value occurs in the answer.
bool WordsIn(const QString &value, const QString &answer) {
    for (const QString &word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!answer.contains(word))
            return false;
    }
    return true;
}

// A date is a calendar date, not a placeholder, and its year is written in the answer.
bool DateIn(const QString &iso, const QString &answer) {
    return iso.isEmpty() ||
           (RecordDateOf(iso).isValid() && RecordDateOf(iso).year() >= kFirstRecordYear &&
            answer.contains(iso.left(4)));
}

bool Bounded(const RecordFields &f) {
    return f.nameservers.size() <= kMaxRecordListItems && f.status.size() <= kMaxRecordListItems &&
           f.registrar.size() <= kMaxRecordValueChars;
}

}  // namespace

// Feeds arbitrary bytes as a WHOIS answer: no crash, no control character in a value, every
// value traceable to the answer's own text, lists and values bounded, no placeholder date,
// and the same name servers and registrar whatever the registry's date order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString answer = DecodeAnswer(bytes);
    const RecordFields f = ExtractWhoisFields(answer);
    // The registries' known day and month orders only add dates the form could not tell;
    // whatever the order, the record stays bounded and its dates in the answer.
    for (const char16_t *tld : {u"fr", u"tk"}) {
        const RecordFields ordered = ExtractWhoisFields(answer, QStringView(tld));
        if (!Bounded(ordered) || !DateIn(ordered.created, answer) ||
            !DateIn(ordered.expires, answer) || !DateIn(ordered.updated, answer))
            __builtin_trap();
        // A name server or registrar never depends on the date order.
        if (ordered.nameservers != f.nameservers || ordered.registrar != f.registrar)
            __builtin_trap();
    }
    if (!Bounded(f))
        __builtin_trap();
    const QString lower = answer.toLower();
    const QString key = Key(answer);

    for (const QString *value :
         {&f.created, &f.expires, &f.updated, &f.registrar, &f.registrarIanaId}) {
        if (!Clean(*value))
            __builtin_trap();
    }
    if (!DateIn(f.created, answer) || !DateIn(f.expires, answer) || !DateIn(f.updated, answer))
        __builtin_trap();
    if (!WordsIn(f.registrar, answer) || !answer.contains(f.registrarIanaId))
        __builtin_trap();
    for (const QString &status : f.status) {
        if (status.isEmpty() || !Clean(status))
            __builtin_trap();
        QString k = Key(status);
        if (IsEppStatus(status)) {
            // "Delete Prohibited by Registrar" is clientDeleteProhibited.
            if (!key.contains(k) && !key.contains(k.mid(6)))
                __builtin_trap();
        } else if (!WordsIn(status, lower)) {
            __builtin_trap();
        }
    }
    for (const QString &host : f.nameservers) {
        if (host.isEmpty() || !Clean(host) || !lower.contains(host))
            __builtin_trap();
    }
    if (f.drop && (!f.drop->from.isValid() || f.drop->to < f.drop->from ||
                   f.drop->source != DropForecast::Source::Registry))
        __builtin_trap();
    return 0;
}
