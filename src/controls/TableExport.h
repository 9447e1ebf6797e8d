#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

namespace controls
{

// One column of a table being saved: its title, its width in characters as the grid shows
// it, and what its values are.
struct TableColumn {
    enum class Kind {
        Text,   // always written as text
        Number, // whole numbers written as numbers
        Date,   // text typed as a date: a date cell where it reads as one, else text
    };
    QString title;
    int width = 10;
    Kind kind = Kind::Text;
};

// The rows a save writes, read in blocks so that a large table is never held whole.
class TableRows
{
public:
    virtual ~TableRows() = default;
    virtual QList<TableColumn> columns() const = 0;
    virtual qint64 rowCount() = 0;
    // Up to `count` rows from `from` (0 = the first), one value per column: a number as a
    // number, a text as a QString, a blank as an invalid QVariant or empty text.
    virtual void read(qint64 from, int count, std::vector<QVariantList>& rows) = 0;
};

enum class TableFormat { Xlsx, Csv };

// The format a file name asks for: .csv is CSV, anything else a workbook.
TableFormat formatOfFile(const QString& path);

struct SaveOutcome {
    enum class Result { Saved, Cancelled, Failed };
    Result result = Result::Failed;
    QString error; // why it failed, for the user
    qint64 rows = 0;
};

// Told how many rows are written of how many; false cancels the save.
using SaveProgress = std::function<bool(qint64 written, qint64 total)>;

// Writes the rows with a title row into `path`. The file is made private to its owner (0600)
// under another name in the same folder and takes the name given only once it is complete, so
// a save that fails or is cancelled leaves no file (and a file already under that name, which
// the caller has agreed to replace, stays as it was).
// A workbook has one sheet: the title row bold and frozen, columns as wide as the grid shows
// them, numbers as number cells, dates as date cells where they read as dates, every text a
// text cell (which a spreadsheet never runs as a formula, so it is written as it is).
// CSV is written as the administration tool's export writes it: UTF-8, quoted where need be,
// with texts that a spreadsheet would take for a formula made safe.
SaveOutcome saveTable(TableRows& rows, const QString& path, TableFormat format,
                      const SaveProgress& progress = {});

} // namespace controls
