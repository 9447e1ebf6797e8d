#include "Journal.h"

#include "Layout.h"
#include "Roles.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QSqlQuery>

namespace db::postgres
{

namespace
{

const char* actionInsert = "добавление";
const char* actionUpdate = "изменение";
const char* actionDelete = "удаление";
const char* actionEmpty = "очистка таблицы";

// The journal's clock: the server's time, in the time zone the database's layout was made in,
// so that the entries of every workstation read alike whatever zone its session names.
const QString timeFunction = QStringLiteral("kartoteka_journal_time");

struct TriggerKind {
    const char* name;      // the trigger's name after the table's
    const char* event;     // what fires it
    const char* function;  // the function it runs
    const char* reference; // its transition tables
};

// A table emptied at once (TRUNCATE, which the owner alone may do) is one entry, made before
// the rows go so that it can say how many went.
const QString emptiedFunction = QStringLiteral("kartoteka_journal_emptied");
constexpr const char* emptiedTrigger = "journal truncate";

constexpr TriggerKind triggerKinds[] = {
    {"journal insert", "INSERT", "kartoteka_journal_added", "NEW TABLE AS added"},
    {"journal update", "UPDATE", "kartoteka_journal_changed",
     "OLD TABLE AS removed NEW TABLE AS added"},
    {"journal delete", "DELETE", "kartoteka_journal_removed", "OLD TABLE AS removed"},
};

// Tables whose key is a personnel number of the card index: the card and its history.
bool keyIsPersonnelNumber(const TableDef& table)
{
    for (const char* name : {"PRESCARD.DB", "OTPUSK.DB", "OTPUSK1.DB", "NASNACH.DB"}) {
        if (qstrcmp(table.name, name) == 0)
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

QString triggerName(const TableDef& table, const TriggerKind& kind)
{
    return QString::fromUtf8(table.name) + QLatin1Char(' ') + QLatin1String(kind.name);
}

// The journal's columns: the fields of the embedded file's journal, in its order, and the
// identity last, of which the entry's number is a copy.
struct Column {
    const char* name;
    const char* type; // as information_schema names it
    const char* definition;
};

constexpr Column journalColumns[] = {
    {"ENTRY", "bigint", "bigint GENERATED ALWAYS AS (rowid) STORED"},
    // Text as "2026-12-31 09:05:00", compared by code point, as the embedded file holds it.
    {"TIME", "character varying", "varchar(19) COLLATE \"C\" NOT NULL"},
    {"OFFICER", "character varying", "varchar(64)"},
    {"TABLE", "character varying", "varchar(20)"},
    {"ACTION", "character varying", "varchar(20)"},
    {"ROW", "bigint", "bigint"},
    {"KEY", "integer", "integer"},
    {"NUMBER ID", "integer", "integer"},
    {"CHANGES", "json", "json NOT NULL"},
    {"rowid", "bigint", "bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"},
};

QString journalName()
{
    return quoted(journalTable().name);
}

// The head of the INSERT that each trigger's function runs, and its SELECT's first columns
// for a row `r` whose fields are the json `j`.
QString entryInsert(const char* action)
{
    return QStringLiteral("INSERT INTO %1 (\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", \"ROW\", "
                          "\"KEY\", \"NUMBER ID\", \"CHANGES\") SELECT at, session_user, "
                          "TG_TABLE_NAME, %2, r.rowid, (v.j ->> TG_ARGV[0])::integer, CASE WHEN "
                          "TG_ARGV[1] = 'number' THEN (v.j ->> TG_ARGV[0])::integer END, ")
        .arg(journalName(), literal(QString::fromUtf8(action)));
}

// A trigger function's text: `select` is the rest of the INSERT's SELECT.
QString triggerFunction(const char* name, const QString& schema, const QString& select)
{
    return QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                          "SET search_path = %2, pg_temp AS $$ DECLARE at varchar := %3(); BEGIN "
                          "%4; RETURN NULL; END $$")
        .arg(QLatin1String(name), schema, timeFunction, select);
}

// Whether init has made the roles and the connection's user may act as the owner (a
// superuser, or an administrator init has made a member of it). An administrator's first init
// makes the journal before it joins the owner role: the roles' set-up that follows gives the
// rights then.
bool actsAsOwner(Connection& connection)
{
    return connection
        .value(QStringLiteral("SELECT CASE WHEN (SELECT count(*) FROM pg_roles WHERE rolname IN "
                              "(?, ?, ?)) = 3 THEN (SELECT rolsuper FROM pg_roles WHERE rolname = "
                              "current_user) OR pg_has_role(current_user, ?, 'MEMBER') ELSE "
                              "false END"),
               {ownerRole(), officerRole(), viewerRole(), ownerRole()})
        .toBool();
}

QString emptiedTriggerName(const TableDef& table)
{
    return QString::fromUtf8(table.name) + QLatin1Char(' ') + QLatin1String(emptiedTrigger);
}

bool hasEmptiedFunction(Connection& connection)
{
    return !connection
                .value(QStringLiteral("SELECT to_regprocedure(?)::text"),
                       {emptiedFunction + QStringLiteral("()")})
                .isNull();
}

// The layout's step from which each table's rows are journalled on insert and deletion by a
// function of the table's own, which names its fields, instead of one reading any table's rows
// through json.
constexpr int tableFunctionsStep = 4;

// Whether the kind of trigger runs a function of the table's own at that step of the layout.
bool ownFunction(const TriggerKind& kind, int version)
{
    return version >= tableFunctionsStep && &kind != &triggerKinds[1];
}

// The function a trigger of the kind on the table runs at that step of the layout.
QString functionName(const TableDef& table, const TriggerKind& kind, int version)
{
    return ownFunction(kind, version) ? triggerName(table, kind) : QLatin1String(kind.function);
}

// The journal's functions at that step of the layout.
QStringList functionNames(int version)
{
    QStringList out{timeFunction};
    for (const TriggerKind& kind : triggerKinds) {
        if (!ownFunction(kind, version)) {
            out << QLatin1String(kind.function);
            continue;
        }
        for (const TableDef& table : allTables())
            out << triggerName(table, kind);
    }
    return out;
}

// A function's name as SQL names it in ALTER, REVOKE and DROP.
QString functionSql(const QString& name)
{
    return quoted(name.toUtf8().constData()) + QStringLiteral("()");
}

// The journal's functions the database holds now, of either step.
QStringList presentFunctions(Connection& connection)
{
    QStringList present;
    for (const QString& name :
         functionNames(tableFunctionsStep - 1) + functionNames(tableFunctionsStep).mid(1)) {
        if (!present.contains(name) &&
            !connection
                 .value(QStringLiteral("SELECT to_regprocedure(?)::text"), {functionSql(name)})
                 .isNull())
            present << name;
    }
    return present;
}

// A JSON string's text for a declared name: the names are ASCII, and a quote or a backslash
// would be escaped as JSON escapes them.
QString jsonName(const char* name)
{
    QString out = QString::fromUtf8(name);
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// A trigger function of the journal is there and runs as its owner with a search_path of its
// own; what is wrong with it goes to `faults`.
void checkFunction(Connection& connection, const QString& function, QStringList& faults)
{
    const QVariant sound = connection.value(
        QStringLiteral("SELECT p.prorettype <> 'trigger'::regtype OR (p.prosecdef AND "
                       "p.proconfig IS NOT NULL) FROM pg_proc p WHERE p.proname = ? AND "
                       "p.pronamespace = current_schema()::regnamespace"),
        {function});
    if (sound.isNull())
        faults << QStringLiteral("журнал изменений: нет функции %1()").arg(function);
    else if (!sound.toBool())
        faults << QStringLiteral("журнал изменений: функция %1() не такая, как её делает эта "
                                 "версия")
                      .arg(function);
}

} // namespace

void createJournal(Connection& connection)
{
    QStringList columns;
    for (const Column& column : journalColumns)
        columns << quoted(column.name) + QLatin1Char(' ') + QLatin1String(column.definition);
    const QString journal = journalName();
    connection.run(QStringLiteral("CREATE TABLE %1 (%2)").arg(journal, columns.join(u", ")));
    // The window reads it newest first, by number and by days; pruning, by days.
    connection.run(QStringLiteral("CREATE INDEX \"JOURNAL key\" ON %1 (\"ENTRY\" NULLS FIRST, "
                                  "rowid)")
                       .arg(journal));
    connection.run(
        QStringLiteral("CREATE INDEX \"JOURNAL number\" ON %1 (\"NUMBER ID\")").arg(journal));
    connection.run(QStringLiteral("CREATE INDEX \"JOURNAL time\" ON %1 (\"TIME\")").arg(journal));

    // The zone of the session that makes the layout (the server's own, unless the
    // administrator named another) stays the journal's.
    // Named in the function's text rather than set for each call, so that the server puts the
    // function's expression in place of the call.
    const QString zone =
        connection.value(QStringLiteral("SELECT current_setting('TimeZone')")).toString();
    connection.run(QStringLiteral("CREATE FUNCTION %1() RETURNS varchar LANGUAGE sql STABLE AS $$ "
                                  "SELECT to_char(now() AT TIME ZONE %2, 'YYYY-MM-DD "
                                  "HH24:MI:SS')::varchar $$")
                       .arg(timeFunction, literal(zone)));
    const QString schema = roleIdentifier(
        connection.value(QStringLiteral("SELECT current_schema()::text")).toString());
    // Each row's fields as json, in the table's order; the changed fields as the embedded
    // file writes them, {"FIELD":[old,new],...} in that order without blanks, a field null on
    // both sides left out. The column is json, not jsonb, so that it keeps that text: the
    // window, the tool and a comparison with the file read the same.
    const QString fields = QStringLiteral("CROSS JOIN LATERAL (SELECT to_json(r) AS j) v");
    const QString member = QStringLiteral("to_json(f.key)::text || ':[' || %1 || ']'");
    const QString object = QStringLiteral("'{' || string_agg(%1, ',' ORDER BY f.n) || '}'");
    const QString eachField = QStringLiteral("json_each(%1) WITH ORDINALITY AS f(key, value, n) "
                                             "WHERE f.key <> 'rowid' AND ");
    const auto oneSide = [&](const char* action, const char* table, bool added) {
        return entryInsert(action) +
               QStringLiteral("(SELECT coalesce(%1, '{}')::json FROM %2f.value::text <> 'null') "
                              "FROM %3 r %4 ORDER BY r.rowid")
                   .arg(object.arg(member.arg(added ? QStringLiteral("'null,' || f.value::text")
                                                    : QStringLiteral("f.value::text || ',null'"))),
                        eachField.arg(QStringLiteral("v.j")), QLatin1String(table), fields);
    };
    connection.run(
        triggerFunction(triggerKinds[0].function, schema, oneSide(actionInsert, "added", true)));
    connection.run(triggerFunction(
        triggerKinds[1].function, schema,
        entryInsert(actionUpdate) +
            // The old and the new row's fields paired by their place: a lookup by name would
            // read the new row's json again for each field.
            QStringLiteral("c.changes FROM removed o JOIN added r ON r.rowid = o.rowid %1 CROSS "
                           "JOIN LATERAL (SELECT (%2)::json AS changes FROM json_each(to_json(o)) "
                           "WITH ORDINALITY AS f(key, value, n) JOIN json_each(v.j) WITH "
                           "ORDINALITY AS t(key, value, n) ON t.n = f.n WHERE f.key <> 'rowid' "
                           "AND f.value::text IS DISTINCT FROM t.value::text) c WHERE c.changes "
                           "IS NOT NULL ORDER BY r.rowid")
                .arg(fields, object.arg(member.arg(
                                 QStringLiteral("f.value::text || ',' || t.value::text"))))));
    connection.run(
        triggerFunction(triggerKinds[2].function, schema, oneSide(actionDelete, "removed", false)));
    // A trigger function runs only as a trigger; nobody calls these of their own.
    for (const QString& function : functionNames(tableFunctionsStep - 1))
        connection.run(
            QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(functionSql(function)));

    for (const TableDef& table : allTables()) {
        const QString arguments = QStringLiteral("%1, %2").arg(
            literal(QString::fromUtf8(table.fields[table.keyField].name)),
            keyIsPersonnelNumber(table) ? QStringLiteral("'number'") : QStringLiteral("''"));
        for (const TriggerKind& kind : triggerKinds)
            connection.run(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR "
                                          "EACH STATEMENT EXECUTE FUNCTION %5(%6)")
                               .arg(quoted(triggerName(table, kind).toUtf8().constData()),
                                    QLatin1String(kind.event), quoted(table.name),
                                    QLatin1String(kind.reference), QLatin1String(kind.function),
                                    arguments));
    }
    if (actsAsOwner(connection))
        setJournalRights(connection);
}

void journalByTable(Connection& connection)
{
    const QString schema = roleIdentifier(
        connection.value(QStringLiteral("SELECT current_schema()::text")).toString());
    for (const TableDef& table : allTables()) {
        const QString name = quoted(table.name);
        const QString key = QStringLiteral("r.") + quoted(table.fields[table.keyField].name);
        for (const TriggerKind& kind : triggerKinds) {
            if (!ownFunction(kind, tableFunctionsStep))
                continue;
            const bool added = &kind == &triggerKinds[0];
            // {"FIELD":[null,new],...} of an added row, {"FIELD":[old,null],...} of a removed
            // one, the fields in the table's order, a blank field left out: the text the
            // embedded file's journal holds. A function takes at most a hundred arguments:
            // concat_ws() joins the members in pieces, an empty piece left out.
            QStringList pieces;
            QStringList members;
            const auto endPiece = [&] {
                pieces << QStringLiteral("NULLIF(concat_ws(',', %1), '')").arg(members.join(u", "));
                members.clear();
            };
            for (const FieldDef& field : table.fields) {
                // A number's json is its text. A blank field's member is null, as is anything
                // joined to it, and concat_ws() leaves it out.
                const QString value = (field.isNumber() ? QStringLiteral("r.%1::text")
                                                        : QStringLiteral("to_json(r.%1)::text"))
                                          .arg(quoted(field.name));
                members << QStringLiteral("%1 || %2 || %3")
                               .arg(
                                   literal(jsonName(field.name) + (added ? QStringLiteral(":[null,")
                                                                         : QStringLiteral(":["))),
                                   value,
                                   literal(added ? QStringLiteral("]") : QStringLiteral(",null]")));
                if (members.size() == 90)
                    endPiece();
            }
            if (!members.isEmpty())
                endPiece();
            const QString changes =
                QStringLiteral("('{' || concat_ws(',', %1) || '}')::json").arg(pieces.join(u", "));
            const QString function = triggerName(table, kind);
            connection.run(
                QStringLiteral(
                    "CREATE FUNCTION %1 RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET "
                    "search_path = %2, pg_temp AS $$ DECLARE at varchar := %3(); BEGIN INSERT "
                    "INTO %4 (\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", \"ROW\", \"KEY\", "
                    "\"NUMBER ID\", \"CHANGES\") SELECT at, session_user, TG_TABLE_NAME, %5, "
                    "r.rowid, %6::integer, %7, %8 FROM %9 r ORDER BY r.rowid; RETURN NULL; END $$")
                    .arg(functionSql(function), schema, timeFunction, journalName(),
                         literal(QString::fromUtf8(added ? actionInsert : actionDelete)), key,
                         keyIsPersonnelNumber(table) ? key + QStringLiteral("::integer")
                                                     : QStringLiteral("NULL::integer"),
                         changes, added ? QStringLiteral("added") : QStringLiteral("removed")));
            connection.run(
                QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(functionSql(function)));
            const QString trigger = quoted(triggerName(table, kind).toUtf8().constData());
            connection.run(QStringLiteral("DROP TRIGGER %1 ON %2").arg(trigger, name));
            connection.run(QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR "
                                          "EACH STATEMENT EXECUTE FUNCTION %5")
                               .arg(trigger, QLatin1String(kind.event), name,
                                    QLatin1String(kind.reference), functionSql(function)));
        }
    }
    for (const TriggerKind& kind : triggerKinds) {
        if (ownFunction(kind, tableFunctionsStep))
            connection.run(QStringLiteral("DROP FUNCTION %1()").arg(QLatin1String(kind.function)));
    }
    if (actsAsOwner(connection))
        setJournalRights(connection);
}

void journalEmptying(Connection& connection)
{
    const QString schema = roleIdentifier(
        connection.value(QStringLiteral("SELECT current_schema()::text")).toString());
    // The rows are counted under TRUNCATE's own lock, which no other write gets past.
    connection.run(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY "
                                  "DEFINER SET search_path = %2, pg_temp AS $$ DECLARE removed "
                                  "bigint; BEGIN EXECUTE format('SELECT count(*) FROM %I.%I', "
                                  "TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO removed; INSERT INTO %3 "
                                  "(\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", "
                                  "\"CHANGES\") VALUES (%4(), session_user, TG_TABLE_NAME, %5, "
                                  "('{\"removed\":' || removed || '}')::json); RETURN NULL; END "
                                  "$$")
                       .arg(emptiedFunction, schema, journalName(), timeFunction,
                            literal(QString::fromUtf8(actionEmpty))));
    connection.run(QStringLiteral("REVOKE ALL ON FUNCTION %1() FROM PUBLIC").arg(emptiedFunction));
    for (const TableDef& table : allTables())
        connection.run(QStringLiteral("CREATE TRIGGER %1 BEFORE TRUNCATE ON %2 FOR EACH "
                                      "STATEMENT EXECUTE FUNCTION %3()")
                           .arg(quoted(emptiedTriggerName(table).toUtf8().constData()),
                                quoted(table.name), emptiedFunction));
    // It reads the tables as its owner: it goes to the owner role with them (where the
    // roles' set-up has not given them yet, init gives both).
    const bool tablesAreTheOwners =
        connection
            .value(QStringLiteral("SELECT pg_get_userbyid(relowner)::text = ? FROM pg_class "
                                  "WHERE oid = to_regclass(?)"),
                   {ownerRole(), quoted(allTables().front().name)})
            .toBool();
    if (tablesAreTheOwners && actsAsOwner(connection))
        connection.run(QStringLiteral("ALTER FUNCTION %1() OWNER TO %2")
                           .arg(emptiedFunction, roleIdentifier(ownerRole())));
}

