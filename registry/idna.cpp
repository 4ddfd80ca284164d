/*
 * Turns a typed domain name into the ASCII form a registry is asked for, or into a reason why
 * IDNA2008 forbids it. IdnaLookupName drives the rest: a plain ASCII name is settled by a few
 * label rules, while any other name, or one with an A-label, goes through libidn2. Each A-label of
 * libidn2's output is then decoded by UnicodeLabel and passed to ContextRuleFault, which can
 * refuse the name, and to MixedScripts, which can only add a warning. Every refusal is a text with
 * one common prefix, which the planner takes apart again. No state is kept between calls.
 */
#include "registry/idna.h"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "registry/typedname.h"

namespace {

// Code points are written as numbers because several of them are invisible or easily confused in
// an editor. All lie below U+10000, so each is a single UTF-16 unit; the cast to char16_t in
// IdnaLookupName depends on that for the two sharp s forms.
constexpr char32_t kMiddleDot = 0x00B7;
constexpr char32_t kGreekKeraia = 0x0375;
constexpr char32_t kHebrewGeresh = 0x05F3;
constexpr char32_t kHebrewGershayim = 0x05F4;
constexpr char32_t kKatakanaMiddleDot = 0x30FB;
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kCapitalSharpS = 0x1E9E;
constexpr char32_t kSmallSharpS = 0x00DF;
// Unicode's canonical combining class for viramas, the signs that suppress a consonant's inherent
// vowel. Testing the class covers the viramas of every script without a list of them.
constexpr int kViramaCombiningClass = 9;
constexpr qsizetype kMaxLabelBytes = 63;
// Counts the dots between labels as well as the labels, in the ASCII form.
constexpr qsizetype kMaxNameBytes = 253;

// libidn2 hands out its results in malloc'ed memory, so they go back through free(), not delete.
// With this deleter a unique_ptr releases them on each return path.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

bool IsArabicIndicDigit(char32_t c) {
    return c >= 0x0660 && c <= 0x0669;
}

// A second set of code points for the same values 0 to 9: the digit one is U+0661 in the first set
// and U+06F1 here. ContextRuleFault allows either set in a label, but not both.
bool IsExtendedArabicIndicDigit(char32_t c) {
    return c >= 0x06F0 && c <= 0x06F9;
}

// The prefix is part of a contract: IdnaRefusal in checkplan.cpp compares the whole text with its
// own reasons and otherwise strips exactly this prefix. A change to it, or to the wording of the
// length limits, must be made there too.
QString Reason(const char *text) {
    return QStringLiteral("name rejected: ") + QString::fromLatin1(text);
}

// Sets only the error; the ASCII form stays unset, as in every refusal.
IdnaName Refused(QString reason) {
    IdnaName name;
    name.error = std::move(reason);
    return name;
}

// libidn2's reason, in the words the program uses for the same limit on an ASCII name.
QString LookupFault(int rc) {
    switch (rc) {
        case IDN2_TOO_BIG_LABEL:
        case IDN2_PUNYCODE_BIG_OUTPUT:  // the encoder's buffer is one label of 63 bytes
            return Reason("a label longer than 63 bytes");
        case IDN2_TOO_BIG_DOMAIN:
            return Reason("longer than 253 bytes");
        default:
            return Reason(idn2_strerror(rc));
    }
}

// ZWNJ between a left- or dual-joining and a right- or dual-joining character, with only
// transparent ones between (RFC 5892 A.1's second condition).
bool NonJoinerInJoiningContext(const QList<uint> &points, qsizetype at) {
    // Transparent characters are skipped on both sides, as they don't affect joining. For beh,
    // fatha, ZWNJ, beh with at = 2, the walk back passes the fatha and stops at index 0, the walk
    // forward stops at index 3; both are dual-joining, so the result is true. An alef in place of
    // the first beh joins only to the right and gives false.
    qsizetype before = at - 1;
    while (before >= 0 && QChar::joiningType(points.at(before)) == QChar::Joining_Transparent)
        --before;
    // With nothing but transparent characters, or nothing at all, on one side there is no letter
    // to join, so the condition fails.
    if (before < 0)
        return false;
    const QChar::JoiningType left = QChar::joiningType(points.at(before));
    if (left != QChar::Joining_Left && left != QChar::Joining_Dual)
        return false;
    qsizetype after = at + 1;
    while (after < points.size() &&
           QChar::joiningType(points.at(after)) == QChar::Joining_Transparent)
        ++after;
    if (after >= points.size())
        return false;
    const QChar::JoiningType right = QChar::joiningType(points.at(after));
    return right == QChar::Joining_Right || right == QChar::Joining_Dual;
}

// Names for the mixed-script warning. All scripts without a case here share one text, so two
// different scripts can yield the same name; MixedScripts allows for that.
const char *ScriptName(QChar::Script script) {
    switch (script) {
        case QChar::Script_Latin:
            return "Latin";
        case QChar::Script_Greek:
            return "Greek";
        case QChar::Script_Cyrillic:
            return "Cyrillic";
        case QChar::Script_Armenian:
            return "Armenian";
        case QChar::Script_Hebrew:
            return "Hebrew";
        case QChar::Script_Arabic:
            return "Arabic";
        case QChar::Script_Syriac:
            return "Syriac";
        case QChar::Script_Thaana:
            return "Thaana";
        case QChar::Script_Devanagari:
            return "Devanagari";
        case QChar::Script_Bengali:
            return "Bengali";
        case QChar::Script_Gurmukhi:
            return "Gurmukhi";
        case QChar::Script_Gujarati:
            return "Gujarati";
        case QChar::Script_Oriya:
            return "Oriya";
        case QChar::Script_Tamil:
            return "Tamil";
        case QChar::Script_Telugu:
            return "Telugu";
        case QChar::Script_Kannada:
            return "Kannada";
        case QChar::Script_Malayalam:
            return "Malayalam";
        case QChar::Script_Sinhala:
            return "Sinhala";
        case QChar::Script_Thai:
            return "Thai";
        case QChar::Script_Lao:
            return "Lao";
        case QChar::Script_Tibetan:
            return "Tibetan";
        case QChar::Script_Myanmar:
            return "Myanmar";
        case QChar::Script_Georgian:
            return "Georgian";
        case QChar::Script_Hangul:
            return "Hangul";
        case QChar::Script_Ethiopic:
            return "Ethiopic";
        case QChar::Script_Cherokee:
            return "Cherokee";
        case QChar::Script_CanadianAboriginal:
            return "Canadian Aboriginal";
        case QChar::Script_Khmer:
            return "Khmer";
        case QChar::Script_Mongolian:
            return "Mongolian";
        case QChar::Script_Hiragana:
            return "Hiragana";
        case QChar::Script_Katakana:
            return "Katakana";
        case QChar::Script_Bopomofo:
            return "Bopomofo";
        case QChar::Script_Han:
            return "Han";
        default:
            return "another script";
    }
}

// Whether the UTS #46 mapping turns a character into ASCII that no host name holds ("！"
// into "!"): libidn2 then fails only its A-label round trip, a reason that would say nothing
// to the user. Looked up again without the round trip, such a label shows in its output.
bool MapsToNonHostByte(const QByteArray &utf8) {
    uint8_t *out = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t *>(utf8.constData()), &out,
                                  IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
    const std::unique_ptr<uint8_t, FreeDeleter> owner(out);
    // If this look-up fails as well, the answer is false and the caller keeps libidn2's first
    // reason.
    if (rc != IDN2_OK || !out)
        return false;
    // The output is a NUL-terminated string of the whole name, so the dots between labels have to
    // count as host bytes too.
    for (const uint8_t *p = out; *p; ++p) {
        const char c = char(*p);
        const bool host = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!host)
            return true;
    }
    return false;
}

}  // namespace

