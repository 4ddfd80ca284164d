/*
 * Maps answer sources to short names and back. Both directions scan one table, so a name written
 * by one is read back by the other.
 */
#include "check/checkresult.h"

#include <iterator>

namespace {

struct SourceNameEntry {
    AnswerSource source;
    const char *name;
};

constexpr SourceNameEntry kSourceNames[] = {
    {AnswerSource::Whois, "whois"},
    {AnswerSource::Rdap, "rdap"},
    {AnswerSource::Dns, "dns"},
    {AnswerSource::Zone, "zone"},
};

}  // namespace

QString AnswerSourceName(AnswerSource source) {
    for (const SourceNameEntry &entry : kSourceNames) {
        if (entry.source == source)
            return QString::fromLatin1(entry.name);
    }
    // Reached for a value the table does not list; the fallback agrees with
    // AnswerSourceFromName's.
    return QStringLiteral("whois");
}

AnswerSource AnswerSourceFromName(const QString &name) {
    for (const SourceNameEntry &entry : kSourceNames) {
        if (name == QLatin1String(entry.name))
            return entry.source;
    }
    return AnswerSource::Whois;
}
