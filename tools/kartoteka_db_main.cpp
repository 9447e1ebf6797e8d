// kartoteka-db: the table engine's own administration from the command line.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

namespace
{

void out(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

int usage()
{
    std::fputs("usage: kartoteka-db where [alias]\n"
               "       kartoteka-db set-alias ALIAS DIRECTORY\n"
               "       kartoteka-db tables [alias]\n",
               stderr);
    return 2;
}

int setAlias(const QString& alias, const QString& directory)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/kartoteka");
    if (!QDir().mkpath(config)) {
        out(QStringLiteral("cannot create %1").arg(config));
        return 1;
    }
    QSettings ini(config + QStringLiteral("/aliases.ini"), QSettings::IniFormat);
    ini.setValue(alias + QStringLiteral("/path"), QFileInfo(directory).absoluteFilePath());
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        out(QStringLiteral("cannot write %1").arg(ini.fileName()));
        return 1;
    }
    out(QStringLiteral("%1 -> %2").arg(alias, db::Database::aliasDirectory(alias)));
    return 0;
}

int tables(const QString& alias)
{
    for (const db::TableDef& def : db::allTables()) {
        db::Table table(QString::fromUtf8(def.name), nullptr, alias);
        table.SetActive(true);
        out(QStringLiteral("%1\t%2").arg(QString::fromUtf8(def.name)).arg(table.RecordCount()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args[0];
    const QString alias = args.value(1, QStringLiteral("s"));
    try {
        if (command == QLatin1String("where") && args.size() <= 2) {
            out(db::Database::aliasDirectory(alias));
            out(db::Database::aliasDirectory(alias) + QLatin1Char('/') + db::Database::fileName());
            return 0;
        }
        if (command == QLatin1String("set-alias") && args.size() == 3)
            return setAlias(args[1], args[2]);
        if (command == QLatin1String("tables") && args.size() <= 2)
            return tables(alias);
    } catch (const db::Error& error) {
        out(error.text());
        return 1;
    }
    return usage();
}