// The prefix test is case-sensitive, so an A-label must come in lower case to be decoded. A null
// string means the decoding failed.
QString UnicodeLabel(const QByteArray &asciiLabel) {
    if (!asciiLabel.startsWith("xn--"))
        return QString::fromLatin1(asciiLabel);
    char *decoded = nullptr;
    const int rc = idn2_to_unicode_8z8z(asciiLabel.constData(), &decoded, 0);
    const std::unique_ptr<char, FreeDeleter> owner(decoded);
    return rc == IDN2_OK && decoded ? QString::fromUtf8(decoded) : QString();
}

// Checks the characters that IDNA2008 allows only in certain surroundings. Takes one label in its
// Unicode form, without dots, and returns a null string when nothing is wrong, otherwise the first
// fault from left to right.
QString ContextRuleFault(const QString &label) {
    // Whole code points, not UTF-16 units: a neighbour outside the basic plane would otherwise be
    // seen as half a surrogate pair, which has no useful script or combining class.
    const QList<uint> points = label.toUcs4();
    const auto hasScript = [&points](std::initializer_list<QChar::Script> scripts) {
        return std::any_of(points.cbegin(), points.cend(), [&](char32_t c) {
            return std::find(scripts.begin(), scripts.end(), QChar::script(c)) != scripts.end();
        });
    };
    const bool arabicIndic = std::any_of(points.cbegin(), points.cend(), IsArabicIndicDigit);
    const bool extendedArabicIndic =
        std::any_of(points.cbegin(), points.cend(), IsExtendedArabicIndicDigit);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points.at(i);
        // 0 stands for "no neighbour" at either edge of the label, and the rules below treat it as
        // a failed condition.
        const char32_t before = i > 0 ? points.at(i - 1) : 0;
        const char32_t after = i + 1 < points.size() ? points.at(i + 1) : 0;
        switch (c) {
            case kMiddleDot:
                // Only the small l counts, which is enough because the label has been through the
                // mapping to lower case: "l·l" passes, "a·l" and a leading dot do not.
                if (before != U'l' || after != U'l')
                    return Reason("a middle dot (U+00B7) stands only between two l's");
                break;
            case kGreekKeraia:
                if (!after || QChar::script(after) != QChar::Script_Greek)
                    return Reason("a Greek keraia (U+0375) stands only before a Greek letter");
                break;
            case kHebrewGeresh:
            case kHebrewGershayim:
                if (!before || QChar::script(before) != QChar::Script_Hebrew)
                    return Reason(
                        "a Hebrew geresh or gershayim (U+05F3, U+05F4) stands only after a "
                        "Hebrew letter");
                break;
            case kKatakanaMiddleDot:
                // Looks at the whole label, not at the neighbours. The dot itself has the script
                // Common, so it can't satisfy its own condition.
                if (!hasScript({QChar::Script_Hiragana, QChar::Script_Katakana, QChar::Script_Han}))
                    return Reason(
                        "a katakana middle dot (U+30FB) needs kana or kanji in its label");
                break;
            case kZeroWidthJoiner:
                if (!before || QChar::combiningClass(before) != kViramaCombiningClass)
                    return Reason("a zero width joiner (U+200D) stands only after a virama");
                break;
            case kZeroWidthNonJoiner:
                if ((!before || QChar::combiningClass(before) != kViramaCombiningClass) &&
                    !NonJoinerInJoiningContext(points, i))
                    return Reason(
                        "a zero width non-joiner (U+200C) stands only after a virama or between "
                        "joining letters");
                break;
            default:
                break;
        }
    }
    // Judged on the label as a whole, after the loop, so a fault in a character's surroundings is
    // reported before this one.
    if (arabicIndic && extendedArabicIndic)
        return Reason("Arabic-Indic and extended Arabic-Indic digits mixed in one label");
    return QString();
}

