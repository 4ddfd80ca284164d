#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The ways a lookalike is made from a name.
enum class LookalikeKind {
    Omission,       // a letter left out
    Repetition,     // a letter doubled
    Transposition,  // two neighbouring letters swapped
    Replacement,    // a letter replaced by a QWERTY neighbour
    Insertion,      // a QWERTY neighbour inserted beside a letter
    Bitsquatting,   // one bit of one character flipped
    Hyphenation,    // a hyphen inserted between two letters
    VowelSwap,      // a vowel replaced by another
    Plural,         // an "s" (or "es") added
    Homoglyph,      // characters that look alike: ASCII (rn/m, 0/o, l/1) and IDN confusables
    TldSwap,        // the same label under another TLD of a preset
};

// The kind's name in rows and options: "omission", "repetition", "transposition",
// "replacement", "insertion", "bitsquatting", "hyphenation", "vowel-swap", "plural",
// "homoglyph", "tld-swap".
QString LookalikeKindName(LookalikeKind kind);

// The kind of a name LookalikeKindName gives; nullopt for any other text.
std::optional<LookalikeKind> LookalikeKindFromName(const QString &name);

// Every kind, in the order above.
QList<LookalikeKind> AllLookalikeKinds();

struct Lookalike {
    QString name;  // a full name, Unicode form (an IDN lookalike in its U-label form)
    LookalikeKind kind;
};

struct LookalikeOptions {
    QList<LookalikeKind> kinds;  // empty: every kind
    QStringList swapTlds;        // the TLDs of TldSwap (a preset's), ASCII, lower case
    bool mixedScripts = false;   // keep IDN homoglyphs whose labels mix scripts
};

// The lookalikes of a registered full name (its first label varied, its suffix kept, but for
// TldSwap), each a valid name for a look-up (IdnaLookupName), none the name itself, each once
// (the first kind in the order above that makes it, of those asked), sorted by kind, then by name.
// IDN homoglyphs are kept only where ICU's spoof checker finds them confusable with the name.
//
// The label is the name's first one below its ICANN public suffix ("example" of example.co.uk),
// taken in the lower-case Unicode form IDNA gives it; the kinds vary its characters:
// - omission, repetition (but of a hyphen), transposition of two different characters;
// - replacement and insertion (before or after the key) by the keys that touch a letter's or a
//   digit's key on a QWERTY keyboard: left, right, the two above and the two below;
// - bitsquatting: each of the 7 low bits of an ASCII character flipped, kept where that gives
//   a lower-case letter, a digit or a hyphen;
// - hyphenation: a hyphen between two characters that are not hyphens;
// - vowel swap: a, e, i, o or u replaced by another of them;
// - the plural of a label ending in a Latin letter: "es" after s, x, z, ch and sh, else "s";
// - homoglyphs: the ASCII look-alikes rn/m, vv/w, cl/d, 0/o, 1/l, 1/i, l/i, 5/s, one
//   occurrence at a time, either way; and IDN ones: one character replaced by each letter or
//   digit of the Latin, Greek, Cyrillic, Armenian and Georgian blocks to which ICU's
//   confusable data gives the same skeleton (uspoof_getSkeleton), and the label spelt wholly
//   in another of those scripts where each of its letters has such a lookalike there (the
//   lowest). An IDN one is kept when uspoof_areConfusable finds it confusable with the label,
//   and, when its label mixes scripts that the name's label does not mix, only with
//   mixedScripts;
// - TLD swap: the label under each TLD (or suffix) of swapTlds that the public suffix list
//   names.
// A name is kept when IdnaLookupName accepts it and it is exactly one label below its ICANN
// public suffix. Names are ordered by the bytes of their ASCII (A-label) form, no locale.
// A name that is not a registrable one gives an empty list; LookalikeInputError says why.
QList<Lookalike> MakeLookalikes(const QString &fullName, const LookalikeOptions &options = {});

// Why a full name has no lookalikes: empty for a registrable name (one label below an ICANN
// public suffix under a TLD the list knows); otherwise no name given, IDNA's reason, an
// unknown TLD, a public suffix itself, or a name below a registrable one.
QString LookalikeInputError(const QString &fullName);

// Whether ICU's spoof checker could be opened (its data is part of libicu): without it no
// IDN homoglyph is made.
bool LookalikeConfusablesAvailable();
