#include "gen/pattern.h"

#include <limits>

#include "check/domainname.h"
#include "registry/typedname.h"

namespace {

QList<char32_t> Letters() {
    QList<char32_t> out;
    for (char32_t c = U'a'; c <= U'z'; ++c)
        out.append(c);
    return out;
}

QList<char32_t> Digits() {
    QList<char32_t> out;
    for (char32_t c = U'0'; c <= U'9'; ++c)
        out.append(c);
    return out;
}

bool IsBlankOrControl(char32_t c) {
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 ||
           QChar::category(c) == QChar::Other_Control;
}

bool IsDot(char32_t c) {
    return c < 0x10000 && IsLabelDot(QChar(char16_t(c)));
}

QString CodePointText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Reads the pattern by code point; position() is 1-based for messages.
class Reader {
public:
    explicit Reader(const QString &text) : m_ucs4(text.toUcs4()) {}
    bool atEnd() const { return m_at >= m_ucs4.size(); }
    char32_t peek() const { return m_ucs4.at(m_at); }
    char32_t take() { return m_ucs4.at(m_at++); }
    qsizetype position() const { return m_at + 1; }

private:
    QList<uint> m_ucs4;
    qsizetype m_at = 0;
};

quint64 SaturatingProduct(quint64 a, quint64 b) {
    if (a != 0 && b > std::numeric_limits<quint64>::max() / a)
        return std::numeric_limits<quint64>::max();
    return a * b;
}

}  // namespace

std::optional<NamePattern> NamePattern::parse(const QString &text, QString *error) {
    NamePattern pattern;
    pattern.m_text = text;
    const auto fail = [&](const QString &why) -> std::optional<NamePattern> {
        if (error)
            *error = QStringLiteral("pattern '%1': %2").arg(text, why);
        return std::nullopt;
    };
    const auto literal = [&pattern](char32_t c) {
        if (pattern.m_positions.isEmpty() || !pattern.m_positions.last().choices.isEmpty())
            pattern.m_positions.append(Position());
        pattern.m_positions.last().literal += CodePointText(c);
    };
    const auto choice = [&pattern](QList<char32_t> choices) {
        pattern.m_positions.append(Position{QString(), std::move(choices)});
    };
    if (text.isEmpty())
        return fail(QStringLiteral("empty"));

    Reader in(text);
    while (!in.atEnd()) {
        const qsizetype at = in.position();
        const char32_t c = in.take();
        if (IsBlankOrControl(c))
            return fail(QStringLiteral("character %1 is a blank or a control character, which "
                                       "no name holds")
                            .arg(at));
        if (c == U'?') {
            choice(Letters() + Digits());
        } else if (c == U'\\') {
            if (in.atEnd())
                return fail(QStringLiteral("'\\' at the end (write \\\\ for a backslash)"));
            const char32_t e = in.take();
            if (e == U'w')
                choice(Letters());
            else if (e == U'd')
                choice(Digits());
            else if (e == U'\\' || e == U'?' || e == U'[' || e == U']')
                literal(e);
            else
                return fail(QStringLiteral("unknown escape '\\%1' at character %2 (use \\w, \\d, "
                                           "\\\\, \\?, \\[ or \\])")
                                .arg(CodePointText(e))
                                .arg(at));
        } else if (c == U'[') {
            QList<char32_t> set;
            const auto add = [&set](char32_t member) {
                if (!set.contains(member))
                    set.append(member);
            };
            bool closed = false;
            while (!in.atEnd()) {
                const qsizetype memberAt = in.position();
                char32_t m = in.take();
                if (m == U']') {
                    closed = true;
                    break;
                }
                if (IsBlankOrControl(m))
                    return fail(QStringLiteral("character %1 is a blank or a control character, "
                                               "which no name holds")
                                    .arg(memberAt));
                if (IsDot(m))
                    return fail(QStringLiteral("the set at character %1 holds a dot: a set "
                                               "stands for one character of a label")
                                    .arg(at));
                if (m == U'\\') {
                    if (in.atEnd())
                        break;
                    const char32_t e = in.take();
                    if (e == U'w') {
                        for (const char32_t l : Letters())
                            add(l);
                        continue;
                    }
                    if (e == U'd') {
                        for (const char32_t d : Digits())
                            add(d);
                        continue;
                    }
                    if (e != U'\\' && e != U']' && e != U'[' && e != U'-' && e != U'?')
                        return fail(QStringLiteral("unknown escape '\\%1' in the set at character "
                                                   "%2 (use \\w, \\d, \\\\, \\], \\[, \\- or \\?)")
                                        .arg(CodePointText(e))
                                        .arg(at));
                    m = e;
                } else if (m == U'[') {
                    return fail(
                        QStringLiteral("'[' inside the set at character %1 (write \\[)").arg(at));
                }
                // A range: a character, '-', a character; a hyphen last is itself.
                if (!in.atEnd() && in.peek() == U'-') {
                    in.take();
                    if (in.atEnd())
                        break;
                    if (in.peek() == U']') {
                        add(m);
                        add(U'-');
                        continue;
                    }
                    char32_t to = in.take();
                    if (to == U'\\') {
                        if (in.atEnd())
                            break;
                        to = in.take();
                        if (to != U'\\' && to != U']' && to != U'[' && to != U'-' && to != U'?')
                            return fail(QStringLiteral("the range at character %1 ends in an "
                                                       "escape that is no character")
                                            .arg(memberAt));
                    }
                    if (to < m)
                        return fail(QStringLiteral("the range '%1-%2' at character %3 runs "
                                                   "backwards")
                                        .arg(CodePointText(m), CodePointText(to))
                                        .arg(memberAt));
                    for (char32_t r = m; r <= to; ++r) {
                        if (IsBlankOrControl(r) || IsDot(r))
                            return fail(QStringLiteral("the range '%1-%2' at character %3 takes "
                                                       "in a blank, a control character or a "
                                                       "dot")
                                            .arg(CodePointText(m), CodePointText(to))
                                            .arg(memberAt));
                        add(r);
                    }
                    continue;
                }
                add(m);
            }
            if (!closed)
                return fail(QStringLiteral("the set at character %1 has no ']'").arg(at));
            if (set.isEmpty())
                return fail(QStringLiteral("the set at character %1 is empty").arg(at));
            choice(std::move(set));
        } else if (c == U']') {
            return fail(QStringLiteral("']' at character %1 closes no set (write \\])").arg(at));
        } else {
            literal(c);
        }
    }

    // Sets hold no dot, so every word has the labels of the first.
    pattern.m_fullName = IsFullName(pattern.word(0));
    if (!pattern.m_fullName && !pattern.m_positions.isEmpty() &&
        pattern.m_positions.last().choices.isEmpty()) {
        QString &last = pattern.m_positions.last().literal;
        if (IsLabelDot(last.back()))
            last.chop(1);
        if (last.isEmpty())
            pattern.m_positions.removeLast();
    }
    if (pattern.m_positions.isEmpty())
        return fail(QStringLiteral("no name"));
    return pattern;
}

