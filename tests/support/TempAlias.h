#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Points the alias "s" at a fresh temporary directory for the life of the object: sets
// XDG_CONFIG_HOME and XDG_DATA_HOME to folders inside it and forgets open aliases, so every
// test starts on an empty database and leaves nothing behind.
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
    // program would; false (with a warning saying why) when one of them fails.
    bool writeAsAnotherProgram(const QStringList& statements) const;

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_;
    QByteArray oldData_;
};
