#pragma once

#include <QAbstractItemView>
#include <QTimer>

class QHeaderView;
class QPainter;

// The results list drawn as a report: one header, rows of one line each, whole-row selection.
// The stock views lay all their rows out again and repaint everything they show whenever a
// row is added; rows here all have the same height and are only ever appended, so a new row
// costs the repaint of its own strip, and painting touches only the rows in sight. Rows that
// arrive within one frame (16 ms) are shown together at its end: the scroll range, the strip
// and the scroll to the newest row are done once for all of them.
class ResultListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ResultListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *header() const { return m_header; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // The least width of a column that shows its head's whole text.
    int HeadWidth(int column) const;
    // The least width of a column that shows its head and every listed cell whole.
    int sizeHintForColumn(int column) const override;
    // The widest name listed, in pixels, text margins included; 0 without rows.
    int WidestName() const { return m_widestName; }
    // Whether the text of the cell at index is cut in what the list shows.
    bool IsCellCut(const QModelIndex &index) const;
    int rowHeight() const { return m_rowHeight; }

    // Brings row into sight at the end of the frame, unless it is partly in sight already.
    void FollowRow(int row);
    // Shows the rows that came in during the current frame now; true when any were waiting.
    bool FlushNewRows();

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void reset() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void UpdateRowHeight();
    void PaintFrameOnDevicePixels();
    void PaintRows(QPainter &painter, const QRect &area);
    int RowCount() const;
    QRect RowRect(int row) const;  // in viewport coordinates, across every column
    int CellTextWidth(const QModelIndex &index) const;
    // Widens the name column to the widest name listed, as far as the list has room for it.
    void FitNameColumn();

    QHeaderView *m_header = nullptr;
    int m_rowHeight = 1;
    bool m_inGeometryUpdate = false;
    QTimer m_frame;          // runs while new rows wait to be shown
    int m_firstNewRow = -1;  // the first of them
    int m_followRow = -1;    // the row to bring into sight with them
    int m_widestName = 0;    // of the rows listed; measured as they arrive
};
