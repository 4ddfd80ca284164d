#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dns/dnsmessage.h"

namespace {

const QByteArray kName = "shop.example";

bool Printable(const QByteArray &text, bool lines) {
    return std::all_of(text.cbegin(), text.cend(), [lines](char c) {
        return (c > 0x20 && c < 0x7f) || (lines && (c == '\t' || c == '\n'));
    });
}

bool HostName(const QByteArray &name) {
    return !name.isEmpty() && !name.startsWith('.') && !name.endsWith('.') &&
           !name.contains("..") && std::all_of(name.cbegin(), name.cend(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.';
           });
}

bool OneLine(const QString &detail) {
    return !detail.isEmpty() && detail.size() <= 300 &&
           std::none_of(detail.cbegin(), detail.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool Same(const DelegationAnswer &a, const DelegationAnswer &b) {
    return a.kind == b.kind && a.nameservers == b.nameservers && a.zoneLines == b.zoneLines &&
           a.detail == b.detail;
}

// What must hold for any answer to a query for kName.
bool Sound(const DelegationAnswer &answer) {
    if (!OneLine(answer.detail))
        return false;
    if (answer.kind != DelegationKind::Delegated)
        return answer.nameservers.isEmpty() && answer.zoneLines.isEmpty();
    // Name servers: host names in lower case, no trailing dot, sorted and unique, each with its
    // NS line.
    if (answer.nameservers.isEmpty() || !answer.zoneLines.endsWith('\n') ||
        !Printable(answer.zoneLines, true))
        return false;
    for (qsizetype i = 0; i < answer.nameservers.size(); ++i) {
        const QByteArray &ns = answer.nameservers.at(i);
        if (!HostName(ns) || (i > 0 && !(answer.nameservers.at(i - 1) < ns)))
            return false;
        if (!answer.zoneLines.contains("\tIN\tNS\t" + ns + ".\n"))
            return false;
    }
    // Every line is the name's NS record or an address of one of its servers.
    for (const QByteArray &line : answer.zoneLines.chopped(1).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 5 || fields.at(2) != "IN")
            return false;
        const QByteArray owner = fields.at(0).chopped(fields.at(0).endsWith('.') ? 1 : 0);
        if (fields.at(3) == "NS") {
            if (owner != kName)
                return false;
        } else if (fields.at(3) != "A" && fields.at(3) != "AAAA") {
            return false;
        } else if (!answer.nameservers.contains(owner)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads arbitrary bytes as the answer to an NS and an A query for kName, with the id the bytes
// begin with (so that the fuzzer gets past the id check) and with another one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray wire =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const quint16 id = size >= 2 ? static_cast<quint16>((data[0] << 8) | data[1]) : 0;
    const bool response = size >= 3 && (data[2] & 0x80);

    for (const DnsType type : {DnsType::Ns, DnsType::A}) {
        const DelegationAnswer answer = ReadDelegationAnswer(wire, kName, type, id);
        if (!Sound(answer) || !Same(answer, ReadDelegationAnswer(wire, kName, type, id)))
            __builtin_trap();
        // Only a response can say anything, and its kinds are those of its header's bits.
        if (!response && answer.kind != DelegationKind::Malformed)
            __builtin_trap();
        // Another id: never an answer to this query.
        const DelegationAnswer other =
            ReadDelegationAnswer(wire, kName, type, static_cast<quint16>(id + 1));
        if (other.kind != DelegationKind::Malformed || !Sound(other))
            __builtin_trap();
        // The same name asked with its trailing dot or in capitals reads the same.
        if (!Same(answer, ReadDelegationAnswer(wire, "SHOP.Example.", type, id)))
            __builtin_trap();
    }
    return 0;
}
