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
    QString sql = QStringLiteral("SELECT %1%2 FROM %3")
                      .arg(distinct ? QStringLiteral("DISTINCT ") : QString(), select.join(u", "),
                           quoted(table->name));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Results in the order of the table's key, as the table itself shows them.
    if (table->keyField >= 0)
        sql += QStringLiteral(" ORDER BY ") + quoted(table->fields[table->keyField].name);
    const Dialect& dialect = database->dialect();
    database->checkExternalChanges();
    database->execOnce(dialect.createResultTable(quoted(resultName.constData()), sql), binds);
    setDatabase(database);
    resultTable_ = result;

    Source source;
    source.sqlName = dialect.resultTable(quoted(resultName.constData()));
    source.fields = resultFields_;
    source.orderField = -1;
    source.writable = false;
    source.denseRowids = true; // a new table filled once, in order

    return source;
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
}

} // namespace db
