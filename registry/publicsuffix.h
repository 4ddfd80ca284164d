#pragma once

#include <QByteArray>

// Public suffixes from the ICANN section of the Public Suffix List, through libpsl. The
// private section (github.io, blogspot.com) is left out: those are names under a registry's
// suffix, not registries. The data is psl_latest()'s: the newer of the list built into libpsl
// and the one the system's publicsuffix package keeps up to date, loaded on first use.

// Whether an ASCII (A-label), lower-case name is an ICANN public suffix. With implicitTld, any
// single label counts, as the list's default rule "*" says; without, only the list's own rules.
bool IsIcannPublicSuffix(const QByteArray &asciiLower, bool implicitTld = true);

// The longest ICANN public suffix that ends an ASCII lower-case name: "co.uk" for
// "www.example.co.uk", "io" for "x.github.io", the whole name when it is a suffix itself.
QByteArray IcannPublicSuffixOf(const QByteArray &asciiLower);
