#pragma once

#include "db/AliasSettings.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

// What the commands of kartoteka-db share: their options, exit codes and output.
namespace tool
{

enum Exit {
    Done = 0,    // the work is done
    Refused = 1, // input (a file, a table, a row) or the database was refused; see the messages
    Usage = 2,   // the command line is wrong
    Interrupted = 130,
};

struct Options {
    QString alias = QStringLiteral("s");
    int codePage = 0; // 0: the table file's own
    bool dryRun = false;
    bool replace = false;
    QList<std::pair<QString, QString>> tables; // --table NAME FILE
};

// The journal command's filters, or the day before which its entries go.
struct JournalOptions {
    std::optional<int> number;
    std::optional<QDate> since;
    std::optional<QDate> until;
    std::optional<QDate> pruneBefore;
};

// A line on standard error / standard output.
void say(const QString& line);
void print(const QString& line);

// Why a system call failed (an errno value), in words.
QString systemError(int code);
// Why a file to read could not be opened; `detail` when no plainer reason is found.
QString openFailure(const QString& path, const QString& detail = {});
// "kartoteka-db: " and that the database has no such table.
QString noSuchTable(const QString& table);

// Catches SIGINT and SIGTERM so that the work in hand is rolled back and reported.
void watchInterrupts();
bool interrupted();

// A new file for personnel data, readable and writable by its owner alone (0600, whatever
// the umask). An existing file is refused, never emptied; with `orStream` an existing pipe or
// device (/dev/null, a shell's process substitution) is written to as it is, its mode kept.
std::unique_ptr<QFile> createPrivateFile(const QString& path, bool orStream, QString* error);

int init(const Options& options);
int importParadox(const QString& directory, const Options& options);
int showParadox(const QString& file, const Options& options);
int importCsv(const QString& table, const QString& file, const Options& options);
int exportCsv(const QString& table, const QString& file, const Options& options);
int backup(const QString& file, const Options& options);
int check(const Options& options);
int journal(const JournalOptions& filters, const Options& options);
// A date of the journal command: 2026-12-31, or as dates are typed in the program (31.12.2026).
std::optional<QDate> journalDate(const QString& text);
int restore(const QString& backup, const Options& options);
// Every table of the alias's database, from one snapshot, into the empty database of `target`.
int copyTo(const QString& target, const Options& options);

// What is wrong with a database file: SQLite's integrity check, then each table's fields and
// key index against the known layout; empty when nothing is.
QStringList databaseFaults(const QString& alias, const QString& file);

// The settings of an alias that names a database server, none for a folder's; a server that
// asks for a password gets it from a prompt on the terminal.
std::optional<db::AliasSettings> serverAlias(const QString& alias);
int serverWhere(const QString& alias, const db::AliasSettings& settings);
int serverInit(const QString& alias, const db::AliasSettings& settings);
int serverMigrate(const QString& alias, const db::AliasSettings& settings);
int serverCheck(const QString& alias, const db::AliasSettings& settings);
int serverTables(const QString& alias, const db::AliasSettings& settings);
int serverBackup(const QString& path, const QString& alias, const db::AliasSettings& settings);
// The login's membership of the program's officer or viewer role (ServerRoles.cpp).
int serverGrant(const QString& login, const QString& role, const QString& alias,
                const db::AliasSettings& settings);
int serverRevoke(const QString& login, const QString& alias, const db::AliasSettings& settings);
// A command that does not work on a server alias yet, refused with a message saying so.
int serverRefusal(const QString& command, const QString& alias, const db::AliasSettings& settings);
// restore on a server alias: the copy is pg_dump's, put back by its owner with pg_restore.
int serverRestoreRefusal(const QString& path, const QString& alias,
                         const db::AliasSettings& settings);

} // namespace tool
