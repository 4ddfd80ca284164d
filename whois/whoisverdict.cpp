/*
 * Turns the bytes a WHOIS server sent into a verdict: match, no match, or an error with its
 * reason. JudgeWhois does the work, and the two functions after it repackage its result for their
 * callers. It fetches the rules of the TLD and hands the answer to JudgeClassic when they name a
 * registry; otherwise it splits the answer into lines, searches their normal form for phrases and
 * reads the domain fields from their raw form. The raw lines are views into the answer, so the
 * answer must outlive them. Nothing is remembered between calls.
 */
#include "whois/whoisverdict.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>

#include "whois/whoisclassify.h"
#include "whois/whoisresult.h"
#include "whois/whoisrules.h"

namespace {

// JudgeClassic also looks for this text at the start of the reason ClassifyResponse gives, so both
// must word it alike; if they differ, a rate-limit notice stays an ordinary error there.
const QString kNotRecordPrefix = QStringLiteral("not a record: ");

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// Cuts the text at its first blank, then drops closing dots and commas one by one: "example.de.,
// active" gives "example.de". Text made of dots alone comes back empty, just like a blank line.
QByteArrayView FirstToken(QByteArrayView text) {
    text = Trimmed(text);
    qsizetype end = 0;
    while (end < text.size() && !IsBlank(text.at(end)))
        ++end;
    QByteArrayView token = text.first(end);
    while (!token.isEmpty() && (token.back() == '.' || token.back() == ','))
        token.chop(1);
    return token;
}

// A domain name as compared: ASCII letters in lower case, a name in Unicode in its ACE form,
// without the root dot.
QByteArray ComparableName(QByteArrayView name) {
    while (!name.isEmpty() && name.back() == '.')
        name.chop(1);
    bool ascii = true;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (!ascii) {
        const QByteArray ace = QUrl::toAce(QString::fromUtf8(name));
        // An empty result means the conversion refused the name; its own bytes are then compared,
        // with only ASCII letters lowered.
        if (!ace.isEmpty())
            return ace.toLower();
    }
    return name.toByteArray().toLower();
}

// On a match *which points into the caller's list, so it is valid only as long as that list;
// without a match it is left as it was.
bool AnyPhrase(const QList<WhoisPhrase> &phrases, QByteArrayView normalLine,
               const WhoisPhrase **which = nullptr) {
    for (const WhoisPhrase &phrase : phrases) {
        if (PhraseInLine(phrase, normalLine)) {
            if (which)
                *which = &phrase;
            return true;
        }
    }
    return false;
}

struct Line {
    QByteArrayView raw;  // without its line end
    QByteArray normal;
};

QList<Line> SplitLines(const QByteArray &answer) {
    QList<Line> lines;
    const QByteArrayView all(answer);
    // For "a\r\nb" the first pass finds the line feed at 2, keeps "a" and moves to 3; the second
    // finds none, takes the end at 4 and keeps "b". A line feed at the very end adds no empty
    // line, while blank lines in between are kept.
    for (qsizetype start = 0; start < all.size();) {
        qsizetype lf = all.indexOf('\n', start);
        if (lf < 0)
            lf = all.size();
        QByteArrayView raw = all.sliced(start, lf - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        lines.append(Line{raw, NormalWhoisLine(raw)});
        start = lf + 1;
    }
    return lines;
}

bool IsCommentLine(QByteArrayView raw) {
    const QByteArrayView text = Trimmed(raw);
    return text.startsWith('%') || text.startsWith('#');
}

// A field of a record line: "Label: value", "Label......: value", "Label : value",
// "[Label] value" or "Label<TAB>value". The label comes in the normal form.
bool SplitField(QByteArrayView raw, QByteArray &label, QByteArrayView &value) {
    const QByteArrayView text = Trimmed(raw);
    qsizetype end = -1;
    qsizetype valueAt = -1;
    if (text.startsWith('[')) {
        end = text.indexOf(']');
        if (end < 0)
            return false;
        label = NormalWhoisLine(text.sliced(1, end - 1));
        value = text.sliced(end + 1);
        return !label.isEmpty();
    }
    const qsizetype colon = text.indexOf(':');
    const qsizetype tab = text.indexOf('\t');
    if (colon >= 0 && (tab < 0 || colon < tab)) {
        end = colon;
        valueAt = colon + 1;
    } else if (tab >= 0) {
        end = tab;
        valueAt = tab + 1;
    } else {
        return false;
    }
    label = NormalWhoisLine(text.first(end));
    value = text.sliced(valueAt);
    return !label.isEmpty();
}

// What the domain fields of an answer say about the queried name.
struct Fields {
    bool ofName = false;  // a field carries the queried name
    QByteArray other;     // the name a field carries instead, when none carries the queried one
};

// Returns as soon as one field proves the record. An echo of the queried name is only remembered
// in echoAt, and needs a later field with a value to count; an answer that ends after the echo
// leaves ofName false.
Fields ReadFields(const QList<Line> &lines, const WhoisRules &rules, const QByteArray &name) {
    Fields fields;
    qsizetype echoAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView raw = lines.at(i).raw;
        if (IsCommentLine(raw))
            continue;
        QByteArray label;
        QByteArrayView value;
        if (!SplitField(raw, label, value))
            continue;
        // "query : X" only echoes the request: it is the record when fields follow it.
        if (echoAt >= 0 && !Trimmed(value).isEmpty())
            return Fields{true, QByteArray()};
        const bool echo = rules.echoLabels.contains(label);
        if (!echo && !rules.recordLabels.contains(label))
            continue;
        QByteArrayView token = FirstToken(value);
        if (token.isEmpty() && !echo) {
            // "Domain name:" with the name on the next line that is not blank.
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                // The outer index does not move, so the line that supplies the name is still
                // examined as a field of its own afterwards.
                token = FirstToken(lines.at(j).raw);
                if (!token.isEmpty())
                    break;
            }
        }
        if (token.isEmpty())
            continue;
        const QByteArray carried = ComparableName(token);
        if (carried == name) {
            if (!echo)
                return Fields{true, QByteArray()};
            echoAt = i;
        } else if (fields.other.isEmpty() && carried.contains('.')) {
            // The first other name wins, kept as the server wrote it for the reason text.
            // Requiring a dot keeps plain words such as "none" from being reported as a domain.
            fields.other = token.toByteArray();
        }
    }
    return fields;
}

