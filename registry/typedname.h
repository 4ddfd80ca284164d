#pragma once

#include <QChar>
#include <QString>

// Rules on a name as typed, before it is analysed: shared by the window, the companion and the
// check plan.

// A blank around a typed name, dropped: an ASCII space, a tab, an ideographic space (U+3000,
// the space bar in a Japanese input method's full-width mode), and CR and LF, which a pasted
// line brings with it. Inside a name a CR or LF is a control character and keeps the name from
// being sent.
bool IsBlankAroundName(QChar c);

// The text without the blanks around it.
QString TrimTypedName(const QString &text);

// A character a name's labels are split at: '.', and the full stops that the IDNA mapping turns
// into one (U+3002 ideographic, U+FF0E full-width, U+FF61 half-width ideographic).
bool IsLabelDot(QChar c);

// The name without one trailing dot, the DNS root ("example.com." is "example.com"). Only one:
// "example.com.." keeps an empty label.
QString DropRootDot(const QString &name);

// How many labels a trimmed name has once its root dot is gone: "example" 1, "example.org" 2,
// ".com" 2 (an empty label and "com"), "" 0.
int TypedLabelCount(const QString &name);
