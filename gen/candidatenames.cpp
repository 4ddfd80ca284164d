/*
 * Combines patterns, prefixes, suffixes and TLDs into candidate names, handed out one for each
 * successful call of next, while count gives their number without walking them. The position is
 * kept in members between calls: nextWord moves through the patterns and their words, and next
 * builds a name from the current word and three indexes, then advances these like an odometer. A
 * new word is fetched only when the combinations of the last one are used up.
 */
#include "gen/candidatenames.h"

#include <limits>

#include "registry/typedname.h"

namespace {

constexpr quint64 kMaxCount = std::numeric_limits<quint64>::max();

// Stops at kMaxCount instead of wrapping. The test divides so that it can't overflow itself: with
// both factors 2^32, kMaxCount / a is 2^32 - 1, b is larger, and the result is kMaxCount.
quint64 Times(quint64 a, quint64 b) {
    return a != 0 && b > kMaxCount / a ? kMaxCount : a * b;
}

quint64 Plus(quint64 a, quint64 b) {
    return b > kMaxCount - a ? kMaxCount : a + b;
}

// An empty list becomes one empty affix, so products don't fall to zero and next can read index 0.
// The static list keeps the returned reference valid.
const QStringList &OrBare(const QStringList &affixes) {
    static const QStringList bare{QString()};
    return affixes.isEmpty() ? bare : affixes;
}

}  // namespace

// Returns the first fault found, or an empty string for a usable affix, the empty one included.
QString AffixFault(const QString &affix) {
    for (const QChar c : affix) {
        if (c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("'%1' holds a blank or a control character").arg(affix);
        if (IsLabelDot(c))
            return QStringLiteral(
                       "'%1' holds a dot: an affix is part of one label (suffixes "
                       "such as .io are --tld's)")
                .arg(affix);
    }
    return QString();
}

CandidateNames::CandidateNames(CandidateParts parts) : m_parts(std::move(parts)) {
    m_parts.prefixes = OrBare(m_parts.prefixes);
    m_parts.suffixes = OrBare(m_parts.suffixes);
}

quint64 CandidateNames::count() const {
    const quint64 affixed =
        Times(quint64(m_parts.prefixes.size()), quint64(m_parts.suffixes.size()));
    quint64 total = 0;
    for (const NamePattern &pattern : m_parts.patterns) {
        // A full name brings its own ending, so TLDs don't multiply it. Otherwise 26 words, 2
        // prefixes, 1 suffix and 3 TLDs give 156; with no TLDs the pattern adds 0, matching the
        // skip in nextWord.
        const quint64 tlds = pattern.isFullName() ? 1 : quint64(m_parts.tlds.size());
        total = Plus(total, Times(Times(pattern.count(), affixed), tlds));
    }
    return total;
}

bool CandidateNames::nextWord() {
    while (m_pattern < m_parts.patterns.size()) {
        const NamePattern &pattern = m_parts.patterns.at(m_pattern);
        if (!pattern.isFullName() && m_parts.tlds.isEmpty()) {
            ++m_pattern;
            continue;
        }
        if (!m_walk)
            m_walk.emplace(pattern);
        if (m_walk->next(&m_word))
            return true;
        // The finished walk must go before the index moves, or the next pattern would continue
        // with it.
        m_walk.reset();
        ++m_pattern;
    }
    return false;
}

// Returns false once the patterns are exhausted, leaving *name as it was.
bool CandidateNames::next(QString *name) {
    if (!m_haveWord) {
        if (!nextWord())
            return false;
        m_haveWord = true;
        m_prefix = m_suffix = m_tld = 0;
    }
    const bool full = m_parts.patterns.at(m_pattern).isFullName();
    const QString &prefix = m_parts.prefixes.at(m_prefix);
    const QString &suffix = m_parts.suffixes.at(m_suffix);
    name->clear();
    if (full) {
        // The affixes go around the first label: getshop.io, shopnow.io.
        qsizetype dot = 0;
        while (dot < m_word.size() && !IsLabelDot(m_word.at(dot)))
            ++dot;
        *name += prefix;
        *name += QStringView(m_word).left(dot);
        *name += suffix;
        *name += QStringView(m_word).mid(dot);
    } else {
        *name += prefix;
        *name += m_word;
        *name += suffix;
        *name += QLatin1Char('.');
        *name += m_parts.tlds.at(m_tld);
    }
    // The next one: TLD fastest, then suffix, then prefix, then the word.
    if (full || ++m_tld == m_parts.tlds.size()) {
        // A full name arrives here on every call, since full skips the TLD step.
        m_tld = 0;
        if (++m_suffix == m_parts.suffixes.size()) {
            m_suffix = 0;
            if (++m_prefix == m_parts.prefixes.size())
                m_haveWord = false;
        }
    }
    return true;
}
