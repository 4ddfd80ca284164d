#pragma once

#include <QByteArray>

#include "ui/watchrowsmodel.h"
#include "watch/watchstore.h"

// A watched name as the dialog lists it; `marked` when events not shown before concern it.
struct WatchNameRow {
    WatchedName name;
    bool marked = false;
};

// The watched names, one a row, known by their request name: the name (marked "● " and bold),
// the last verdict (the reason of a failure as its tooltip), expiry, status, drop forecast,
// next check, and the group of lookalikes it was added with, with its kind there.
class WatchNameModel final : public WatchRowsModel<WatchNameRow, QByteArray> {
    Q_OBJECT
public:
    enum Column {
        ColName,
        ColVerdict,
        ColExpires,
        ColStatus,
        ColForecast,
        ColNextCheck,
        ColGroup,
    };

    using WatchRowsModel::WatchRowsModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    QByteArray keyOf(const WatchNameRow &row) const override { return row.name.requestAscii; }
    bool sameRow(const WatchNameRow &a, const WatchNameRow &b) const override;
};
