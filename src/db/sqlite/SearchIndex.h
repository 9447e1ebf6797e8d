#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QSqlDatabase;

namespace db::search_index
{

// A trigram index (SQLite FTS5) over the card fields the search dialog compares with a
// pattern: family name, given names, date of birth and address. It holds the cards' own texts
// (the cards that have a key are its content, through a view). Triggers list every card written,
// in the transaction of the write, and every 64 cards listed bring the index up to date in the
// transaction of the last of them: the index's own writes cost each commit several pages, however
// few cards they hold. It only narrows a search to candidate cards, the listed cards among them:
// the folded LIKE still decides.

// The index table's name; SQLite keeps its data in tables whose names begin with it.
QString tableName();

// Whether the database holds the index as this version uses it.
bool present(const QSqlDatabase& connection);

// Whether the index is laid out as this version builds it. An index of an earlier version is not
// used (a search reads every card) until the first program that may write the file builds it
// anew.
bool current(const QSqlDatabase& connection);

// Makes the index and its triggers and fills it from the cards, a part of the cards at a
// time, telling `progress` how many cards are in of how many; run it inside the transaction
// that finds the index missing. Throws db::Error with SQLite's text.
using Progress = std::function<void(qint64 done, qint64 total)>;
void build(const QSqlDatabase& connection, const Progress& progress);

// For a job that writes many cards in one transaction (an import into an empty card table,
// or one that replaces every card): takes the index's triggers away and gives back their
// SQL, none when the database has no index; resume() then builds the index anew from the
// cards and puts the triggers back, in the same transaction. Throws db::Error.
QStringList suspend(const QSqlDatabase& connection);
void resume(const QSqlDatabase& connection, const QStringList& triggers);

// A query of the keys of the cards that can match "field LIKE pattern" on `table` (its
// rows are named rowid: a condition on rowid limits it to a range of keys), with the value
// to bind to its one parameter; empty when the field is not indexed or the pattern has no run
// of three or more characters between its wildcards that the index compares as the folded
// LIKE does. Cards without a key are not in the index.
QString narrowing(const QString& table, const QString& field, const QString& pattern,
                  QVariant* match);

// Compares the index with the cards (FTS5's integrity check); the faults found, none when it
// agrees. Nothing when the database has no index.
QStringList check(const QSqlDatabase& connection);

} // namespace db::search_index
