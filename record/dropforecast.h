#pragma once

#include <QDate>
#include <optional>

#include "record/recordfields.h"

// When a taken name may come free, from its record: the registry's own date when the record
// gives one (fields.drop from the answer); otherwise, for a gTLD only (isGtld: the registry
// table's type "gtld"), an estimate from the statuses and dates:
//   - redemptionPeriod: 30 to 35 days after the record's last change (entering redemption);
//   - pendingDelete: within 5 days of its last change;
//   - expired before today and not renewed: 35 to 80 days after the expiry (up to 45 days of
//     auto-renew grace, then 30 of redemption and 5 of pending delete).
// Nothing when the record does not say enough, and nothing when the window ended before
// today. A forecast, never a verdict.
std::optional<DropForecast> ForecastDrop(const RecordFields &fields, bool isGtld, QDate today);
