#pragma once

class ResultListView;

// Makes screen readers see the results list as a table: its rows, its cells with their
// texts, the column heads and the selection. Qt's own accessible table serves only its stock
// views, so the list's view gets an interface of its own through an accessibility factory,
// which builds nothing until a reader asks: a list no one reads costs nothing per row.
void InstallResultListAccessibility();

// The index of the cell at row and column among the children of the list's interface: the
// column heads come first, then the cells row by row.
int ResultListCellChild(const ResultListView &view, int row, int column);
