#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>

#include "outcome/verdict.h"
#include "rdap/rdapprotocol.h"
#include "rdap/rdaptext.h"
#include "whois/whoisclassify.h"

namespace {

const QUrl kSource(QStringLiteral("https://rdap.registry.example/com/v1/domain/example.com"));

// Only CR LF line ends, and no other control character: a field of the record cannot start a
// line of its own or steer a terminal.
bool CleanLines(const QByteArray &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text.at(i));
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return text.endsWith("\r\n");
}

bool OneCleanLine(const QString &reason) {
    for (const QChar c : reason) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return !reason.isEmpty() && reason.size() <= 400;
}

}  // namespace

// Feeds arbitrary bytes as the body of an RDAP answer and checks what must hold for any body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const LookupOutcome record =
        JudgeRdapAnswer(200, {}, "application/rdap+json", body, "example.com", kSource);
    if (!record.bConnected)
        __builtin_trap();
    if (record.nResult == RESULT_MATCH) {
        // The text of a record is a record by the WHOIS rules too, and never reads as free.
        if (!record.reason.text().isEmpty() || !CleanLines(record.received) ||
            !record.received.startsWith("   Domain Name: EXAMPLE.COM\r\n") ||
            !record.received.endsWith(RdapSourceLine(kSource)) ||
            ClassifyResponse(record.received, WhoisRegistry::ComNet) != RESULT_MATCH)
            __builtin_trap();
    } else if (record.nResult != RESULT_ERROR || !OneCleanLine(record.reason.text()) ||
               record.received != body) {
        __builtin_trap();
    }

    // A 404 is free or an error, never taken; free only for an empty body or a JSON object.
    const LookupOutcome missing =
        JudgeRdapAnswer(404, {}, body.left(100), body, "example.com", kSource);
    if (missing.nResult == RESULT_NO_MATCH) {
        if (!body.trimmed().isEmpty() && !QJsonDocument::fromJson(body).isObject())
            __builtin_trap();
    } else if (missing.nResult != RESULT_ERROR || !OneCleanLine(missing.reason.text()) ||
               missing.bRateLimited) {
        __builtin_trap();
    }
    // Any other status decides before the body: 429 is a rate limit with a bounded wait.
    const LookupOutcome limited =
        JudgeRdapAnswer(429, body.left(200), {}, body, "example.com", kSource);
    if (limited.nResult != RESULT_ERROR || !OneCleanLine(limited.reason.text()) ||
        !limited.bRateLimited || limited.nRetryAfterSeconds < -1 ||
        limited.nRetryAfterSeconds > kMaxRetryAfterSeconds)
        __builtin_trap();
    return 0;
}
