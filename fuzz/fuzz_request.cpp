#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "registry/checkplan.h"
#include "registry/registrydata.h"

namespace {

bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool SamePlan(const CheckPlan &a, const CheckPlan &b) {
    if (a.shown != b.shown || a.sent != b.sent || a.reason != b.reason ||
        a.publicSuffix != b.publicSuffix || a.steps.size() != b.steps.size())
        return false;
    for (qsizetype i = 0; i < a.steps.size(); ++i) {
        const PlanStep &x = a.steps.at(i);
        const PlanStep &y = b.steps.at(i);
        if (x.protocol != y.protocol || x.host != y.host || x.port != y.port ||
            x.rdapBase != y.rdapBase)
            return false;
    }
    return true;
}

}  // namespace

// Feeds arbitrary typed text (read as UTF-8) to the plan of a check, which decides the name
// that goes out: in a WHOIS request line and in an RDAP URL. Whatever it lets go is a host
// name in its ASCII form, so nothing can start a second request line or leave the URL's path;
// whatever it refuses, it says why and plans no step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString typed =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const RegistryData &registries = RegistryData::builtIn();
    const CheckPlan plan = PlanCheck(typed, registries, PlanOverrides(), CheckProtocol::Auto);
    if (!SamePlan(plan, PlanCheck(typed, registries, PlanOverrides(), CheckProtocol::Auto)))
        __builtin_trap();

    // Planned: at least one way of asking. Refused: none, and a reason.
    if (plan.isRejected() ? !plan.steps.isEmpty() : plan.steps.isEmpty() || plan.sent.isEmpty())
        __builtin_trap();
    // The name as it goes out, whenever there is one: 1 to 253 bytes in labels of 1 to 63
    // letters, digits and hyphens, no label edged by a hyphen.
    if (plan.sent.size() > 253)
        __builtin_trap();
    qsizetype labelStart = 0;
    for (qsizetype i = 0; !plan.sent.isEmpty() && i <= plan.sent.size(); ++i) {
        const char c = i < plan.sent.size() ? plan.sent.at(i) : '.';
        if (!IsHostNameByte(c))
            __builtin_trap();
        if (c != '.')
            continue;
        const qsizetype length = i - labelStart;
        if (length < 1 || length > 63 || plan.sent.at(labelStart) == '-' ||
            plan.sent.at(i - 1) == '-')
            __builtin_trap();
        labelStart = i + 1;
    }
    return 0;
}
