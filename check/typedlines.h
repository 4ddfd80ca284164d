#pragma once

#include <QList>
#include <QString>

// The lines of a text typed or pasted as names, one name a line as the companion reads its
// input: CR LF, LF and a lone CR each end a line, and lines that are empty or hold only
// blanks are skipped. The lines come in order, as typed, without their line ends; the blanks
// around a name are left for the name rules to drop.
QList<QString> SplitTypedLines(const QString &text);
