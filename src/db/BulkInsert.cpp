/*
 * Writes rows into one table through a single prepared INSERT, inside a transaction that the
 * constructor opens and commit() completes. add() takes converted values and addUtf8() takes raw
 * text; both bind the fields in table order and end in step(), which runs the statement and sorts
 * its failures. A constraint violation refuses one row and leaves the object usable, while any
 * other failure of the statement is remembered in failed_ and makes later adds and the commit
 * throw. The queries about existing rows go through the Database's own statements.
 */
#include "BulkInsert.h"

#include "Database.h"
#include "Error.h"
#include "Field.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUtf8StringView>
#include <charconv>
#include <sqlite3.h>

namespace db
{

namespace
{

// The SQLite connection under a Qt one.
sqlite3* sqliteOf(const QSqlQuery& query)
{
    // The driver gives its native handle as a QVariant. The type name is compared before the cast
    // because another driver's handle would be a different pointer type; such a driver yields null
    // here.
    const QSqlDriver* driver = query.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

} // namespace

BulkInsert::BulkInsert(std::shared_ptr<Database> database, const TableDef& table)
    : database_(std::move(database)), table_(table),
      transaction_(std::make_unique<Transaction>(*database_)), bound_(table.fields.size())
{
    // The INSERT names no columns, so table_.fields must match the table's columns in number and
    // order. Three fields give VALUES (?, ?, ?).
    QStringList marks;
    for (std::size_t i = 0; i < table_.fields.size(); ++i)
        marks << QStringLiteral("?");
    const QString sql =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table_.name), marks.join(u", "));
    // This statement is not run; it only leads to the driver and so to the connection.
    connection_ = sqliteOf(database_->statement(QStringLiteral("SELECT 1")));
    if (!connection_)
        throw Error(QStringLiteral("Cannot import into '%1': the database is not SQLite")
                        .arg(QString::fromUtf8(table_.name)));
    if (sqlite3_prepare_v2(connection_, sql.toUtf8().constData(), -1, &insert_, nullptr) !=
        SQLITE_OK)
        throw Error(QStringLiteral("Cannot prepare a statement: %1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(connection_))));
}

BulkInsert::~BulkInsert()
{
    sqlite3_finalize(insert_);
}

qint64 BulkInsert::existingRows()
{
    QSqlQuery& q =
        database_->statement(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table_.name)));
    database_->exec(q);
    const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
    // Ends the read, so that no open cursor is left on the table.
    q.finish();
    return rows;
}

// True when the table holds its fixed entries and nothing else. The counts are compared first;
// once they agree and each distinct entry is found exactly once, there is no room for another row.
// Four rows against three fixed entries fail without any comparison. The entries are matched on
// the first two fields.
bool BulkInsert::holdsOnlyFixedEntries()
{
    const auto fixed = Database::fixedContents(QString::fromUtf8(table_.name));
    if (fixed.isEmpty() || existingRows() != fixed.size())
        return false;
    QSqlQuery& q =
        database_->statement(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 = ?")
                                 .arg(quoted(table_.name), quoted(table_.fields[0].name),
                                      quoted(table_.fields[1].name)));
    for (const auto& [number, text] : fixed) {
        q.addBindValue(number);
        q.addBindValue(text);
        database_->exec(q);
        const bool present = q.next() && q.value(0).toLongLong() == 1;
        q.finish();
        if (!present)
            return false;
    }
    return true;
}

// Runs after the constructor has begun the transaction, so the deletion belongs with the new rows
// and not before them.
void BulkInsert::removeExistingRows()
{
    database_->exec(QStringLiteral("DELETE FROM %1").arg(quoted(table_.name)));
}

void BulkInsert::requireUsable() const
{
    if (!failed_.isEmpty())
        throw WriteFailed(failed_);
}

void BulkInsert::add(const QVariantList& values)
{
    requireUsable();
    const int count = static_cast<int>(table_.fields.size());
    if (values.size() > count)
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(QString::fromUtf8(table_.name))
                        .arg(values.size())
                        .arg(count));
    // All values are converted and checked before the statement is touched, so a refused value
    // stores nothing. A short row is filled with nulls: two values for four fields leave the last
    // two null.
    for (int i = 0; i < count; ++i) {
        bound_[i] = i < values.size() ? convertForField(table_.fields[i], values[i]) : QVariant();
        if (i == table_.keyField && table_.key == KeyKind::Unique && bound_[i].isNull())
            throw Error::mustHaveValue(QString::fromUtf8(table_.fields[i].name));
    }
    sqlite3_reset(insert_);
    for (int i = 0; i < count; ++i) {
        const QVariant& value = bound_[i];
        if (value.isNull()) {
            sqlite3_bind_null(insert_, i + 1);
        } else if (table_.fields[i].isNumber()) {
            sqlite3_bind_int(insert_, i + 1, value.toInt());
        } else {
            // The text stays alive in bound_ until the step has stored it.
            const QString& text = *static_cast<const QString*>(value.constData());
            // SQLite counts parameters from 1 and takes the length in bytes, so five UTF-16 units
            // are passed as 10.
            sqlite3_bind_text16(insert_, i + 1, text.utf16(), int(text.size() * sizeof(char16_t)),
                                SQLITE_STATIC);
        }
    }
    // A null key text tells step() to take the key for its message from bound_.
    step(QByteArrayView());
}

