#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "whois/whoisprotocol.h"

// Feeds arbitrary names to the request builder: whatever it accepts goes out as one line of
// printable ASCII, and whatever it refuses it says why.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto inputSize = static_cast<qsizetype>(size);
    const QByteArray name =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), inputSize);

    const QByteArray untouched = QByteArrayLiteral("untouched");
    QByteArray request = untouched;
    QString reason;
    const bool accepted = BuildWhoisRequest(name, request, &reason);

    QByteArray again = untouched;
    if (BuildWhoisRequest(name, again) != accepted || again != request)
        __builtin_trap();

    if (!accepted) {
        if (request != untouched || reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    // One line: a name of 1 to 1022 printable ASCII bytes (punycode for anything else), then a
    // single line feed. Nothing could start a second request line.
    if (request.size() < 2 || request.size() > kMaxWhoisNameBytes + 1 || !request.endsWith('\n'))
        __builtin_trap();
    for (qsizetype i = 0; i + 1 < request.size(); ++i) {
        const auto c = static_cast<unsigned char>(request.at(i));
        if (c < 0x20 || c > 0x7E)
            __builtin_trap();
    }
    return 0;
}
