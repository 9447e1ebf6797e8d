#pragma once

#include "AliasSettings.h"
#include "Engine.h"
#include "Row.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace db
{

class Database;

// Whether some open database has lost its server, for the main window's caption: the
// program goes on trying to connect again meanwhile.
class ConnectionStatus : public QObject
{
    Q_OBJECT
public:
    static ConnectionStatus& instance();
    bool disconnected() const { return !lost_.isEmpty(); }

signals:
    void changed(bool disconnected);

private:
    friend class Database;
    void set(const Database* database, bool lost);

    QSet<const Database*> lost_;
};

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
    // The database of the alias when it is open already; opens nothing.
    static std::shared_ptr<Database> opened(const QString& alias);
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
    // Notices commits of other programs to the same database and announces them as writes
    // (row by row where the engine is told rows). While the connection to the server is lost,
    // refuses with the message that says so.
    void checkExternalChanges();
    // While another program's commit is told row by row: the changes of `table` in it that
    // the cursors have not been told yet, which the table's rows already hold.
    std::vector<RowChange> untoldChanges(const QString& table) const;
    // Whether the connection to the database's server is lost; the database tries to connect
    // again every few seconds meanwhile, and tells every cursor to read again when it is back.
    bool disconnected() const { return disconnected_; }
    // How often the program, while idle, looks for other programs' commits (and reads the
    // server's notices that arrived between), and tries again to reach a lost server.
    static constexpr int idleInterval = 300;
    static constexpr int reconnectInterval = 2000;

    // soleWrite: the transaction holds one write alone (Engine::beginSoleWrite); within another
    // transaction it is part of that one.
    void beginTransaction(bool soleWrite = false);
    void commit();
    void rollback();
    bool inTransaction() const { return transactionDepth_ > 0; }

signals:
    void tableWritten(const QString& table, const void* writer);
    void rowWritten(const QString& table, const void* writer, const db::RowChange& change);
    // The connection to the server was lost (false) or is back (true).
    void connectionChanged(bool connected);

private:
    Database(const QString& alias, std::unique_ptr<Engine> engine);

    // Listens while the program is idle: the server's notices as they arrive, and now and
    // then the feed (a file's change counter), each commit of another program announced.
    void startListening();
    void listenOnSocket();
    void hearIdle();
    void announce(const std::vector<CommittedChange>& changes, bool quiet);
    void lose(const QString& why);
    void tryReconnect();
    void tryReconnectNow();
    void reconnect();

    QString alias_;
    std::unique_ptr<Engine> engine_;
    QTimer idle_;
    QTimer retry_;
    std::unique_ptr<QSocketNotifier> notices_;
    std::unique_ptr<ReachProbe> probe_; // the try at reaching the server under way
    bool reconnecting_ = false;
    bool listening_ = false;
    bool disconnected_ = false;
    QString lostReason_;
    int transactionDepth_ = 0;
    QSet<QString> writtenInTransaction_; // announced as rewritten when it rolls back
    // The changes being announced, and how many of them were told.
    const std::vector<CommittedChange>* telling_ = nullptr;
    std::size_t told_ = 0;
};

// Runs the writes of its scope as one transaction; rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Database& database) : database_(database) { database_.beginTransaction(); }
    // For one write and nothing else before the commit.
    enum SoleWrite { soleWrite };
    Transaction(Database& database, SoleWrite) : database_(database)
    {
        database_.beginTransaction(true);
    }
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
