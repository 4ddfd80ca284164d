#pragma once

#include "ui/watchrowsmodel.h"
#include "watch/watchstore.h"

// The checks of one name, newest first, known by their id: time, verdict, expiry, status and
// the reason of a failure.
class WatchHistoryModel final : public WatchRowsModel<WatchHistoryEntry, qint64> {
    Q_OBJECT
public:
    enum Column { ColTime, ColVerdict, ColExpires, ColStatus, ColReason };

    using WatchRowsModel::WatchRowsModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    qint64 keyOf(const WatchHistoryEntry &row) const override { return row.id; }
    bool sameRow(const WatchHistoryEntry &a, const WatchHistoryEntry &b) const override;
};
