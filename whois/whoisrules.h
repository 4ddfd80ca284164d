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
// stands for anything on the same line, so "quota*exceeded" matches "Quota of 50 exceeded",
// and a '@' stands for the queried name, so "@ is free" matches "example.nl is free" only
// when example.nl was asked.
struct WhoisPhrase {
    QByteArray text;
    PhraseAt at = PhraseAt::Anywhere;
    QString kind;  // for reserved wordings: what the reason calls it ("reserved", "premium")
    // The letters a-z the text holds (WhoisLetters), so that a line without one of them is
    // passed over without a search; 0 tests nothing.
    quint32 letters = 0;
};

// The letters a-z that text holds, one bit each.
quint32 WhoisLetters(QByteArrayView text);

// Which rules judge an answer: those of its TLD, or only the generic and platform rules (to
// measure how the rules carry over to registries no rule was written for).
enum class WhoisScope { Own, CarryOver };

// How the answers of one registry are read. Empty lists fall back to the generic set.
struct WhoisRules {
    // Judged by the long-standing rules of this registry (ClassifyResponse) instead.
    WhoisRegistry classic = WhoisRegistry::None;
    // The registry's own not-found wordings. When given they alone say "free", as the
    // answer's own statement (a line of its own or a status field's value): DENIC's
    // "Domain: X" then "Status: free". When empty, the generic wordings count.
    QList<WhoisPhrase> notFound;
    bool ownNotFound = false;  // notFound holds the registry's own wordings, not the generic ones
    // Further not-found wordings the registry was seen to print, counted beside the generic
    // ones (registries without a verified wording of their own).
    QList<WhoisPhrase> moreNotFound;
    // Labels of the field that carries the domain name, in the normal form without the colon
    // ("domain name"); added to the generic ones.
    QList<QByteArray> recordLabels;
    // Reserved, blocked and premium wordings, the answer's own statements only.
    QList<WhoisPhrase> reserved;
    // Limit, outage and refusal wordings: an answer's own statement of one is ERROR whatever
    // else it holds.
    QList<WhoisPhrase> rateLimited;
    QList<WhoisPhrase> outage;
    QList<WhoisPhrase> refused;
    // Limit wordings that terms of use also hold ("excessive querying"): they count only in an
    // answer that is neither a record nor a not-found answer.
    QList<WhoisPhrase> weakRateLimited;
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

// Whether phrase stands in a line already in the normal form; a '@' in it matches name
// (lower case, ACE form) only.
bool PhraseInLine(const WhoisPhrase &phrase, QByteArrayView normalLine,
                  QByteArrayView name = QByteArrayView());
