#include "gen/lookalikes.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registry/idna.h"
#include "registry/publicsuffix.h"
#include "registry/typedname.h"

namespace {

constexpr LookalikeKind kAllKinds[] = {
    LookalikeKind::Omission,    LookalikeKind::Repetition, LookalikeKind::Transposition,
    LookalikeKind::Replacement, LookalikeKind::Insertion,  LookalikeKind::Bitsquatting,
    LookalikeKind::Hyphenation, LookalikeKind::VowelSwap,  LookalikeKind::Plural,
    LookalikeKind::Homoglyph,   LookalikeKind::TldSwap,
};

bool IsAsciiLetter(char32_t c) {
    return c >= U'a' && c <= U'z';
}

bool IsAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

bool IsLdh(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

QString UnicodeName(const QByteArray &ascii) {
    QStringList labels;
    for (const QByteArray &label : ascii.split('.'))
        labels.append(UnicodeLabel(label));
    return labels.join(QLatin1Char('.'));
}

// A name in the lower-case ASCII form IdnaLookupName gives, made only of host-name labels.
bool IsHostName(const QByteArray &ascii) {
    for (const QByteArray &label : ascii.split('.')) {
        if (label.isEmpty() || !std::all_of(label.cbegin(), label.cend(), IsLdh))
            return false;
    }
    return true;
}

// The name a lookalike is made of: its registrable label and the public suffix below which it
// stands, each in both forms.
struct Subject {
    QByteArray ascii;        // the whole name, lower case, A-labels
    QString label;           // the first label, Unicode form
    std::u32string points;   // its characters
    QByteArray suffixAscii;  // "co.uk", "xn--p1ai"
    QString suffix;          // "co.uk", "рф"
    QStringList scripts;     // the scripts the label mixes (MixedScripts), usually none
};

std::optional<Subject> ParseSubject(const QString &fullName, QString *error) {
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::optional<Subject>();
    };
    const QString typed = DropRootDot(TrimTypedName(fullName));
    if (typed.isEmpty())
        return fail(QStringLiteral("no name given"));
    const IdnaName idna = IdnaLookupName(typed);
    if (!idna.isValid())
        return fail(idna.error);
    const QByteArray ascii = idna.ascii.toLower();
    if (!IsHostName(ascii))
        return fail(QStringLiteral("name rejected: not a valid host name"));
    const qsizetype lastDot = ascii.lastIndexOf('.');
    const QByteArray tld = ascii.mid(lastDot + 1);
    if (!IsIcannPublicSuffix(tld, false))
        return fail(QStringLiteral("no such top-level domain: .%1").arg(UnicodeLabel(tld)));
    const QByteArray suffix = IcannPublicSuffixOf(ascii);
    if (suffix == ascii) {
        return fail(QStringLiteral("%1 is a public suffix: a lookalike needs a name below it")
                        .arg(UnicodeName(ascii)));
    }
    const QByteArray label = ascii.left(ascii.size() - suffix.size() - 1);
    if (label.contains('.')) {
        const QByteArray registrable = label.mid(label.lastIndexOf('.') + 1) + '.' + suffix;
        return fail(QStringLiteral("%1 is not a registrable name: the name below %2 is %3")
                        .arg(UnicodeName(ascii), UnicodeName(suffix), UnicodeName(registrable)));
    }
    Subject subject;
    subject.ascii = ascii;
    subject.label = UnicodeLabel(label);
    subject.points = subject.label.toStdU32String();
    subject.suffixAscii = suffix;
    subject.suffix = UnicodeName(suffix);
    subject.scripts = MixedScripts(subject.label);
    return subject;
}

QString FromPoints(const std::u32string &points) {
    return QString::fromStdU32String(points);
}

// --- The keyboard -------------------------------------------------------------------------

// A QWERTY keyboard's letter and digit keys, each row half a key right of the one above it.
constexpr const char *kKeyRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int kKeyRowCount = int(sizeof kKeyRows / sizeof kKeyRows[0]);

// The keys that touch a key: its left and right ones, the two above it (same column and one
// right) and the two below it (one left and same column).
std::string KeyNeighbours(char32_t key) {
    std::string neighbours;
    if (key > 0x7F)
        return neighbours;
    for (int row = 0; row < kKeyRowCount; ++row) {
        const std::string_view keys(kKeyRows[row]);
        const std::size_t found = keys.find(char(key));
        if (found == std::string_view::npos)
            continue;
        const int column = int(found);
        const auto add = [&neighbours](int r, int c) {
            if (r < 0 || r >= kKeyRowCount || c < 0)
                return;
            const std::string_view other(kKeyRows[r]);
            if (std::size_t(c) < other.size())
                neighbours.push_back(other[std::size_t(c)]);
        };
        add(row, column - 1);
        add(row, column + 1);
        add(row - 1, column);
        add(row - 1, column + 1);
        add(row + 1, column - 1);
        add(row + 1, column);
        break;
    }
    return neighbours;
}

// --- The simple kinds, each a list of candidate labels -------------------------------------

using Labels = std::vector<std::u32string>;

Labels Omissions(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i)
        out.push_back(s.substr(0, i) + s.substr(i + 1));
    return out;
}