// Returns the names of the scripts in order of first appearance when a label mixes them
// suspiciously, otherwise an empty list. Digits, hyphens and combining marks are Common or
// Inherited and don't count, so "abc-1" is Latin alone.
QStringList MixedScripts(const QString &label) {
    QList<QChar::Script> scripts;
    for (const uint c : label.toUcs4()) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited ||
            script == QChar::Script_Unknown || scripts.contains(script))
            continue;
        scripts.append(script);
    }
    // The mixes that one writing makes (UTS #39's "highly restrictive" sets).
    using S = QChar::Script;
    const std::initializer_list<std::initializer_list<S>> writings = {
        {S::Script_Latin, S::Script_Han, S::Script_Hiragana, S::Script_Katakana},
        {S::Script_Latin, S::Script_Han, S::Script_Bopomofo},
        {S::Script_Latin, S::Script_Han, S::Script_Hangul},
    };
    // The label's scripts need only be a subset of one writing; no writing has to be complete.
    const auto within = [&scripts](std::initializer_list<S> writing) {
        return std::all_of(scripts.cbegin(), scripts.cend(), [&](S s) {
            return std::find(writing.begin(), writing.end(), s) != writing.end();
        });
    };
    // Han with Latin fits the first writing and gives no warning, nor does a single script. Latin
    // with Cyrillic fits none, and neither does Hiragana with Hangul, although each of these two
    // appears in a writing.
    if (scripts.size() < 2 || std::any_of(writings.begin(), writings.end(), within))
        return QStringList();
    QStringList names;
    for (const S script : scripts) {
        const QString name = QString::fromLatin1(ScriptName(script));
        if (!names.contains(name))
            names.append(name);
    }
    if (names.size() < 2)  // two scripts without a name of their own
        names.append(QStringLiteral("another script"));
    return names;
}

