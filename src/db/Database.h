#pragma once

#include "AliasSettings.h"
#include "Engine.h"
#include "Row.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace db
{

// One alias: its database, opened once per process through the engine its settings name and
// shared by every cursor on it. Tells the cursors of this process what was written, by them
// and by other programs, and keeps the writing transaction they share.
class Database : public QObject
{
    Q_OBJECT
public:
    // The open database of the alias; opens (and if need be creates) it on first use.
    // Throws db::Error with the engine's message when the database cannot be opened.
    static std::shared_ptr<Database> forAlias(const QString& alias);
    // Forgets every open alias; cursors still holding one keep it until they close.
    static void closeAll();
    // The engine of the alias for the tool's commands, in the given mode, on its own
    // connection and not shared with cursors; not connected yet.
    static std::unique_ptr<Engine> makeEngine(const QString& alias, EngineOptions::Mode mode);
    // Told how far the building of the search index has come, when an alias is opened whose
    // database lacks it (the program shows a progress window meanwhile); none by default.
    static void setIndexProgress(std::function<void(qint64 done, qint64 total)> progress);

    // What aliases.ini says of the alias (none when it does not name it); its warnings go to
    // standard error once. Throws db::Error when the file names the alias unreadably.
    static std::optional<AliasSettings> aliasSettings(const QString& alias);
    // $XDG_CONFIG_HOME/kartoteka/aliases.ini [alias] path=..., else $XDG_DATA_HOME/kartoteka/alias.
    static QString aliasDirectory(const QString& alias);
    // The settings file that names the aliases' directories, and the directory of an alias
    // that file does not name.
    static QString aliasFile();
    static QString defaultAliasDirectory(const QString& alias);
    // The name of the embedded database's file in an alias's directory.
    static QString fileName();
    // The entries (number, text) a new database gives `table`: those of KIND.DB, POL.DB and
    // TUNION.DB, which no window maintains; none for the other tables.
    static QList<std::pair<int, QString>> fixedContents(const QString& table);

    ~Database() override;

    const QString& alias() const { return alias_; }
    Engine& engine() const { return *engine_; }
    // Where the database is (its file), as messages name it.
    QString filePath() const;

    // Runs a fixed statement of the program's own text and throws the engine's message on
    // failure.
    void exec(const QString& sql);
    // The same with values bound in order.
    void execOnce(const QString& sql, const QVariantList& binds);

    // Tells every cursor of this process that a table was written by `writer`: any row of it
    // may have changed.
    void notifyWritten(const QString& table, const void* writer);
    // Tells every cursor of this process what a write by `writer` did to one row.
    void notifyRowWritten(const QString& table, const void* writer, const RowChange& change);
    // Notices commits of other programs to the same database and announces them as writes.
    void checkExternalChanges();

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return transactionDepth_ > 0; }

signals:
    void tableWritten(const QString& table, const void* writer);
    void rowWritten(const QString& table, const void* writer, const db::RowChange& change);

private:
    Database(const QString& alias, std::unique_ptr<Engine> engine);

    QString alias_;
    std::unique_ptr<Engine> engine_;
    int transactionDepth_ = 0;
    QSet<QString> writtenInTransaction_; // announced as rewritten when it rolls back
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
