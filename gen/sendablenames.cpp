#include "gen/sendablenames.h"

#include "registry/checkplan.h"
#include "registry/publicsuffix.h"
#include "registry/registrydata.h"

namespace {

constexpr qsizetype kMaxLabelBytes = 63;
constexpr qsizetype kMaxNameBytes = 253;

bool IsLowerLdh(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// A suffix whose every label is lower-case LDH and none an A-label: a name under it is all
// left-to-right ASCII, so that no bidi or script rule of IDNA2008 looks at its labels.
bool IsPlainSuffix(QStringView suffix) {
    if (suffix.isEmpty())
        return false;
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i <= suffix.size(); ++i) {
        if (i < suffix.size() && suffix.at(i) != QLatin1Char('.')) {
            if (!IsLowerLdh(suffix.at(i)))
                return false;
            continue;
        }
        if (i == labelStart || suffix.mid(labelStart, i - labelStart).startsWith(u"xn--"))
            return false;
        labelStart = i + 1;
    }
    return true;
}

}  // namespace

bool SendableNames::suffixPlanned(const QString &suffix) {
    const auto found = m_plannedSuffixes.constFind(suffix);
    if (found != m_plannedSuffixes.cend())
        return *found;
    const CheckPlan probe =
        PlanCheck(QStringLiteral("a.") + suffix, m_registries, {}, CheckProtocol::Auto);
    const bool planned =
        IsPlainSuffix(suffix) && !probe.isRejected() && probe.publicSuffix == suffix;
    m_plannedSuffixes.insert(suffix, planned);
    return planned;
}

QString SendableNames::refusal(const QString &name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0 && dot <= kMaxLabelBytes && name.size() <= kMaxNameBytes &&
        name.at(0) != QLatin1Char('-') && name.at(dot - 1) != QLatin1Char('-') &&
        !(dot >= 4 && name.at(2) == QLatin1Char('-') && name.at(3) == QLatin1Char('-'))) {
        bool ldh = true;
        for (qsizetype i = 0; i < dot && ldh; ++i)
            ldh = IsLowerLdh(name.at(i));
        const QStringView suffix = QStringView(name).mid(dot + 1);
        if (ldh && suffix != m_lastSuffix) {
            m_lastSuffix = suffix.toString();
            m_lastPlanned = suffixPlanned(m_lastSuffix);
        }
        // The label's own part of the rules is met, the suffix's is its probe's. As the probe's
        // public suffix is the suffix, the name's is the name itself ("co.jp", a wildcard's) or
        // the suffix.
        if (ldh && m_lastPlanned) {
            m_ascii.resize(name.size());
            for (qsizetype i = 0; i < name.size(); ++i)
                m_ascii[i] = char(name.at(i).unicode());
            if (!IsIcannPublicSuffix(m_ascii))
                return QString();
        }
    }
    const CheckPlan plan = PlanCheck(name, m_registries, {}, CheckProtocol::Auto);
    return plan.isRejected() ? plan.reason.text() : QString();
}
