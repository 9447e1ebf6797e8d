#include "Query.h"

#include "Database.h"
#include "Dialect.h"
#include "Error.h"

namespace db
{

namespace
{

int resultCounter = 0;

} // namespace

Query::Query(QObject* parent, const QString& databaseName)
    : Dataset(parent), databaseName_(databaseName)
{
}

Query::~Query()
{
    try {
        if (Active() && database())
            closeSource();
    } catch (const Error&) {
        // The result table goes with the connection anyway.
    }
}

void Query::SetTable(const QString& tableName)
{
    tableName_ = tableName;
}

void Query::SetColumns(const QStringList& fieldNames)
{
    columns_ = fieldNames;
}

void Query::SetConditions(std::vector<Condition> conditions)
{
    conditions_ = std::move(conditions);
}

void Query::apply(Field& field, const Display& display)
{
    field.SetDisplayLabel(display.label);
    field.SetDisplayWidth(display.width);
    field.SetVisible(display.visible);
}

void Query::SetColumnDisplay(const QString& field, const Display& display)
{
    display_.insert(field.toUpper(), display);
    if (Field* f = Active() ? FindField(field) : nullptr)
        apply(*f, display);
}

Dataset::Source Query::openSource()
{
    const TableDef* table = findTable(tableName_);
    if (!table)
        throw Error(QStringLiteral("Table '%1' does not exist in the database '%2'")
                        .arg(tableName_, databaseName_));
    resultFields_.clear();
    QStringList select;
    if (columns_.isEmpty()) {
        for (const FieldDef& f : table->fields)
            resultFields_.push_back(f);
    } else {
        for (const QString& name : columns_) {
            const int i = table->fieldIndex(name);
            if (i < 0)
                throw Error::fieldNotFound(name);
            resultFields_.push_back(table->fields[i]);
        }
    }
    const char* uniqueKey = table->key == KeyKind::Unique && table->keyField >= 0
                                ? table->fields[table->keyField].name
                                : nullptr;
    bool keySelected = false;
    for (const FieldDef& f : resultFields_) {
        select << quoted(f.name);
        keySelected = keySelected || (uniqueKey && qstrcmp(f.name, uniqueKey) == 0);
    }
    // A unique key that is never blank makes every row distinct already: the result is the
    // same without the sort that DISTINCT costs.
    const bool distinct = distinct_ && !keySelected;

    QStringList where;
    QVariantList binds;
    for (const Condition& c : conditions_) {
        const int i = table->fieldIndex(c.field);
        if (i < 0)
            throw Error::fieldNotFound(c.field);
        const FieldDef& f = table->fields[i];
        switch (c.op) {
        case Condition::Op::Equal:
            where << quoted(f.name) + QStringLiteral(" = ?");
            binds << c.value;
            break;
        case Condition::Op::Greater:
            where << quoted(f.name) + QStringLiteral(" > ?");
            binds << c.value;
            break;
        case Condition::Op::Like:
            // '%' and '_' the only wildcards, letter case ignored.
            where << QStringLiteral("folded_like(?, ") + quoted(f.name) + QLatin1Char(')');
            binds << c.value.toString();
            break;
        }
    }

    auto database = Database::forAlias(databaseName_);
    const QString result = QStringLiteral("kartoteka_result_%1").arg(++resultCounter);
    const QByteArray resultName = result.toUtf8();
    select_ = QStringLiteral("SELECT %1%2 FROM %3")
                  .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), select.join(u", "),
                       quoted(table->name));
    where_ = where;
    binds_ = binds;
    tableSql_ = quoted(table->name);
    keyName_ = table->keyField >= 0 ? quoted(table->fields[table->keyField].name) : QString();
    // Steps split the table by its key: only where the rows are distinct by that key anyway,
    // and in its order.
    const bool stepped = step_ > 0 && uniqueKey && keySelected;
    setDatabase(database);
    database->checkExternalChanges();
    std::optional<QVariant> upTo;
    if (stepped)
        upTo = stepEnd(std::nullopt);
    pending_ = stepped && upTo.has_value();
    readUpTo_ = upTo;
    const Dialect& dialect = database->dialect();
    const QString resultSql = quoted(resultName.constData());
    QVariantList stepBinds;
    if (pending_) {
        // Blank keys come first in the key's order: the first step holds them, then the cards
        // up to its end.
        database->execOnce(
            dialect.createResultTable(resultSql,
                                      rangeSql({keyName_ + QStringLiteral(" IS NULL")}, stepBinds)),
            stepBinds);
        stepBinds.clear();
        const QString first = rangeSql(stepRange(std::nullopt, upTo, stepBinds), stepBinds);
        database->execOnce(
            QStringLiteral("INSERT INTO %1 %2").arg(dialect.resultTable(resultSql), first),
            stepBinds);
    } else {
        database->execOnce(dialect.createResultTable(resultSql, rangeSql({}, stepBinds)),
                           stepBinds);
    }
    resultTable_ = result;

    Source source;
    source.sqlName = dialect.resultTable(quoted(resultName.constData()));
    source.fields = resultFields_;
    source.orderField = -1;
    source.writable = false;
    source.denseRowids = true; // a new table filled once, in order

    return source;
}

