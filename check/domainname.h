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

// The typed text without the blanks (IsNameBlank) around it.
QString TrimBlanks(const QString &text);

// A full name ends in ".com", ".net" or ".jp" as the registry will see it (ASCII letter case
// ignored, full-width forms mapped; see RegistryFor), blanks around it dropped, and is queried
// as typed; anything else is a bare name.
bool IsFullName(const QByteArray &text);
bool IsFullName(const QString &text);

// A name of the .jp family: it ends in ".jp", which takes in ".co.jp" and ".ne.jp", by the
// same reading as IsFullName.
bool IsJpFamily(const QByteArray &name);

// The full names one press of CHECK queries, in order, blanks around the text dropped: the
// text itself when it is a full name, otherwise the text with each ticked suffix appended.
// Text that is empty or blank gives no name.
QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags);

// What becomes of one full name as typed.
struct PreparedName {
    QString shown;       // as typed, blanks around it dropped: what the row shows
    QByteArray domain;   // shown in code page 932, '?' for a character the code page lacks
    QByteArray request;  // the name as the request carries it; empty when rejected
    QString reason;      // why the name never leaves the program; empty when it goes
};

// Trims a typed full name and decides whether it may be sent, and as what. A name that
// still holds a blank, a control character, a character code page 932 lacks or one that
// cannot be part of a host name, or that is too long, is rejected with its reason.
PreparedName PrepareTypedName(const QString &typed);
