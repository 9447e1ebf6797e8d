#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class TestServer;

// Points the alias "s" at a fresh temporary directory for the life of the object: sets
// XDG_CONFIG_HOME and XDG_DATA_HOME to folders inside it and forgets open aliases, so every
// test starts on an empty database and leaves nothing behind. With KARTOTEKA_TEST_ENGINE set
// to postgresql (as ctest sets it for a test's server run), the alias names instead a new
// database with the program's layout on the tests' throwaway cluster, dropped afterwards.
class TempAlias
{
public:
    TempAlias();
    ~TempAlias();
    TempAlias(const TempAlias&) = delete;
    TempAlias& operator=(const TempAlias&) = delete;

    QString root() const { return dir_.path(); }
    // The directory that the alias "s" resolves to (created on first open).
    QString aliasDirectory() const;
    QString databaseFile() const;
    // Writes aliases.ini so that the alias "s" names `directory`, and forgets open aliases.
    void pointAliasAt(const QString& directory) const;
    // Runs `statements` on the database file through a connection of its own, as another
    // program would; false (with a warning saying why) when one of them fails. On the server,
    // returns once the commit's notice is in the socket of the program's open connection.
    bool writeAsAnotherProgram(const QStringList& statements) const;
    // The rows of `select` on the database, read through a connection of its own as another
    // program would; empty (with a warning saying why) when it fails.
    QList<QVariantList> readAsAnotherProgram(const QString& select) const;

    // Whether the test runs on the server engine.
    static bool onServer();

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestServer> server_;
    QByteArray oldConfig_;
    QByteArray oldData_;
};