void setJournalRights(Connection& connection)
{
    const QString owner = roleIdentifier(ownerRole());
    const QString officer = roleIdentifier(officerRole());
    const QString viewer = roleIdentifier(viewerRole());
    const QString journal = journalName();
    // The identity's sequence goes with the table.
    connection.run(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(journal, owner));
    connection.run(
        QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2, %3").arg(journal, officer, viewer));
    connection.run(QStringLiteral("GRANT SELECT ON %1 TO %2, %3").arg(journal, officer, viewer));
    // The triggers' functions write the journal as its owner, whoever's write fires them.
    for (const QString& function : presentFunctions(connection))
        connection.run(
            QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(functionSql(function), owner));
    // Made by a later step of the layout than the journal.
    if (hasEmptiedFunction(connection))
        connection.run(
            QStringLiteral("ALTER FUNCTION %1() OWNER TO %2").arg(emptiedFunction, owner));
}

QStringList checkJournalEmptying(Connection& connection)
{
    QStringList faults;
    checkFunction(connection, emptiedFunction, faults);
    for (const TableDef& table : allTables()) {
        if (connection.value(QStringLiteral("SELECT to_regclass(?)::text"), {quoted(table.name)})
                .isNull())
            continue;
        const QString name = emptiedTriggerName(table);
        if (connection
                .value(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = "
                                      "t.tgfoid WHERE t.tgrelid = to_regclass(?) AND t.tgname = ? "
                                      "AND p.proname = ? AND t.tgenabled <> 'D'"),
                       {quoted(table.name), name, emptiedFunction})
                .isNull())
            faults << QStringLiteral("%1: нет записи в журнал изменений (триггер «%2»)")
                          .arg(QString::fromUtf8(table.name), name);
    }
    return faults;
}

