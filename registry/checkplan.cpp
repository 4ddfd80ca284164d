#include "registry/checkplan.h"

#include <algorithm>
#include <optional>

#include "registry/idna.h"
#include "registry/publicsuffix.h"
#include "registry/registrydata.h"
#include "registry/typedname.h"

namespace {

constexpr int kMaxLabelBytes = 63;
constexpr int kMaxNameBytes = 253;

// A blank inside a name: what IsBlankAroundName drops around it, less CR and LF, which inside
// a name are control characters.
bool IsBlankInside(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

bool IsControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && c.category() == QChar::Other_Control);
}

bool IsAscii(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Letters, digits, hyphens and the dots between labels: all a host name can hold.
bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// Why a name in its sent form must not go out; null when it may.
ErrorReason SentFormFault(const QByteArray &sent) {
    bool longLabel = false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= sent.size(); ++i) {
        const char c = i < sent.size() ? sent.at(i) : '.';
        if (!IsHostNameByte(c))
            return ErrorReason(ReasonCode::NameInvalid);
        if (c != '.')
            continue;
        // A registry answers "No match" for ".example.com" or "-shop.com", which would read as
        // free although nobody can register it.
        const qsizetype length = i - labelStart;
        if (length == 0 || sent.at(labelStart) == '-' || sent.at(i - 1) == '-')
            return ErrorReason(ReasonCode::NameInvalid);
        longLabel = longLabel || length > kMaxLabelBytes;
        labelStart = i + 1;
    }
    if (longLabel)
        return ErrorReason(ReasonCode::LabelTooLong);
    if (sent.size() > kMaxNameBytes)
        return ErrorReason(ReasonCode::NameTooLong, {QString::number(kMaxNameBytes)});
    return ErrorReason();
}

// IDNA2008's refusal ("name rejected: ..."), under the code of the same limit on an ASCII name
// where there is one.
ErrorReason IdnaRefusal(const QString &error) {
    const QString prefix = QStringLiteral("name rejected: ");
    const QString why = error.startsWith(prefix) ? error.mid(prefix.size()) : error;
    const ErrorReason reasons[] = {
        ErrorReason(ReasonCode::NameInvalid), ErrorReason(ReasonCode::LabelTooLong),
        ErrorReason(ReasonCode::NameTooLong, {QString::number(kMaxNameBytes)})};
    for (const ErrorReason &reason : reasons) {
        if (reason.text() == error)
            return reason;
    }
    return ErrorReason(ReasonCode::NameIdna, {why});
}

// The TLD as people read it, for a reason: its Unicode form.
QString ShownTld(const QString &tld) {
    if (!tld.startsWith(QLatin1String("xn--")))
        return QLatin1Char('.') + tld;
    return QLatin1Char('.') + QUrl::fromAce(tld.toLatin1(), QUrl::IgnoreIDNWhitelist);
}

bool EndsWithSuffix(const QString &name, const QString &suffix) {
    if (suffix.isEmpty() || !name.endsWith(suffix))
        return false;
    return name.size() == suffix.size() || name.at(name.size() - suffix.size() - 1) == u'.';
}

// How well a key matches a name: its length, -1 for no match. `com-net` ranks just below a key
// of its own for "com" or "net".
qsizetype MatchRank(const QString &name, const QString &key, bool comNetAlias) {
    if (comNetAlias && key == QLatin1String(kComNetOverrideKey)) {
        const bool matches = EndsWithSuffix(name, QStringLiteral("com")) ||
                             EndsWithSuffix(name, QStringLiteral("net"));
        return matches ? 2 * 3 : -1;
    }
    return EndsWithSuffix(name, key) ? 2 * key.size() + 1 : -1;
}

template <typename Entry>
const Entry *BestMatch(const QString &name, const QList<Entry> &entries, bool comNetAlias) {
    const Entry *best = nullptr;
    qsizetype bestRank = -1;
    for (const Entry &entry : entries) {
        const qsizetype rank = MatchRank(name, entry.suffix, comNetAlias);
        if (rank >= 0 && rank >= bestRank) {  // >=: the last given of equals wins
            best = &entry;
            bestRank = rank;
        }
    }
    return best;
}