Labels Repetitions(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != U'-')
            out.push_back(s.substr(0, i + 1) + s.substr(i));
    }
    return out;
}

Labels Transpositions(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == s[i + 1])
            continue;
        std::u32string t = s;
        std::swap(t[i], t[i + 1]);
        out.push_back(t);
    }
    return out;
}

Labels Replacements(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (const char n : KeyNeighbours(s[i])) {
            std::u32string t = s;
            t[i] = char32_t(n);
            out.push_back(t);
        }
    }
    return out;
}

Labels Insertions(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (const char n : KeyNeighbours(s[i])) {
            std::u32string before = s;
            before.insert(i, 1, char32_t(n));
            out.push_back(before);
            std::u32string after = s;
            after.insert(i + 1, 1, char32_t(n));
            out.push_back(after);
        }
    }
    return out;
}

// Each of the seven bits of an ASCII character flipped, where that gives another character a
// host name holds; a flip to an upper-case letter names the same domain and is left out.
Labels Bitflips(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] > 0x7F)
            continue;
        for (int bit = 0; bit < 7; ++bit) {
            const char32_t flipped = s[i] ^ (char32_t(1) << bit);
            if (!IsAsciiLetter(flipped) && !IsAsciiDigit(flipped) && flipped != U'-')
                continue;
            std::u32string t = s;
            t[i] = flipped;
            out.push_back(t);
        }
    }
    return out;
}

// A hyphen between two characters neither of which is one.
Labels Hyphenations(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] == U'-' || s[i] == U'-')
            continue;
        std::u32string t = s;
        t.insert(i, 1, U'-');
        out.push_back(t);
    }
    return out;
}

constexpr char32_t kVowels[] = {U'a', U'e', U'i', U'o', U'u'};

Labels VowelSwaps(const std::u32string &s) {
    Labels out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::find(std::begin(kVowels), std::end(kVowels), s[i]) == std::end(kVowels))
            continue;
        for (const char32_t v : kVowels) {
            if (v == s[i])
                continue;
            std::u32string t = s;
            t[i] = v;
            out.push_back(t);
        }
    }
    return out;
}

// English's regular plural of a label that ends in a Latin letter: "es" after s, x, z, ch
// and sh, "s" otherwise.
Labels Plurals(const std::u32string &s) {
    if (s.empty() || !IsAsciiLetter(s.back()))
        return {};
    const std::size_t n = s.size();
    const char32_t last = s.back();
    const bool sibilant = last == U's' || last == U'x' || last == U'z' ||
                          (n >= 2 && last == U'h' && (s[n - 2] == U'c' || s[n - 2] == U's'));
    return {s + (sibilant ? U"es" : U"s")};
}

// ASCII spellings that pass for one another on a screen.
constexpr std::pair<const char32_t *, const char32_t *> kAsciiLookalikes[] = {
    {U"rn", U"m"}, {U"vv", U"w"}, {U"cl", U"d"}, {U"0", U"o"},
    {U"1", U"l"},  {U"1", U"i"},  {U"l", U"i"},  {U"5", U"s"},
};