QStringList checkJournal(Connection& connection, int version)
{
    QStringList faults;
    QSqlQuery columns = connection.run(
        QStringLiteral("SELECT column_name::text, data_type::text FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND table_name = ? ORDER BY "
                       "ordinal_position"),
        {QString::fromUtf8(journalTable().name)});
    QStringList have;
    while (columns.next())
        have << columns.value(0).toString() + QLatin1Char(' ') + columns.value(1).toString();
    if (have.isEmpty())
        return {QStringLiteral("журнал изменений: таблицы JOURNAL нет; её добавляет "
                               "kartoteka-db migrate")};
    QStringList want;
    for (const Column& column : journalColumns)
        want << QLatin1String(column.name) + QLatin1Char(' ') + QLatin1String(column.type);
    if (have != want)
        faults << QStringLiteral("журнал изменений: поля таблицы JOURNAL — %1, а должны быть %2")
                      .arg(have.join(QStringLiteral(", ")), want.join(QStringLiteral(", ")));

    for (const QString& function : functionNames(version)) {
        checkFunction(connection, function, faults);
    }
    for (const TableDef& table : allTables()) {
        // A missing table is a fault of its own, and its triggers went with it.
        if (connection.value(QStringLiteral("SELECT to_regclass(?)::text"), {quoted(table.name)})
                .isNull())
            continue;
        for (const TriggerKind& kind : triggerKinds) {
            const QString name = triggerName(table, kind);
            if (connection
                    .value(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = "
                                          "t.tgfoid WHERE t.tgrelid = to_regclass(?) AND "
                                          "t.tgname = ? AND p.proname = ? AND t.tgenabled <> "
                                          "'D'"),
                           {quoted(table.name), name, functionName(table, kind, version)})
                    .isNull())
                faults << QStringLiteral("%1: нет записи в журнал изменений (триггер «%2»)")
                              .arg(QString::fromUtf8(table.name), name);
        }
    }
    return faults;
}