// Avoids a QString for plain values by binding the caller's bytes directly. SQLite is told not to
// copy them, so the views must stay valid until this call returns. Empty text is stored as null,
// and is refused in a required key.
void BulkInsert::addUtf8(std::span<const QByteArrayView> values)
{
    requireUsable();
    const int count = static_cast<int>(table_.fields.size());
    if (values.size() > std::size_t(count))
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(QString::fromUtf8(table_.name))
                        .arg(values.size())
                        .arg(count));
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_); // blank unless bound below
    const bool keyRequired = table_.key == KeyKind::Unique && table_.keyField >= 0;
    for (int i = 0; i < count; ++i) {
        const FieldDef& field = table_.fields[i];
        const QByteArrayView text = std::size_t(i) < values.size() ? values[i] : QByteArrayView();
        if (text.isEmpty()) {
            if (keyRequired && i == table_.keyField)
                throw Error::mustHaveValue(QString::fromUtf8(field.name));
            continue;
        }
        if (!field.isNumber()) {
            // No more bytes than the size: no more characters either, so nothing to cut.
            if (text.size() <= field.size && QUtf8StringView(text).isValidUtf8()) {
                sqlite3_bind_text(insert_, i + 1, text.data(), int(text.size()), SQLITE_STATIC);
                continue;
            }
        } else if (text.size() <= 9 && text[0] != '+') {
            // Nine characters cannot overflow an int, as 999999999 is below 2147483647. Text that
            // is not wholly a number, such as "12a" or " 5", stops the parse early and goes to the
            // general conversion below.
            int number = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), number);
            // For an Int16 field 40000 parses but is not bound here; convertForField() decides
            // about it.
            const bool inRange =
                field.kind != FieldKind::Int16 || (number >= -32768 && number <= 32767);
            if (error == std::errc() && end == text.data() + text.size() && inRange) {
                sqlite3_bind_int(insert_, i + 1, number);
                continue;
            }
        }
        // Everything else as add() converts it, with its refusals.
        QVariant& converted = bound_[i];
        converted = convertForField(field, QString::fromUtf8(text));
        if (converted.isNull()) {
            if (keyRequired && i == table_.keyField)
                throw Error::mustHaveValue(QString::fromUtf8(field.name));
        } else if (field.isNumber()) {
            sqlite3_bind_int(insert_, i + 1, converted.toInt());
        } else {
            const QString& kept = *static_cast<const QString*>(converted.constData());
            sqlite3_bind_text16(insert_, i + 1, kept.utf16(), int(kept.size() * sizeof(char16_t)),
                                SQLITE_STATIC);
        }
    }
    // The key's raw text is handed on because the direct bindings above do not update bound_,
    // which may still hold an earlier row's key.
    const bool keyGiven = table_.keyField >= 0 && std::size_t(table_.keyField) < values.size();
    step(keyGiven ? values[table_.keyField] : QByteArrayView());
}

void BulkInsert::step(QByteArrayView keyText)
{
    const int rc = sqlite3_step(insert_);
    if (rc != SQLITE_DONE) {
        // The message is copied before the reset, since later calls on the connection can replace
        // it.
        const QString message = QString::fromUtf8(sqlite3_errmsg(connection_));
        sqlite3_reset(insert_);
        // The low byte is the primary result code. An extended code such as 2067 for a unique
        // violation is 0x813, whose low byte 0x13 is SQLITE_CONSTRAINT.
        if ((rc & 0xff) == SQLITE_CONSTRAINT && table_.keyField >= 0) {
            const FieldDef& key = table_.fields[table_.keyField];
            const QVariant value = keyText.isNull()
                                       ? bound_[table_.keyField]
                                       : convertForField(key, QString::fromUtf8(keyText));
            throw Error::keyViolation(QString::fromUtf8(table_.name), QString::fromUtf8(key.name),
                                      value.toString());
        }
        // Anything else is not the row's fault, and may have ended the transaction: a later
        // row would be stored on its own, outside it.
        failed_ = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED
                      ? QStringLiteral("The database '%1' is locked by another program; try "
                                       "again later")
                            .arg(database_->alias())
                      : message;
        throw WriteFailed(failed_);
    }
    ++added_;
}

void BulkInsert::commit()
{
    requireUsable();
    // The INSERT is reset first so that it is no longer active when the transaction ends. The
    // notification follows the commit, so a commit that throws announces nothing.
    sqlite3_reset(insert_);
    transaction_->commit();
    database_->notifyWritten(QString::fromUtf8(table_.name), this);
}

} // namespace db