// The .com and .net services fixed when the program is built, parsed once.
const QUrl &BuiltInRdapBase(bool com) {
    static const QUrl comBase(QString::fromLatin1(FELDARIN_RDAP_BASE_COM));
    static const QUrl netBase(QString::fromLatin1(FELDARIN_RDAP_BASE_NET));
    return com ? comBase : netBase;
}

PlanStep WhoisStep(const QByteArray &host, quint16 port) {
    PlanStep step;
    step.protocol = PlanProtocol::Whois;
    step.host = host;
    step.port = port;
    return step;
}

PlanStep RdapStep(const QUrl &base, bool needsConfirmation) {
    PlanStep step;
    step.protocol = PlanProtocol::Rdap;
    step.rdapBase = base;
    step.notFoundNeedsConfirmation = needsConfirmation;
    return step;
}

}  // namespace

CheckPlan PlanCheck(const QString &typed, const RegistryData &registries,
                    const PlanOverrides &overrides, CheckProtocol protocol) {
    CheckPlan plan;
    plan.typed = typed;
    plan.shown = TrimTypedName(typed);
    const auto reject = [&plan](ErrorReason reason) {
        plan.reason = std::move(reason);
        plan.steps.clear();
        return plan;
    };

    const QString name = DropRootDot(plan.shown);
    if (name.isEmpty())
        return reject(ErrorReason(ReasonCode::NameEmpty));
    // A blank is named before control characters, so that a tab counts as the blank it looks
    // like.
    if (std::any_of(name.cbegin(), name.cend(), IsBlankInside))
        return reject(ErrorReason(ReasonCode::NameBlank));
    if (std::any_of(name.cbegin(), name.cend(), IsControl))
        return reject(ErrorReason(ReasonCode::NameControl));

    // An ASCII name goes out byte for byte as typed, once it passes the host name rules and
    // IDNA2008's; any other in the ASCII-compatible form registries index it by, after the
    // UTS #46 mapping (full-width forms, letter case). A name IDNA2008 forbids is refused: no
    // registry holds it, so its "No match" would read as free.
    const bool ascii = IsAscii(name);
    if (ascii) {
        const ErrorReason fault = SentFormFault(name.toLatin1());
        if (!fault.isNull())
            return reject(fault);
    }
    const IdnaName idna = IdnaLookupName(name);
    if (!idna.isValid())
        return reject(IdnaRefusal(idna.error));
    const ErrorReason fault = SentFormFault(idna.ascii);
    if (!fault.isNull())
        return reject(fault);
    plan.sent = idna.ascii;
    plan.warning = idna.warning;

    const QByteArray lower = plan.sent.toLower();
    const qsizetype lastDot = lower.lastIndexOf('.');
    plan.tld = QString::fromLatin1(lower.mid(lastDot + 1));
    const TldFacts *const facts = registries.find(plan.tld);
    if (!facts) {
        // As typed: the decoded form of what the mapping made of it may look like nothing the
        // user wrote.
        const auto dot = std::find_if(name.crbegin(), name.crend(), IsLabelDot);
        const QString typedTld = name.right(dot - name.crbegin());
        return reject(ErrorReason(ReasonCode::NoSuchTld, {typedTld}));
    }
    plan.gtld = facts->type == QLatin1String("gtld");

    const QByteArray suffix = IcannPublicSuffixOf(lower);
    plan.publicSuffix = QString::fromLatin1(suffix);
    const bool comNet = plan.tld == QLatin1String("com") || plan.tld == QLatin1String("net");
    const bool jp = plan.tld == QLatin1String("jp");
    plan.registry = comNet ? QStringLiteral("com-net") : plan.tld;
    if (suffix.size() >= lower.size())
        return reject(ErrorReason(ReasonCode::PublicSuffix));
    // Only names one label below a public suffix are registered; the registry answers
    // "No match" for any deeper one ("www.example.com"), which would read as free.
    if (lower.lastIndexOf('.', lower.size() - suffix.size() - 2) >= 0) {
        return reject(
            ErrorReason(ReasonCode::NotDirectlyUnder,
                        {comNet ? plan.tld : QUrl::fromAce(suffix, QUrl::IgnoreIDNWhitelist)}));
    }

    const PlanOverrides::Server *server = nullptr;
    const PlanOverrides::Rdap *rdap = nullptr;
    if (!overrides.servers.isEmpty() || !overrides.rdap.isEmpty()) {
        const QString lowerName = QString::fromLatin1(lower);
        server = MatchServerOverride(lowerName, overrides);
        rdap = MatchRdapOverride(lowerName, overrides);
    }

    // WHOIS: the server named, the one fixed when the program is built for .com/.net and the
    // .jp family, or the registry's.
    std::optional<PlanStep> whois;
    if (server)
        whois = WhoisStep(server->host, server->port);
    else if (comNet)
        whois = WhoisStep(QByteArrayLiteral(FELDARIN_WHOIS_SERVER_COM_NET), FELDARIN_WHOIS_PORT);
    else if (jp)
        whois = WhoisStep(QByteArrayLiteral(FELDARIN_WHOIS_SERVER_JP), FELDARIN_WHOIS_PORT);
    else if (!facts->whoisHost.isEmpty())
        whois = WhoisStep(facts->whoisHost, 43);

    // RDAP: the service named; with the WHOIS server replaced, no other, so that a test or a
    // mirror never reaches the real registry behind the user's back.
    const bool supplemental = facts->rdapSource == RdapSource::Supplemental;
    std::optional<PlanStep> rdapStep;
    if (rdap)
        rdapStep = RdapStep(rdap->base, supplemental);
    else if (server)
        rdapStep.reset();
    else if (comNet)
        rdapStep = RdapStep(
            plan.tld == QLatin1String("com") ? BuiltInRdapBase(true) : BuiltInRdapBase(false),
            false);
    else if (!jp && !facts->rdapBase.isEmpty()) {
        rdapStep = RdapStep(facts->rdapBase, supplemental);
        rdapStep->fromIanaBootstrap = facts->rdapSource == RdapSource::Iana;
    }

    // .com/.net and the .jp family ask WHOIS first, as they always have; any other registry
    // its RDAP service first.
    const bool whoisFirst = comNet || jp;
    plan.steps.reserve(2);
    if (whoisFirst && whois)
        plan.steps.append(*whois);
    if (rdapStep)
        plan.steps.append(*rdapStep);
    if (!whoisFirst && whois)
        plan.steps.append(*whois);

    if (plan.steps.isEmpty())
        return reject(ErrorReason(ReasonCode::NoLookupService, {ShownTld(plan.tld)}));
    if (protocol == CheckProtocol::Auto)
        return plan;
    const PlanProtocol kept =
        protocol == CheckProtocol::Whois ? PlanProtocol::Whois : PlanProtocol::Rdap;
    plan.steps.erase(std::remove_if(plan.steps.begin(), plan.steps.end(),
                                    [kept](const PlanStep &step) { return step.protocol != kept; }),
                     plan.steps.end());
    if (!plan.steps.isEmpty())
        return plan;
    if (kept == PlanProtocol::Whois)
        return reject(ErrorReason(ReasonCode::TldNoWhois, {ShownTld(plan.tld)}));
    if (server)
        return reject(ErrorReason(ReasonCode::NoRdapForReplacedServer));
    return reject(ErrorReason(ReasonCode::TldNoRdap, {ShownTld(plan.tld)}));
}

