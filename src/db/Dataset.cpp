#include "Dataset.h"

#include "Database.h"
#include "Error.h"

#include <QSqlError>

namespace db
{

Dataset::Dataset(QObject* parent) : QObject(parent) {}

Dataset::~Dataset() = default;

void Dataset::SetActive(bool active)
{
    if (active == active_)
        return;
    if (!active) {
        checkBrowse();
        closeSource();
        discardOpening();
        emit activeChanged(false);
        emit currentChanged();
        return;
    }
    Source source = openSource(); // throws while the cursor is still closed
    source_ = std::move(source);
    prepareStatements();
    fields_.clear();
    for (std::size_t i = 0; i < source_.fields.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), source_.fields[i]));
    writtenConnection_ =
        connect(database_.get(), &Database::tableWritten, this, &Dataset::onTableWritten);
    active_ = true;
    try {
        fieldsCreated();
        range_ = openingRange();
        current_ = fetchEdge(Direction::Forward);
    } catch (...) {
        // A first read that fails (a damaged file) leaves the cursor closed, so that nothing
        // can be written through it.
        try {
            closeSource();
        } catch (const Error&) {
            // the first failure is the one to report
        }
        discardOpening();
        throw;
    }
    eof_ = !current_.has_value();
    bof_ = true;
    emit activeChanged(true);
    emit currentChanged();
}

void Dataset::discardOpening()
{
    QObject::disconnect(writtenConnection_);
    fields_.clear();
    current_.reset();
    pending_.reset();
    range_.reset();
    database_.reset();
    active_ = false;
    eof_ = bof_ = true;
}

void Dataset::beginOperation()
{
    requireActive();
    syncWithStore();
    checkBrowse();
}

void Dataset::requireKey(const QVariantList& row) const
{
    const int key = source_.orderField;
    if (source_.keyRequired && key >= 0 && row.value(key).isNull())
        throw Error::mustHaveValue(QString::fromUtf8(source_.fields[key].name));
}

void Dataset::requireActive() const
{
    if (!active_)
        throw Error::closedDataset();
}

void Dataset::requireWritable() const
{
    requireActive();
    if (!source_.writable)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
}

void Dataset::syncWithStore()
{
    database_->checkExternalChanges();
}

void Dataset::checkBrowse()
{
    if (pending_)
        Post();
}

void Dataset::First()
{
    beginOperation();
    const auto row = fetchEdge(Direction::Forward);
    position(row);
    bof_ = true;
    eof_ = !row.has_value();
}

void Dataset::Last()
{
    beginOperation();
    const auto row = fetchEdge(Direction::Backward);
    position(row);
    eof_ = !row.has_value();
    bof_ = !row.has_value();
}

void Dataset::Next()
{
    beginOperation();
    if (!current_) {
        eof_ = true;
        return;
    }
    const auto row = fetchNeighbour(*current_, Direction::Forward);
    if (!row) {
        eof_ = true;
        return;
    }
    position(row);
    eof_ = bof_ = false;
}

void Dataset::Prior()
{
    beginOperation();
    if (!current_) {
        bof_ = true;
        return;
    }
    const auto row = fetchNeighbour(*current_, Direction::Backward);
    if (!row) {
        bof_ = true;
        return;
    }
    position(row);
    eof_ = bof_ = false;
}

bool Dataset::IsEmpty()
{
    requireActive();
    syncWithStore();
    return !current_.has_value();
}

