#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

// A full name already ends in ".com", ".net" or ".jp" (byte for byte, case-sensitive) and is
// queried as typed; anything else is a bare name.
bool IsFullName(const QByteArray &text);
bool IsFullName(const QString &text);

// A name of the .jp family: it ends in ".jp", which takes in ".co.jp" and ".ne.jp".
bool IsJpFamily(const QByteArray &name);

// The full names one press of CHECK queries, in order: the text itself when it is a full
// name, otherwise the text with each ticked suffix appended. Empty text gives no name.
QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags);