// The ASCII form is set only on success. OverrideSuffix depends on that: it reads this field
// without looking at the error and takes an empty one as a refusal.
IdnaName IdnaLookupName(const QString &name) {
    IdnaName result;
    QString mapped;
    mapped.reserve(name.size());
    bool ascii = true;
    for (const QChar c : name) {
        if (IsLabelDot(c))
            mapped.append(QLatin1Char('.'));
        else
            mapped.append(c);
        // Judged on the character as typed, not on the mapped dot: a name whose only non-ASCII
        // character is a label dot still takes the libidn2 path.
        ascii = ascii && c.unicode() < 0x80;
    }
    // UTS #46 maps the capital sharp s to ß since Unicode 15.1; libidn2 2.3.3's older table
    // maps it to "ss", which names another domain ("straẞe.de" would be asked as
    // "strasse.de").
    if (!ascii)
        mapped.replace(QChar(char16_t(kCapitalSharpS)), QChar(char16_t(kSmallSharpS)));

    if (ascii) {
        // Most names: ASCII without an A-label. IDNA2008 asks nothing more of their labels
        // than these rules (libidn2 would give the same reasons), checked here without it.
        const QByteArray bytes = mapped.toLatin1();
        bool aLabel = false;
        // Empty labels and characters no host name holds pass this loop; PlanCheck turns them away
        // through SentFormFault before it calls here with an ASCII name.
        for (const QByteArray &label : bytes.split('.')) {
            if (label.size() > kMaxLabelBytes)
                return Refused(Reason("a label longer than 63 bytes"));
            if (label.startsWith('-') || label.endsWith('-'))
                return Refused(Reason("string start/ends with forbidden hyphen"));
            // Hyphens in the third and fourth place are reserved for prefixes such as "xn--".
            // "ab--cd" is refused, while "XN--p1ai" only marks the name as one that libidn2 must
            // check.
            if (label.size() >= 4 && label.at(2) == '-' && label.at(3) == '-') {
                if (label.left(2).compare("xn", Qt::CaseInsensitive) != 0)
                    return Refused(Reason("string contains forbidden two hyphens pattern"));
                aLabel = true;
            }
        }
        if (bytes.size() > kMaxNameBytes)
            return Refused(Reason("longer than 253 bytes"));
        if (!aLabel) {
            result.ascii = bytes;
            return result;
        }
    }

    // In lower case, so that an "XN--" label is checked as the A-label it is.
    const QByteArray utf8 = ascii ? mapped.toLatin1().toLower() : mapped.toUtf8();
    uint8_t *out = nullptr;
    // Non-transitional processing keeps ß, the final sigma and the two zero-width joiners instead
    // of mapping them away: "straße.de" becomes "xn--strae-oqa.de". Without that flag the sharp s
    // replacement above would be undone and the joiner rules would have nothing to check.
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t *>(utf8.constData()), &out,
                                  IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    const std::unique_ptr<uint8_t, FreeDeleter> owner(out);
    if (rc != IDN2_OK || !out) {
        result.error = LookupFault(rc);
        if (rc == IDN2_ALABEL_ROUNDTRIP_FAILED && !ascii && MapsToNonHostByte(utf8))
            result.error = Reason("not a valid host name");
        return result;
    }
    const QByteArray lookup(reinterpret_cast<const char *>(out));

    // The context rules on each label as registries see it, in its Unicode form.
    qsizetype start = 0;
    // The bound includes the size so that the loop ends by stepping past it: for "a.b" start goes
    // 0, 2, 4. An empty last label after a trailing dot is simply skipped.
    while (start <= lookup.size()) {
        qsizetype end = lookup.indexOf('.', start);
        if (end < 0)
            end = lookup.size();
        const QByteArray asciiLabel = lookup.mid(start, end - start);
        start = end + 1;
        // A label that is still plain ASCII holds none of the characters the context rules cover
        // and at most the Latin script, so neither check could find anything.
        if (!asciiLabel.startsWith("xn--"))
            continue;
        const QString label = UnicodeLabel(asciiLabel);
        if (label.isEmpty()) {
            result.error = Reason("string contains invalid punycode data");
            return result;
        }
        const QString fault = ContextRuleFault(label);
        if (!fault.isEmpty()) {
            result.error = fault;
            return result;
        }
        const QStringList scripts = MixedScripts(label);
        // The first mixed label provides the warning; later labels are still examined, since one
        // of them may yet refuse the name.
        if (!scripts.isEmpty() && result.warning.isEmpty()) {
            result.warning = QStringLiteral(
                                 "the label %1 mixes scripts (%2): it may pass for "
                                 "another name")
                                 .arg(label, scripts.join(QLatin1String(", ")));
        }
    }
    // An ASCII name keeps the letter case it was typed in, as only a lower-case copy was checked:
    // "XN--P1AI" is looked up as "xn--p1ai" but returned unchanged.
    result.ascii = ascii ? mapped.toLatin1() : lookup;
    return result;
}
