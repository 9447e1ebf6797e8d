// restore: a backup put back into the alias's database while programs may have it open.
#include "Tool.h"
#include "db/Database.h"

#include <QDateTime>
#include <QFileInfo>
#include <sys/stat.h>

namespace tool
{

int restore(const QString& path, const Options& options)
{
    const QFileInfo source(path);
    if (!source.isFile() || !source.isReadable()) {
        say(QStringLiteral("kartoteka-db: ") + openFailure(path));
        return Refused;
    }
    // Opened as every command opens it: the alias checked, the file made if it is missing.
    const QString live = db::Database::forAlias(options.alias)->filePath();
    db::Database::closeAll();
    struct stat from {
    };
    struct stat to {
    };
    if (::stat(QFile::encodeName(path).constData(), &from) == 0 &&
        ::stat(QFile::encodeName(live).constData(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino) {
        say(QStringLiteral("kartoteka-db: %1 — это и есть файл базы данных псевдонима «%2»")
                .arg(path, options.alias));
        return Refused;
    }
    // A damaged file, or one of another layout, never takes the cards' place.
    const QStringList faults = databaseFaults(options.alias, source.absoluteFilePath());
    if (!faults.isEmpty()) {
        for (const QString& fault : faults)
            say(QStringLiteral("%1: %2").arg(path, fault));
        say(QStringLiteral("kartoteka-db: база данных не восстановлена: в копии %1 "
                           "неисправностей: %2; база данных не изменена")
                .arg(path)
                .arg(faults.size()));
        return Refused;
    }
    // What it replaces stays beside it, as private as the database.
    const QString kept = live + QStringLiteral(".before-restore-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (const int made = backup(kept, options); made != Done) {
        say(QStringLiteral("kartoteka-db: база данных не восстановлена: не удалось сохранить "
                           "её прежнее содержимое; база данных не изменена"));
        return made;
    }

    // Stopped before the copy begins, nothing is changed; once begun, it is one transaction
    // and goes to its end.
    if (interrupted()) {
        QFile::remove(kept);
        say(QStringLiteral("kartoteka-db: прервано; база данных не изменена"));
        return Interrupted;
    }
    try {
        db::Database::makeEngine(options.alias, db::EngineOptions::Mode::Existing)->restore(path);
    } catch (const db::Error& error) {
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return Refused;
    }
    print(
        QStringLiteral("%1: восстановлена из %2; прежнее содержимое — в %3").arg(live, path, kept));
    return Done;
}

} // namespace tool
