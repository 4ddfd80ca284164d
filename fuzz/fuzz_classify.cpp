#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "whois/whoisclassify.h"
#include "whois/whoisresult.h"

namespace {

const QString kNotRecord = QStringLiteral("not a record: ");

bool OneCleanLine(const QString &reason) {
    for (const QChar c : reason) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

}  // namespace

// Feeds arbitrary bytes to the classification under each registry's rules and checks what
// must hold for any answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto inputSize = static_cast<qsizetype>(size);
    // fromRawData reads libFuzzer's exactly sized buffer, so AddressSanitizer sees any read
    // past the last byte.
    const QByteArray answer =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), inputSize);
    // A blank first line changes neither the lines that count nor the first non-blank one.
    const QByteArray shifted = "\r\n" + answer;
    // A "No match" line anywhere settles the verdict as free, whatever follows.
    const QByteArray free = answer + "\nNo match for \"X\".";

    int noMatches = 0;
    for (const WhoisRegistry registry :
         {WhoisRegistry::ComNet, WhoisRegistry::Jp, WhoisRegistry::None}) {
        QString reason = QStringLiteral("stale");
        const int result = ClassifyResponse(answer, registry, &reason);
        if (result != RESULT_ERROR && result != RESULT_MATCH && result != RESULT_NO_MATCH)
            __builtin_trap();
        if (ClassifyResponse(answer, registry) != result)
            __builtin_trap();
        // A reason after ERROR and only then: short, one line, never empty.
        if ((result == RESULT_ERROR) == reason.isEmpty())
            __builtin_trap();
        if (result == RESULT_ERROR && !answer.isEmpty()) {
            if (!reason.startsWith(kNotRecord) ||
                reason.size() > kNotRecord.size() + 2 * kReasonExcerptChars ||
                !OneCleanLine(reason))
                __builtin_trap();
        }
        // No registry's rules take an answer for a record unless the registry is known.
        if (registry == WhoisRegistry::None && result == RESULT_MATCH)
            __builtin_trap();
        if (result == RESULT_NO_MATCH)
            ++noMatches;

        QString shiftedReason;
        if (!answer.isEmpty() && (ClassifyResponse(shifted, registry, &shiftedReason) != result ||
                                  shiftedReason != reason))
            __builtin_trap();
        if (ClassifyResponse(free, registry) != RESULT_NO_MATCH)
            __builtin_trap();
    }
    // "No match" is the same for every registry.
    if (noMatches != 0 && noMatches != 3)
        __builtin_trap();
    return 0;
}
