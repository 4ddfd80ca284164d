#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

// A watch time as the dialog shows it: local, to the minute; empty when invalid.
QString WatchLocalTimeText(const QDateTime &utc);
// A verdict's word, as the results list has it.
QString WatchVerdictText(int nResult);
// The font of a marked row: bold on whatever font the view has.
QFont WatchMarkFont();
// What a marked row's first cell starts with.
QString WatchMarkText();

// The rows of one of the watch-list dialog's lists: a flat table of `Row`s, each known by a
// key of its own, whose texts the subclass makes only when the view asks for them.
//
// setRows() brings the table to a new list with as little as the view must redo: rows whose
// content changed are reported by dataChanged, rows that came or went by row insertions and
// removals, so that the view's selection, current row and persistent indexes follow them. Only
// when the rows that stay are in a new order, or too many scattered runs came or went, is the
// model reset.
template <typename Row, typename Key>
class WatchRowsModel : public QAbstractTableModel {
public:
    using KeyType = Key;
    // Runs of rows inserted or removed one by one, beyond which a reset costs less: each run
    // moves every persistent index and makes the view lay out its rows again.
    static constexpr int kMaxRuns = 32;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_heads.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < m_heads.size())
            return m_heads.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // The column heads; they also set the number of columns. Before any rows.
    void setHeaderLabels(const QStringList &heads) {
        beginResetModel();
        m_heads = heads;
        endResetModel();
    }

    const QList<Row> &rows() const { return m_rows; }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    // The row of a key; -1 when none has it.
    int rowOf(const Key &key) const { return m_index.value(key, -1); }
    Key keyAt(int row) const { return keyOf(m_rows.at(row)); }

    // Replaces the rows (keys unique); true when the model was reset, which loses the view's
    // selection and current row.
    bool setRows(QList<Row> rows) {
        if (m_rows.isEmpty() || rows.isEmpty()) {
            // Nothing to keep: one reset is the least work for the view.
            resetRows(std::move(rows));
            return true;
        }
        if (sameKeys(rows)) {
            replaceInPlace(std::move(rows));
            return false;
        }
        QHash<Key, int> newIndex;
        newIndex.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            newIndex.insert(keyOf(rows.at(i)), i);
        if (newIndex.size() != rows.size() || !fitsRuns(newIndex, rows)) {
            resetRows(std::move(rows));
            return true;
        }
        // The rows that went, from the end so that the earlier rows keep their numbers.
        for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0; --i) {
            if (newIndex.contains(keyOf(m_rows.at(i))))
                continue;
            int first = i;
            while (first > 0 && !newIndex.contains(keyOf(m_rows.at(first - 1))))
                --first;
            beginRemoveRows(QModelIndex(), first, i);
            m_rows.remove(first, i - first + 1);
            endRemoveRows();
            i = first;
        }
        // Those that stay are now in their new order: the new ones go in between.
        for (int i = 0; i < rows.size(); ++i) {
            if (m_index.contains(keyOf(rows.at(i))))
                continue;
            int end = i + 1;
            while (end < rows.size() && !m_index.contains(keyOf(rows.at(end))))
                ++end;
            beginInsertRows(QModelIndex(), i, end - 1);
            m_rows.insert(i, end - i, Row());
            std::copy(rows.cbegin() + i, rows.cbegin() + end, m_rows.begin() + i);
            endInsertRows();
            i = end - 1;
        }
        m_index = std::move(newIndex);
        replaceInPlace(std::move(rows));
        return false;
    }

    // Replaces the rows, letting go of the view's selection: for a list of something else.
    void resetRows(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        m_index.clear();
        m_index.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            m_index.insert(keyOf(m_rows.at(i)), i);
        endResetModel();
    }

    // Replaces the row with the same key; false when there is none.
    bool setRow(Row row) {
        const int at = rowOf(keyOf(row));
        if (at < 0)
            return false;
        const bool changed = !sameRow(m_rows.at(at), row);
        m_rows[at] = std::move(row);
        if (changed)
            emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        return true;
    }

protected:
    virtual Key keyOf(const Row &row) const = 0;
    // Whether the two show the same in every column and role.
    virtual bool sameRow(const Row &a, const Row &b) const = 0;

private:
    bool sameKeys(const QList<Row> &rows) const {
        if (rows.size() != m_rows.size())
            return false;
        for (int i = 0; i < rows.size(); ++i) {
            if (!(keyOf(rows.at(i)) == keyOf(m_rows.at(i))))
                return false;
        }
        return true;
    }

    // Whether the rows that stay keep their order, and the runs of rows that come and go are
    // few enough to insert and remove.
    bool fitsRuns(const QHash<Key, int> &newIndex, const QList<Row> &rows) const {
        int runs = 0;
        int last = -1;
        bool inRun = false;
        for (const Row &row : m_rows) {
            const auto it = newIndex.constFind(keyOf(row));
            if (it == newIndex.cend()) {
                runs += inRun ? 0 : 1;
                inRun = true;
                continue;
            }
            if (*it < last)
                return false;
            last = *it;
            inRun = false;
        }
        inRun = false;
        for (const Row &row : rows) {
            if (m_index.contains(keyOf(row))) {
                inRun = false;
            } else {
                runs += inRun ? 0 : 1;
                inRun = true;
            }
        }
        return runs <= kMaxRuns;
    }

    // The keys are the same, row by row: the changed rows are reported in one range.
    void replaceInPlace(QList<Row> rows) {
        int first = -1;
        int last = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (!sameRow(m_rows.at(i), rows.at(i))) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        m_rows = std::move(rows);
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }

    QList<Row> m_rows;
    QHash<Key, int> m_index;
    QStringList m_heads;
};
