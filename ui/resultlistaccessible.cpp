/*
 * Presents the results list to screen readers as a table of column heads and cells. A factory
 * registered with QAccessible builds the table's interface for the list view, and the table makes
 * cell interfaces as they are asked for, remembering their ids by child index. Cells hold only a
 * position and read text, geometry and selection from the view and its model at each query.
 * Because positions are fixed, the remembered cells are thrown away whenever a model change may
 * renumber them. The factory has to be installed before a reader first asks for the list's
 * interface.
 */
#include "ui/resultlistaccessible.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "ui/resultlistview.h"

namespace {

// Declared ahead because cells point back to their table; the cell methods that use the table are
// defined after both classes.
class ResultListAccessible;

// One cell of the list, or a column head (row -1). Made when a reader asks for it and kept by
// the table's interface until the rows change under it.
class ResultCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ResultCellAccessible(ResultListView *view, ResultListAccessible *table, int row, int column)
        : m_view(view), m_table(table), m_row(row), m_column(column) {}

    bool isValid() const override;
    // A cell has no QObject behind it, so Qt can find it only through the id it receives on
    // registration in the table's Cell().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override {
        return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType t) override {
        // Column heads do not offer the cell interface: their row of -1 is no row of the table.
        return t == QAccessible::TableCellInterface && m_row >= 0
                   ? static_cast<QAccessibleTableCellInterface *>(this)
                   : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override;

private:
    // Meant for real cells; the callers deal with row -1 before they come here. Without a view or
    // model the index is invalid.
    QModelIndex Index() const {
        return m_view && m_view->model() ? m_view->model()->index(m_row, m_column) : QModelIndex();
    }

    // Clears itself when the view is destroyed, after which isValid() is false and the queries
    // return empty answers.
    QPointer<ResultListView> m_view;
    // Not owned. The table deletes its remembered cells in its destructor, so they do not outlive
    // this pointer.
    ResultListAccessible *m_table;
    // Set once and never adjusted, which is why the table must drop its cells when rows move.
    int m_row;
    int m_column;
};