Labels AsciiHomoglyphs(const std::u32string &s) {
    Labels out;
    const auto replaceEach = [&](const std::u32string &from, const std::u32string &to) {
        for (std::size_t at = s.find(from); at != std::u32string::npos; at = s.find(from, at + 1)) {
            std::u32string t = s;
            t.replace(at, from.size(), to);
            out.push_back(t);
        }
    };
    for (const auto &[a, b] : kAsciiLookalikes) {
        replaceEach(a, b);
        replaceEach(b, a);
    }
    return out;
}

// --- IDN confusables, from ICU's data ------------------------------------------------------

// The scripts whose letters stand in for one another in names: Latin, and those that share
// shapes with it and with each other.
constexpr UScriptCode kLookalikeScripts[] = {USCRIPT_LATIN, USCRIPT_GREEK, USCRIPT_CYRILLIC,
                                             USCRIPT_ARMENIAN, USCRIPT_GEORGIAN};

// Where their letters lie: the Latin, Greek, Cyrillic, Armenian and Georgian blocks.
constexpr std::pair<char32_t, char32_t> kScannedRanges[] = {
    {0x0030, 0x0039}, {0x0061, 0x007A}, {0x00C0, 0x02AF}, {0x0370, 0x058F}, {0x10A0, 0x10FF},
    {0x1C80, 0x1CBF}, {0x1D00, 0x1DBF}, {0x1E00, 0x1FFF}, {0x2C60, 0x2C7F}, {0x2D00, 0x2D2F},
    {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}, {0xA720, 0xA7FF}, {0xAB30, 0xAB6F},
};

struct SpoofCloser {
    void operator()(USpoofChecker *checker) const { uspoof_close(checker); }
};