QStringList Query::stepRange(const std::optional<QVariant>& after,
                             const std::optional<QVariant>& upTo, QVariantList& binds) const
{
    QStringList range;
    if (after) {
        range << keyName_ + QStringLiteral(" > ?");
        binds << *after;
    }
    if (upTo) {
        range << keyName_ + QStringLiteral(" <= ?");
        binds << *upTo;
    }
    return range;
}

QString Query::rangeSql(const QStringList& range, QVariantList& binds) const
{
    // The range first: SQLite takes the first bounds it finds on the key for the index search,
    // and a condition of the query on the key (NUMBER ID > 0) would make each step read the
    // table from its start.
    QStringList where = range;
    where << where_;
    binds << binds_;
    QString sql = select_;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Results in the order of the table's key, as the table itself shows them.
    if (!keyName_.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + keyName_;
    return sql;
}

std::optional<QVariant> Query::stepEnd(const std::optional<QVariant>& after)
{
    // Over the key's index: as many steps as the step has cards, whatever the conditions.
    QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 %3 ORDER BY %1 LIMIT 1 OFFSET %4")
            .arg(keyName_, tableSql_, after ? QStringLiteral("> ?") : QStringLiteral("IS NOT NULL"))
            .arg(step_ - 1);
    QSqlQuery& q = database()->statement(sql);
    if (after)
        q.addBindValue(*after);
    database()->exec(q);
    std::optional<QVariant> end;
    if (q.next())
        end = q.value(0);
    q.finish();
    return end;
}

qint64 Query::resultRows()
{
    // The result's rowids run 1 ... n.
    const QByteArray name = resultTable_.toUtf8();
    QSqlQuery& q = database()->statement(
        QStringLiteral("SELECT max(%1) FROM %2")
            .arg(database()->dialect().rowIdentity(),
                 database()->dialect().resultTable(quoted(name.constData()))));
    database()->exec(q);
    const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return rows;
}

bool Query::FetchMore()
{
    if (AllRead())
        return false;
    const std::optional<QVariant> after = readUpTo_;
    const std::optional<QVariant> upTo = stepEnd(after);
    QVariantList binds;
    const QString sql = rangeSql(stepRange(after, upTo, binds), binds);
    const QByteArray name = resultTable_.toUtf8();
    const QString target = database()->dialect().resultTable(quoted(name.constData()));
    const qint64 before = resultRows();
    database()->execOnce(QStringLiteral("INSERT INTO %1 %2").arg(target, sql), binds);
    readUpTo_ = upTo;
    pending_ = upTo.has_value();
    appended(resultRows() - before);
    return true;
}

void Query::fieldsCreated()
{
    for (int i = 0; i < FieldCount(); ++i) {
        Field& f = Fields(i);
        const auto found = display_.constFind(f.FieldName().toUpper());
        if (found != display_.constEnd())
            apply(f, *found);
    }
}

void Query::closeSource()
{
    // The columns' display settings belong to the query and outlive its result.
    for (int i = 0; i < FieldCount(); ++i) {
        Field& f = Fields(i);
        display_.insert(f.FieldName().toUpper(),
                        Display{f.ExplicitLabel(), f.ExplicitWidth(), f.Visible()});
    }
    if (!resultTable_.isEmpty() && database()) {
        const QByteArray name = resultTable_.toUtf8();
        database()->forgetStatements(quoted(name.constData()));
        database()->exec(database()->dialect().dropResultTable(quoted(name.constData())));
    }
    resultTable_.clear();
    pending_ = false;
}

} // namespace db
