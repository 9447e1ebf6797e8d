#pragma once

#include "Tool.h"
#include "db/BulkInsert.h"
#include "db/Schema.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace db
{
class Database;
}

// What the imports share: one table's rows in one transaction, and its report.
namespace tool
{

struct TableResult {
    QString table;
    QString source;
    qint64 read = 0;
    qint64 imported = 0;
    QStringList refusedRows; // "строка 17: why"
    // Rows whose key the table already held, which refuse the whole table: the first few of
    // them, and how many there are.
    QStringList clashes;
    qint64 clashCount = 0;
    QStringList warnings;
    QString refused; // the whole table refused, and why
    bool interrupted = false;
};

// Thrown by a feed that saw an interrupt: the table in hand is rolled back.
class Interrupt
{
};

class Appending;

// Where the rows of one table go. A refused row is noted and the others go on.
class Sink
{
public:
    // `unit` names where a row is: "запись" (its number in the file) or "строка".
    Sink(db::BulkInsert& insert, TableResult& result, const QString& unit, Appending* appending);

    void add(qint64 where, const QVariantList& values);
    void addUtf8(qint64 where, const std::vector<QByteArrayView>& values);
    void refuse(qint64 where, const QString& why);

private:
    void added(qint64 where);
    void refused(qint64 where, const QVariant& key, const QString& why);

    db::BulkInsert& insert_;
    TableResult& result_;
    QString unit_;
    Appending* appending_;
};

// What to do with a table that already holds rows (other than a new database's fixed entries)
// when --replace is not given.
enum class WhenHolding {
    Refuse, // refuse the table
    Append, // add the rows, unless one of them is already there
};

// The alias's database; for a dry run on an alias whose database does not exist yet, a
// scratch database of the same layout, so that a dry run creates nothing. A dry run says so
// first. Null when the database cannot be opened, which is said.
std::shared_ptr<db::Database> openDatabase(const Options& options);

// Runs one table's import in one transaction: replaces the rows with --replace, refuses or
// appends to a table holding rows as `holding` says (the entries a new database holds in
// KIND.DB, POL.DB and TUNION.DB are replaced), feeds the rows, commits, or rolls back on a
// dry run, a clash, damage or an interrupt.
TableResult importTable(const std::shared_ptr<db::Database>& database, const db::TableDef& def,
                        const QString& source, const Options& options, const QString& unit,
                        WhenHolding holding, const std::function<void(Sink&)>& feed);

// Prints one table's outcome; true when nothing of it was refused.
bool report(const TableResult& result, const Options& options);

} // namespace tool