WhoisVerdict Error(const QString &reason, bool rateLimited = false) {
    WhoisVerdict verdict;
    verdict.nResult = RESULT_ERROR;
    verdict.strReason = reason;
    verdict.bRateLimited = rateLimited;
    return verdict;
}

WhoisVerdict Decided(int result) {
    WhoisVerdict verdict;
    verdict.nResult = result;
    return verdict;
}

bool AnyLineHas(const QList<Line> &lines, const QList<WhoisPhrase> &phrases) {
    for (const Line &line : lines) {
        if (AnyPhrase(phrases, line.normal))
            return true;
    }
    return false;
}

WhoisVerdict JudgeClassic(const QByteArray &answer, const WhoisRules &rules) {
    WhoisVerdict verdict;
    verdict.nResult = ClassifyResponse(answer, rules.classic, &verdict.strReason);
    // Neither a record nor "No match": a rate-limit notice is told apart for the lanes that
    // slow down.
    if (verdict.nResult == RESULT_ERROR && verdict.strReason.startsWith(kNotRecordPrefix) &&
        AnyLineHas(SplitLines(answer), rules.rateLimited)) {
        // Only the wording and the flag change; the result remains RESULT_ERROR.
        verdict.strReason = QStringLiteral("rate limited: ") + WhoisFirstLineExcerpt(answer);
        verdict.bRateLimited = true;
    }
    return verdict;
}

}  // namespace

WhoisVerdict JudgeWhois(const QByteArray &answer, const QString &tld, const QByteArray &asciiName) {
    if (answer.isEmpty())
        return Error(QStringLiteral("empty answer"));
    const WhoisRules &rules = WhoisRulesFor(tld);
    if (rules.classic != WhoisRegistry::None)
        return JudgeClassic(answer, rules);

    const QList<Line> lines = SplitLines(answer);
    bool notFound = false;
    const WhoisPhrase *reserved = nullptr;
    qsizetype reservedLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &normal = lines.at(i).normal;
        if (!notFound && AnyPhrase(rules.notFound, normal)) {
            // The registry's own status decides, whatever else the answer holds.
            if (rules.ownNotFound)
                return Decided(RESULT_NO_MATCH);
            notFound = true;
        }
        // The first reserved wording is only noted here and acted on after the loop, because a
        // later line may still hold the registry's own not-found wording, which outranks it.
        if (!reserved && AnyPhrase(rules.reserved, normal, &reserved))
            reservedLine = i;
    }
    if (reserved) {
        // Both arguments go into one arg call, so a "%1" within the server's text is not taken for
        // a placeholder.
        return Error(QStringLiteral("%1: %2").arg(reserved->kind,
                                                  WhoisReasonExcerpt(lines.at(reservedLine).raw)));
    }
    // The queried name passes through the same conversion as the names in the fields, so a root
    // dot or capital letters on either side cannot spoil the comparison.
    const Fields fields = ReadFields(lines, rules, ComparableName(asciiName));
    if (fields.ofName && notFound)
        return Error(QStringLiteral("the answer holds both a record and a not-found line"));
    if (fields.ofName)
        return Decided(RESULT_MATCH);
    if (notFound)
        return Decided(RESULT_NO_MATCH);
    if (!fields.other.isEmpty()) {
        return Error(QStringLiteral("the record is of another name: %1")
                         .arg(WhoisReasonExcerpt(fields.other)));
    }
    if (AnyLineHas(lines, rules.rateLimited))
        return Error(QStringLiteral("rate limited: ") + WhoisFirstLineExcerpt(answer), true);
    return Error(kNotRecordPrefix + WhoisFirstLineExcerpt(answer));
}

// The rate-limit flag is dropped here; callers that must slow down need JudgeWhois or
// JudgeWhoisOutcome.
int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason) {
    WhoisVerdict verdict = JudgeWhois(answer, tld, asciiName);
    if (reason)
        *reason = std::move(verdict.strReason);
    return verdict.nResult;
}

// Leaves received and bConnected alone, so the transaction can judge its outcome in place before
// reporting it.
void JudgeWhoisOutcome(WhoisOutcome &outcome, const QString &tld, const QByteArray &asciiName) {
    WhoisVerdict verdict = JudgeWhois(outcome.received, tld, asciiName);
    outcome.nResult = verdict.nResult;
    outcome.strReason = std::move(verdict.strReason);
    outcome.bRateLimited = verdict.bRateLimited;
}
