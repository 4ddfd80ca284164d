/*
 * Turns what a user typed into the full names to check, and prepares a single name for its WHOIS
 * request. A bare name is combined with the suffixes that SuffixesToTry collects, while a full
 * name is taken alone. PrepareTypedName then gives either a request or the reason for a rejection.
 * Trimming, label counting and the root dot are left to the typed-name helpers, so these functions
 * agree on what a name is.
 */
#include "check/domainname.h"

#include <algorithm>

#include "registry/typedname.h"
#include "text/codepage.h"
#include "whois/whoisprotocol.h"
#include "whois/whoisserver.h"

namespace {

// The first two tests settle the ASCII controls; the category adds those from U+0080 to U+009F.
bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

}  // namespace

QString TrimBlanks(const QString &text) {
    return TrimTypedName(text);
}

bool IsFullName(const QByteArray &text) {
    return IsFullName(Cp932ToUnicode(text));
}

bool IsFullName(const QString &text) {
    // "example.com" has two labels and is full; "example" has one and still needs a suffix.
    return TypedLabelCount(TrimBlanks(text)) >= 2;
}

bool IsJpFamily(const QByteArray &name) {
    return RegistryFor(name) == WhoisRegistry::Jp;
}

// The order is that of kSuffixes, then that of extra, and it becomes the order of the names
// checked. Of suffixes differing only in case, the first is kept.
QStringList SuffixesToTry(const SuffixFlags &flags, const QStringList &extra) {
    QStringList suffixes;
    // " .co.jp " becomes "co.jp": blanks go first, or the leading dot would not be found. A lone
    // "." ends up empty and is skipped.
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
        if (flags.*suffix.flag)
            add(QString::fromLatin1(suffix.text));
    }
    for (const QString &suffix : extra)
        add(suffix);
    return suffixes;
}

// "example" with the suffixes com and net gives example.com and example.net; "example.com" gives
// only itself, whatever the suffixes. A bare name without suffixes gives an empty list.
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
    // Text that was only a root dot leaves nothing to put before a suffix.
    if (bare.isEmpty())
        return names;
    for (const QString &suffix : suffixes)
        names.append(bare + QLatin1Char('.') + suffix);
    return names;
}

QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags) {
    return NamesToCheck(text, SuffixesToTry(flags));
}

// The first failing test sets the reason and leaves request untouched; only a name that passes
// them all reaches WhoisRequestName, which may still give a reason of its own. shown and domain
// are filled in either way.
PreparedName PrepareTypedName(const QString &typed) {
    PreparedName prepared;
    prepared.shown = TrimBlanks(typed);
    bool lossless = false;
    // The row shows the root dot as typed; the request goes without it.
    prepared.domain = Cp932FromUnicode(DropRootDot(prepared.shown), &lossless);

    // Blanks and control characters are named before a lack of the code page, which an emoji
    // beside them would otherwise hide.
    if (std::any_of(prepared.shown.cbegin(), prepared.shown.cend(), IsNameBlank))
        prepared.reason = QStringLiteral("name rejected: blank inside");
    else if (std::any_of(prepared.shown.cbegin(), prepared.shown.cend(), IsControl))
        prepared.reason = QStringLiteral("name rejected: control character");
    else if (!lossless)
        prepared.reason = QStringLiteral("name rejected: not in code page 932");
    else
        prepared.request = WhoisRequestName(prepared.domain, &prepared.reason);
    return prepared;
}
