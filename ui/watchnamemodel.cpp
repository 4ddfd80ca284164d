/*
 * Turns a watched name's record into cell text, tooltip and font at the moment the view asks, so
 * no formatted strings are stored. The base class swaps rows in and uses the comparison here to
 * decide which of them to report as changed. What is drawn and what is compared must therefore
 * stay in step.
 */
#include "ui/watchnamemodel.h"

#include <QLatin1Char>

#include "ui/watchlistdlg.h"

namespace {

bool SameDrop(const std::optional<DropForecast> &a, const std::optional<DropForecast> &b) {
    // With either side missing, the two match only if both are; this also keeps the dereferences
    // below valid.
    if (!a || !b)
        return !a == !b;
    return a->from == b->from && a->to == b->to;
}

}  // namespace

QVariant WatchNameModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const WatchNameRow &row = rowAt(index.row());
    const WatchedName &name = row.name;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case ColName:
                    return row.marked ? WatchMarkText() + name.typed : name.typed;
                case ColVerdict:
                    // A name not yet checked has no verdict to word, so its cell stays empty.
                    return name.lastChecked.isValid() ? WatchVerdictText(name.nLastResult)
                                                      : QString();
                case ColExpires:
                    return name.expires;
                case ColStatus:
                    return name.status.join(QLatin1Char(' '));
                case ColForecast:
                    return WatchForecastText(name.drop);
                case ColNextCheck:
                    return WatchLocalTimeText(name.nextDue);
                case ColGroup:
                    if (name.group.isEmpty())
                        return QString();
                    // Both arguments go in at once, so a group name containing "%2" is not itself
                    // substituted.
                    return CWatchListDlg::tr("%1 (%2)").arg(name.group,
                                                            WatchLookalikeKindText(name.groupKind));
            }
            break;
        case Qt::ToolTipRole:
            if (index.column() == ColVerdict && !name.lastReason.isEmpty())
                return name.lastReason;
            break;
        case Qt::FontRole:
            if (row.marked)
                return WatchMarkFont();
            break;
    }
    return QVariant();
}

// Covers each field data() reads: one left out could change without dataChanged, leaving the old
// text on screen. The request name is not compared, since callers pair rows by that key.
bool WatchNameModel::sameRow(const WatchNameRow &a, const WatchNameRow &b) const {
    const WatchedName &x = a.name;
    const WatchedName &y = b.name;
    return a.marked == b.marked && x.typed == y.typed && x.lastChecked == y.lastChecked &&
           x.nLastResult == y.nLastResult && x.lastReason == y.lastReason &&
           x.expires == y.expires && x.status == y.status && SameDrop(x.drop, y.drop) &&
           x.nextDue == y.nextDue && x.group == y.group && x.groupKind == y.groupKind;
}