qint64 pruneJournal(Connection& connection, const QDate& day)
{
    const bool owner =
        connection
            .value(QStringLiteral("SELECT r.rolsuper OR CASE WHEN EXISTS (SELECT 1 FROM pg_roles "
                                  "WHERE rolname = ?) THEN pg_has_role(current_user, ?, 'USAGE') "
                                  "ELSE false END FROM pg_roles r WHERE r.rolname = current_user"),
                   {ownerRole(), ownerRole()})
            .toBool();
    if (!owner)
        throw Error(
            QStringLiteral("Старые записи журнала изменений базы данных %1 удаляет только "
                           "её владелец (член роли %2); пользователь %3 — не он")
                .arg(serverName(connection.settings()), ownerRole(),
                     connection.value(QStringLiteral("SELECT current_user::text")).toString()));
    const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
    // One statement: what it counts is what it removed, whatever others write meanwhile.
    return connection
        .value(QStringLiteral("WITH gone AS (DELETE FROM %1 WHERE \"TIME\" < ? RETURNING 1) "
                              "INSERT INTO %1 (\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", "
                              "\"CHANGES\") SELECT %2(), session_user, 'JOURNAL', 'очистка "
                              "журнала', ('{\"before\":' || to_json(?::text)::text || "
                              "',\"removed\":' || count(*) || '}')::json FROM gone RETURNING "
                              "(\"CHANGES\" ->> 'removed')::bigint")
                   .arg(journalName(), timeFunction),
               {dayText + QStringLiteral(" 00:00:00"), dayText})
        .toLongLong();
}

} // namespace db::postgres
