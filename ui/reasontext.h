#pragma once

#include "outcome/errorreason.h"

#include <QString>

// An ERROR or TIMEOUT reason in the window's language (through its translation, so English
// reads as the companion writes it). Empty for a reason without a code.
QString ReasonText(const ErrorReason &reason);
// The same, or english where the reason has no code (as read back from an older record).
QString ReasonText(const ErrorReason &reason, const QString &english);
// The pattern of one code in the window's language (%1, %2: its arguments); empty for None.
QString ReasonPattern(ReasonCode code);
