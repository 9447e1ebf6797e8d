#pragma once

#include "AliasSettings.h"
#include "Row.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

namespace db
{

class Dialect;
namespace sqlite
{
class WriteSequence;
}

// One alias: the SQLite file in the alias's directory, opened once per process and shared by
// every cursor on it. Creates missing tables and the fixed reference contents on opening.
class Database : public QObject
{
    Q_OBJECT
public:
    // The open database of the alias; opens (and if need be creates) it on first use.
    // Throws db::Error with the engine's message when the directory or file cannot be opened.
    static std::shared_ptr<Database> forAlias(const QString& alias);
    // Forgets every open alias; cursors still holding one keep it until they close.
    static void closeAll();

    // What aliases.ini says of the alias (none when it does not name it); its warnings go to
    // standard error once. Throws db::Error when the file names the alias unreadably.
    static std::optional<AliasSettings> aliasSettings(const QString& alias);
    // $XDG_CONFIG_HOME/kartoteka/aliases.ini [alias] path=..., else $XDG_DATA_HOME/kartoteka/alias.
    static QString aliasDirectory(const QString& alias);
    // The settings file that names the aliases' directories, and the directory of an alias
    // that file does not name.
    static QString aliasFile();
    static QString defaultAliasDirectory(const QString& alias);
    static QString fileName() { return QStringLiteral("kartoteka.sqlite"); }
    // The entries (number, text) a new database gives `table`: those of KIND.DB, POL.DB and
    // TUNION.DB, which no window maintains; none for the other tables.
    static QList<std::pair<int, QString>> fixedContents(const QString& table);

    ~Database() override;

    const QString& alias() const { return alias_; }
    // How SQL is worded for the database system behind the alias.
    const Dialect& dialect() const { return *dialect_; }
    QString filePath() const;

    // A prepared statement for a fixed SQL text, kept for reuse. The text is program text,
    // never built from input; values are bound by the caller.
    QSqlQuery& statement(const QString& sql);
    // Drops the kept statements whose text contains `part` (a table about to go).
    void forgetStatements(const QString& part);
    // Runs a statement and throws the engine's message on failure.
    void exec(QSqlQuery& query);
    void exec(const QString& sql);
    // Runs a statement made only once (not kept), with its values bound in order.
    void execOnce(const QString& sql, const QVariantList& binds);
    // Throws the engine's message for a statement that failed.
    [[noreturn]] void raise(const QSqlQuery& query) { fail(QString(), &query); }

    // Tells every cursor of this process that a table was written by `writer`: any row of it
    // may have changed.
    void notifyWritten(const QString& table, const void* writer);
    // Tells every cursor of this process what a write by `writer` did to one row.
    void notifyRowWritten(const QString& table, const void* writer, const RowChange& change);
    // Notices commits of other processes on the same file and announces them as writes.
    void checkExternalChanges();

    // Refuses a write when the file in the alias's directory is no longer the one this
    // program opened (removed, or replaced by another file): what was written would go to a
    // file nobody will find again.
    void requireOwnFile();

    void beginTransaction();
    void commit();
    void rollback();

signals:
    void tableWritten(const QString& table, const void* writer);
    void rowWritten(const QString& table, const void* writer, const db::RowChange& change);

private:
    Database(const QString& alias, const QString& directory);
    void open();
    void switchToWal();
    void createMissingTables();
    [[noreturn]] void fail(const QString& what, const QSqlQuery* query = nullptr);
    void markDamaged();
    QString damagedMessage(const QString& sqliteText) const;

    const Dialect* dialect_;
    QString alias_;
    QString directory_;
    QString connectionName_;
    QSqlDatabase connection_;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    qint64 dataVersion_ = -1;
    quint64 fileDevice_ = 0; // identity of the file as opened
    quint64 fileInode_ = 0;
    int transactionDepth_ = 0;
    bool damaged_ = false; // SQLite found the file damaged: nothing more is written to it
    std::unique_ptr<sqlite::WriteSequence> sequence_; // catches a file copied over this one
    QSet<QString> writtenInTransaction_;              // announced as rewritten when it rolls back
};

// Runs the writes of its scope as one transaction; rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Database& database) : database_(database) { database_.beginTransaction(); }
    ~Transaction()
    {
        if (!done_)
            database_.rollback();
    }
    void commit()
    {
        database_.commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& database_;
    bool done_ = false;
};

} // namespace db
