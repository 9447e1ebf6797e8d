/*
 * Turns a result's key range and filters into SQL conditions, appending each value to `binds`
 * along with its `?`, so that both lists keep the same order.
 */
#include "ResultConditions.h"

#include "Schema.h"

namespace db
{

QStringList resultConditions(const ResultSpec& spec, const QString& key, QVariantList& binds,
                             const LikeCondition& like)
{
    const TableDef& table = *spec.table;
    QStringList where;
    if (spec.keys) {
        // NULL fails both comparisons below, so blank keys need a stretch of their own.
        if (spec.keys->blank)
            where << key + QStringLiteral(" IS NULL");
        // With whole-number keys, after 10 up to 20 takes 11 to 20; the next stretch, after 20,
        // repeats none.
        if (spec.keys->after) {
            where << key + QStringLiteral(" > ?");
            binds << *spec.keys->after;
        }
        if (spec.keys->upTo) {
            where << key + QStringLiteral(" <= ?");
            binds << *spec.keys->upTo;
        }
    }
    for (const Filter& filter : spec.filters) {
        const QString field = quoted(table.fields[filter.field].name);
        switch (filter.op) {
        case Filter::Op::Equal:
            where << field + QStringLiteral(" = ?");
            binds << filter.value;
            break;
        case Filter::Op::Greater:
            where << field + QStringLiteral(" > ?");
            binds << filter.value;
            break;
        case Filter::Op::Less:
            where << field + QStringLiteral(" < ?");
            binds << filter.value;
            break;
        case Filter::Op::Like:
            // The callback must append one value per `?` it writes, or later filters' values
            // shift.
            like(field, filter, where, binds);
            break;
        }
    }
    return where;
}

} // namespace db
