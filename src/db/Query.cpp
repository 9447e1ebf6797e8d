#include "Query.h"

#include "Database.h"
#include "Error.h"

#include <utility>

namespace db
{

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

Query::Run Query::run(int cards)
{
    Run made;
    const TableDef* table = findReadableTable(tableName_);
    if (!table)
        throw Error(QStringLiteral("Table '%1' does not exist in the database '%2'")
                        .arg(tableName_, databaseName_));
    ResultSpec spec;
    spec.table = table;
    if (columns_.isEmpty()) {
        for (std::size_t i = 0; i < table->fields.size(); ++i)
            spec.columns.push_back(static_cast<int>(i));
    } else {
        for (const QString& name : columns_) {
            const int i = table->fieldIndex(name);
            if (i < 0)
                throw Error::fieldNotFound(name);
            spec.columns.push_back(i);
        }
    }
    bool keySelected = false;
    for (int column : spec.columns) {
        made.fields.push_back(table->fields[column]);
        keySelected = keySelected || (table->key == KeyKind::Unique && column == table->keyField);
    }
    // A unique key that is never blank makes every row distinct already: the result is the
    // same without the sort that DISTINCT costs.
    spec.distinct = distinct_ && !keySelected;
    spec.descending = descending_;

    for (const Condition& c : conditions_) {
        const int i = table->fieldIndex(c.field);
        if (i < 0)
            throw Error::fieldNotFound(c.field);
        Filter filter;
        filter.field = i;
        filter.value = c.value;
        switch (c.op) {
        case Condition::Op::Equal:
            filter.op = Filter::Op::Equal;
            break;
        case Condition::Op::Greater:
            filter.op = Filter::Op::Greater;
            break;
        case Condition::Op::Less:
            filter.op = Filter::Op::Less;
            break;
        case Condition::Op::Like:
            // '%' and '_' the only wildcards, letter case ignored.
            filter.op = Filter::Op::Like;
            filter.value = c.value.toString();
            break;
        }
        spec.filters.push_back(std::move(filter));
    }

    auto database = Database::forAlias(databaseName_);
    // Steps split the table by its key: only where the rows are distinct by that key anyway,
    // and in its order.
    const bool stepped = cards > 0 && table->key == KeyKind::Unique && keySelected && !descending_;
    database->checkExternalChanges();
    Engine& engine = database->engine();
    std::optional<QVariant> upTo;
    if (stepped)
        upTo = stepEnd(engine, spec, cards, std::nullopt);
    made.database = database;
    made.spec = spec;
    made.step = cards;
    made.pending = stepped && upTo.has_value();
    made.readUpTo = upTo;
    if (made.pending) {
        // Blank keys come first in the key's order: the first step holds them, then the cards
        // up to its end.
        made.table = engine.createResult(inRange(spec, KeyRange{true, std::nullopt, std::nullopt}));
        try {
            engine.addToResult(made.table, inRange(spec, KeyRange{false, std::nullopt, upTo}));
        } catch (const Error&) {
            try {
                engine.dropResult(made.table);
            } catch (const Error&) {
                // the first failure is the one to report
            }
            throw;
        }
    } else {
        made.table = engine.createResult(spec);
    }
    return made;
}

Dataset::Source Query::openSource()
{
    Run made = ready_ ? std::move(*ready_) : run(step_);
    ready_.reset();
    resultFields_ = std::move(made.fields);
    spec_ = made.spec;
    step_ = made.step;
    pending_ = made.pending;
    readUpTo_ = made.readUpTo;
    resultTable_ = made.table;
    setDatabase(made.database);

    Source source;
    source.table = resultTable_;
    source.fields = resultFields_;
    source.orderField = -1;
    source.writable = false;
    source.result = true; // a new table filled once, in order

    return source;
}

void Query::Reopen(int cards)
{
    if (!Active()) {
        SetStep(cards);
        SetActive(true);
        return;
    }
    ready_ = run(cards);
    SetActive(false);
    SetActive(true);
}

ResultSpec Query::inRange(const KeyRange& keys) const
{
    return inRange(spec_, keys);
}

ResultSpec Query::inRange(const ResultSpec& spec, const KeyRange& keys)
{
    ResultSpec stretch = spec;
    stretch.keys = keys;
    return stretch;
}

std::optional<QVariant> Query::stepEnd(const std::optional<QVariant>& after)
{
    return stepEnd(engine(), spec_, step_, after);
}

std::optional<QVariant> Query::stepEnd(Engine& engine, const ResultSpec& spec, int cards,
                                       const std::optional<QVariant>& after)
{
    // Over the key's index: as many steps as the step has cards, whatever the conditions.
    return engine.keyAfter(*spec.table, after, cards);
}

bool Query::FetchMore()
{
    if (AllRead())
        return false;
    const std::optional<QVariant> after = readUpTo_;
    const std::optional<QVariant> upTo = stepEnd(after);
    // The result's rowids run 1 ... n: its count is read from its end.
    const qint64 before = engine().countRows(rowSet());
    engine().addToResult(resultTable_, inRange(KeyRange{false, after, upTo}));
    readUpTo_ = upTo;
    pending_ = upTo.has_value();
    appended(engine().countRows(rowSet()) - before);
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
    const QString result = std::exchange(resultTable_, QString());
    if (!result.isEmpty() && database())
        database()->engine().dropResult(result);
    pending_ = false;
}

} // namespace db
