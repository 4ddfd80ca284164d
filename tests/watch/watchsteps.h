#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "record/recordfields.h"
#include "watch/watchevents.h"

// Check sequences for the event tables, shared by the pure rules and the store.

// The test clock's origin.
inline QDateTime WatchT0() {
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
}

struct WatchStep {
    double day = 0;  // when the check ends, in days after WatchT0
    WatchCheck check;
};
using WatchSteps = QList<WatchStep>;
Q_DECLARE_METATYPE(WatchSteps)

inline QDateTime WatchStepTime(const WatchStep &step) {
    return WatchT0().addMSecs(qint64(step.day * 86400000.0));
}

// A taken name's record.
inline WatchStep Taken(double day, const RecordFields &fields = {}) {
    WatchStep step{day, {}};
    step.check.nResult = RESULT_MATCH;
    step.check.fields = fields;
    step.check.time = WatchStepTime(step);
    return step;
}

inline WatchStep Free(double day) {
    WatchStep step{day, {}};
    step.check.nResult = RESULT_NO_MATCH;
    step.check.time = WatchStepTime(step);
    return step;
}

inline WatchStep Failed(double day, const QString &reason, int nResult = RESULT_ERROR) {
    WatchStep step{day, {}};
    step.check.nResult = nResult;
    step.check.reason = reason;
    step.check.time = WatchStepTime(step);
    return step;
}

inline RecordFields Fields(const QString &expires, const QStringList &status = {},
                           const QString &registrar = {}, const QString &ianaId = {}) {
    RecordFields f;
    f.expires = expires;
    f.status = status;
    f.registrar = registrar;
    f.registrarIanaId = ianaId;
    return f;
}

// An expiry date `days` after WatchT0, as a registry writes it.
inline QString ExpiresAfter(double days) {
    return WatchT0().addMSecs(qint64(days * 86400000.0)).toString(Qt::ISODate);
}

// "index kind old>new", with " drop FROM..TO" when the event carries a forecast.
inline QString DescribeEvent(int index, const WatchEvent &event) {
    QString text = QStringLiteral("%1 %2 %3>%4")
                       .arg(index)
                       .arg(WatchEventKindName(event.kind), event.oldValue, event.newValue);
    if (event.drop) {
        text +=
            QStringLiteral(" drop %1..%2")
                .arg(event.drop->from.toString(Qt::ISODate), event.drop->to.toString(Qt::ISODate));
    }
    return text;
}