QString Skeleton(const USpoofChecker *checker, const QString &text) {
    char16_t buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uspoof_getSkeleton(checker, 0, reinterpret_cast<const UChar *>(text.utf16()),
                           int32_t(text.size()), buffer, int32_t(std::size(buffer)), &status);
    if (U_FAILURE(status))
        return QString();
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

// ICU's spoof checker, and the characters it takes for one another: for each skeleton, the
// letters and digits of the scripts above, valid in a name as they stand (no IDNA mapping
// changes them), whose skeleton it is. Built once, on first use.
class Confusables {
public:
    static const Confusables &instance() {
        static const Confusables confusables;
        return confusables;
    }

    bool isReady() const { return m_checker != nullptr; }

    // The characters that ICU takes for c, c itself left out, in code point order.
    QList<char32_t> lookalikesOf(char32_t c) const {
        if (!m_checker)
            return {};
        QList<char32_t> found = m_bySkeleton.value(Skeleton(m_checker.get(), FromPoints({c})));
        found.removeAll(c);
        return found;
    }

    bool areConfusable(const QString &a, const QString &b) const {
        if (!m_checker)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t result = uspoof_areConfusable(
            m_checker.get(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
            reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), &status);
        constexpr int32_t kinds = USPOOF_SINGLE_SCRIPT_CONFUSABLE | USPOOF_MIXED_SCRIPT_CONFUSABLE |
                                  USPOOF_WHOLE_SCRIPT_CONFUSABLE;
        return U_SUCCESS(status) && (result & kinds) != 0;
    }

private:
    Confusables() {
        UErrorCode status = U_ZERO_ERROR;
        m_checker.reset(uspoof_open(&status));
        if (U_SUCCESS(status))
            uspoof_setChecks(m_checker.get(), USPOOF_CONFUSABLE, &status);
        if (U_FAILURE(status)) {
            m_checker.reset();
            return;
        }
        for (const auto &[first, last] : kScannedRanges) {
            for (char32_t c = first; c <= last; ++c) {
                if (!IsCandidate(c))
                    continue;
                const QString skeleton = Skeleton(m_checker.get(), FromPoints({c}));
                if (!skeleton.isEmpty())
                    m_bySkeleton[skeleton].append(c);
            }
        }
    }

    static bool IsCandidate(char32_t c) {
        if (IsAsciiDigit(c))
            return true;
        if (!(U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) ||
            u_hasBinaryProperty(UChar32(c), UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED))
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(UChar32(c), &status);
        return U_SUCCESS(status) &&
               std::find(std::begin(kLookalikeScripts), std::end(kLookalikeScripts), script) !=
                   std::end(kLookalikeScripts);
    }

    std::unique_ptr<USpoofChecker, SpoofCloser> m_checker;
    QHash<QString, QList<char32_t>> m_bySkeleton;
};

UScriptCode ScriptOf(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &status);
    return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

bool IsScriptNeutral(char32_t c) {
    const UScriptCode script = ScriptOf(c);
    return script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
}

// One character replaced by each of its lookalikes, one position at a time; and, for each
// other script of the table whose letters can spell the whole label, the label spelt in it
// (its lowest lookalike for each character), which no script rule forbids.
Labels IdnHomoglyphs(const std::u32string &s) {
    const Confusables &confusables = Confusables::instance();
    Labels out;
    std::vector<QList<char32_t>> lookalikes(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        lookalikes[i] = confusables.lookalikesOf(s[i]);
        for (const char32_t c : std::as_const(lookalikes[i])) {
            std::u32string t = s;
            t[i] = c;
            out.push_back(t);
        }
    }
    QSet<UScriptCode> own;
    for (const char32_t c : s) {
        if (!IsScriptNeutral(c))
            own.insert(ScriptOf(c));
    }
    if (own.size() != 1)
        return out;
    for (const UScriptCode script : kLookalikeScripts) {
        if (own.contains(script))
            continue;
        std::u32string t = s;
        bool spelt = true;
        for (std::size_t i = 0; i < s.size() && spelt; ++i) {
            if (IsScriptNeutral(s[i]))
                continue;
            const auto found = std::find_if(lookalikes[i].cbegin(), lookalikes[i].cend(),
                                            [script](char32_t c) { return ScriptOf(c) == script; });
            spelt = found != lookalikes[i].cend();
            if (spelt)
                t[i] = *found;
        }
        if (spelt)
            out.push_back(t);
    }
    return out;
}

// --- Collecting --------------------------------------------------------------------------

struct Made {
    QByteArray ascii;
    Lookalike lookalike;
};

class Collector {
public:
    Collector(const Subject &subject, const LookalikeOptions &options)
        : m_subject(subject), m_options(options) {
        m_seen.insert(subject.ascii);
    }

    // A candidate label below a suffix, kept when it makes a valid registrable name not made
    // before (and, with judge, one that ICU finds confusable with the name).
    void add(LookalikeKind kind, const QString &label, const QByteArray &suffixAscii,
             const QString &suffix, bool judge = false) {
        if (label.isEmpty())
            return;
        const IdnaName idna = IdnaLookupName(label + QLatin1Char('.') + QLatin1String(suffixAscii));
        if (!idna.isValid())
            return;
        const QByteArray ascii = idna.ascii.toLower();
        if (m_seen.contains(ascii) || !IsHostName(ascii))
            return;
        const QByteArray asciiLabel = ascii.left(ascii.indexOf('.'));
        if (ascii.size() != asciiLabel.size() + 1 + suffixAscii.size() ||
            IcannPublicSuffixOf(ascii) != suffixAscii)
            return;
        const QString unicodeLabel = UnicodeLabel(asciiLabel);
        if (unicodeLabel.isEmpty())
            return;
        if (asciiLabel.startsWith("xn--")) {
            const QStringList scripts = MixedScripts(unicodeLabel);
            const bool allowed =
                scripts.isEmpty() || m_options.mixedScripts ||
                std::all_of(scripts.cbegin(), scripts.cend(),
                            [this](const QString &s) { return m_subject.scripts.contains(s); });
            if (!allowed)
                return;
        }
        if (judge && !Confusables::instance().areConfusable(m_subject.label, unicodeLabel))
            return;
        m_seen.insert(ascii);
        m_made.append({ascii, {unicodeLabel + QLatin1Char('.') + suffix, kind}});
    }

    void addAll(LookalikeKind kind, const Labels &labels, bool judge = false) {
        for (const std::u32string &label : labels)
            add(kind, FromPoints(label), m_subject.suffixAscii, m_subject.suffix, judge);
    }

    // Sorts what one kind made, by name in its ASCII form.
    void endKind() {
        std::sort(m_made.begin() + m_sorted, m_made.end(),
                  [](const Made &a, const Made &b) { return a.ascii < b.ascii; });
        m_sorted = m_made.size();
    }

    QList<Lookalike> result() const {
        QList<Lookalike> out;
        out.reserve(m_made.size());
        for (const Made &made : m_made)
            out.append(made.lookalike);
        return out;
    }

private:
    const Subject &m_subject;
    const LookalikeOptions &m_options;
    QSet<QByteArray> m_seen;
    QList<Made> m_made;
    qsizetype m_sorted = 0;
};

void MakeKind(LookalikeKind kind, const Subject &subject, const LookalikeOptions &options,
              Collector &collector) {
    const std::u32string &s = subject.points;
    switch (kind) {
        case LookalikeKind::Omission:
            collector.addAll(kind, Omissions(s));
            break;
        case LookalikeKind::Repetition:
            collector.addAll(kind, Repetitions(s));
            break;
        case LookalikeKind::Transposition:
            collector.addAll(kind, Transpositions(s));
            break;
        case LookalikeKind::Replacement:
            collector.addAll(kind, Replacements(s));
            break;
        case LookalikeKind::Insertion:
            collector.addAll(kind, Insertions(s));
            break;
        case LookalikeKind::Bitsquatting:
            collector.addAll(kind, Bitflips(s));
            break;
        case LookalikeKind::Hyphenation:
            collector.addAll(kind, Hyphenations(s));
            break;
        case LookalikeKind::VowelSwap:
            collector.addAll(kind, VowelSwaps(s));
            break;
        case LookalikeKind::Plural:
            collector.addAll(kind, Plurals(s));
            break;
        case LookalikeKind::Homoglyph:
            collector.addAll(kind, AsciiHomoglyphs(s));
            collector.addAll(kind, IdnHomoglyphs(s), true);
            break;
        case LookalikeKind::TldSwap:
            for (const QString &given : options.swapTlds) {
                QString tld = given.trimmed().toLower();
                if (tld.startsWith(QLatin1Char('.')))
                    tld.remove(0, 1);
                const IdnaName idna = IdnaLookupName(tld);
                if (tld.isEmpty() || !idna.isValid())
                    continue;
                // A suffix the list names, not one its default rule makes of any label.
                const QByteArray suffixAscii = idna.ascii.toLower();
                if (!IsIcannPublicSuffix(suffixAscii, false))
                    continue;
                collector.add(kind, subject.label, suffixAscii, UnicodeName(suffixAscii));
            }
            break;
    }
}

}  // namespace

