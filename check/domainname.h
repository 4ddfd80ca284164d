#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The five suffixes a bare name is tried with, in the order they are tried.
struct SuffixFlags {
    bool com = true;
    bool net = true;
    bool jp = true;
    bool coJp = true;
    bool neJp = true;
};

struct Suffix {
    const char *text;  // as appended, with its leading dot
    bool SuffixFlags::*flag;
};
inline constexpr Suffix kSuffixes[] = {
    {".com", &SuffixFlags::com},    {".net", &SuffixFlags::net},    {".jp", &SuffixFlags::jp},
    {".co.jp", &SuffixFlags::coJp}, {".ne.jp", &SuffixFlags::neJp},
};

// The typed text without the blanks around it (TrimTypedName: spaces, tabs, ideographic
// spaces, CR and LF).
QString TrimBlanks(const QString &text);

// A full name is any name of two or more labels, blanks around it and one root dot dropped
// ("example.org", "example.co.uk", "例え。ｊｐ"), and is checked as typed, never with a suffix
// appended; a name of one label ("example", "example.") is bare and takes the suffixes.
bool IsFullName(const QByteArray &text);  // code page 932
bool IsFullName(const QString &text);

// A name of the .jp family: it ends in ".jp", which takes in ".co.jp" and ".ne.jp", read as the
// registry will see it (ASCII letter case ignored, full-width forms mapped).
bool IsJpFamily(const QByteArray &name);

// The suffixes a bare name takes, each without its leading dot: the ticked boxes in their
// order, then extra (the companion's --tld list) in the order given, each once (letter case
// and a leading dot ignored).
QStringList SuffixesToTry(const SuffixFlags &flags, const QStringList &extra = QStringList());

// The names one press of CHECK (or one name of the companion) queries, in order, blanks around
// the text dropped: the text itself when it is a full name, otherwise the bare name (less a
// root dot) with each suffix appended. Text that is empty or blank gives no name.
QList<QString> NamesToCheck(const QString &text, const QStringList &suffixes);
QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags);
