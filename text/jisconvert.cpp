#include "text/jisconvert.h"

#include <utility>

namespace {

constexpr char kEsc = 0x1B;

// Out-of-range codes go through the arithmetic as signed 8-bit values. char may be unsigned,
// so the sign is taken from the byte's top bit rather than from the type.
int SignedByte(char c) {
    const int u = static_cast<unsigned char>(c);
    return u >= 0x80 ? u - 0x100 : u;
}

// Sums wrap modulo 256.
char ToByte(int value) {
    return static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}

}  // namespace

void JisToSjis(char &first, char &second) {
    const int j1 = SignedByte(first);
    const int j2 = SignedByte(second);
    // Halving rounds down, also for negative values (an arithmetic shift).
    const int h = j1 >= 0 ? j1 / 2 : -((1 - j1) / 2);
    int lead;
    int trail;
    if (static_cast<unsigned char>(first) & 1) {
        lead = h < 0x2F ? h + 0x71 : h + 0xB1;
        trail = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
    } else {
        lead = h < 0x30 ? h + 0x70 : h + 0xB0;
        trail = j2 + 0x7E;
    }
    first = ToByte(lead);
    second = ToByte(trail);
}

namespace {

// Writes the converted form of in[0, n) to out, which has room for 2 * n bytes, and returns
// its length. The text ends at its first zero byte; once one is due the rest cannot be seen,
// so the scan stops there.
qsizetype Convert(const char *in, qsizetype n, char *out) {
    char *const begin = out;
    qsizetype i = 0;
    while (i < n) {
        const char c = in[i];
        if (c == '\n') {
            *out++ = ' ';
            *out++ = ' ';
            ++i;
        } else if (c == ' ' && i + 1 < n && in[i + 1] == ' ') {
            i += 2;
        } else if (c == kEsc && i + 2 < n && in[i + 1] == '$' && in[i + 2] == 'B') {
            i += 3;
            while (i < n && in[i] != kEsc) {
                char first = in[i];
                char second = i + 1 < n ? in[i + 1] : '\0';
                JisToSjis(first, second);
                if (first == '\0')
                    return out - begin;
                *out++ = first;
                if (second == '\0')
                    return out - begin;
                *out++ = second;
                i += 2;
            }
            // Whatever the three bytes at the run's end are, they are its closing escape.
            i += 3;
        } else {
            if (c == '\0')
                return out - begin;
            *out++ = c;
            ++i;
        }
    }
    return out - begin;
}

}  // namespace

void ConvertJisResponse(QByteArray &text) {
    // Every input byte yields at most two output bytes, so the buffer never grows mid-scan.
    QByteArray result(text.size() * 2, Qt::Uninitialized);
    result.truncate(Convert(text.constData(), text.size(), result.data()));
    text = std::move(result);
}
