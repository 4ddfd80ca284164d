#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "text/jisconvert.h"

// Feeds arbitrary bytes to the answer conversion. Zero bytes are kept: a real answer holds
// none, but the conversion must stay total, and its output must be zero-free either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto inputSize = static_cast<qsizetype>(size);
    // fromRawData reads libFuzzer's exactly sized buffer, so AddressSanitizer sees any read
    // past the last byte (a QByteArray copy would have a terminating zero there).
    QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), inputSize);
    ConvertJisResponse(text);

    if (text.size() > 2 * inputSize)
        __builtin_trap();
    if (text.contains('\0'))
        __builtin_trap();

    // No state survives a call: the same input converts to the same output again.
    QByteArray again = QByteArray::fromRawData(reinterpret_cast<const char *>(data), inputSize);
    ConvertJisResponse(again);
    if (again != text)
        __builtin_trap();
    return 0;
}
