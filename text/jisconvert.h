#pragma once

#include <QByteArray>

// Rewrites one JIS X 0208 code (two bytes) in place with the Shift_JIS code of the same
// character, by the standard arithmetic. Bytes outside 0x21-0x7E are not rejected.
void JisToSjis(char &first, char &second);

// Flattens an answer to one line and converts its ISO-2022-JP runs (ESC $ B ... ESC ( B) to
// Shift_JIS: a line feed becomes two spaces, each pair of spaces is dropped, and the escape
// sequences vanish. The output is at most twice as long as the input and holds no zero byte.
void ConvertJisResponse(QByteArray &text);
