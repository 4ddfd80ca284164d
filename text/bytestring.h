#pragma once

#include <QByteArray>
#include <cstring>

// True when the last strlen(suffix) bytes of text equal suffix, byte for byte and
// case-sensitively. A text shorter than the suffix never matches.
inline bool TailEquals(const QByteArray &text, const char *suffix) {
    const auto n = static_cast<qsizetype>(std::strlen(suffix));
    return text.size() >= n && std::memcmp(text.constData() + text.size() - n, suffix, n) == 0;
}
