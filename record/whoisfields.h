#pragma once

#include <QString>

#include "record/recordfields.h"

// The fields of a WHOIS answer, decoded to Unicode (text/answertext.h DecodeAnswer). Reads
// the layouts by their shape rather than by registry: "Label: value" lines (also "label....:",
// tab-separated and "label_name:" forms), the .jp registry's "[Label] value" lines with or
// without their "a. " item marks, a label alone on its line heading the values indented
// under it ("Name servers:", "Registrar:"), values continued on the lines below
// ("nameservers: a.example.\n    b.example."), and "Record created on DATE" phrases.
// English, Japanese and Korean labels. A single-valued field takes its first value (the
// domain's block comes before the contacts'), except that "Registry Expiry Date" wins over
// "Registrar Registration Expiration Date". A registry's own date for when the name comes
// free (".su free-date") becomes drop, with the registry as its source.
//
// Linear in the answer's length: each line is looked at once.
RecordFields ExtractWhoisFields(const QString &answer);
