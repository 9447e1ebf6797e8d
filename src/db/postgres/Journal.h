#pragma once

#include "Connection.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace db::postgres
{

// The journal of changes in the server database: the table JOURNAL, with the same columns as
// in the embedded file (so that the window and the tool read both alike) and the identity
// rowid, and on every table three statement-level triggers that add, in the writing
// transaction, one entry per row inserted, changed or deleted: when (the server's clock), who
// (the session's login), the table, the row's identity and key, the personnel number of a card
// or history row, and {"FIELD": [old, new]} of the fields whose value changed. A change that
// leaves every value as it was is no entry.
//
// The triggers' functions run as the owner of the layout (SECURITY DEFINER, with a fixed
// search_path): an officer adds entries only through them and has no right to insert, change
// or delete one; only the owner's members prune it.

// The layout's step that makes the journal; where init has made the roles already (migrate
// of an older database), the rights too.
void createJournal(Connection& connection);

// The layout's step that journals each table's inserted and deleted rows by a function of the
// table's own, naming its fields, in place of the one that reads any table's rows through
// json; the entries stay as they were, byte for byte.
void journalByTable(Connection& connection);

// The layout's step after it: a table emptied at once (TRUNCATE) is one entry of the journal,
// "очистка таблицы" by whom, with {"removed": N} for its changes; the rows' entries stay as
// they are.
void journalEmptying(Connection& connection);

// Hands the journal's table and functions to the owner role and lets the officers and viewers
// read the table and nothing else. Init calls it with the roles; the step, when they exist.
void setJournalRights(Connection& connection);

// The faults of the journal against what the layout's step `version` makes, one line each;
// none when sound.
QStringList checkJournal(Connection& connection, int version);
// The same for the entry of a table emptied at once, from the step that makes it on.
QStringList checkJournalEmptying(Connection& connection);

// Removes the entries written before the start of `day` and records that, who did and how
// many went in an entry of its own, in the connection's open transaction. Refuses, before
// anything changes, a user who is neither a superuser nor a member of the owner role.
qint64 pruneJournal(Connection& connection, const QDate& day);

} // namespace db::postgres