QString OverrideSuffix(const QString &text, OverrideKind kind, const RegistryData &registries,
                       QString *error) {
    QString suffix = text.trimmed();
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    suffix = DropRootDot(suffix);
    if (kind == OverrideKind::Server &&
        suffix.compare(QLatin1String(kComNetOverrideKey), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(kComNetOverrideKey);
    const QByteArray ascii =
        IsAscii(suffix) ? suffix.toLatin1().toLower() : IdnaLookupName(suffix).ascii;
    const bool delegatedTld = !ascii.contains('.') && registries.find(QString::fromLatin1(ascii));
    if (ascii.isEmpty() || !SentFormFault(ascii).isNull() ||
        !(delegatedTld || IsIcannPublicSuffix(ascii, false))) {
        if (error)
            *error = QStringLiteral("not a public suffix: ") + text;
        return QString();
    }
    return QString::fromLatin1(ascii);
}

const PlanOverrides::Server *MatchServerOverride(const QString &asciiLowerName,
                                                 const PlanOverrides &overrides) {
    return BestMatch(asciiLowerName, overrides.servers, true);
}

const PlanOverrides::Rdap *MatchRdapOverride(const QString &asciiLowerName,
                                             const PlanOverrides &overrides) {
    return BestMatch(asciiLowerName, overrides.rdap, false);
}
