#include "Journal.h"

#include "SqliteEngine.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace db::sqlite
{

namespace
{

// The table whose one row, while a transaction holds it, lets that transaction remove
// journal entries; the tool's prune writes and removes it inside its own transaction, so no
// other connection ever sees it.
constexpr const char* pruningTable = "JOURNAL PRUNING";

// Tables whose key is a personnel number of the card index: the card and its history.
bool keyIsPersonnelNumber(const char* table)
{
    for (const char* name : {"PRESCARD.DB", "OTPUSK.DB", "OTPUSK1.DB", "NASNACH.DB"}) {
        if (qstrcmp(table, name) == 0)
            return true;
    }
    return false;
}

QString literal(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

struct SchemaObject {
    QString type; // table, index or trigger
    QString name;
    QString sql;
    QString onTable = {};    // a trigger's table
    QString earlierSql = {}; // as the previous version made it: still whole, made anew on opening
};

// How a journal entry's CHANGES is put together: as text (this version), or by the JSON
// functions (the previous version, whose triggers check still accepts).
enum class Changes { Text, JsonFunctions };

const char* actionInsert = "добавление";
const char* actionUpdate = "изменение";
const char* actionDelete = "удаление";

// One trigger's INSERT INTO the journal for a row of `table`; `oldRow` and `newRow` are
// "OLD", "NEW" or empty for the side the write does not have.
QString journalInsert(const TableDef& table, const char* action, const QString& oldRow,
                      const QString& newRow, Changes changes)
{
    const QString row = newRow.isEmpty() ? oldRow : newRow;
    const QString key = table.keyField >= 0
                            ? row + QLatin1Char('.') + quoted(table.fields[table.keyField].name)
                            : QStringLiteral("NULL");
    // {"FIELD":[old,new],...} of the fields whose value the write changed. Put together as text,
    // it costs a fraction of what the JSON functions took to build an object of every field and
    // drop the members whose value is null, for the same text.
    QStringList members;
    for (const FieldDef& field : table.fields) {
        const QString name = quoted(field.name);
        const QString from = oldRow.isEmpty() ? QStringLiteral("NULL") : oldRow + u'.' + name;
        const QString to = newRow.isEmpty() ? QStringLiteral("NULL") : newRow + u'.' + name;
        if (changes == Changes::JsonFunctions) {
            members << QStringLiteral("%1, CASE WHEN %2 IS NOT %3 THEN json_array(%2, %3) END")
                           .arg(literal(QString::fromUtf8(field.name)), from, to);
            continue;
        }
        QString member = QString::fromUtf8(field.name);
        member.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        members << QStringLiteral(
                       "CASE WHEN %2 IS NOT %3 THEN %1 || json_array(%2, %3) ELSE '' END")
                       .arg(literal(QStringLiteral(",\"%1\":").arg(member)), from, to);
    }
    const QString object = changes == Changes::JsonFunctions
                               ? QStringLiteral("json_patch('{}', json_object(%1))")
                                     .arg(members.join(QStringLiteral(", ")))
                               : QStringLiteral("'{' || substr(%1, 2) || '}'")
                                     .arg(members.join(QStringLiteral(" || ")));
    // char() without arguments is SQLite's own and gives an empty text; the connections of
    // this program and its tool replace it with one that gives the login name, so the same
    // trigger works in any program that writes the file.
    return QStringLiteral(
               "INSERT INTO \"JOURNAL\" (\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", \"ROW\", "
               "\"KEY\", \"NUMBER ID\", \"CHANGES\") VALUES (strftime('%Y-%m-%d %H:%M:%S', "
               "'now', 'localtime'), char(), %1, %2, %3.rowid, %4, %5, %6);")
        .arg(literal(QString::fromUtf8(table.name)), literal(QString::fromUtf8(action)), row, key,
             keyIsPersonnelNumber(table.name) ? key : QStringLiteral("NULL"), object);
}

QString triggerName(const TableDef& table, const char* what)
{
    return QString::fromUtf8(table.name) + QStringLiteral(" journal ") + QLatin1String(what);
}

std::vector<SchemaObject> expectedObjects()
{
    std::vector<SchemaObject> out;
    const QString journal = quoted(journalTable().name);
    out.push_back({QStringLiteral("table"), QStringLiteral("JOURNAL"),
                   QStringLiteral("CREATE TABLE %1 (\"ENTRY\" INTEGER PRIMARY KEY, \"TIME\" TEXT, "
                                  "\"OFFICER\" TEXT, \"TABLE\" TEXT, \"ACTION\" TEXT, \"ROW\" "
                                  "INTEGER, \"KEY\" INTEGER, \"NUMBER ID\" INTEGER, \"CHANGES\" "
                                  "TEXT)")
                       .arg(journal)});
    out.push_back(
        {QStringLiteral("index"), QStringLiteral("JOURNAL number"),
         QStringLiteral("CREATE INDEX \"JOURNAL number\" ON %1 (\"NUMBER ID\")").arg(journal)});
    out.push_back({QStringLiteral("table"), QString::fromUtf8(pruningTable),
                   QStringLiteral("CREATE TABLE %1 (\"BY\" TEXT)").arg(quoted(pruningTable))});
    for (const char* what : {"UPDATE", "DELETE"}) {
        const QString name =
            QStringLiteral("JOURNAL kept on ") + QString::fromLatin1(what).toLower();
        out.push_back(
            {QStringLiteral("trigger"), name,
             QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN NOT EXISTS (SELECT 1 FROM %4) "
                            "BEGIN SELECT RAISE(ABORT, 'Записи журнала изменений нельзя изменять "
                            "или удалять'); END")
                 .arg(quoted(name.toUtf8().constData()), QLatin1String(what), journal,
                      quoted(pruningTable))});
    }
    for (const TableDef& table : allTables()) {
        const QString on = quoted(table.name);
        const auto trigger = [&](const char* what, const QString& when, const QString& oldRow,
                                 const QString& newRow, const char* action) {
            const QString name = triggerName(table, what);
            const auto sql = [&](Changes changes) {
                return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3%4 BEGIN %5 END")
                    .arg(quoted(name.toUtf8().constData()), QString::fromLatin1(what).toUpper(), on,
                         when, journalInsert(table, action, oldRow, newRow, changes));
            };
            out.push_back({QStringLiteral("trigger"), name, sql(Changes::Text),
                           QString::fromUtf8(table.name), sql(Changes::JsonFunctions)});
        };
        trigger("insert", QString(), QString(), QStringLiteral("NEW"), actionInsert);
        // A change that leaves every value as it was changes nothing worth a record.
        QStringList changed;
        for (const FieldDef& field : table.fields)
            changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(quoted(field.name));
        trigger("update", QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR ")),
                QStringLiteral("OLD"), QStringLiteral("NEW"), actionUpdate);
        trigger("delete", QString(), QStringLiteral("OLD"), QString(), actionDelete);
    }
    return out;
}

QHash<QString, SchemaObject> existingObjects(QSqlQuery& q)
{
    QHash<QString, SchemaObject> out;
    while (q.next()) {
        const SchemaObject object{q.value(0).toString(), q.value(1).toString(),
                                  q.value(2).toString()};
        out.insert(object.name, object);
    }
    q.finish();
    return out;
}

constexpr const char* schemaQuery =
    "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'index', 'trigger')";

// The statements that bring the file's journal to what this version makes, none when it is.
QStringList missingStatements(const QHash<QString, SchemaObject>& existing)
{
    QStringList out;
    for (const SchemaObject& want : expectedObjects()) {
        const auto found = existing.constFind(want.name);
        if (found != existing.constEnd() && found->type == want.type && found->sql == want.sql)
            continue;
        if (found != existing.constEnd()) {
            // A table keeps its entries whatever its layout; check reports it. A trigger or
            // an index of an older version is made again.
            if (want.type == QLatin1String("table") || found->type != want.type)
                continue;
            out << QStringLiteral("DROP %1 %2")
                       .arg(want.type.toUpper(), quoted(want.name.toUtf8().constData()));
        }
        out << want.sql;
    }
    return out;
}

void loginNameFunction(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* name = static_cast<const QByteArray*>(sqlite3_user_data(context));
    sqlite3_result_text(context, name->constData(), int(name->size()), SQLITE_STATIC);
}

} // namespace

QString loginName()
{
    // The account the system let in, not a variable of the environment anyone may set.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

void registerJournalFunctions(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    sqlite3* sqlite = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        throw Error(
            QStringLiteral("Cannot prepare the journal of changes: not an SQLite database"));
    static const QByteArray name = loginName().toUtf8();
    const int result = sqlite3_create_function_v2(sqlite, "char", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                                  const_cast<QByteArray*>(&name),
                                                  &loginNameFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw Error(QStringLiteral("Cannot prepare the journal of changes: %1")
                        .arg(QString::fromUtf8(sqlite3_errstr(result))));
}

QStringList journalSchema()
{
    QStringList out;
    for (const SchemaObject& object : expectedObjects())
        out << object.sql;
    return out;
}

QStringList journalFaults(const QSqlDatabase& connection)
{
    QSqlQuery q(connection);
    if (!q.exec(QString::fromLatin1(schemaQuery)))
        return {};
    const QHash<QString, SchemaObject> existing = existingObjects(q);
    if (!existing.contains(QStringLiteral("JOURNAL")))
        return {QStringLiteral("журнала изменений нет; его добавляют программа, открыв файл, "
                               "и kartoteka-db init")};
    QStringList out;
    for (const SchemaObject& want : expectedObjects()) {
        const auto found = existing.constFind(want.name);
        // A missing table is a fault of its own, and its triggers went with it.
        if (!want.onTable.isEmpty() && !existing.contains(want.onTable))
            continue;
        const QString what = want.type == QLatin1String("table") ? QStringLiteral("таблицы")
                             : want.type == QLatin1String("index") ? QStringLiteral("индекса")
                                                                   : QStringLiteral("триггера");
        if (found == existing.constEnd())
            out << QStringLiteral("журнал изменений: нет %1 %2").arg(what, want.name);
        else if (found->type != want.type ||
                 (found->sql != want.sql && found->sql != want.earlierSql))
            out << QStringLiteral("журнал изменений: %1 %2 не такой, как его делает эта версия")
                       .arg(want.type == QLatin1String("table")   ? QStringLiteral("таблица")
                            : want.type == QLatin1String("index") ? QStringLiteral("индекс")
                                                                  : QStringLiteral("триггер"),
                            want.name);
    }
    return out;
}

QString journalTime(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

void SqliteEngine::ensureJournal()
{
    const auto missing = [&] {
        QSqlQuery& q = statement(QString::fromLatin1(schemaQuery));
        exec(q);
        return missingStatements(existingObjects(q));
    };
    // A file whose journal is whole is only read: opening it waits for no other program.
    if (missing().isEmpty())
        return;
    // Read again with the write lock held: a second program adding the journal at this
    // moment is wholly before or after.
    begin();
    try {
        for (const QString& sql : missing())
            exec(sql);
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

qint64 SqliteEngine::pruneJournal(const QDate& day)
{
    begin();
    try {
        const QString before = journalTime(day);
        QSqlQuery& count =
            statement(QStringLiteral("SELECT count(*) FROM \"JOURNAL\" WHERE \"TIME\" < ?"));
        count.addBindValue(before);
        exec(count);
        const qint64 removed = count.next() ? count.value(0).toLongLong() : 0;
        count.finish();
        // The pruning's own entry comes first and stays, so the entries' numbers keep growing
        // whatever is removed.
        execOnce(QStringLiteral("INSERT INTO \"JOURNAL\" (\"TIME\", \"OFFICER\", \"TABLE\", "
                                "\"ACTION\", \"CHANGES\") VALUES (strftime('%Y-%m-%d %H:%M:%S', "
                                "'now', 'localtime'), char(), 'JOURNAL', 'очистка журнала', "
                                "json_object('before', ?, 'removed', ?))"),
                 {day.toString(QStringLiteral("yyyy-MM-dd")), removed});
        execOnce(QStringLiteral("INSERT INTO %1 VALUES (?)").arg(quoted(pruningTable)),
                 {loginName()});
        execOnce(QStringLiteral("DELETE FROM \"JOURNAL\" WHERE \"TIME\" < ? AND \"ENTRY\" < "
                                "(SELECT max(\"ENTRY\") FROM \"JOURNAL\")"),
                 {before});
        exec(QStringLiteral("DELETE FROM %1").arg(quoted(pruningTable)));
        commit();
        return removed;
    } catch (...) {
        rollback();
        throw;
    }
}

} // namespace db::sqlite
