#pragma once

#include "TableExport.h"

#include <functional>
#include <memory>

class QAbstractItemView;
class QWidget;

namespace controls
{

class DataGrid;

// The text of the grids' context-menu command.
QString saveAsTableText();

// The save command of a grid or window: asks for the file in the platform's save dialog
// (a workbook .xlsx or CSV .csv; replacing a file that exists only after the dialog's own
// confirmation), writes the rows, and shows a progress dialog with Cancel once the save has
// taken half a second. A save that fails is shown in the error box. True when saved.
bool saveTableAs(QWidget* parent, TableRows& rows, const QString& suggestedName);

// Gives a grid the context menu "Сохранить как таблицу...", saving what `rows` gives at the
// time it is chosen.
void offerSaveAsTable(QAbstractItemView* grid, std::function<std::unique_ptr<TableRows>()> rows,
                      const QString& suggestedName);
// The same for a data grid: its cursor's rows in the cursor's order and the grid's shown
// columns, with their titles and widths, values as the grid shows them.
void offerSaveAsTable(DataGrid* grid, const QString& suggestedName);

// The rows and shown columns of a data grid's cursor.
std::unique_ptr<TableRows> rowsOfGrid(DataGrid* grid);

} // namespace controls
