#pragma once

#include <QString>
#include <stdexcept>

namespace db
{

// The one exception of the program: raised by the table engine with the text the user sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

    // The engine's texts, in one place so that every caller words them alike.
    static Error notInteger(const QString& value, const QString& field);
    static Error fieldNotFound(const QString& field);
    static Error emptyDataset();
    static Error closedDataset();
    static Error lookupIndex(const QString& field);
    static Error mustHaveValue(const QString& field);
    static Error keyViolation(const QString& table, const QString& field, const QString& value);
    static Error outOfRange(qint64 value, const QString& field, qint64 min, qint64 max);
    static Error noIndex(const QString& fields);
    // A row changed or removed by another window or program after this one read it.
    static Error changedElsewhere();
    // The row a deletion was asked for, removed by another program after it was read.
    static Error deletedElsewhere();
    // Another program holds the database's lock longer than a statement waits for it.
    static Error locked(const QString& alias);
    // The user may not change the table (their login's rights, or a file opened read-only).
    static Error notPermitted(const QString& table);

private:
    QString text_;
};

// A row that a window opened and means to replace was changed or removed by another user or
// program since it was read, or is held by another's writing transaction longer than a write
// waits. `by` names that user as the database knows them (their login), empty when it cannot
// tell; the text is the engine's, for a caller that words nothing of its own.
class Conflict : public Error
{
public:
    enum class Kind { Changed, Held };
    Conflict(Kind kind, const QString& text, const QString& by = {})
        : Error(text), kind_(kind), by_(by)
    {
    }
    Kind kind() const noexcept { return kind_; }
    const QString& by() const noexcept { return by_; }

private:
    Kind kind_;
    QString by_;
};

} // namespace db