qint64 Dataset::RecordCount()
{
    requireActive();
    syncWithStore();
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + source_.sqlName;
    QStringList conditions;
    QVariantList binds;
    addRangeCondition(conditions, binds);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.constFirst();
    QSqlQuery& q = database_->statement(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    database_->exec(q);
    const qint64 count = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return count;
}

Field& Dataset::Fields(int index)
{
    requireActive();
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *fields_[static_cast<std::size_t>(index)];
}

Field* Dataset::FindField(const QString& name)
{
    for (const auto& field : fields_) {
        if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& Dataset::FieldByName(const QString& name)
{
    requireActive();
    Field* field = FindField(name);
    if (!field)
        throw Error::fieldNotFound(name);
    return *field;
}

QVariant Dataset::CurrentValue(int field) const
{
    if (pending_)
        return pending_->value(field);
    if (!current_)
        return {};
    return current_->values.value(field);
}

void Dataset::SetCurrentValue(int field, const QVariant& value)
{
    requireWritable();
    if (!current_)
        throw Error::emptyDataset();
    const QVariant converted =
        convertForField(source_.fields[static_cast<std::size_t>(field)], value);
    if (!pending_)
        pending_ = current_->values;
    (*pending_)[field] = converted;
    emit currentChanged();
}

void Dataset::Post()
{
    requireWritable();
    if (!pending_ || !current_)
        return;
    requireKey(*pending_);
    QSqlQuery& q = database_->statement(updateSql_);
    for (const QVariant& v : *pending_)
        q.addBindValue(v);
    q.addBindValue(current_->rowid);
    writeStatement(q);
    pending_.reset();
    current_ = readByRowid(current_->rowid);
    announceWrite();
}

void Dataset::Cancel()
{
    if (!pending_)
        return;
    pending_.reset();
    emit currentChanged();
}

qint64 Dataset::writeStatement(QSqlQuery& query)
{
    if (query.exec()) {
        const qint64 rowid = query.lastInsertId().toLongLong();
        query.finish();
        return rowid;
    }
    query.finish();
    const int key = source_.keyRequired ? source_.orderField : -1;
    const QString code = query.lastError().nativeErrorCode();
    if ((code == QLatin1String("19") || code == QLatin1String("2067")) && key >= 0)
        throw Error::keyViolation(DisplayName(), QString::fromUtf8(source_.fields[key].name),
                                  query.boundValue(key).toString());
    database_->raise(query); // the engine's message, without running the write again
}

void Dataset::position(std::optional<Row> row)
{
    current_ = std::move(row);
    emit currentChanged();
}

void Dataset::setRange(std::optional<QVariant> value)
{
    if (!active_) {
        range_ = std::move(value);
        return;
    }
    checkBrowse();
    range_ = std::move(value);
    const auto first = fetchEdge(Direction::Forward);
    eof_ = !first.has_value();
    bof_ = true;
    current_ = first;
    emit contentChanged();
    emit currentChanged();
}

void Dataset::announceWrite()
{
    database_->notifyWritten(source_.name, this);
    emit contentChanged();
    emit currentChanged();
}

void Dataset::onTableWritten(const QString& table, const void* writer)
{
    if (writer == this || !active_ || source_.name.isEmpty() ||
        table.compare(source_.name, Qt::CaseInsensitive) != 0)
        return;
    // Another cursor stored a change: read the current row again, or go on to the row that
    // now follows its place when it is gone.
    if (current_) {
        auto again = readByRowid(current_->rowid);
        current_ = again ? again : followingOrLast(*current_);
    } else {
        current_ = fetchEdge(Direction::Forward);
    }
    eof_ = !current_.has_value() && eof_;
    emit contentChanged();
    emit currentChanged();
}

std::optional<Dataset::Row> Dataset::followingOrLast(const Row& gone)
{
    auto next = fetchNeighbour(gone, Direction::Forward);
    return next ? next : fetchEdge(Direction::Backward);
}

void Dataset::prepareStatements()
{
    QStringList columns;
    QStringList marks;
    QStringList sets;
    for (const FieldDef& f : source_.fields) {
        columns << quoted(f.name);
        marks << QStringLiteral("?");
        sets << quoted(f.name) + QStringLiteral(" = ?");
    }
    selectFrom_ =
        QStringLiteral("SELECT rowid, %1 FROM %2").arg(columns.join(u", "), source_.sqlName);
    insertSql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(source_.sqlName, columns.join(u", "), marks.join(u", "));
    updateSql_ =
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(source_.sqlName, sets.join(u", "));
}

void Dataset::addRangeCondition(QStringList& conditions, QVariantList& binds) const
{
    if (!range_ || source_.orderField < 0)
        return;
    conditions << quoted(source_.fields[source_.orderField].name) + QStringLiteral(" IS ?");
    binds << *range_;
}

QString Dataset::orderBy(Direction direction) const
{
    const QString dir = direction == Direction::Forward ? QString() : QStringLiteral(" DESC");
    if (source_.orderField < 0)
        return QStringLiteral(" ORDER BY rowid") + dir;
    return QStringLiteral(" ORDER BY ") + quoted(source_.fields[source_.orderField].name) + dir +
           QStringLiteral(", rowid") + dir;
}

std::optional<Dataset::Row> Dataset::fetchOne(const QString& where, Direction direction,
                                              QVariantList binds)
{
    QStringList conditions;
    if (!where.isEmpty())
        conditions << where;
    addRangeCondition(conditions, binds);
    QString sql = selectFrom_;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += orderBy(direction) + QStringLiteral(" LIMIT 1");
    QSqlQuery& q = database_->statement(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    database_->exec(q);
    std::optional<Row> row;
    if (q.next()) {
        Row r;
        r.rowid = q.value(0).toLongLong();
        const int n = static_cast<int>(source_.fields.size());
        r.values.reserve(n);
        for (int i = 0; i < n; ++i)
            r.values << q.value(i + 1);
        row = std::move(r);
    }
    q.finish();
    return row;
}

std::optional<Dataset::Row> Dataset::fetchEdge(Direction direction)
{
    return fetchOne(QString(), direction, {});
}

std::optional<Dataset::Row> Dataset::readByRowid(qint64 rowid)
{
    return fetchOne(QStringLiteral("rowid = ?"), Direction::Forward, {rowid});
}

std::optional<Dataset::Row> Dataset::findFirstWithKey(const QVariant& key)
{
    return fetchOne(quoted(source_.fields[source_.orderField].name) + QStringLiteral(" = ?"),
                    Direction::Forward, {key});
}

std::optional<Dataset::Row> Dataset::fetchNeighbour(const Row& from, Direction direction)
{
    const bool forward = direction == Direction::Forward;
    if (source_.orderField < 0)
        return fetchOne(forward ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?"),
                        direction, {from.rowid});
    // Rows run in (key, rowid) order with blank keys first, as SQLite sorts NULL lowest.
    const QString key = quoted(source_.fields[source_.orderField].name);
    const QVariant value = from.values.value(source_.orderField);
    if (value.isNull()) {
        if (forward) {
            auto row =
                fetchOne(key + QStringLiteral(" IS NULL AND rowid > ?"), direction, {from.rowid});
            return row ? row : fetchOne(key + QStringLiteral(" IS NOT NULL"), direction, {});
        }
        return fetchOne(key + QStringLiteral(" IS NULL AND rowid < ?"), direction, {from.rowid});
    }
    const QString cmp = forward ? QStringLiteral(" > ") : QStringLiteral(" < ");
    auto row = fetchOne(QLatin1Char('(') + key + QStringLiteral(", rowid)") + cmp +
                            QStringLiteral("(?, ?)"),
                        direction, {value, from.rowid});
    if (row || forward)
        return row;
    return fetchOne(key + QStringLiteral(" IS NULL"), direction, {});
}

} // namespace db
