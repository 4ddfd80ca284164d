/*
 * Supplies the cells of one name's check history, turning each stored check into local time,
 * verdict, expiry, status and failure reason.
 */
#include "ui/watchhistorymodel.h"

#include <QLatin1Char>

#include "ui/reasontext.h"

QVariant WatchHistoryModel::data(const QModelIndex &index, int role) const {
    // Roles other than display get nothing, so the view uses its defaults. The index is checked
    // before rowAt() uses its row.
    if (role != Qt::DisplayRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const WatchCheck &check = rowAt(index.row()).check;
    switch (index.column()) {
        case ColTime:
            return WatchLocalTimeText(check.time);
        case ColVerdict:
            return WatchVerdictText(check.nResult);
        case ColExpires:
            return check.fields.expires;
        case ColStatus:
            // A check can carry several status values; two of them, A and B, show as "A B" in one
            // cell.
            return check.fields.status.join(QLatin1Char(' '));
        case ColReason:
            return ReasonText(check.errorReason, check.reason);
    }
    return QVariant();
}

bool WatchHistoryModel::sameRow(const WatchHistoryEntry &a, const WatchHistoryEntry &b) const {
    const WatchCheck &x = a.check;
    const WatchCheck &y = b.check;
    return x.time == y.time && x.nResult == y.nResult && x.fields.expires == y.fields.expires &&
           x.fields.status == y.fields.status && x.reason == y.reason;
}
