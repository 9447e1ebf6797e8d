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

private:
    QString text_;
};

} // namespace db
