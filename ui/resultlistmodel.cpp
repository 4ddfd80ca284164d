#include "ui/resultlistmodel.h"

#include "check/rowtext.h"
#include "text/answertext.h"
#include "text/codepage.h"
#include "ui/reasontext.h"

namespace {

constexpr const char *kHeaders[kRowCellCount] = {
    QT_TRANSLATE_NOOP("ResultListModel", "No"), QT_TRANSLATE_NOOP("ResultListModel", "TIME"),
    QT_TRANSLATE_NOOP("ResultListModel", "ドメイン"), QT_TRANSLATE_NOOP("ResultListModel", "結果"),
    QT_TRANSLATE_NOOP("ResultListModel", "レスポンス")};
constexpr int kDomainColumn = 2;
constexpr int kVerdictColumn = 3;
constexpr int kResponseColumn = 4;

constexpr int kToolTipLines = 20;
constexpr int kToolTipLineChars = 120;

// Shown in place of each line break, so that a row stays one line high.
constexpr QChar kLineBreakMark(0x23CE);  // ⏎

// Each character of a cell comes from one or two of the answer's (CR LF is one mark): this
// many characters always give more than a cell keeps.
constexpr qsizetype CharsForCell(int chars) {
    return 2 * static_cast<qsizetype>(chars) + 2;
}

}  // namespace

bool BreaksLine(QChar c) {
    switch (c.unicode()) {
        case 0x0A:    // LF
        case 0x0B:    // VT
        case 0x0C:    // FF
        case 0x0D:    // CR
        case 0x85:    // NEL
        case 0x2028:  // LINE SEPARATOR
        case 0x2029:  // PARAGRAPH SEPARATOR
            return true;
        default:
            return false;
    }
}

QString OneLineCellText(QString text) {
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!BreaksLine(c)) {
            text[out++] = c;
            continue;
        }
        text[out++] = kLineBreakMark;
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;  // CR LF is one line end
    }
    text.truncate(out);
    return text;
}

QString ResponseCellPreview(const CheckResult &result, int maxChars) {
    QString text = OneLineCellText(ResponseCellUnicode(result, CharsForCell(maxChars)));
    if (text.size() > maxChars)
        text.truncate(text.at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars);
    return text;
}

QString LiteralRichText(const QString &text) {
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString AnswerToolTip(const QString &answer) {
    QStringList lines;
    bool cut = false;
    qsizetype start = 0;
    while (start < answer.size()) {
        if (lines.size() == kToolTipLines) {
            cut = true;
            break;
        }
        qsizetype end = start;
        while (end < answer.size() && answer.at(end) != QLatin1Char('\n') &&
               answer.at(end) != QLatin1Char('\r'))
            ++end;
        QString line = answer.mid(start, qMin<qsizetype>(end - start, kToolTipLineChars));
        cut = cut || end - start > kToolTipLineChars;
        lines.append(line);
        // One line end: CR LF, LF or CR.
        if (end < answer.size() && answer.at(end) == QLatin1Char('\r') && end + 1 < answer.size() &&
            answer.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    QString tip = QStringLiteral("<pre>") + lines.join(QLatin1Char('\n')).toHtmlEscaped() +
                  QStringLiteral("</pre>");
    if (cut)
        tip += QStringLiteral("<p>") + ResultListModel::tr("…全文はﾀﾞﾌﾞﾙｸﾘｯｸで表示") +
               QStringLiteral("</p>");
    return tip;
}

ResultListModel::ResultListModel(QObject *parent) : QAbstractTableModel(parent) {}

int ResultListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kRowCellCount;
}

QString ResultListModel::cellText(int row, int column) const {
    return m_rows.at(static_cast<size_t>(row)).cells[column];
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kRowCellCount)
        return QVariant();
    const Row &row = m_rows.at(static_cast<size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole:
            return row.cells[index.column()];
        case Qt::ToolTipRole:
            if (index.column() == kVerdictColumn) {
                QStringList lines;
                if (!row.result.strReason.isEmpty())
                    lines.append(ReasonText(row.result.reason, row.result.strReason));
                else if (!row.result.record.expires.isEmpty())
                    lines.append(tr("有効期限 %1").arg(row.result.record.expires));
                if (!row.result.strWarning.isEmpty())
                    lines.append(row.result.strWarning);
                if (!lines.isEmpty())
                    return LiteralRichText(lines.join(QLatin1Char('\n')));
            }
            // The view shows it only where the column cuts the name.
            if (index.column() == kDomainColumn)
                return LiteralRichText(OneLineCellText(DomainCellText(row.result)));
            // Only over an answer the cell shows: a late answer after TIMEOUT is in the view.
            if (index.column() == kResponseColumn && !row.cells[kResponseColumn].isEmpty())
                return AnswerToolTip(
                    DecodeAnswer(row.result.strReceived, DomainCellText(row.result)));
            return QVariant();
        default:
            return QVariant();
    }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kRowCellCount)
        return QVariant();
    return tr(kHeaders[section]);
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ResultListModel::AppendRow(const CheckResult &result) {
    const int n = rowCount();
    const QList<QByteArray> cells = RowCells(n, result);

    Row row;
    row.result = result;
    // The answer is kept once, as received, and without the slack its buffer may have grown
    // while it was read; its cell is made from it in Unicode, and the list's code page 932
    // text (the companion's --as-listed) is not kept.
    row.result.strResponse = QByteArray();
    if (row.result.strReceived.capacity() > row.result.strReceived.size())
        row.result.strReceived.squeeze();
    for (int i = 0; i < kResponseColumn; ++i)
        row.cells[i] = OneLineCellText(Cp932ToUnicode(cells.at(i)));
    // The name column elides in the middle, so a name too long for any cell keeps both ends.
    row.cells[2] = OneLineCellText(DomainCellText(result));
    if (row.cells[2].size() > kMaxCellChars)
        row.cells[2] = row.cells[2].left(kMaxCellChars / 2) + QChar(0x2026) +
                       row.cells[2].right(kMaxCellChars / 2);
    row.cells[kResponseColumn] = ResponseCellPreview(result, kMaxCellChars);

    beginInsertRows(QModelIndex(), n, n);
    m_rows.push_back(std::move(row));
    ++m_unkept;
    endInsertRows();
}

void ResultListModel::MarkKept(const QList<int> &rows) {
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        Row &kept = m_rows.at(static_cast<size_t>(row));
        if (!kept.kept) {
            kept.kept = true;
            --m_unkept;
        }
    }
}

void ResultListModel::MarkAllKept() {
    for (Row &row : m_rows)
        row.kept = true;
    m_unkept = 0;
}

void ResultListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_unkept = 0;
    endResetModel();
}
