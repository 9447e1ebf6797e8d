/*
 * Lets the user save a grid's rows as a workbook or CSV file. The context menu asks a factory for
 * a TableRows only once the command is chosen; saveTableAs then settles path and format and passes
 * the rows to saveTable under a progress dialog. For a data grid the rows come from CursorRows,
 * which reads the cursor through the fields of the shown columns.
 */
#include "SaveAsTable.h"

#include "CursorModel.h"
#include "DataGrid.h"
#include "Handlers.h"
#include "MessageBoxes.h"
#include "db/Dataset.h"
#include "db/DateText.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>

namespace controls
{

namespace
{

// Both texts are also compared with the dialog's selected filter to tell CSV from a workbook.
const QString xlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString csvFilter = QStringLiteral("Текст CSV (*.csv)");

// The rows of a grid's cursor, read through it in blocks.
class CursorRows : public TableRows
{
public:
    CursorRows(db::Dataset* cursor, std::vector<int> fields) : cursor_(cursor), fields_(fields) {}

    QList<TableColumn> columns() const override
    {
        QList<TableColumn> result;
        if (!cursor_ || !cursor_->Active())
            return result;
        for (const int index : fields_) {
            db::Field& field = cursor_->Fields(index);
            TableColumn column;
            column.title = field.DisplayLabel();
            column.width = field.DisplayWidth();
            // Number is tested first, so a numeric field is not looked up as a date; a field that
            // is neither keeps the column's default kind.
            if (field.Def().isNumber())
                column.kind = TableColumn::Kind::Number;
            else if (db::isDateField(cursor_->DisplayName(), field.FieldName()))
                column.kind = TableColumn::Kind::Date;
            result << column;
        }
        return result;
    }
    qint64 rowCount() override { return cursor_ && cursor_->Active() ? cursor_->RowCount() : 0; }
    // Appends to `rows` without clearing it. A closed or destroyed cursor adds nothing.
    void read(qint64 from, int count, std::vector<QVariantList>& rows) override
    {
        if (!cursor_ || !cursor_->Active())
            return;
        for (const db::RowData& row : cursor_->RowsAt(from, count)) {
            QVariantList values;
            values.reserve(static_cast<qsizetype>(fields_.size()));
            for (const int index : fields_)
                values << row.values.value(index);
            rows.push_back(std::move(values));
        }
    }

private:
    // Becomes null when the dataset is destroyed, which each method checks before use.
    QPointer<db::Dataset> cursor_;
    // Dataset field indexes. Titles and values both follow this order, which keeps them aligned.
    std::vector<int> fields_;
};

} // namespace

QString saveAsTableText()
{
    return QStringLiteral("Сохранить как таблицу...");
}

bool saveTableAs(QWidget* parent, TableRows& rows, const QString& suggestedName)
{
    QFileDialog dialog(parent, QStringLiteral("Сохранить как таблицу"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({xlsxFilter, csvFilter});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // The suffix completes a name typed without one: "staff" becomes "staff.csv" under the CSV
    // filter and "staff.xlsx" otherwise.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        dialog.setDefaultSuffix(f == csvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().constFirst();
    TableFormat format = formatOfFile(path);
    // A name ending in .xlsx keeps the format found from the name, even under the CSV filter; with
    // that filter "staff.txt" is written as CSV.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) &&
        dialog.selectedNameFilter() == csvFilter)
        format = TableFormat::Csv;

    QProgressDialog progress(QStringLiteral("Сохранение таблицы..."), QStringLiteral("Отмена"), 0,
                             1000, parent);
    progress.setWindowTitle(applicationTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Otherwise the dialog would reset and hide itself on reaching 1000, before saveTable has
    // returned.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const SaveOutcome outcome =
        saveTable(rows, path, format, [&progress](qint64 written, qint64 total) {
            // Progress is in thousandths: 500 of 2000 rows gives 250, and an empty table stays at
            // 0. For a modal dialog setValue also processes events, which is how a click on Cancel
            // gets noticed here.
            progress.setValue(total > 0 ? static_cast<int>(written * 1000 / total) : 0);
            return !progress.wasCanceled();
        });
    progress.close();
    // A cancelled save shows no box and just returns false.
    if (outcome.result == SaveOutcome::Result::Failed)
        showErrorBox(parent, outcome.error);
    return outcome.result == SaveOutcome::Result::Saved;
}

void offerSaveAsTable(QAbstractItemView* grid, std::function<std::unique_ptr<TableRows>()> rows,
                      const QString& suggestedName)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connectHandler(grid, &QWidget::customContextMenuRequested, grid,
                   [grid, rows = std::move(rows), suggestedName](const QPoint& at) {
                       QMenu menu(grid);
                       QAction* save = menu.addAction(saveAsTableText());
                       save->setObjectName(QStringLiteral("SaveAsTableAction"));
                       // Scroll areas report the position in viewport coordinates, hence the
                       // mapping. Dismissing the menu gives null, which also ends here.
                       if (menu.exec(grid->viewport()->mapToGlobal(at)) != save)
                           return;
                       // The factory must return a table, since the result is dereferenced at
                       // once.
                       const std::unique_ptr<TableRows> table = rows();
                       saveTableAs(grid->window(), *table, suggestedName);
                   });
}

void offerSaveAsTable(DataGrid* grid, const QString& suggestedName)
{
    offerSaveAsTable(
        static_cast<QAbstractItemView*>(grid), [grid] { return rowsOfGrid(grid); }, suggestedName);
}

std::unique_ptr<TableRows> rowsOfGrid(DataGrid* grid)
{
    CursorModel* model = grid->cursorModel();
    std::vector<int> fields;
    // Walks the model's columns in order: with column 1 of 0 to 2 hidden, the list holds the
    // fields of columns 0 and 2.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            fields.push_back(model->fieldAt(c));
    }
    return std::make_unique<CursorRows>(model->dataset(), std::move(fields));
}

} // namespace controls
