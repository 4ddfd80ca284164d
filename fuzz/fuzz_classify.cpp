#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "outcome/verdict.h"
#include "whois/whoisclassify.h"
#include "whois/whoisrules.h"
#include "whois/whoisverdict.h"

namespace {

const QString kNotRecord = QStringLiteral("not a record: ");
const QString kBoth = QStringLiteral("the answer holds both a record and a not-found line");

bool OneCleanLine(const QString &reason) {
    for (const QChar c : reason) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// ClassifyResponse with the reason in English; a reason left from before must be replaced.
int Classify(const QByteArray &answer, WhoisRegistry registry, QString *reason) {
    ErrorReason why(ReasonCode::CheckAborted);
    const int result = ClassifyResponse(answer, registry, &why);
    *reason = why.text();
    return result;
}

// A reason names what happened in a few words and quotes at most one line of the answer.
bool ShortReason(const QString &reason) {
    return !reason.isEmpty() && reason.size() <= 64 + 2 * kReasonExcerptChars &&
           OneCleanLine(reason);
}

// The queried name from the input: lower-case host-name bytes, or a fixed name.
QByteArray NameFrom(const QByteArray &bytes) {
    QByteArray name;
    for (const char c : bytes) {
        // A name has no empty label: ".." is never part of one.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            (c == '.' && !name.endsWith('.')))
            name.append(c);
    }
    while (name.startsWith('.'))
        name.remove(0, 1);
    while (name.endsWith('.'))
        name.chop(1);
    return name.isEmpty() ? QByteArrayLiteral("example.test") : name;
}

void CheckClassify(const QByteArray &answer) {
    // A blank first line changes neither the lines that count nor the first non-blank one.
    const QByteArray shifted = "\r\n" + answer;
    // A "No match" line makes an answer free, or no verdict beside a record; never taken.
    const QByteArray free = answer + "\nNo match for \"X\".";

    int withoutRegistry = -1;
    for (const WhoisRegistry registry :
         {WhoisRegistry::None, WhoisRegistry::ComNet, WhoisRegistry::Jp}) {
        QString reason = QStringLiteral("stale");
        const int result = Classify(answer, registry, &reason);
        if (result != RESULT_ERROR && result != RESULT_MATCH && result != RESULT_NO_MATCH)
            __builtin_trap();
        if (ClassifyResponse(answer, registry) != result)
            __builtin_trap();
        // A reason after ERROR and only then: short, one line, never empty.
        if ((result == RESULT_ERROR) == reason.isEmpty())
            __builtin_trap();
        if (result == RESULT_ERROR && !answer.isEmpty() &&
            ((!reason.startsWith(kNotRecord) && reason != kBoth) || !ShortReason(reason)))
            __builtin_trap();
        // No registry's rules take an answer for a record unless the registry is known.
        if (registry == WhoisRegistry::None) {
            if (result == RESULT_MATCH || reason == kBoth)
                __builtin_trap();
            withoutRegistry = result;
        } else if (result == RESULT_NO_MATCH && withoutRegistry != RESULT_NO_MATCH) {
            // "No match" is the same for every registry; only a record can stand against it.
            __builtin_trap();
        } else if (withoutRegistry == RESULT_NO_MATCH && result != RESULT_NO_MATCH &&
                   reason != kBoth) {
            __builtin_trap();
        }

        QString shiftedReason;
        if (!answer.isEmpty() &&
            (Classify(shifted, registry, &shiftedReason) != result || shiftedReason != reason))
            __builtin_trap();
        QString freeReason;
        const int freeResult = Classify(free, registry, &freeReason);
        if (freeResult != RESULT_NO_MATCH && !(freeResult == RESULT_ERROR && freeReason == kBoth))
            __builtin_trap();
    }
}

void CheckVerdict(const QString &tld, const QByteArray &name, const QByteArray &answer) {
    const WhoisVerdict verdict = JudgeWhois(answer, tld, name);
    if (verdict.nResult != RESULT_ERROR && verdict.nResult != RESULT_MATCH &&
        verdict.nResult != RESULT_NO_MATCH)
        __builtin_trap();
    if ((verdict.nResult == RESULT_ERROR) != !verdict.reason.text().isEmpty())
        __builtin_trap();
    if (verdict.nResult == RESULT_ERROR && !ShortReason(verdict.reason.text()))
        __builtin_trap();
    if (verdict.bRateLimited &&
        (verdict.nResult != RESULT_ERROR ||
         !verdict.reason.text().startsWith(QLatin1String("rate limited: "))))
        __builtin_trap();
    QString reason = QStringLiteral("stale");
    if (JudgeWhoisAnswer(answer, tld, name, &reason) != verdict.nResult ||
        reason != verdict.reason.text())
        __builtin_trap();

    // Without the TLD's own rules (the generic and platform rules alone) a verdict keeps its
    // form: a reason after ERROR only, short and on one line.
    const WhoisVerdict carried = JudgeWhois(answer, tld, name, WhoisScope::CarryOver);
    if ((carried.nResult == RESULT_ERROR) != !carried.reason.text().isEmpty())
        __builtin_trap();
    if (carried.nResult == RESULT_ERROR && !ShortReason(carried.reason.text()))
        __builtin_trap();

    const WhoisRules &rules = WhoisRulesFor(tld);
    if (rules.classic != WhoisRegistry::None)
        return;
    // A limit, outage or refusal outweighs everything else; a not-found statement then never
    // makes the answer taken.
    const bool limit = verdict.nResult == RESULT_ERROR &&
                       (verdict.reason.text().startsWith(QLatin1String("rate limited: ")) ||
                        verdict.reason.text().startsWith(QLatin1String("unavailable: ")) ||
                        verdict.reason.text().startsWith(QLatin1String("refused: ")) ||
                        verdict.reason.text().startsWith(QLatin1String("the answer is binary")));
    // An answer that is not UTF-8 is decoded as a whole (code page 932, ISO-2022-JP): a UTF-8
    // line appended to it would not read as written.
    const bool utf8 = !answer.contains('\x1b') && QString::fromUtf8(answer).toUtf8() == answer;
    if (rules.ownNotFound && utf8) {
        // The registry's own not-found status decides, whatever stands around it, short of a
        // limit or an outage.
        for (const WhoisPhrase &phrase : rules.notFound) {
            QByteArray line = phrase.text;
            line.replace('*', ' ').replace('@', name);
            const WhoisVerdict free = JudgeWhois(answer + "\n\n" + line + "\n", tld, name);
            if (free.nResult == RESULT_MATCH)
                __builtin_trap();
            if (!limit && free.nResult != RESULT_NO_MATCH &&
                !free.reason.text().startsWith(QLatin1String("rate limited: ")) &&
                !free.reason.text().startsWith(QLatin1String("unavailable: ")) &&
                !free.reason.text().startsWith(QLatin1String("refused: ")) &&
                !free.reason.text().startsWith(QLatin1String("reserved")) &&
                !free.reason.text().startsWith(QLatin1String("the answer is binary")))
                __builtin_trap();
        }
    } else if (!rules.ownNotFound) {
        // A record of the name is never read as free by the generic wordings.
        if (JudgeWhois(answer + "\nDomain Name: " + name + "\nRegistrar: Example\n", tld, name)
                .nResult == RESULT_NO_MATCH)
            __builtin_trap();
        // A limit line of its own makes any answer ERROR.
        const WhoisVerdict limited =
            JudgeWhois(answer + "\n\nError: query limit exceeded\n", tld, name);
        if (limited.nResult != RESULT_ERROR)
            __builtin_trap();
    }
}

}  // namespace

// The first byte picks a TLD of the rules table (or one without rules of its own), the bytes up
// to the first line feed are the queried name, and the rest is the answer. The long-standing
// classification is checked on the answer under each of its registries too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QStringList &tlds = WhoisRuleTlds();
    const qsizetype pick = data[0] % (tlds.size() + 1);
    const QString tld = pick < tlds.size() ? tlds.at(pick) : QStringLiteral("example");
    // fromRawData reads libFuzzer's exactly sized buffer, so AddressSanitizer sees any read
    // past the last byte.
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1,
                                                    static_cast<qsizetype>(size - 1));
    const qsizetype lf = rest.indexOf('\n');
    const QByteArray name = NameFrom(lf < 0 ? QByteArray() : rest.first(qMin<qsizetype>(lf, 253)));
    const QByteArray answer =
        lf < 0 ? rest : QByteArray::fromRawData(rest.constData() + lf + 1, rest.size() - lf - 1);
    CheckClassify(answer);
    CheckVerdict(tld, name, answer);
    return 0;
}
