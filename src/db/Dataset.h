#pragma once

#include "Field.h"
#include "Schema.h"

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

namespace db
{

class Database;

// A cursor: stands on one row of its rows in the order of its index and reads only that row
// (and single rows next to it) from the file, so that its cost does not grow with the table.
class Dataset : public QObject
{
    Q_OBJECT
public:
    ~Dataset() override;

    bool Active() const { return active_; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty();
    qint64 RecordCount();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index);
    Field& FieldByName(const QString& name);
    Field* FindField(const QString& name);

    // Editing the current row in place, as a data grid does.
    bool Modified() const { return pending_.has_value(); }
    void Post();
    void Cancel();

    // What the fields read. Empty when there is no current row.
    bool HasCurrentRow() const { return current_.has_value(); }
    QVariant CurrentValue(int field) const;
    void SetCurrentValue(int field, const QVariant& value); // converts, then marks the row changed

    const std::shared_ptr<Database>& database() const { return database_; }
    virtual QString DisplayName() const = 0;

signals:
    void activeChanged(bool active);
    // The cursor stands on another row, or its row was read again.
    void currentChanged();
    // Rows were added, changed or removed, by this or another cursor on the same rows.
    void contentChanged();
    // A display setting of a field changed.
    void displayChanged();

protected:
    explicit Dataset(QObject* parent);
    enum class Direction { Forward, Backward };

    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };

    // What the subclass supplies when it opens.
    struct Source {
        QString name;                     // table name that writes are announced under
        QString sqlName;                  // quoted table name
        std::span<const FieldDef> fields; // its layout
        int orderField = -1;              // the index the cursor runs in, -1: order of addition
        bool writable = false;
        bool keyRequired = false; // a blank key is refused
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
    // Puts the cursor on a row (none: no current row) and tells whoever follows it.
    void position(std::optional<Row> row);
    std::optional<Row> readByRowid(qint64 rowid);
    std::optional<Row> findFirstWithKey(const QVariant& key);
    std::optional<Row> followingOrLast(const Row& gone);
    std::optional<Row> firstRow() { return fetchEdge(Direction::Forward); }
    const Source& source() const { return source_; }
    const std::optional<Row>& current() const { return current_; }
    // Runs an INSERT or UPDATE whose first bound values are the row's fields, turning a
    // duplicate key into the engine's key-violation message. Returns the new row's rowid.
    qint64 writeStatement(QSqlQuery& query);
    // Statements made once per opening: every field in order, bound by position.
    const QString& insertSql() const { return insertSql_; }
    void announceWrite(); // to every other cursor on the same rows, then to this one's viewers
    void setDatabase(std::shared_ptr<Database> database) { database_ = std::move(database); }

private:
    void discardOpening(); // back to closed: no fields, no row, no database
    void prepareStatements();
    QString orderBy(Direction direction) const;
    // The condition of the range, if any, added to `conditions` with its value to `binds`.
    void addRangeCondition(QStringList& conditions, QVariantList& binds) const;
    std::optional<Row> fetchEdge(Direction direction);
    std::optional<Row> fetchNeighbour(const Row& from, Direction direction);
    std::optional<Row> fetchOne(const QString& where, Direction direction, QVariantList binds);
    void onTableWritten(const QString& table, const void* writer);

    std::shared_ptr<Database> database_;
    QMetaObject::Connection writtenConnection_;
    Source source_;
    QString selectFrom_; // "SELECT rowid, fields FROM table"
    QString insertSql_;
    QString updateSql_;
    bool active_ = false;
    bool eof_ = true;
    bool bof_ = true;
    std::optional<QVariant> range_;
    std::optional<Row> current_;
    std::optional<QVariantList> pending_;
    std::vector<std::unique_ptr<Field>> fields_;
};

} // namespace db
