#include "record/dropforecast.h"

#include "record/recordvalues.h"

namespace {

DropForecast Estimate(QDate from, QDate to) {
    return DropForecast{from, to, DropForecast::Source::Estimate};
}

}  // namespace

namespace {

std::optional<DropForecast> Forecast(const RecordFields &fields, bool isGtld, QDate today) {
    if (fields.drop && fields.drop->source == DropForecast::Source::Registry)
        return fields.drop;
    if (!isGtld)
        return std::nullopt;
    const QDate changed = RecordDateOf(fields.updated);
    // A name in redemption also carries pendingDelete (its deletion is pending the grace
    // period), so redemption is asked first.
    if (fields.status.contains(QLatin1StringView("redemptionPeriod")))
        return changed.isValid() ? std::optional(Estimate(changed.addDays(30), changed.addDays(35)))
                                 : std::nullopt;
    if (fields.status.contains(QLatin1StringView("pendingDelete")))
        return changed.isValid() ? std::optional(Estimate(changed, changed.addDays(5)))
                                 : std::nullopt;
    const QDate expires = RecordDateOf(fields.expires);
    if (expires.isValid() && today.isValid() && expires < today)
        return Estimate(expires.addDays(35), expires.addDays(80));
    return std::nullopt;
}

}  // namespace

std::optional<DropForecast> ForecastDrop(const RecordFields &fields, bool isGtld, QDate today) {
    std::optional<DropForecast> drop = Forecast(fields, isGtld, today);
    // A window that ended before today forecasts nothing: the record is older than it says.
    if (drop && today.isValid() && drop->to < today)
        return std::nullopt;
    return drop;
}
