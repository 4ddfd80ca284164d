#include "registry/publicsuffix.h"

#include <libpsl.h>
#include <memory>

namespace {

struct PslFree {
    void operator()(psl_ctx_t *context) const { psl_free(context); }
};

const psl_ctx_t *Context() {
    // The system's copy is updated with its package and may be newer than the one compiled in;
    // psl_latest picks the newer of the two and falls back to the built-in list.
    static const std::unique_ptr<psl_ctx_t, PslFree> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

}  // namespace

bool IsIcannPublicSuffix(const QByteArray &asciiLower, bool implicitTld) {
    const psl_ctx_t *const context = Context();
    if (!context || asciiLower.isEmpty())
        return false;
    const int type = implicitTld ? PSL_TYPE_ICANN : PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE;
    return psl_is_public_suffix2(context, asciiLower.constData(), type) != 0;
}

QByteArray IcannPublicSuffixOf(const QByteArray &asciiLower) {
    const psl_ctx_t *const context = Context();
    if (!context)
        return QByteArray();
    // From the longest ending to the shortest: the first suffix found is the longest.
    const char *const data = asciiLower.constData();
    for (qsizetype at = 0; at < asciiLower.size();) {
        if (psl_is_public_suffix2(context, data + at, PSL_TYPE_ICANN))
            return asciiLower.mid(at);
        const qsizetype dot = asciiLower.indexOf('.', at);
        if (dot < 0)
            break;
        at = dot + 1;
    }
    return QByteArray();
}