// The widget base class answers for the list as a whole; the overrides replace its child widgets
// with heads and cells. Children are numbered in one sequence, and that number is also the key
// under which a cell is remembered.
class ResultListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ResultListAccessible(ResultListView *view)
        : QAccessibleWidget(view, QAccessible::Table) {}
    ~ResultListAccessible() override { DropCells(); }

    // The cast relies on MakeResultListAccessible, which builds this interface only for an object
    // of that class.
    ResultListView *view() const { return static_cast<ResultListView *>(object()); }
    QAbstractItemModel *model() const { return view()->model(); }

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Children: the column heads, then the cells row by row.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }
    // Undoes the numbering of Cell(). With 4 columns, child 2 is the head of column 2 (2 / 4 - 1 =
    // -1), and child 9 is row 1, column 1. Having no columns returns before the division.
    QAccessibleInterface *child(int index) const override {
        const int columns = columnCount();
        if (columns == 0 || index < 0 || index >= childCount())
            return nullptr;
        return Cell(index / columns - 1, index % columns);
    }
    // The key of a remembered cell is its child index, so finding the cell is enough. An interface
    // that is not among the remembered ones gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    // Takes screen coordinates. The cells are tried in the viewport's coordinates and the heads in
    // the header's own, as the header is a separate widget outside the viewport. A point on
    // neither gives null.
    QAccessibleInterface *childAt(int x, int y) const override {
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        if (index.isValid())
            return Cell(index.row(), index.column());
        const QPoint inHeader = view()->header()->mapFromGlobal(QPoint(x, y));
        if (view()->header()->rect().contains(inHeader)) {
            const int column = view()->header()->logicalIndexAt(inHeader.x());
            if (column >= 0)
                return Cell(-1, column);
        }
        return nullptr;
    }
    // Reports the current cell whether or not the list has the keyboard focus; the cell's state()
    // makes that distinction.
    QAccessibleInterface *focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? Cell(current.row(), current.column()) : nullptr;
    }

    // The table.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    // Unlike child(), this refuses row -1, so heads are not handed out as cells. The range check
    // is needed here because Cell() makes an interface for whatever position it is given.
    QAccessibleInterface *cellAt(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return Cell(row, column);
    }
    int columnCount() const override { return model() ? model()->columnCount() : 0; }
    int rowCount() const override { return model() ? model()->rowCount() : 0; }
    QString columnDescription(int column) const override {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        return model() ? model()->index(row, 0).data().toString().trimmed() : QString();
    }
    // Selection is counted in whole rows: 2 selected rows of 4 columns make 8 cells. A row with
    // only some of its cells selected is not counted.
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override {
        return static_cast<int>(view()->selectionModel()->selectedRows().size());
    }
    QList<QAccessibleInterface *> selectedCells() const override {
        QList<QAccessibleInterface *> cells;
        for (const int row : selectedRows()) {
            for (int column = 0; column < columnCount(); ++column)
                cells.append(Cell(row, column));
        }
        return cells;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex &index : view()->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model lists rows by its selection ranges, not by position, so they are
        // sorted to reach the reader from top to bottom.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return model() && view()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    // Adds the row to the selection and leaves other selected rows as they are, since no clearing
    // flag is passed.
    bool selectRow(int row) override { return SelectRow(row, QItemSelectionModel::Select); }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override { return SelectRow(row, QItemSelectionModel::Deselect); }
    bool unselectColumn(int) override { return false; }
    // The comparison expects the model to count the new rows already. If 3 rows are appended to
    // 10, the first is 10 and 13 - 3 is 10, so the cells are kept; the same 3 inserted at row 4
    // give 4 < 10 and drop them.
    void modelChange(QAccessibleTableModelChangeEvent *event) override {
        // Appended rows move no cell; anything else renumbers them.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::RowsInserted ||
            event->firstRow() < rowCount() - (event->lastRow() - event->firstRow() + 1))
            DropCells();
    }

    // Returns the remembered interface for a position or makes and registers one. The key is the
    // child index, with the heads as the first row: with 4 columns, row 1, column 1 has key 9. It
    // depends on the column count but not on the row count, so appending rows leaves existing keys
    // valid. Callers check the range.
    QAccessibleInterface *Cell(int row, int column) const {
        const int key = (row + 1) * columnCount() + column;
        const auto found = m_cells.constFind(key);
        if (found != m_cells.cend())
            return QAccessible::accessibleInterface(found.value());
        // The const queries of the interface end up here, but a cell needs a table it can hand out
        // as its parent without const.
        auto *cell =
            new ResultCellAccessible(view(), const_cast<ResultListAccessible *>(this), row, column);
        // Registration passes ownership to QAccessible, so a cell must be removed through its id
        // and never deleted directly.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

private:
    // Selecting column 0 with the Rows flag extends the change to the whole row. A row out of
    // range leaves the selection alone and reports false.
    bool SelectRow(int row, QItemSelectionModel::SelectionFlags how) {
        if (!model() || row < 0 || row >= rowCount())
            return false;
        view()->selectionModel()->select(model()->index(row, 0), how | QItemSelectionModel::Rows);
        return true;
    }
    // Deletes the interfaces themselves, so pointers obtained earlier from Cell() are dead
    // afterwards. The ids are forgotten in the same step, or Cell() would look up interfaces that
    // no longer exist.
    void DropCells() {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    // Ids by child index, holding only the positions asked for so far. Mutable because const
    // queries fill it.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Checked against the model at each call, since the rows may have shrunk or the view gone since
// the cell was made. Row -1 is valid as the head.
bool ResultCellAccessible::isValid() const {
    if (!m_view || !m_view->model())
        return false;
    const QAbstractItemModel *model = m_view->model();
    return m_column >= 0 && m_column < model->columnCount() && m_row >= -1 &&
           m_row < model->rowCount();
}

QAccessibleInterface *ResultCellAccessible::parent() const {
    return m_table;
}

QAccessibleInterface *ResultCellAccessible::table() const {
    return m_table;
}

QString ResultCellAccessible::text(QAccessible::Text t) const {
    if (!isValid())
        return QString();
    // A head has a name but no value, and its name comes from the header data, not from a model
    // index.
    if (m_row < 0) {
        return t == QAccessible::Name
                   ? m_view->model()->headerData(m_column, Qt::Horizontal).toString()
                   : QString();
    }
    switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            // The number cell is padded for the eye only.
            return Index().data(Qt::DisplayRole).toString().trimmed();
        default:
            return QString();
    }
}

// Screen coordinates, as readers expect. Heads are placed through the header and cells through the
// viewport, and both follow horizontal scrolling. An invalid cell gives an empty rectangle.
QRect ResultCellAccessible::rect() const {
    if (!isValid())
        return QRect();
    if (m_row < 0) {
        const QHeaderView *header = m_view->header();
        const QRect section(header->sectionViewportPosition(m_column), 0,
                            header->sectionSize(m_column), header->height());
        return QRect(header->mapToGlobal(section.topLeft()), section.size());
    }
    const QRect cell = m_view->visualRect(Index());
    return QRect(m_view->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State ResultCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const QRect shown = m_view->viewport()->rect();
    if (m_row >= 0) {
        state.selectable = true;
        state.focusable = true;
        state.multiSelectable = true;
        state.extSelectable = true;
        state.selected = isSelected();
        // Only the current cell of a list that has the keyboard focus counts as focused.
        state.focused = m_view->hasFocus() && m_view->currentIndex() == Index();
        // A cell scrolled entirely out of the viewport is reported invisible; one that shows in
        // part is not.
        if (!m_view->visualRect(Index()).intersects(shown))
            state.invisible = true;
    }
    return state;
}

// The validity check comes first because it also establishes that the view and its model exist.
bool ResultCellAccessible::isSelected() const {
    return isValid() && m_row >= 0 && m_view->selectionModel()->isSelected(Index());
}

QList<QAccessibleInterface *> ResultCellAccessible::columnHeaderCells() const {
    return {m_table->Cell(-1, m_column)};
}

// Qt offers class names to its factories, and null leaves the object to the others. The name is
// compared as text, so renaming the view class must be followed here or the list silently falls
// back to Qt's own interface.
QAccessibleInterface *MakeResultListAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("ResultListView") && object && object->isWidgetType())
        return new ResultListAccessible(static_cast<ResultListView *>(object));
    return nullptr;
}

}  // namespace

// The static initialiser runs once, so calling this again does not register the factory a second
// time.
void InstallResultListAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&MakeResultListAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

// Repeats the numbering of Cell() for callers outside, so the two must change together. Row -1
// gives a head; with 4 columns, row 2, column 3 is child 3 * 4 + 3 = 15.
int ResultListCellChild(const ResultListView &view, int row, int column) {
    const int columns = view.model() ? view.model()->columnCount() : 0;
    return (row + 1) * columns + column;
}
