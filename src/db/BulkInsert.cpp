#include "BulkInsert.h"

#include "Database.h"
#include "Error.h"
#include "Field.h"

#include <QSqlError>

namespace db
{

namespace
{

// SQLite's result code for a violated constraint (the unique key index).
constexpr int sqliteConstraint = 19;

} // namespace

BulkInsert::BulkInsert(std::shared_ptr<Database> database, const TableDef& table)
    : database_(std::move(database)), table_(table),
      transaction_(std::make_unique<Transaction>(*database_))
{
    QStringList marks;
    for (std::size_t i = 0; i < table_.fields.size(); ++i)
        marks << QStringLiteral("?");
    insert_ = &database_->statement(
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(table_.name), marks.join(u", ")));
}

BulkInsert::~BulkInsert()
{
    if (insert_)
        insert_->finish();
}

qint64 BulkInsert::existingRows()
{
    QSqlQuery& q =
        database_->statement(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table_.name)));
    database_->exec(q);
    const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return rows;
}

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

void BulkInsert::removeExistingRows()
{
    database_->exec(QStringLiteral("DELETE FROM %1").arg(quoted(table_.name)));
}

void BulkInsert::add(const QVariantList& values)
{
    const int count = static_cast<int>(table_.fields.size());
    if (values.size() > count)
        throw Error(QStringLiteral("Too many values for table '%1': %2 given, %3 fields")
                        .arg(QString::fromUtf8(table_.name))
                        .arg(values.size())
                        .arg(count));
    for (int i = 0; i < count; ++i) {
        const QVariant value =
            i < values.size() ? convertForField(table_.fields[i], values[i]) : QVariant();
        if (i == table_.keyField && table_.key == KeyKind::Unique && value.isNull())
            throw Error::mustHaveValue(QString::fromUtf8(table_.fields[i].name));
        insert_->bindValue(i, value);
    }
    if (!insert_->exec()) {
        const int code = insert_->lastError().nativeErrorCode().toInt() & 0xff;
        if (code == sqliteConstraint && table_.keyField >= 0)
            throw Error::keyViolation(QString::fromUtf8(table_.name),
                                      QString::fromUtf8(table_.fields[table_.keyField].name),
                                      insert_->boundValue(table_.keyField).toString());
        database_->raise(*insert_);
    }
    ++added_;
}

void BulkInsert::commit()
{
    insert_->finish();
    transaction_->commit();
    database_->notifyWritten(QString::fromUtf8(table_.name), this);
}

} // namespace db
