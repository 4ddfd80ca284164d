#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A name made ready for a look-up by IDNA2008 with the UTS #46 mapping (non-transitional), as
// libidn2 does it for curl and wget, with the context rules a lookup may skip applied too.
struct IdnaName {
    QByteArray ascii;  // the name in ASCII, each label in A-label (punycode) form when needed
    QString error;     // why the name is not a valid one; ascii is empty then
    QString warning;   // what does not stop the name but its user should know: mixed scripts

    bool isValid() const { return error.isEmpty(); }
};

// Converts a name, labels split at any label dot (IsLabelDot), root dot dropped, for a
// look-up. It is refused when libidn2 refuses it (a disallowed character such as U+2665 or an
// emoji, a leading combining mark, bidi rules, CONTEXTJ, bad punycode in an xn-- label, "--"
// in the third and fourth positions of a label that does not begin with "xn--"), with
// libidn2's reason; when a label in its Unicode form breaks a CONTEXTO or CONTEXTJ rule of
// RFC 5892; and when a label is over 63 bytes or the name over 253 bytes in ASCII. An ASCII
// name is checked the same way, its xn-- labels by decoding them. A label that mixes scripts
// other than as Japanese, Chinese and Korean mix them with Latin gives a warning.
IdnaName IdnaLookupName(const QString &name);

// A label in Unicode: an xn-- label decoded, any other as it is; empty when an xn-- label does
// not decode.
QString UnicodeLabel(const QByteArray &asciiLabel);

// Why a label in its Unicode form breaks a CONTEXTO or CONTEXTJ rule of RFC 5892 (MIDDLE DOT
// outside "l·l", GREEK KERAIA before no Greek letter, GERESH or GERSHAYIM after no Hebrew
// letter, KATAKANA MIDDLE DOT without kana or kanji, Arabic-Indic digits of both kinds, ZWJ
// after no virama, ZWNJ out of its joining context); empty when it breaks none.
QString ContextRuleFault(const QString &label);

// The scripts of a label (Common and Inherited characters do not count) when they mix in a
// way one script's writers do not ("аpple": Latin and Cyrillic), in order of first use;
// empty when they do not. Latin with Han, Hiragana and Katakana, with Han and Bopomofo, or
// with Han and Hangul is one writing's mix.
QStringList MixedScripts(const QString &label);
