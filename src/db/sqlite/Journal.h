#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace db::sqlite
{

// The journal of changes in the card file (SqliteEngine adds it on opening and prunes it). Triggers
// on every table write a row of JOURNAL in the transaction of each insert, change and deletion,
// whoever writes: this program, the tool, or another program on the file. The name of who wrote
// comes from a function this program and the tool register on their connections; other programs
// write an empty name.
//
// The journal can only be added to: its own triggers refuse a change or deletion of its rows
// unless the writing transaction has marked itself as the tool's pruning. That is a record,
// not a lock: whoever may write the file may also drop the triggers.

// The login name of the user this process runs as, as the journal records it.
QString loginName();

// Makes the journal's record of who wrote name this process's user on the connection.
// Throws db::Error when the connection is not one of SQLite's.
void registerJournalFunctions(const QSqlDatabase& connection);

// The statements that make the journal, its marker table and every trigger, in order.
QStringList journalSchema();

// What is missing or different in the journal's table and triggers, one line each; none when
// they are as this version makes them.
QStringList journalFaults(const QSqlDatabase& connection);

// The journal's time of the start of a day, for comparisons with its TIME column.
QString journalTime(const QDate& day);

} // namespace db::sqlite
