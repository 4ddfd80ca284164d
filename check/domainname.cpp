/*
 * Typed text becomes the list of full names to check. Text that already has two labels or more
 * stands for itself and ignores the suffixes; a bare label is joined to each suffix in turn, so
 * the order of SuffixesToTry is the order of the names.
 */
#include "check/domainname.h"

#include <algorithm>

#include "registry/typedname.h"
#include "text/codepage.h"
#include "whois/whoisserver.h"

QString TrimBlanks(const QString &text) {
    return TrimTypedName(text);
}

bool IsFullName(const QByteArray &text) {
    return IsFullName(Cp932ToUnicode(text));
}

bool IsFullName(const QString &text) {
    return TypedLabelCount(TrimBlanks(text)) >= 2;
}

bool IsJpFamily(const QByteArray &name) {
    return RegistryFor(name) == WhoisRegistry::Jp;
}

// Table suffixes come before the extra ones, and the first spelling of a repeated suffix wins:
// extras " .Shop" and "shop" give only "Shop". Blanks go first, so that a dot behind them is
// found; just one leading dot is removed.
QStringList SuffixesToTry(const SuffixFlags &flags, const QStringList &extra) {
    QStringList suffixes;
    const auto add = [&suffixes](QString suffix) {
        suffix = suffix.trimmed();
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        if (suffix.isEmpty())
            return;
        const bool repeated = std::any_of(
            suffixes.cbegin(), suffixes.cend(),
            [&](const QString &s) { return s.compare(suffix, Qt::CaseInsensitive) == 0; });
        if (!repeated)
            suffixes.append(suffix);
    };
    for (const Suffix &suffix : kSuffixes) {
        // Each table entry holds a pointer to its own member of SuffixFlags, which is read here
        // through flags.
        if (flags.*suffix.flag)
            add(QString::fromLatin1(suffix.text));
    }
    for (const QString &suffix : extra)
        add(suffix);
    return suffixes;
}

QList<QString> NamesToCheck(const QString &text, const QStringList &suffixes) {
    QList<QString> names;
    const QString name = TrimBlanks(text);
    if (name.isEmpty())
        return names;
    if (IsFullName(name)) {
        names.append(name);
        return names;
    }
    // "example." is the bare name "example" with its root dot.
    const QString bare = DropRootDot(name);
    // Without this return, an empty label would yield names such as ".com".
    if (bare.isEmpty())
        return names;
    for (const QString &suffix : suffixes)
        names.append(bare + QLatin1Char('.') + suffix);
    return names;
}

QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags) {
    return NamesToCheck(text, SuffixesToTry(flags));
}
