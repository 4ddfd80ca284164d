/*
 * Checks how a record's status and dates become a forecast of the days on which a name may be
 * released. Each row fills a RecordFields, ForecastDrop works on it with the gTLD flag and a fixed
 * today, and the optional result is flattened to one string. A date from the registry comes first;
 * otherwise a window is estimated from the last change or the expiry, for gTLDs only.
 */
#include <QTest>

#include "record/dropforecast.h"

class TestDropForecast : public QObject {
    Q_OBJECT

private slots:
    void forecast_data();
    void forecast();
};

namespace {

// Passed in as today, so the expected windows do not move with the real clock.
const QDate kToday(2026, 3, 14);

}  // namespace

void TestDropForecast::forecast_data() {
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QString>("updated");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("registryDate");  // the answer's own free date
    QTest::addColumn<bool>("gtld");
    QTest::addColumn<QString>("expected");  // FROM..TO SOURCE, or empty for none

    const QString none;
    // Redemption wins when both statuses are present: 1 March plus 30 days is 31 March, plus 5
    // more is 5 April. Read as pendingDelete, the window would have ended on 6 March.
    QTest::newRow("redemption") << QStringList{"redemptionPeriod", "pendingDelete"}
                                << "2026-03-01T10:00:00Z"
                                << "2026-01-10T00:00:00Z" << none << true
                                << "2026-03-31..2026-04-05 estimate";
    QTest::newRow("redemption, date only")
        << QStringList{"redemptionPeriod"} << "2026-03-01" << none << none << true
        << "2026-03-31..2026-04-05 estimate";
    // Redemption is counted from the last change. The expiry date is not used in its place, so
    // there is no forecast.
    QTest::newRow("redemption, no last change")
        << QStringList{"redemptionPeriod"} << none << "2026-01-10" << none << true << none;
    // Runs from the last change to 5 days later. The day is taken as written; converted to UTC it
    // would be 11 March.
    QTest::newRow("pending delete")
        << QStringList{"pendingDelete"} << "2026-03-10T23:59:00-07:00"
        << "2025-12-01" << none << true << "2026-03-10..2026-03-15 estimate";
    // Expired names get expiry plus 35 to plus 80 days: 10 January gives 14 February to 31 March.
    QTest::newRow("expired") << QStringList{"clientTransferProhibited"} << "2025-12-01"
                             << "2026-01-10T04:00:00Z" << none << true
                             << "2026-02-14..2026-03-31 estimate";
    QTest::newRow("expired, auto-renew grace")
        << QStringList{"autoRenewPeriod"} << none << "2026-03-13" << none << true
        << "2026-04-17..2026-06-01 estimate";
    // The expiry has to lie before today; on the day itself the name does not count as expired.
    QTest::newRow("expires today")
        << QStringList{"ok"} << none << "2026-03-14" << none << true << none;
    QTest::newRow("renewed") << QStringList{"ok"} << "2026-03-01"
                             << "2027-01-10" << none << true << none;
    // A hold says nothing about deletion while the expiry is still ahead.
    QTest::newRow("held, not expired") << QStringList{"serverHold", "clientHold"} << "2026-03-01"
                                       << "2027-01-10" << none << true << none;
    QTest::newRow("no dates") << QStringList{} << none << none << none << true << none;
    // The periods behind the estimates apply to gTLDs, so the same record without the flag gives
    // nothing.
    QTest::newRow("cctld redemption")
        << QStringList{"redemptionPeriod"} << "2026-03-01" << none << none << false << none;
    QTest::newRow("cctld expired")
        << QStringList{} << none << "2025-01-01" << none << false << none;
    QTest::newRow("registry date") << QStringList{"registered"} << none << "2026-02-15"
                                   << "2026-03-18" << false << "2026-03-18..2026-03-18 registry";
    // A window that ended before today is no forecast; one that ends today still is.
    QTest::newRow("expired long ago: window passed")
        << QStringList{"clientHold"} << none << "2020-01-01T00:00:00Z" << none << true << none;
    // 1 December plus 35 days is 5 January, which is before today.
    QTest::newRow("redemption long ago: window passed")
        << QStringList{"redemptionPeriod"} << "2025-12-01" << none << none << true << none;
    QTest::newRow("pending delete, window ends today")
        << QStringList{"pendingDelete"} << "2026-03-09" << none << none << true
        << "2026-03-09..2026-03-14 estimate";
    QTest::newRow("registry date passed")
        << QStringList{"registered"} << none << none << "2026-03-13" << false << none;
    // The estimate would have been 31 March to 5 April; the registry's own day replaces it.
    QTest::newRow("registry date wins")
        << QStringList{"redemptionPeriod"} << "2026-03-01" << none << "2026-03-20" << true
        << "2026-03-20..2026-03-20 registry";
}

void TestDropForecast::forecast() {
    QFETCH(QStringList, status);
    QFETCH(QString, updated);
    QFETCH(QString, expires);
    QFETCH(QString, registryDate);
    QFETCH(bool, gtld);
    QFETCH(QString, expected);
    RecordFields fields;
    fields.status = status;
    fields.updated = updated;
    fields.expires = expires;
    // An empty column leaves fields.drop untouched. A registry date is a single day, so it fills
    // both ends of the window.
    if (!registryDate.isEmpty()) {
        const QDate d = QDate::fromString(registryDate, Qt::ISODate);
        fields.drop = DropForecast{d, d, DropForecast::Source::Registry};
    }
    const std::optional<DropForecast> drop = ForecastDrop(fields, gtld, kToday);
    // One string covers presence, both ends and source, so a failing row prints the whole
    // forecast. No forecast gives an empty string, which equals the "none" of the table.
    const QString got =
        drop ? drop->from.toString(Qt::ISODate) + QStringLiteral("..") +
                   drop->to.toString(Qt::ISODate) +
                   (drop->source == DropForecast::Source::Registry ? QStringLiteral(" registry")
                                                                   : QStringLiteral(" estimate"))
             : QString();
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestDropForecast)
#include "tst_dropforecast.moc"
