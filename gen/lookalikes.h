#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
// (the first kind in the order above that makes it), sorted by kind, then by name. IDN
// homoglyphs are kept only where ICU's spoof checker finds them confusable with the name.
QList<Lookalike> MakeLookalikes(const QString &fullName, const LookalikeOptions &options = {});
