#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <vector>

#include "check/checkresult.h"

// The rows of the results list. A row keeps its record with one copy of the answer, the bytes
// as received, and its five cell texts cut to what a column can show; everything longer (the
// tooltips, the answer view, copied and saved rows) is made from the record when it is asked
// for, so that a row's cost and its painting do not grow with its answer.
class ResultListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The longest cell text kept: a 2000-pixel column cannot show more characters than this.
    static constexpr int kMaxCellChars = 1000;

    explicit ResultListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Appends the row for result, numbered after the rows before it.
    void AppendRow(const CheckResult &result);
    // Removes every row; the next row is numbered 1 again.
    void Clear();

    // Rows neither saved nor copied since they arrived, which closing the window would lose.
    int UnkeptRowCount() const { return m_unkept; }
    // Marks rows as saved or copied.
    void MarkKept(const QList<int> &rows);
    void MarkAllKept();

    // The record of a row, its answer kept only as received.
    const CheckResult &result(int row) const { return m_rows.at(static_cast<size_t>(row)).result; }
    QString cellText(int row, int column) const;

private:
    struct Row {
        CheckResult result;
        QString cells[5];
        bool kept = false;  // saved or copied since it arrived
    };
    std::vector<Row> m_rows;
    int m_unkept = 0;
};

// A cell's text with each character that would break its line (CR LF as one, LF, CR, VT, FF,
// NEL, U+2028, U+2029) shown as "⏎", so that every row stays one line high, whatever its name
// or answer holds.
QString OneLineCellText(QString text);

// The answer cell: the answer in Unicode as ResponseCellUnicode gives it, one line as
// OneLineCellText makes it, cut to at most maxChars characters (never inside a surrogate pair).
QString ResponseCellPreview(const CheckResult &result, int maxChars);

// The tooltip of the answer cell, as rich text that shows the answer literally: at most the
// first 20 lines, each cut to 120 characters, and a note on how to see the rest when anything
// was left out.
QString AnswerToolTip(const QString &answer);

// Plain text as rich text that shows it literally, whatever markup it holds.
QString LiteralRichText(const QString &text);
