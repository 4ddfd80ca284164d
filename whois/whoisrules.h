#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "whois/whoisserver.h"

// Where in a line a phrase must stand. Lines are compared in a normal form: ASCII letters in
// lower case, runs of blanks made one space, comment marks ('%', '#', '>', '*', ';') and
// blanks at the start and blanks, dots and '!' at the end dropped.
enum class PhraseAt { Anywhere, LineStart, LineEnd, WholeLine };

// One wording of a registry. text is in the normal form (UTF-8 beyond ASCII); a '*' in it
// stands for anything on the same line, so "quota*exceeded" matches "Quota of 50 exceeded".
struct WhoisPhrase {
    QByteArray text;
    PhraseAt at = PhraseAt::Anywhere;
    QString kind;  // for reserved wordings: what the reason calls it ("reserved", "premium")
};

// How the answers of one registry are read. Empty lists fall back to the generic set.
struct WhoisRules {
    // Judged by the long-standing rules of this registry (ClassifyResponse) instead.
    WhoisRegistry classic = WhoisRegistry::None;
    // The registry's own not-found wordings. When given they alone say "free", and they
    // decide even inside a record-shaped answer (.de "Domain: X" then "Status: free"). When
    // empty, the generic wordings count, and a record of the name beside one is no verdict.
    QList<WhoisPhrase> notFound;
    bool ownNotFound = false;  // notFound holds the registry's own wordings, not the generic ones
    // Labels of the field that carries the domain name, in the normal form without the
    // colon ("domain name"); added to the generic ones.
    QList<QByteArray> recordLabels;
    // Labels of a line that only echoes the query ("query : X"): it counts as the record only
    // when fields follow it.
    QList<QByteArray> echoLabels;
    // Added to the generic reserved and rate-limit wordings.
    QList<WhoisPhrase> reserved;
    QList<WhoisPhrase> rateLimited;
};

// The rules for a TLD (ASCII, any letter case, "de", "xn--p1ai"; of "co.jp" the last label
// counts). A TLD without rules of its own gets the generic set. Found by hash.
const WhoisRules &WhoisRulesFor(QStringView tld);

// The rules of registries without their own: generic not-found, record, reserved and
// rate-limit wordings.
const WhoisRules &GenericWhoisRules();

// Every TLD that has rules of its own, sorted (for tests and the fuzzer).
const QStringList &WhoisRuleTlds();

// The normal form of one line, as phrases are written (see PhraseAt).
QByteArray NormalWhoisLine(QByteArrayView line);

// Whether phrase stands in a line already in the normal form.
bool PhraseInLine(const WhoisPhrase &phrase, QByteArrayView normalLine);
