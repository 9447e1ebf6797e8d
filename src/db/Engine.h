#pragma once

#include "AliasSettings.h"
#include "Error.h"
#include "ReachProbe.h"
#include "Row.h"
#include "Schema.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace db
{

// The storage boundary. A cursor, a query, the bulk writer, a transaction and the tool's
// commands talk to the database of an alias only through this interface, so that the
// database system behind an alias (one file on this machine, or a department's server) is
// chosen by the alias alone. Each system has one implementation, in a folder of its own
// under src/db; nothing else knows which one is running.
//
// Rows have an identity (RowData::rowid) that names a row for as long as it lives and that the
// engine gives out on insertion. Values cross the boundary converted already (see
// convertForField): a null QVariant for a blank value, qint32 for whole numbers, QString for
// text no longer than its field. Table and field names are always declared ones (Schema.h);
// values are always bound, never spelled into a statement.

// What went wrong, whatever the database system's own codes are.
enum class ErrorKind {
    Other,
    Busy,         // another program holds the lock longer than the engine waits
    DuplicateKey, // a unique key already held by another row
    BadValue,     // a value the column cannot take (too long, out of range)
    NotPermitted, // the user may not change this table (or the database is read-only)
    Disconnected, // the connection to the database was lost
    Damaged,      // the database itself is damaged; nothing more is written to it
    NoDatabase,   // opened to use an existing database, and there is none
    Cancelled,    // the user cancelled a statement that ran long
};

// The engine's failures: a db::Error (with the text the user sees) that also says its kind,
// so that a caller can tell a duplicate key or a lock from the rest.
class EngineError : public Error
{
public:
    EngineError(ErrorKind kind, const QString& text, const QString& heldBy = {})
        : Error(text), kind_(kind), heldBy_(heldBy)
    {
    }
    ErrorKind kind() const noexcept { return kind_; }
    // For ErrorKind::Busy: the user whose transaction held the row, as the server knows them
    // (their login); empty when the engine cannot tell.
    const QString& heldBy() const noexcept { return heldBy_; }

private:
    ErrorKind kind_;
    QString heldBy_;
};

// A write another program committed, as the change feed reports it: what it did to one row,
// or (no row) that any row of the table may have changed.
struct CommittedChange {
    QString table;
    std::optional<RowChange> row;
};

// The rows a cursor runs over: those of one table, or of a query's result table.
// Their order is that of `orderField` with blank keys first, then by identity; by identity
// alone without an order field. A range keeps only the rows whose order field holds its value
// (a blank value: the rows without a key).
struct RowSet {
    QString table;                    // a declared table's name, or the name of a result
    std::span<const FieldDef> fields; // the columns, in order
    int orderField = -1;
    std::optional<QVariant> range;
    bool result = false; // a query's result: identities 1 ... n in its order, never written
    // The table's name as the user gave it, for the key-violation message.
    QString displayName;
};

// A place in a row set's order. With a key, places run by (key, identity), and a key is
// never blank there (blank keys are a span of their own, in identity order); without one,
// by identity alone.
struct Place {
    std::optional<QVariant> key;
    qint64 rowid = 0;
};

// A stretch of a row set in its order: the rows with a blank key, with a key, or either; from
// a place on (that place itself included or not) and before another place.
struct Span {
    enum class Keys { Any, Blank, Given };
    Keys keys = Keys::Any;
    std::optional<Place> from;
    bool fromIncluded = false;
    std::optional<Place> before; // the place itself not included

    static Span blank() { return Span{Keys::Blank, std::nullopt, false, std::nullopt}; }
    static Span given() { return Span{Keys::Given, std::nullopt, false, std::nullopt}; }
};

enum class Direction { Forward, Backward };

// One condition of a query's filter, on a field of its table by position.
struct Filter {
    enum class Op {
        Equal,
        Greater,
        Less,
        // The field matches the text as a LIKE pattern whose only wildcards are '%' and '_',
        // letter case ignored (Ё and ё one letter, е another); a blank field or pattern
        // matches nothing.
        Like,
    };
    int field = 0;
    Op op = Op::Equal;
    QVariant value;
};

// A stretch of a table's key, for a result read in steps: the rows without a key, or those
// whose key comes after `after` (none: from the first) up to and with `upTo` (none: to the end).
struct KeyRange {
    bool blank = false;
    std::optional<QVariant> after;
    std::optional<QVariant> upTo;
};

// SELECT [DISTINCT] columns FROM table WHERE every filter holds ORDER BY the table's key;
// with a key range, only the rows of the table in it.
struct ResultSpec {
    const TableDef* table = nullptr;
    std::vector<int> columns; // fields of the table by position
    bool distinct = false;
    std::vector<Filter> filters;
    std::optional<KeyRange> keys;
    bool descending = false; // in the reverse order of the key (newest first)
};

// Adds many rows to one table for an import, inside a writing transaction of its engine that
// the caller holds: one row is set value by value, then written. Values are those of
// convertForField, or plain UTF-8 text that needs no conversion. Nothing is stored unless
// commit() is called and the transaction then commits.
class BulkWriter
{
public:
    virtual ~BulkWriter() = default;

    // Every field of the next row blank.
    virtual void clear() = 0;
    virtual void setNull(int field) = 0;
    virtual void setInt(int field, int value) = 0;
    // The text must stay alive and unchanged until write() returns.
    virtual void setText(int field, const QString& text) = 0;
    // Valid UTF-8, no longer than the field; alive until write() returns.
    virtual void setUtf8(int field, QByteArrayView text) = 0;

    enum class Written { Stored, DuplicateKey };
    // Writes the row set so far; a duplicate key leaves the rows before it as they were.
    // Throws EngineError for a failure that ends the job (a full disk, a lock, a lost
    // connection): nothing of the job is stored then; ErrorKind::BadValue alone refuses the
    // row, nothing of it written, and the job goes on.
    virtual Written write() = 0;

    // Rows the table holds now, inside the job's transaction; removing all of them.
    virtual qint64 existingRows() = 0;
    virtual void removeExistingRows() = 0;

    // Adding to a table that holds rows already: notes the rows held now, so that the job can
    // tell them from the rows it writes.
    virtual void noteHeldRows() = 0;
    // Whether a row held when noteHeldRows was called has this key (not blank).
    virtual bool heldKey(const QVariant& key) = 0;
    // The rows written since noteHeldRows that equal a row held then in every field: for each,
    // its place among the rows written (0 for the first) and the value of its field
    // `keyField`, in the order they were written.
    virtual std::vector<std::pair<qint64, QVariant>> copiesOfHeldRows(int keyField) = 0;

    // Hands over every row written to the transaction, before it commits.
    virtual void commit() = 0;
};

// The rows of a reading statement, one at a time.
class SelectedRows
{
public:
    virtual ~SelectedRows() = default;
    // Moves to the next row; false after the last. Throws db::Error when a row cannot be read.
    virtual bool next() = 0;
    // A column of the current row.
    virtual QVariant value(int column) const = 0;
};

// How an engine is opened.
struct EngineOptions {
    QString alias;
    // What the alias file says of the alias (all empty when it does not name it).
    AliasSettings settings;
    // Where an alias that names no place of its own keeps its database.
    QString defaultDirectory;
    enum class Mode {
        Program,  // the program: creates a missing embedded database with its tables
        Init,     // the tool's init: creates the database's layout where it is missing
        Existing, // refuses a database that does not exist (ErrorKind::NoDatabase)
        ReadOnly, // as Existing, and writes nothing at all (a backup, a check)
    };
    Mode mode = Mode::Program;
    // Told how far the building of a search index has come (cards done, of how many), when
    // the engine opens a database that lacks one; none: nobody is told.
    std::function<void(qint64 done, qint64 total)> indexProgress;
};

class Engine
{
public:
    virtual ~Engine() = default;

    // The engine the alias's settings name (no driver: the embedded file), not connected
    // yet. Throws db::Error for settings that name no engine of this program.
    static std::unique_ptr<Engine> make(const EngineOptions& options);
    // Opens the database as the options' mode says. Throws db::Error with the engine's
    // message when it cannot be opened (EngineError with ErrorKind::NoDatabase for a missing
    // one the mode does not create); in ReadOnly mode the message is the driver's words
    // alone, which the tool's commands put into sentences of their own.
    virtual void connect() = 0;

    // Where the database is, as messages name it (a file, or a server's database); known
    // before connecting.
    virtual QString location() const = 0;
    // What the user is to be told once about the database as it was opened (a file where it
    // is not safe); none usually.
    virtual QStringList openingWarnings() const { return {}; }

    // Reading. `limit` rows at most, after skipping `skip` rows of the span in the direction.
    virtual std::vector<RowData> readRows(const RowSet& rows, const Span& span, Direction direction,
                                          int limit, qint64 skip = 0) = 0;
    // The places of every `step`-th row of the span in its order (its step-th row, its
    // 2·step-th, ...), at most `count` of them: each row's identity, and its key where the
    // rows run by key (an order field, no range, not a result). In such an order the span
    // holds only rows with a key. One statement where the engine is asked over a network;
    // the default reads the rows one by one.
    virtual std::vector<Place> placesEvery(const RowSet& rows, const Span& span, qint64 step,
                                           int count);
    // The row with this identity, if it is in the set.
    virtual std::optional<RowData> readRow(const RowSet& rows, qint64 rowid) = 0;
    // The first row in order whose order field equals `key` (not blank).
    virtual std::optional<RowData> firstWithKey(const RowSet& rows, const QVariant& key) = 0;
    virtual qint64 countRows(const RowSet& rows, const Span& span = {}) = 0;
    // Every row of the set in its order, handed over one by one until `take` returns false.
    // Returns false when a row could not be read (the message in `failure`).
    virtual bool scanRows(const RowSet& rows, const std::function<bool(const RowData&)>& take,
                          QString* failure) = 0;

    // Writing. A failure throws EngineError; a duplicate key of a unique table is
    // ErrorKind::DuplicateKey. Writes outside a transaction are one transaction each.
    // Adds a row and returns its identity.
    virtual qint64 insertRow(const RowSet& table, const QVariantList& values) = 0;
    // Stores `values` in the row only while it is as `asRead` (identity and every value);
    // false when another program changed or removed it since.
    virtual bool updateRow(const RowSet& table, const RowData& asRead,
                           const QVariantList& values) = 0;
    // Removes the row only while it has the identity and key of `asRead`; false otherwise.
    virtual bool deleteRow(const RowSet& table, const RowData& asRead) = 0;
    // The locking read of a writing transaction: whether the row is still as `asRead`, and if
    // so it stays so until the transaction ends (a row lock on a server; the embedded file's
    // one writer holds it already). A row another transaction holds is waited for a few
    // seconds, then refused with ErrorKind::Busy naming the holder where the engine can; when
    // the holder changed it and let go, `changedBy` (if given) gets the holder's login.
    virtual bool lockIfAsRead(const RowSet& table, const RowData& asRead, QString* changedBy) = 0;
    // Whether this connection may add, change and remove rows of the declared table, as
    // learnt when it connected (the login's rights on a server; on this machine, whether the
    // file can be written). A cursor refuses a write it may not make before anything is sent.
    virtual bool mayWrite(const QString& table) const
    {
        Q_UNUSED(table);
        return true;
    }

    // One writing transaction at a time per database: begin waits a few seconds for
    // another program's, then throws ErrorKind::Busy. A failed commit rolls back and throws.
    virtual void begin() = 0;
    // A transaction that will hold one write alone, committed as soon as it succeeded and
    // rolled back whole if it failed: an engine may run that write as a transaction of its own.
    virtual void beginSoleWrite() { begin(); }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // A reading transaction, for a copy of several tables: every read until endSnapshot()
    // sees the database as one commit left it, whatever other programs commit meanwhile, and
    // no writer waits for it.
    virtual void beginSnapshot() = 0;
    virtual void endSnapshot() = 0;

    // The change feed: the tables other programs committed writes to since the last call
    // (none on the first call); an engine that cannot tell which names them all.
    virtual QStringList committedElsewhere() = 0;
    // The same row by row where the engine is told rows (a server's notices), in the order
    // committed; every table committedElsewhere names otherwise.
    virtual std::vector<CommittedChange> committedChanges();
    // What the feed has been told already, without asking the database (the server's
    // notices that have arrived); committedChanges where the feed is only asked.
    virtual std::vector<CommittedChange> heardChanges() { return committedChanges(); }
    // A descriptor that turns readable when the server sends a notice, for the program to
    // listen on while idle; -1 for a feed that is only asked (a file's change counter).
    virtual int noticeSocket() const { return -1; }
    // Connects afresh after the connection was lost (ErrorKind::Disconnected), the change
    // feed listening again; the result tables of the old connection are made again on the
    // new one, run by run as they were filled (of the rows as they are now). Throws
    // db::Error while the database is still out of reach. An engine on this machine's file
    // never loses its connection: nothing to do.
    virtual void reconnect() {}
    // A try at reaching the lost database that never keeps the program waiting, to be made
    // before reconnect() (which may wait as long as connecting takes); none when reconnect()
    // never waits (a file of this machine).
    virtual std::unique_ptr<ReachProbe> probeReach() { return nullptr; }

    // A query's result, private to this connection, filled once in the order of the table's
    // key; its name is read as a RowSet with `result` set (fields: the columns `spec` names), until
    // dropResult.
    virtual QString createResult(const ResultSpec& spec) = 0;
    // Appends the rows of `spec` (of the same columns) after the result's last row.
    virtual void addToResult(const QString& result, const ResultSpec& spec) = 0;
    virtual void dropResult(const QString& result) = 0;
    // The key of the `n`-th row (1: the first) with a key after `after` (none: from the
    // first key) in the table's key order; none when the table has fewer such rows.
    virtual std::optional<QVariant> keyAfter(const TableDef& table,
                                             const std::optional<QVariant>& after, qint64 n) = 0;

    // The bulk writer of one table, working inside the caller's writing transaction (begin).
    virtual std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table) = 0;

    // The tool's commands. A copy of the whole database into a new file at `path` (made
    // empty, 0600, by the caller), from one consistent snapshot; `stop` is asked now and then
    // and ends the copy when true. Throws db::Error when no copy was made.
    virtual void backup(const QString& path, const std::function<bool()>& stop) = 0;
    // The faults of the database: its integrity and its layout against the schema (missing
    // tables and fields, missing or non-unique key indexes), one line each; none when sound.
    virtual QStringList check() = 0;
    // The same of a copy made by backup() at `path`, opened read-only on its own (a copy
    // that cannot be opened is one fault).
    virtual QStringList checkCopy(const QString& path) = 0;
    // Puts a sound copy made by backup() back as the database's contents, in one writing
    // transaction that a running program sees as another program's commit (it reads its rows
    // again and writes on). Works on connections of its own. Throws db::Error, the database
    // unchanged, when the copy cannot be read or put back.
    virtual void restore(const QString& path) = 0;
    // Removes the journal of changes' entries written before the start of `day` and records
    // in the journal, in the same transaction, who did and how many went. Returns how many.
    // An engine that keeps no journal refuses.
    virtual qint64 pruneJournal(const QDate& day)
    {
        Q_UNUSED(day);
        throw Error(QStringLiteral("The journal of changes is not kept on this database"));
    }

    // Runs a fixed statement of the program's own text (never built from input), with its
    // values bound in order.
    virtual void execute(const QString& sql, const QVariantList& binds = {}) = 0;
    // Runs a fixed reading statement of the program's own text (a report's), its values bound
    // in order; written in the SQL every engine of the program speaks.
    virtual std::unique_ptr<SelectedRows> select(const QString& sql, const QVariantList& binds) = 0;
};

} // namespace db
