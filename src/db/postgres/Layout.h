#pragma once

#include "Connection.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace db::postgres
{

// The server database's layout: the tables of Schema.h, each with an identity column in place
// of the embedded file's rowid, the key indexes, the search's trigram indexes, the fixed
// reference entries, and a row saying which numbered step of the layout the database has.
// Only the tool (init, migrate) creates or changes it; the program refuses a database whose
// layout it does not know.

// The identity column of every table: given out by the server, never reused.
QString identityColumn();
// The channel on which a committed write to a table names the table, and the trigger
// function that sends it.
QString writtenChannel();
QString writtenFunction();
// The newest step of the layout this program knows.
int layoutVersion();

// The layout's step the database holds; 0 for a database without the program's tables.
int storedLayoutVersion(Connection& connection);

// Refuses, with a message saying what to do, a database whose letters' case rules do not fold
// Cyrillic (lower('ЁЖ') must be 'ёж': the search's ILIKE and its trigram index rely on it).
void requireFoldingCase(Connection& connection);
// Refuses a database the program cannot work on: not folding Cyrillic, without the program's
// layout, or at a step of it this program does not know.
void requireUsable(Connection& connection);

// What migrate() did: the step the database was at and the one it is at now.
struct Migration {
    int from = 0;
    int to = 0;
};
// Applies the layout's missing steps, each in one transaction under an advisory lock, so that
// two administrators running it at once apply each step once. `create` allows starting from
// an empty database (init); without it an empty database is refused (migrate). Steps after
// `through` are left out (a database as an older version of the program made it).
Migration migrate(Connection& connection, bool create, int through = layoutVersion());

// The faults of the database's layout against the program's, one line each; none when sound.
QStringList checkLayout(Connection& connection);

// Connects to the alias's database for init, creating it first (UTF-8, letters' case rules
// that fold Cyrillic) when the server has none of that name. `created` says whether it did.
std::unique_ptr<Connection> connectCreating(const QString& alias, const AliasSettings& settings,
                                            bool* created);

} // namespace db::postgres