quint64 NamePattern::count() const {
    quint64 total = 1;
    for (const Position &position : m_positions) {
        if (!position.choices.isEmpty())
            total = SaturatingProduct(total, quint64(position.choices.size()));
    }
    return total;
}

QString NamePattern::word(quint64 index) const {
    QList<qsizetype> indices(m_positions.size(), 0);
    for (qsizetype i = m_positions.size() - 1; i >= 0; --i) {
        const qsizetype n = m_positions.at(i).choices.size();
        if (n == 0)
            continue;
        indices[i] = qsizetype(index % quint64(n));
        index /= quint64(n);
    }
    QString out;
    appendWord(indices, out);
    return out;
}

void NamePattern::appendWord(const QList<qsizetype> &indices, QString &word) const {
    for (qsizetype i = 0; i < m_positions.size(); ++i) {
        const Position &position = m_positions.at(i);
        if (position.choices.isEmpty()) {
            word += position.literal;
            continue;
        }
        const char32_t c = position.choices.at(indices.at(i));
        if (QChar::requiresSurrogates(c)) {
            word += QChar(QChar::highSurrogate(c));
            word += QChar(QChar::lowSurrogate(c));
        } else {
            word += QChar(char16_t(c));
        }
    }
}

NamePattern::Walk::Walk(const NamePattern &pattern)
    : m_pattern(&pattern), m_indices(pattern.m_positions.size(), 0) {}

bool NamePattern::Walk::next(QString *word) {
    if (m_done)
        return false;
    if (m_started) {
        // The odometer: the last set turns fastest.
        qsizetype i = m_indices.size() - 1;
        for (; i >= 0; --i) {
            const qsizetype n = m_pattern->m_positions.at(i).choices.size();
            if (n == 0)
                continue;
            if (++m_indices[i] < n)
                break;
            m_indices[i] = 0;
        }
        if (i < 0) {
            m_done = true;
            return false;
        }
    }
    m_started = true;
    word->clear();
    m_pattern->appendWord(m_indices, *word);
    return true;
}
