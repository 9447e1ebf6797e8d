#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;

namespace db
{

// What the engine's SQL says in the words of one database system: everything that is SQLite's
// own (the rowid, the change counter, temporary result tables, the busy wait, the connection's
// settings and functions, the meaning of its error codes) is said here and nowhere else, so
// that another system for the alias (a server for several workstations) takes the place of
// this one without touching the cursors, the queries or the windows.
class Dialect
{
public:
    virtual ~Dialect() = default;

    // The Qt SQL driver, and its connect options for waiting `ms` for another program's lock.
    virtual QString driver() const = 0;
    virtual QString busyWaitOptions(int ms) const = 0;
    // Statements run once on every new connection, after its journal is set up: durability
    // and the size of its page cache.
    virtual QStringList connectionSettings() const = 0;
    virtual QString journalSetting() const = 0;
    // Makes the connection refuse every write (a damaged file).
    virtual QString readOnlySetting() const = 0;
    // Registers the program's own SQL functions on a new connection.
    virtual void registerFunctions(const QSqlDatabase& connection) const = 0;
    virtual QString tableNames() const = 0;

    // The column that names a row for as long as it lives, in every table.
    virtual QString rowIdentity() const = 0;
    // The comparison that takes two blanks as equal ("a IS b").
    virtual QString sameValueOperator() const = 0;
    // A query whose single value changes whenever another connection commits.
    virtual QString changeCounter() const = 0;

    // A result table private to the connection, filled once by `select`; its name in SQL;
    // dropping it.
    virtual QString createResultTable(const QString& quotedName, const QString& select) const = 0;
    virtual QString resultTable(const QString& quotedName) const = 0;
    virtual QString dropResultTable(const QString& quotedName) const = 0;

    enum class Failure { Other, Busy, DuplicateKey, Damaged };
    virtual Failure classify(const QSqlError& error) const = 0;
};

// SQLite, the one system of this version.
const Dialect& sqliteDialect();

} // namespace db
