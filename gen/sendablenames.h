#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class RegistryData;

// Whether a check would send a name: PlanCheck's verdict (no overrides, any protocol), told
// fast for the many names gen makes under a few suffixes. A name of one lower-case LDH label
// (a-z, 0-9, hyphens inside, no "--" in the third and fourth places) under a suffix whose
// probe ("a.SUFFIX") PlanCheck plans, and that is ASCII without xn-- labels, is decided by the
// rules that still depend on the label: its length, the name's, and its public suffix being
// that suffix. Every other name, and every name refused, goes through PlanCheck itself.
class SendableNames {
public:
    explicit SendableNames(const RegistryData &registries) : m_registries(registries) {}

    // Empty when a check would send the name; otherwise why not, PlanCheck's reason.
    QString refusal(const QString &name);

private:
    const RegistryData &m_registries;
    QHash<QString, bool> m_plannedSuffixes;  // suffix -> its probe is planned with a step
    QString m_lastSuffix;                    // the suffix of the last LDH name, and its entry
    bool m_lastPlanned = false;
    QByteArray m_ascii;  // the name in ASCII, kept between calls

    bool suffixPlanned(const QString &suffix);
};
