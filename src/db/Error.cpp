/*
 * Builds the exceptions for the table engine's failures, filling names and values into fixed
 * texts. Each function only returns its Error, so the caller has to throw it. All of them give a
 * plain Error, never a Conflict, so a handler for Conflict does not catch them.
 */
#include "Error.h"

namespace db
{

Error Error::notInteger(const QString& value, const QString& field)
{
    // Both arguments go into one arg call, so a typed value such as %2 is shown as it is and not
    // filled with the field name.
    return Error(
        QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(value, field));
}

Error Error::fieldNotFound(const QString& field)
{
    return Error(QStringLiteral("Field '%1' not found").arg(field));
}

Error Error::emptyDataset()
{
    return Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
}

Error Error::closedDataset()
{
    return Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

Error Error::lookupIndex(const QString& field)
{
    return Error(QStringLiteral("%1 must be the lookup table's active index").arg(field));
}

Error Error::mustHaveValue(const QString& field)
{
    return Error(QStringLiteral("Field '%1' must have a value").arg(field));
}

Error Error::keyViolation(const QString& table, const QString& field, const QString& value)
{
    return Error(QStringLiteral("Key violation: %1 already has a row with %2 = %3")
                     .arg(table, field, value));
}

Error Error::outOfRange(qint64 value, const QString& field, qint64 min, qint64 max)
{
    // Each arg call fills the lowest marker left, so the order counts: 300, Age, 0 and 255 give
    // "300 is not a valid value for field 'Age'. The allowed range is 0 to 255".
    return Error(
        QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
            .arg(value)
            .arg(field)
            .arg(min)
            .arg(max));
}

Error Error::noIndex(const QString& fields)
{
    return Error(QStringLiteral("No index for fields '%1'").arg(fields));
}

Error Error::deletedElsewhere()
{
    // The text reports a reread that is not done here; it holds only if the caller does it.
    return Error(QStringLiteral("The record was deleted elsewhere after it was read: nothing was "
                                "deleted, and the records have been read again"));
}

Error Error::locked(const QString& alias)
{
    return Error(QStringLiteral("The database '%1' is locked by another program; try again later")
                     .arg(alias));
}

Error Error::notPermitted(const QString& table)
{
    return Error(QStringLiteral("Нет права на изменение таблицы %1").arg(table));
}

Error Error::changedElsewhere()
{
    return Error(QStringLiteral("The record was changed elsewhere after it was read: nothing was "
                                "stored, and it has been read again"));
}

} // namespace db
