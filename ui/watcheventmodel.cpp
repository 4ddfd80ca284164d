/*
 * Supplies the cells of the event list: texts by column, and a bold font with a mark before the
 * time for rows flagged as marked. sameRow() tells whether two rows would look alike.
 */
#include "ui/watcheventmodel.h"

#include "ui/watchlistdlg.h"

QVariant WatchEventModel::data(const QModelIndex &index, int role) const {
    // Refuses invalid indexes and those with a parent, so rowAt() below gets a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const WatchEventRow &row = rowAt(index.row());
    const WatchStoredEvent &stored = row.stored;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case ColTime: {
                    const QString time = WatchLocalTimeText(stored.time);
                    return row.marked ? WatchMarkText() + time : time;
                }
                case ColName:
                    return stored.typed;
                case ColKind:
                    return WatchEventKindText(stored.event.kind);
                case ColOld:
                    return stored.event.oldValue;
                case ColNew:
                    return stored.event.newValue;
            }
            break;
        // Asked for by cell, whatever the column, so the whole row of a marked event changes its
        // font.
        case Qt::FontRole:
            if (row.marked)
                return WatchMarkFont();
            break;
    }
    return QVariant();
}

// Compares the fields data() shows, and marked, which alters both text and font.
bool WatchEventModel::sameRow(const WatchEventRow &a, const WatchEventRow &b) const {
    const WatchStoredEvent &x = a.stored;
    const WatchStoredEvent &y = b.stored;
    return a.marked == b.marked && x.time == y.time && x.typed == y.typed &&
           x.event.kind == y.event.kind && x.event.oldValue == y.event.oldValue &&
           x.event.newValue == y.event.newValue;
}
