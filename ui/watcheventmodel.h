#pragma once

#include "ui/watchrowsmodel.h"
#include "watch/watchstore.h"

// An event as the dialog lists it; `marked` when it was not shown before this dialog opened.
struct WatchEventRow {
    WatchStoredEvent stored;
    bool marked = false;
};

// The recent events, newest first, known by their id: time (marked "● " and bold), name, kind,
// the value before and after.
class WatchEventModel final : public WatchRowsModel<WatchEventRow, qint64> {
    Q_OBJECT
public:
    enum Column { ColTime, ColName, ColKind, ColOld, ColNew };

    using WatchRowsModel::WatchRowsModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    qint64 keyOf(const WatchEventRow &row) const override { return row.stored.id; }
    bool sameRow(const WatchEventRow &a, const WatchEventRow &b) const override;
};
