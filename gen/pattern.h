#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// A pattern of candidate names, as `feldarin-cli gen` takes it:
//   \w       a letter, a to z
//   \d       a digit, 0 to 9
//   ?        a letter or a digit (a to z, then 0 to 9)
//   [...]    one character of a set: characters and ranges ("[a-f0-9]"), \w and \d, a hyphen
//            first or last or as \-, and \\ \] \[ \? for those characters; an empty set, a
//            reversed range, an unclosed set and a dot in a set are errors
//   \\ \? \[ \]  the character itself
//   anything else: itself, in any script ("café\d", "例\d")
// A blank or a control character anywhere is an error: no name holds one. The words come in
// odometer order, the last position varying fastest, each set in the order written (a set's
// repeated character counts once).
class NamePattern {
public:
    // nullopt, with *error (when given) saying what is wrong and where, for a bad pattern.
    static std::optional<NamePattern> parse(const QString &text, QString *error = nullptr);

    QString text() const { return m_text; }
    // How many words the pattern makes, told without making them; saturates at 2^64 - 1.
    quint64 count() const;
    // The words have two or more labels ("shop\d.io"): full names, which take no TLD. A
    // bare pattern's one root dot ("shop\d.") is dropped.
    bool isFullName() const { return m_fullName; }
    // The word at the given index (0 <= index < count()), for tests and for starting a walk.
    QString word(quint64 index) const;

    // Streams the words, one at a time, in order; holds one word and one index per position
    // whatever the count.
    class Walk {
    public:
        explicit Walk(const NamePattern &pattern);
        // The next word into *word; false when there is none left.
        bool next(QString *word);

    private:
        const NamePattern *m_pattern;
        QList<qsizetype> m_indices;
        bool m_started = false;
        bool m_done = false;
    };

private:
    // A position of the pattern: literal text, or one character (a code point) of a set.
    struct Position {
        QString literal;
        QList<char32_t> choices;  // empty for literal text
    };
    QString m_text;
    QList<Position> m_positions;
    bool m_fullName = false;

    void appendWord(const QList<qsizetype> &indices, QString &word) const;
};
