#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

#include "gen/pattern.h"

// What `feldarin-cli gen` makes names of: patterns, the affixes put around each word and the
// suffixes a bare word takes.
struct CandidateParts {
    QList<NamePattern> patterns;
    // Put before (after) each word's first label; empty: none. An empty item stands for the
    // word as it is: "--prefix get,try" gives getX and tryX only, ",get" X and getX.
    QStringList prefixes;
    QStringList suffixes;
    // The public suffixes a bare word takes, without a leading dot ("com", "co.jp"), in
    // order, as SuffixesToTry makes them; a full name takes none.
    QStringList tlds;
};

// Why text cannot be an affix (a blank, a control character or a dot: an affix is part of
// one label); empty when it can.
QString AffixFault(const QString &affix);

// The names its parts make, one at a time, in order: pattern by pattern, each word in the pattern's
// order, then each prefix, then each suffix, then each TLD (the last turning fastest), as
// `gen shop\d --prefix get,try --com --net` writes getshop0.com, getshop0.net, tryshop0.com,
// tryshop0.net, getshop1.com ... Holds one name and one walk whatever the count.
class CandidateNames {
public:
    explicit CandidateNames(CandidateParts parts);

    // How many names next() gives in all, told without making them; saturates at 2^64 - 1.
    quint64 count() const;
    // The next name into *name; false when there is none left.
    bool next(QString *name);

private:
    CandidateParts m_parts;
    qsizetype m_pattern = 0;
    std::optional<NamePattern::Walk> m_walk;
    QString m_word;
    qsizetype m_prefix = 0;
    qsizetype m_suffix = 0;
    qsizetype m_tld = 0;
    bool m_haveWord = false;

    bool nextWord();
};
