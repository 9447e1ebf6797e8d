#include "Table.h"

#include "Database.h"
#include "Error.h"

namespace db
{

Table::Table(const QString& tableName, QObject* parent, const QString& databaseName)
    : Dataset(parent), tableName_(tableName), databaseName_(databaseName),
      def_(findTable(tableName))
{
}

Table::~Table()
{
    // A change typed into a grid and not stored yet when the program ends (its windows go
    // with their cursors) is stored, not dropped.
    StoreLeftChange();
}

void Table::StoreLeftChange()
{
    if (!Active() || !Modified())
        return;
    try {
        StorePending();
    } catch (const Error& error) {
        qWarning("kartoteka: a change to %s was not stored: %s", qPrintable(tableName_),
                 qPrintable(error.text()));
    }
}

const TableDef& Table::Def() const
{
    if (!def_)
        throw Error(QStringLiteral("Table '%1' does not exist in the database '%2'")
                        .arg(tableName_, databaseName_));
    return *def_;
}

Dataset::Source Table::openSource()
{
    Def();
    setDatabase(Database::forAlias(databaseName_));
    Source source;
    source.name = QString::fromUtf8(def_->name);
    source.table = source.name;
    source.fields = def_->fields;
    source.orderField = def_->keyField; // the table's one index, however it was named
    source.writable = true;
    source.keyRequired = def_->key == KeyKind::Unique;
    return source;
}

void Table::SetIndexFieldNames(const QString& names)
{
    const QString trimmed = names.trimmed();
    if (def_ && !trimmed.isEmpty()) {
        const int field = def_->fieldIndex(trimmed);
        if (field < 0)
            throw Error::fieldNotFound(trimmed);
        if (field != def_->keyField)
            throw Error::noIndex(trimmed);
    }
    // Each table has one index, so naming it changes neither the order nor the current row.
    indexFieldNames_ = trimmed;
}

int Table::ActiveIndexField() const
{
    return def_ ? def_->keyField : -1;
}

bool Table::FindKey(const QVariant& value)
{
    beginOperation();
    const int key = ActiveIndexField();
    if (key < 0)
        throw Error::noIndex(QString());
    const QVariant converted = convertForField(def_->fields[key], value);
    if (converted.isNull())
        return false;
    auto row = findFirstWithKey(converted);
    if (!row)
        return false;
    position(std::move(row));
    return true;
}

void Table::InsertRecord(const QVariantList& values)
{
    requireWritable();
    beginOperation();
    const int count = static_cast<int>(def_->fields.size());
    if (values.size() > count)
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(tableName_)
                        .arg(values.size())
                        .arg(count));
    QVariantList row;
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row << (i < values.size() ? convertForField(def_->fields[i], values[i]) : QVariant());
    requireKey(row);
    const qint64 rowid = insertRow(row);
    // The cursor stands on the row from the values written; nothing is read back.
    const QVariant key = keyOf(row);
    announce({RowChange::Kind::Inserted, rowid, {}, key});
    if (inRange(key))
        Dataset::position(Row{rowid, row});
    else // outside the rows a detail shows: stand on the first of them
        Dataset::position(firstRow(), 0);
}

void Table::Delete()
{
    requireWritable();
    // The row asked for is the one the cursor stood on: when another program removed it in
    // the meantime, reading its changes moves the cursor on, and that row was not chosen.
    // Nor is a row with another key under the same rowid: an engine may give the rowid of a
    // removed last row to the next row stored.
    const std::optional<Row> chosen = current();
    syncWithStore();
    if (state() == State::Inserting) {
        Cancel(); // the new row was never stored
        return;
    }
    Cancel();
    if (chosen && (!current() || current()->rowid != chosen->rowid ||
                   !sameKey(keyOf(current()->values), keyOf(chosen->values))))
        throw Error::deletedElsewhere();
    if (!current())
        throw Error::emptyDataset();
    const Row gone = *current();
    // Not counted for a cursor that was never asked its place (the card dialog replacing a
    // card): a viewer that needs it has it already.
    const qint64 place = knownPosition();
    bool deleted = false;
    {
        Transaction transaction(*database(), Transaction::soleWrite);
        deleted = engine().deleteRow(rowSet(), gone);
        transaction.commit();
    }
    if (!deleted) {
        // Removed, or stored anew under its rowid, by another program since it was read.
        syncWithStore();
        throw Error::deletedElsewhere();
    }
    announce({RowChange::Kind::Removed, gone.rowid, keyOf(gone.values), {}});
    // The following row takes the place of the one removed; without one, the new last row.
    auto next = fetchNeighbour(gone, Direction::Forward);
    if (next)
        Dataset::position(std::move(next), place);
    else
        Dataset::position(fetchEdge(Direction::Backward), place > 0 ? place - 1 : -1);
}

bool Table::ReplaceRecord(const RowData& opened, const QVariantList& values)
{
    requireWritable();
    const int key = ActiveIndexField();
    if (key < 0)
        throw Error::noIndex(QString());
    // A change still pending is stored on its own first; a key that is not a whole number
    // ends here, before anything is written.
    beginOperation();
    convertForField(def_->fields[key], values.value(key));
    // Checked and written in one transaction, so that no other program comes in between and a
    // failed insertion brings the replaced row back (every cursor is told then).
    try {
        Transaction transaction(*database());
        if (FindKey(values.value(key))) {
            if (opened.rowid == 0 || !sameKey(keyOf(current()->values), opened.values.value(key)))
                return false;
            RequireUnchanged(opened);
            Delete();
        }
        InsertRecord(values);
        transaction.commit();
    } catch (const EngineError& error) {
        // Another's writing transaction kept the database (the file) or the row longer than
        // a write waits: nothing was written.
        if (error.kind() != ErrorKind::Busy)
            throw;
        throw Conflict(Conflict::Kind::Held, error.text(), error.heldBy());
    }
    return true;
}

void Table::SetMasterSource(Dataset* master)
{
    QObject::disconnect(masterMoved_);
    QObject::disconnect(masterOpened_);
    master_ = master;
    if (master) {
        masterMoved_ = connect(master, &Dataset::currentChanged, this, &Table::followMaster);
        masterOpened_ = connect(master, &Dataset::activeChanged, this, &Table::followMaster);
    }
    followMaster();
}

void Table::SetMasterFields(const QString& fields)
{
    masterFields_ = fields.trimmed();
    followMaster();
}

std::optional<QVariant> Table::openingRange()
{
    if (!master_ || masterFields_.isEmpty() || !master_->Active())
        return std::nullopt;
    const Field* field = master_->FindField(masterFields_);
    if (!field)
        return QVariant(); // no such field: no row matches a blank key here
    return field->Value();
}

void Table::followMaster()
{
    if (!Active())
        return;
    setRange(openingRange());
}

} // namespace db
