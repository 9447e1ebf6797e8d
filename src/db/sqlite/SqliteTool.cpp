// The tool's commands on the file: a consistent copy, and the check of its integrity and layout.
#include "Journal.h"
#include "SearchIndex.h"
#include "SqliteEngine.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace db::sqlite
{

void SqliteEngine::backup(const QString& path, const std::function<bool()>& stop)
{
    // SQLite keeps a journal beside the copy while it writes it.
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString journal = target + QStringLiteral("-journal");
    const bool journalThere = QFileInfo::exists(journal);
    // A long copy stops soon after `stop` says so.
    const QVariant handle = connection_.driver()->handle();
    sqlite3* sqlite = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                          ? *static_cast<sqlite3* const*>(handle.constData())
                          : nullptr;
    if (sqlite && stop)
        sqlite3_progress_handler(
            sqlite, 1000,
            [](void* asked) {
                return (*static_cast<const std::function<bool()>*>(asked))() ? 1 : 0;
            },
            const_cast<std::function<bool()>*>(&stop));
    // The copy is written whole from one read transaction, so a running program's writes are
    // either in it or not.
    QSqlQuery copy(connection_);
    copy.prepare(QStringLiteral("VACUUM INTO ?"));
    copy.addBindValue(target);
    const bool copied = copy.exec();
    if (sqlite)
        sqlite3_progress_handler(sqlite, 0, nullptr, nullptr);
    if (copied)
        return;
    const QString failure = copy.lastError().databaseText();
    copy.finish();
    if (!journalThere)
        QFile::remove(journal);
    throw EngineError(classify(copy.lastError()), failure);
}

QStringList SqliteEngine::checkCopy(const QString& path)
{
    EngineOptions options = options_;
    options.mode = EngineOptions::Mode::ReadOnly;
    SqliteEngine copy(options, path);
    try {
        copy.connect();
    } catch (const Error& error) {
        return {QStringLiteral("не удаётся открыть файл: ") + error.text()};
    }
    // The journal aside: the program adds and mends it when it opens the file.
    return copy.tableFaults();
}

QStringList SqliteEngine::check()
{
    QStringList faults = tableFaults();
    faults << journalFaults(connection_);
    return faults;
}

QStringList SqliteEngine::tableFaults()
{
    QStringList faults;
    QSqlQuery q(connection_);
    const bool readable = q.exec(QStringLiteral("PRAGMA integrity_check"));
    if (!readable) {
        faults << QStringLiteral("проверка целостности не выполнена: ") +
                      q.lastError().databaseText();
    } else {
        while (q.next()) {
            // One row per fault, some of several lines.
            for (const QString& line : q.value(0).toString().split(u'\n', Qt::SkipEmptyParts)) {
                if (line != QLatin1String("ok") &&
                    !line.startsWith(QLatin1String("*** in database")))
                    faults << QStringLiteral("целостность: ") + line;
            }
        }
    }
    // A file SQLite cannot read at all has no layout to compare.
    for (const TableDef& def : readable ? allTables() : std::span<const TableDef>()) {
        const QString table = QString::fromUtf8(def.name);
        QSqlQuery info(connection_);
        info.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        info.addBindValue(table);
        if (!info.exec()) {
            faults << QStringLiteral("%1: не удаётся прочитать структуру таблицы: %2")
                          .arg(table, info.lastError().databaseText());
            continue;
        }
        QList<std::pair<QString, QString>> columns;
        while (info.next())
            columns.append({info.value(0).toString(), info.value(1).toString()});
        if (columns.isEmpty()) {
            faults << QStringLiteral("%1: таблицы нет").arg(table);
            continue;
        }
        for (std::size_t i = 0; i < std::max(def.fields.size(), std::size_t(columns.size())); ++i) {
            if (i >= def.fields.size()) {
                faults << QStringLiteral("%1: поля %2 %3 нет в известной структуре")
                              .arg(table)
                              .arg(i + 1)
                              .arg(columns[qsizetype(i)].first);
                break;
            }
            const QString want = QString::fromUtf8(def.fields[i].name);
            const QString type =
                def.fields[i].isNumber() ? QStringLiteral("INTEGER") : QStringLiteral("TEXT");
            if (qsizetype(i) >= columns.size()) {
                faults << QStringLiteral("%1: нет поля %2 %3").arg(table).arg(i + 1).arg(want);
                break;
            }
            const auto& [have, haveType] = columns[qsizetype(i)];
            if (have != want || haveType.compare(type, Qt::CaseInsensitive) != 0) {
                faults << QStringLiteral("%1: поле %2 — %3 %4, а должно быть %5 %6")
                              .arg(table)
                              .arg(i + 1)
                              .arg(have, haveType, want, type);
                break;
            }
        }
        if (def.keyField < 0)
            continue;
        // The key's index, unique where the table's key is.
        QSqlQuery index(connection_);
        index.prepare(QStringLiteral("SELECT il.\"unique\" FROM pragma_index_list(?) AS il "
                                     "JOIN pragma_index_info(il.name) AS ii WHERE ii.name = ?"));
        index.addBindValue(table);
        index.addBindValue(QString::fromUtf8(def.fields[def.keyField].name));
        bool found = false;
        bool unique = false;
        if (index.exec()) {
            while (index.next()) {
                found = true;
                unique = unique || index.value(0).toInt() == 1;
            }
        }
        if (!found)
            faults << QStringLiteral("%1: нет индекса по полю %2")
                          .arg(table, QString::fromUtf8(def.fields[def.keyField].name));
        else if (def.key == KeyKind::Unique && !unique)
            faults << QStringLiteral("%1: индекс по полю %2 не требует уникальности ключей")
                          .arg(table, QString::fromUtf8(def.fields[def.keyField].name));
    }
    if (faults.isEmpty())
        faults << checkSearchIndex();
    return faults;
}

QStringList SqliteEngine::checkSearchIndex()
{
    // SQLite runs FTS5's check as a write (nothing is written: it is rolled back), so it takes
    // a connection that may write; a file this user cannot write to is left unchecked, as the
    // program leaves its index alone there.
    if (!QFileInfo(filePath_).isWritable())
        return {};
    const QString name = connectionName_ + QStringLiteral(" index check");
    QStringList faults;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(filePath_);
        connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(5000));
        if (connection.open())
            faults = search_index::check(connection);
    }
    QSqlDatabase::removeDatabase(name);
    return faults;
}

} // namespace db::sqlite
