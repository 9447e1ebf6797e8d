#pragma once

#include "Engine.h"
#include "Field.h"
#include "KeysetPositions.h"
#include "Row.h"
#include "Schema.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace db
{

class Database;

// A cursor: stands on one row of its rows in the order of its index and reads only that row
// (and single rows next to it) from the database, so that its cost does not grow with the
// table. It knows no SQL: it reads and writes through its alias's engine.
// A grid reads the rows it shows in small blocks by position (RowsAt); positions are found
// from the nearest row whose position is already known, by keyset steps over the index.
class Dataset : public QObject
{
    Q_OBJECT
public:
    // Closed; browsing; editing: the current row has a change not yet stored; inserting: a new
    // row, not yet stored, stands before the row that was current.
    enum class State { Closed, Browsing, Editing, Inserting };
    Q_ENUM(State)

    ~Dataset() override;

    State state() const { return state_; }
    bool Active() const { return state_ != State::Closed; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    void First();
    void Last();
    void Next();
    void Prior();
    // True only after a move forward passed the last row (Bof: backward past the first) and
    // on a cursor without rows; every positioning clears them.
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty();
    // The number of rows; counted once, then kept up to date by the row notices.
    qint64 RecordCount();
    // Notices what other programs committed (a grid calls it when it is shown or focused).
    void Resync();
    // Whether rows can be written through this cursor: a table (not a query's result) that
    // the user may change. A table the login has no right to change (or a file that cannot
    // be written) is only read: every write through the cursor is refused before anything
    // is sent, and its grids open no editors.
    bool CanModify() const { return OnTable() && permitted_; }
    // Whether the cursor runs over a table rather than a query's result, whatever the
    // user's rights: a write command on it is refused with the reason.
    bool OnTable() const { return Active() && source_.writable; }
    // Refuses, with the reason, a write command on a table the user may not change, so that
    // the command can say so before it asks anything ("are you sure" of a deletion).
    void CheckCanModify() const;
    // Removes the current row; the cursor goes to the next row, or to the new last one.
    virtual void Delete();

    // What a grid needs, read as of the last look at what other programs committed: the
    // number of rows; up to `count` rows from `position` (0 = first row) in the cursor's
    // order; the position of the current row (-1 without one; while inserting, the new row's
    // place). MoveTo stores a pending change and moves the cursor to a position (false when
    // there is no row there).
    qint64 RowCount();
    // The number of rows when it is known already (counted, or told by a short read); counts
    // nothing. RowsAt near the first row counts nothing either.
    std::optional<qint64> KnownRowCount() const { return positions_.knownCount(); }
    std::vector<RowData> RowsAt(qint64 position, int count);
    // Learns, a few places at a time (at most `places`), where rows spread over the whole
    // table stand, so that later positions cost a short stretch of the index each (a grid
    // does it while idle after counting); false once done.
    bool LearnPositions(int places);
    qint64 CurrentPosition();
    bool MoveTo(qint64 position);
    // Whether no row comes before / after the current one in the cursor's order, found with
    // one step over the index, without counting rows; true without a current row.
    bool AtFirstRow();
    bool AtLastRow();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index);
    Field& FieldByName(const QString& name);
    Field* FindField(const QString& name);

    // Editing the current row in place, as a data grid does. Post stores the change only when
    // the row is still as this cursor read it; when another cursor or program stored a change
    // to it in between, Post refuses with the engine's "changed elsewhere" message, reads the
    // row again and stores nothing.
    // A field of the current row (or of the new row) was changed and is not stored yet.
    bool Modified() const
    {
        return state_ == State::Inserting ? insertModified_ : pending_.has_value();
    }
    void Post();
    void Cancel();
    // Stores a pending change; a new row nobody typed into is dropped instead.
    void StorePending() { checkBrowse(); }
    // A new empty row before the current one (Append: after the last), stored by Post or when
    // the cursor leaves it, dropped by Cancel.
    void Insert();
    void Append();

    // What the fields read. Empty when there is no current row.
    bool HasCurrentRow() const { return current_.has_value() || state_ == State::Inserting; }
    QVariant CurrentValue(int field) const;
    QVariant FieldValue(const QString& fieldName);          // throws "Field '%s' not found"
    void SetCurrentValue(int field, const QVariant& value); // converts, then marks the row changed
    void SetFieldValue(const QString& fieldName, const QVariant& value);

    // Checking that a row is still as it was read, for a window that replaces a row it read
    // earlier (the card dialog's Edit): keep CurrentRow() when the row is opened, and call
    // RequireUnchanged with it inside the transaction of the replacing write, before anything
    // is written. It throws Conflict (Changed, with Error::changedElsewhere()'s text) when the
    // row was changed or removed since (and reads this cursor's current row again when it is
    // that row), and Conflict (Held) when another's writing transaction holds the row longer
    // than the engine waits.
    RowData CurrentRow() const { return current_.value_or(RowData{}); }
    void RequireUnchanged(const RowData& asRead);

    const std::shared_ptr<Database>& database() const { return database_; }
    virtual QString DisplayName() const = 0;

signals:
    void activeChanged(bool active);
    // The cursor is about to close: a viewer hands over a change it still holds, so that the
    // closing stores it with the cursor's own.
    void aboutToClose();
    // Another program committed and the rows are about to be read again: a viewer hands over
    // a change it still holds, so that it stays with the row it was made in, as the cursor's
    // own pending change does.
    void aboutToReadAgain();
    void stateChanged(db::Dataset::State state);
    // The cursor stands on another row, or its row was read again.
    void currentChanged();
    // One row was added, removed or changed, by this or another cursor of this program, at
    // this position in the cursor's order (a changed row whose key moved is removed from its
    // old place and inserted at its new one). Sent before the cursor's own current row moves.
    // The position is -1 while the cursor's rows were never counted (RowCount, RowsAt).
    void rowInserted(qint64 rowid, qint64 position);
    void rowRemoved(qint64 rowid, qint64 position);
    void rowChanged(qint64 rowid, qint64 position);
    // Any row may have changed: another program committed, or the rows followed a master.
    void rowsReset();
    // `count` rows came after the last one (a query's result read in steps).
    void rowsAppended(qint64 position, qint64 count);
    // After each of the four above.
    void contentChanged();
    // A display setting of a field changed.
    void displayChanged();

protected:
    explicit Dataset(QObject* parent);

    using Row = RowData;

    // What the subclass supplies when it opens.
    struct Source {
        QString name;                     // table name that writes are announced under
        QString table;                    // the engine's name of the rows: a table or a result
        std::span<const FieldDef> fields; // its layout
        int orderField = -1;              // the index the cursor runs in, -1: order of addition
        bool writable = false;
        bool keyRequired = false; // a blank key is refused
        bool result = false;      // a query's result: identities 1, 2, 3 ... in order
    };
    virtual Source openSource() = 0; // may throw; the cursor stays closed then
    virtual void closeSource() {}    // before the field objects go
    virtual void fieldsCreated() {}  // after opening made the field objects
    // The key the rows are limited to while opening (a detail following its master).
    virtual std::optional<QVariant> openingRange() { return std::nullopt; }

    // Range of rows whose order field equals a value (a detail following its master).
    void setRange(std::optional<QVariant> value);

    void requireActive() const;
    void requireWritable() const;
    void syncWithStore(); // notices what other programs committed
    void checkBrowse();   // stores a pending change first
    // What every move, search and insertion starts with: an open cursor that has seen what
    // others committed and has stored its own pending change.
    void beginOperation();
    // Refuses a row whose key the table requires but the row leaves blank.
    void requireKey(const QVariantList& row) const;
    // Puts the cursor on a row (none: no current row) and tells whoever follows it; clears
    // Eof and Bof unless the cursor has no rows. `at` is the row's position when known.
    void position(std::optional<Row> row, qint64 at = -1);
    std::optional<Row> readByRowid(qint64 rowid);
    std::optional<Row> findFirstWithKey(const QVariant& key);
    std::optional<Row> followingOrLast(const Row& gone);
    std::optional<Row> firstRow() { return fetchEdge(Direction::Forward); }
    std::optional<Row> fetchEdge(Direction direction);
    std::optional<Row> fetchNeighbour(const Row& from, Direction direction);
    const Source& source() const { return source_; }
    const std::optional<Row>& current() const { return current_; }
    // Whether two key values are the same in the cursor's order (blank ones are, whatever
    // type the blank was read or written as).
    static bool sameKey(const QVariant& a, const QVariant& b);
    // The current row's position when it is known already, else -1; counts nothing.
    qint64 knownPosition() const { return currentPosition_; }
    // The rows as the engine reads them.
    const RowSet& rowSet() const { return rows_; }
    Engine& engine() const;
    // Runs a write of the row `values`, turning a duplicate key into the key-violation message.
    template <typename Write> auto writing(const QVariantList& values, Write write);
    // Tells every cursor on the same rows (this one included) what a write did to one row.
    void announce(const RowChange& change);
    QVariant keyOf(const QVariantList& values) const;
    // Writes a new row of converted values and returns its rowid (the cursor does not move).
    qint64 insertRow(const QVariantList& row);
    bool inRange(const QVariant& key) const;
    void setDatabase(std::shared_ptr<Database> database) { database_ = std::move(database); }
    // The source has `count` more rows, after its last one; a cursor without a row goes to
    // the first.
    void appended(qint64 count);

private:
    void discardOpening(); // back to closed: no fields, no row, no database
    std::optional<Row> fetchOne(const Span& span, Direction direction);
    // Any row may have changed: the current row and the rows around it are read again.
    void readAgain();
    void onTableWritten(const QString& table, const void* writer);
    void onRowWritten(const QString& table, const void* writer, const db::RowChange& change);
    void setState(State state);
    void resetPositions();
    void postInsert();

    // Positions. The cursor's order is the order field (blank keys first, by rowid), then
    // rowid; within a range, or without an order field, rowid alone.
    using Anchor = KeysetPositions::Anchor;
    std::vector<Row> readRows(const Span& span, Direction direction, int limit, qint64 skip = 0);
    Anchor anchorOf(const Row& row) const { return Anchor{row.rowid, keyOf(row.values)}; }
    void startInsert();

    std::shared_ptr<Database> database_;
    QMetaObject::Connection writtenConnection_;
    QMetaObject::Connection rowConnection_;
    QMetaObject::Connection reconnectConnection_;
    Source source_;
    RowSet rows_;
    State state_ = State::Closed;
    bool eof_ = true;
    bool bof_ = true;
    std::optional<Row> current_;
    std::optional<QVariantList> pending_; // the changed or new row's values
    KeysetPositions positions_;
    qint64 currentPosition_ = -1;        // -1: not known yet
    qint64 insertPosition_ = -1;         // while inserting
    std::optional<Anchor> insertBefore_; // the row the new row stands before; none: at the end
    bool insertModified_ = false;
    bool permitted_ = false; // the user may change the table's rows
    std::vector<std::unique_ptr<Field>> fields_;
};

} // namespace db
