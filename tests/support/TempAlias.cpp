#include "TempAlias.h"

#include "db/Database.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

TempAlias::TempAlias() : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
{
    db::Database::closeAll();
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + QStringLiteral("/data")));
}

TempAlias::~TempAlias()
{
    db::Database::closeAll();
    qputenv("XDG_CONFIG_HOME", oldConfig_);
    qputenv("XDG_DATA_HOME", oldData_);
}

QString TempAlias::aliasDirectory() const
{
    return db::Database::aliasDirectory(QStringLiteral("s"));
}

QString TempAlias::databaseFile() const
{
    return aliasDirectory() + QLatin1Char('/') + db::Database::fileName();
}

void TempAlias::pointAliasAt(const QString& directory) const
{
    QDir(dir_.path()).mkpath(QStringLiteral("config/kartoteka"));
    const QString failure =
        db::writeAliasPath(dir_.path() + QStringLiteral("/config/kartoteka/aliases.ini"),
                           QStringLiteral("s"), directory);
    if (!failure.isEmpty())
        qFatal("%s", qPrintable(failure));
    db::Database::closeAll(); // the next opening resolves the alias anew
}

bool TempAlias::writeAsAnotherProgram(const QStringList& statements) const
{
    const QString name = QStringLiteral("another program");
    bool done = true;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(databaseFile());
        done = connection.open();
        QSqlQuery query(connection);
        for (const QString& statement : statements) {
            if (!done)
                break;
            done = query.exec(statement);
            if (!done)
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}
