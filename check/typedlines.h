#pragma once

#include <QList>
#include <QString>

// The lines of a text typed or pasted as names, one name a line, cut by the splitter that
// reads the companion's input (LineSplitter), so that a pasted list gives the names standard
// input would: LF, CR LF, a lone CR, NEL, U+2028 and U+2029 each end a line, and lines that
// are empty or hold only blanks are skipped. The lines come in order, as typed, without their
// line ends; the blanks around a name are left for the name rules to drop. A line too long for
// the companion stands for the name its row would show (LongLineName).
QList<QString> SplitTypedLines(const QString &text);
