#include <zlib.h>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "dns/zonefile.h"

namespace {

using Found = QList<QPair<QByteArray, QByteArray>>;

struct Scan {
    ZoneScanResult result;
    Found found;
    QList<QByteArray> asked;
};

// Wants about half of the owners, by a property of their bytes.
bool Wanted(const QByteArray &owner) {
    return (qHash(owner, 7) & 1) == 0;
}

Scan Run(const QByteArray &data, qsizetype blockBytes) {
    Scan scan;
    scan.result = ScanZoneData(
        data,
        [&](const QByteArray &owner) {
            scan.asked.append(owner);
            return Wanted(owner);
        },
        [&](const QByteArray &owner, const QByteArray &ns) {
            scan.found.append({owner, ns});
        },
        blockBytes);
    return scan;
}

// A name in the reader's form: labels of 1 to 63 bytes between single dots, no trailing dot,
// each byte a printable ASCII character other than an upper-case letter, or \DDD.
bool Canonical(const QByteArray &name) {
    if (name.isEmpty())
        return true;  // the root
    int label = 0;
    int wire = 1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name.at(i);
        if (c == '.') {
            if (label == 0)
                return false;
            wire += label + 1;
            label = 0;
            continue;
        }
        if (c == '\\') {
            if (i + 3 >= name.size() + 0 || name.at(i + 1) < '0' || name.at(i + 1) > '2')
                return false;
            i += 3;
        } else if (c <= 0x20 || c >= 0x7f || (c >= 'A' && c <= 'Z')) {
            return false;
        }
        if (++label > 63)
            return false;
    }
    wire += label + 1;
    return label > 0 && wire <= 255;
}

bool StrictlyBelow(const QByteArray &name, const QByteArray &origin) {
    if (origin.isEmpty())
        return !name.isEmpty();
    return name.size() > origin.size() + 1 && name.endsWith('.' + origin);
}

bool OneCleanLine(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QByteArray Gzip(const QByteArray &data) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        __builtin_trap();
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        __builtin_trap();
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

bool Same(const Scan &a, const Scan &b) {
    return a.result.ok == b.result.ok && a.result.error == b.result.error &&
           a.result.facts.origin == b.result.facts.origin &&
           a.result.facts.serial == b.result.facts.serial &&
           a.result.facts.hasSoa == b.result.facts.hasSoa &&
           a.result.facts.serialTime == b.result.facts.serialTime &&
           a.result.facts.records == b.result.facts.records && a.found == b.found &&
           a.asked == b.asked;
}

}  // namespace

// The input is a zone file's bytes, scanned as they are in small blocks and, gzip-compressed, in
// the usual 1 MiB blocks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // fromRawData reads libFuzzer's exactly sized buffer, so AddressSanitizer sees any read
    // past the last byte.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Small blocks of a size the input picks put their edges inside records.
    const Scan scan = Run(bytes, 1 + static_cast<qsizetype>(size % 61));
    const ZoneScanResult &result = scan.result;

    // ok with an SOA and no error; else a reason on one clean line.
    if (result.ok != result.error.isEmpty() || (result.ok && !result.facts.hasSoa))
        __builtin_trap();
    if (!OneCleanLine(result.error))
        __builtin_trap();
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    // One record at most on each line.
    if (!gzip && result.facts.records > bytes.count('\n') + 1)
        __builtin_trap();
    if (!Canonical(result.facts.origin))
        __builtin_trap();
    // Nothing reported that was not asked for and wanted; every name in canonical form; once
    // the file is read whole, every delegation below the zone's origin.
    for (const auto &[owner, ns] : scan.found) {
        if (!Wanted(owner) || !scan.asked.contains(owner) || !Canonical(owner) || !Canonical(ns))
            __builtin_trap();
        if (result.ok && !StrictlyBelow(owner, result.facts.origin))
            __builtin_trap();
    }
    for (const QByteArray &owner : scan.asked) {
        if (!Canonical(owner))
            __builtin_trap();
    }
    if (result.ok && result.facts.serialTime.isValid() &&
        result.facts.serialTime > QDateTime::currentDateTimeUtc())
        __builtin_trap();

    // The same bytes in gzip give the same scan, unless they are gzip themselves.
    if (gzip)
        return 0;
    if (!Same(Run(Gzip(bytes), 0), scan))
        __builtin_trap();
    return 0;
}