QString LookalikeKindName(LookalikeKind kind) {
    switch (kind) {
        case LookalikeKind::Omission:
            return QStringLiteral("omission");
        case LookalikeKind::Repetition:
            return QStringLiteral("repetition");
        case LookalikeKind::Transposition:
            return QStringLiteral("transposition");
        case LookalikeKind::Replacement:
            return QStringLiteral("replacement");
        case LookalikeKind::Insertion:
            return QStringLiteral("insertion");
        case LookalikeKind::Bitsquatting:
            return QStringLiteral("bitsquatting");
        case LookalikeKind::Hyphenation:
            return QStringLiteral("hyphenation");
        case LookalikeKind::VowelSwap:
            return QStringLiteral("vowel-swap");
        case LookalikeKind::Plural:
            return QStringLiteral("plural");
        case LookalikeKind::Homoglyph:
            return QStringLiteral("homoglyph");
        case LookalikeKind::TldSwap:
            return QStringLiteral("tld-swap");
    }
    return QString();
}

std::optional<LookalikeKind> LookalikeKindFromName(const QString &name) {
    for (const LookalikeKind kind : kAllKinds) {
        if (LookalikeKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QList<LookalikeKind> AllLookalikeKinds() {
    return QList<LookalikeKind>(std::begin(kAllKinds), std::end(kAllKinds));
}

QString LookalikeInputError(const QString &fullName) {
    QString error;
    return ParseSubject(fullName, &error) ? QString() : error;
}

bool LookalikeConfusablesAvailable() {
    return Confusables::instance().isReady();
}

QList<Lookalike> MakeLookalikes(const QString &fullName, const LookalikeOptions &options) {
    const std::optional<Subject> subject = ParseSubject(fullName, nullptr);
    if (!subject)
        return {};
    Collector collector(*subject, options);
    for (const LookalikeKind kind : kAllKinds) {
        if (!options.kinds.isEmpty() && !options.kinds.contains(kind))
            continue;
        MakeKind(kind, *subject, options, collector);
        collector.endKind();
    }
    return collector.result();
}
