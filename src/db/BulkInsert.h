#pragma once

#include "Engine.h"
#include "Error.h"
#include "Schema.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <span>
#include <vector>

namespace db
{

class Database;
class Transaction;

// Adds many rows to one table for an import: the whole job is one transaction, every row goes
// through the engine's bulk writer, and nothing is read back or announced row by row. Each value
// goes through the same conversions and checks as an insertion through a cursor (text cut to
// the field's size, whole numbers parsed and range-checked, a blank key refused, a duplicate
// key refused with the engine's message); a refused row leaves the rows before it and the
// transaction as they were. Destroyed without commit(), it rolls everything back.
class BulkInsert
{
public:
    // A row that could not be written for a reason that is not the row's own (a full disk, an
    // I/O error, a lock, a damaged file). The engine may have rolled the whole transaction back
    // by then, so the job ends: nothing of it is stored, and no later row is taken.
    class WriteFailed : public Error
    {
    public:
        using Error::Error;
    };

    BulkInsert(std::shared_ptr<Database> database, const TableDef& table);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    const TableDef& table() const { return table_; }
    // Rows the table holds now, inside the transaction.
    qint64 existingRows();
    // True when the rows are exactly the entries a new database gives this table (and it has
    // such entries): an import replaces them rather than adding to them.
    bool holdsOnlyFixedEntries();
    // Removes every row of the table, inside the transaction.
    void removeExistingRows();

    // Adding to a table that holds rows: notes them, so that a row added can be told from
    // them. Whether one of them has this key (converted, not blank); the rows added that equal
    // one of them in every field, by their place among the rows added (0 for the first), with
    // their value of `keyField`.
    void noteHeldRows();
    bool heldKey(const QVariant& key);
    std::vector<std::pair<qint64, QVariant>> copiesOfHeldRows(int keyField);

    // Converts and adds one row; value i goes to field i, fields after the last value stay
    // blank. Throws db::Error for a refused row, WriteFailed when the job cannot go on.
    void add(const QVariantList& values);
    // The same for values given as UTF-8 text, an empty one blank, as a CSV file has them:
    // the result and the refusals are those of add() with the texts as QStrings, but text
    // that needs no cutting and plain whole numbers go to the engine without being converted.
    void addUtf8(std::span<const QByteArrayView> values);
    qint64 added() const { return added_; }

    // Stores everything and tells the process's cursors the table was written.
    void commit();

private:
    // Writes the row set so far; `keyText` is the key as given to addUtf8(), null after add().
    void step(QByteArrayView keyText);
    // Throws WriteFailed once a write has failed.
    void requireUsable() const;

    std::shared_ptr<Database> database_;
    const TableDef& table_;
    std::unique_ptr<Transaction> transaction_;
    std::unique_ptr<BulkWriter> writer_;
    std::vector<QVariant> bound_; // the converted values of the row being written
    qint64 added_ = 0;
    QString failed_; // why the job cannot go on, once a write failed
};

} // namespace db
