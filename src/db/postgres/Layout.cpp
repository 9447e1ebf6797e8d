/*
 * Builds, upgrades and checks the program's tables in a PostgreSQL database by numbered steps, the
 * last one done being recorded in a version table. A migration walks the ordered steps, giving
 * each a transaction of its own under an advisory lock, and applies those above the stored number.
 * The table definitions from the schema drive both the making and the checking, and the two sides
 * share helpers for names, types and index text so that they agree. Before ordinary work a
 * connection is refused unless its stored number equals the last step known here; a database that
 * does not exist yet can be created first.
 */
#include "Layout.h"

#include "Journal.h"
#include "Roles.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QSqlError>
#include <algorithm>

namespace db::postgres
{

namespace
{

// The advisory lock that keeps two runs of the layout's steps apart.
constexpr qint64 layoutLock = 0x6b617274'6f746b61; // "kartotka"

// Holds one row, the number of the last step applied: migrate inserts it as 0 and each step's
// transaction updates it.
const QString versionTable = QStringLiteral("kartoteka_layout");

// The fields of the card table that the search looks into with patterns: family name, given
// names, address.
constexpr const char* trigramFields[] = {"NAME", "SURNAME", "ADRESS"};
// Has to name a declared table that holds the trigram fields, since createTables uses what
// findTable returns at once; it also needs a key field, because checkLayout leaves keyless tables
// before it looks at indexes.
constexpr const char* trigramTable = "PRESCARD.DB";

// The integer names are spelled as information_schema reports them, because checkLayout compares
// the two as text. A text field of size 30 gives varchar(30), which the check rebuilds from the
// reported type and length.
QString columnType(const FieldDef& field)
{
    switch (field.kind) {
    case FieldKind::Int16:
        return QStringLiteral("smallint");
    case FieldKind::Int32:
        return QStringLiteral("integer");
    case FieldKind::Text:
        break;
    }
    return QStringLiteral("varchar(%1)").arg(field.size);
}

// Indexes share one namespace with the tables of a schema, so the table's name goes in front to
// keep them apart: "NAME trigrams" on PRESCARD.DB becomes "PRESCARD.DB NAME trigrams".
QString indexName(const TableDef& table, const QString& what)
{
    return quoted((QString::fromUtf8(table.name) + QLatin1Char(' ') + what).toUtf8().constData());
}

// Serves both CREATE INDEX and the check, which looks for this very text at the end of what
// pg_get_indexdef prints, so the spelling must stay as the server prints it. Call it only for a
// table with a key field, since keyField is used as an index.
QString keyIndexDefinition(const TableDef& table)
{
    return QStringLiteral("(%1 NULLS FIRST, %2)")
        .arg(quoted(table.fields[table.keyField].name), identityColumn());
}

// Returned without quotes: the statements that create or drop the trigger quote it themselves,
// while checkLayout compares it as a plain value with pg_trigger.tgname.
QString triggerName(const TableDef& table)
{
    return QString::fromUtf8(table.name) + QStringLiteral(" written");
}

// Step 1: every table, its indexes, the notice of its writes and the fixed entries.
void createTables(Connection& connection)
{
    // Comes first because the gin_trgm_ops operator class of the trigram indexes at the end of
    // this step belongs to the extension.
    connection.run(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
    // Each committed statement that wrote a table tells the listening workstations which.
    connection.run(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                  "BEGIN PERFORM pg_notify('%2', TG_TABLE_NAME); RETURN NULL; "
                                  "END $$")
                       .arg(writtenFunction(), writtenChannel()));
    for (const TableDef& table : allTables()) {
        // The identity last, so that the fields keep their places (VALUES in field order, as
        // on the embedded file, where the rowid is hidden).
        QStringList columns;
        for (const FieldDef& field : table.fields)
            columns << quoted(field.name) + QLatin1Char(' ') + columnType(field);
        // GENERATED ALWAYS makes the server number the rows itself and refuse an ordinary INSERT
        // that gives its own value.
        columns << identityColumn() +
                       QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
        connection.run(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.name), columns.join(u", ")));
        // One firing per statement, however many rows it wrote, and even when it wrote none. Step
        // 2 drops this trigger and uses its name again.
        connection.run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR "
                                      "TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                           .arg(quoted(triggerName(table).toUtf8().constData()), quoted(table.name),
                                writtenFunction()));
        // A keyless table is finished here, so the fixed entries below reach only tables that have
        // a key field.
        if (table.keyField < 0)
            continue;
        // Blank keys first, as the cursors run over them; the identity orders equal keys.
        connection.run(QStringLiteral("CREATE INDEX %1 ON %2 %3")
                           .arg(indexName(table, QStringLiteral("key")), quoted(table.name),
                                keyIndexDefinition(table)));
        // Uniqueness needs an index on the key alone: the one above ends with the identity, so
        // equal keys would still differ in it. NULL keys do not collide here, as PostgreSQL counts
        // them as distinct by default.
        if (table.key == KeyKind::Unique)
            connection.run(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                               .arg(indexName(table, QStringLiteral("unique key")),
                                    quoted(table.name), quoted(table.fields[table.keyField].name)));
        // The number goes into the table's first field and the text into its second, so a table
        // with fixed entries must declare them in that order.
        const auto fixed = Database::fixedContents(QString::fromUtf8(table.name));
        for (const auto& [number, text] : fixed)
            connection.run(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                               .arg(quoted(table.name), quoted(table.fields[0].name),
                                    quoted(table.fields[1].name)),
                           {number, text});
    }
    // Done after the loop, when the card table is sure to exist.
    const TableDef* card = findTable(QString::fromUtf8(trigramTable));
    for (const char* field : trigramFields)
        connection.run(
            QStringLiteral("CREATE INDEX %1 ON %2 USING gin (%3 gin_trgm_ops)")
                .arg(indexName(*card, QString::fromUtf8(field) + QStringLiteral(" trigrams")),
                     quoted(card->name), quoted(field)));
}

// The triggers that tell what a statement did to a table's rows, by kind of statement: each
// sees the rows it wrote (a transition table is given to a trigger of one kind only).
struct RowTrigger {
    // Added to the table's name to form the trigger's name, hence the leading space; checkLayout
    // looks the trigger up by the same sum.
    const char* suffix;
    const char* event;
    // The transition tables' names are read literally by the function in noticeRows, so both must
    // change together.
    const char* transitions;
};
// An insert has no old rows and a delete no new ones, so each trigger offers only what its event
// has. One function can still name both tables, because PL/pgSQL plans a statement when it is
// first reached and each branch touches only the tables of its own event.
constexpr RowTrigger rowTriggers[] = {
    {" inserted", "INSERT", "REFERENCING NEW TABLE AS kartoteka_new"},
    {" changed", "UPDATE", "REFERENCING OLD TABLE AS kartoteka_old NEW TABLE AS kartoteka_new"},
    {" removed", "DELETE", "REFERENCING OLD TABLE AS kartoteka_old"},
};

// A declared name as an SQL string.
QString nameLiteral(const char* name)
{
    // CREATE TRIGGER takes its function's arguments as literals, not bound values, so the name is
    // written into the statement with its apostrophes doubled: O'K becomes 'O''K'.
    return QLatin1Char('\'') +
           QString::fromUtf8(name).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// Step 2: the notice of a write says what it did to each row (kind, identity, key before and
// after), so that a listening workstation moves that row alone; a statement that wrote more
// than a hundred rows, or emptied the table, names the table only.
void noticeRows(Connection& connection)
{
    // An array with the table's name alone; a notice about a row has five elements, so a listener
    // can tell them apart by length.
    const QString table = QStringLiteral("pg_notify('%1', json_build_array(TG_TABLE_NAME)::text)")
                              .arg(writtenChannel());
    // Builds a whole PERFORM statement that sends one notice per row of `from`, which must give
    // the alias r to the rows whose identity is sent. For row 7 of a table T whose key went from
    // 12 to 15 the payload is ["T", "u", 7, 12, 15]; an insert has null for the old key and a
    // delete null for the new one.
    const auto rows = [](const char* kind, const char* from, const char* oldKey,
                         const char* newKey) {
        return QStringLiteral("PERFORM pg_notify('%1', json_build_array(TG_TABLE_NAME, '%2', "
                              "%3, %4, %5)::text) FROM %6;")
            .arg(writtenChannel(), QLatin1String(kind), QStringLiteral("r.") + identityColumn(),
                 QLatin1String(oldKey), QLatin1String(newKey), QLatin1String(from));
    };
    // Replacing the body keeps the function itself, and with it the triggers that call it.
    // TRUNCATE is answered first because it has no transition tables to count. An update counts
    // its old rows, which are as many as the new ones, and pairs them by identity. With 100 rows
    // touched there are 100 notices, with 101 a single one for the table, and with none no notice
    // at all.
    connection.run(
        QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
                       "DECLARE touched bigint; "
                       "BEGIN "
                       "IF TG_OP = 'TRUNCATE' THEN PERFORM %2; RETURN NULL; END IF; "
                       "IF TG_OP = 'INSERT' THEN SELECT count(*) INTO touched FROM kartoteka_new; "
                       "ELSE SELECT count(*) INTO touched FROM kartoteka_old; END IF; "
                       "IF touched > 100 THEN PERFORM %2; "
                       "ELSIF TG_OP = 'INSERT' THEN %3 "
                       "ELSIF TG_OP = 'UPDATE' THEN %4 "
                       "ELSE %5 END IF; "
                       "RETURN NULL; END $$")
            .arg(writtenFunction(), table,
                 rows("i", "kartoteka_new r", "NULL", "to_jsonb(r) -> TG_ARGV[0]"),
                 rows("u", "kartoteka_old o JOIN kartoteka_new r ON r.rowid = o.rowid",
                      "to_jsonb(o) -> TG_ARGV[0]", "to_jsonb(r) -> TG_ARGV[0]"),
                 rows("d", "kartoteka_old r", "to_jsonb(r) -> TG_ARGV[0]", "NULL")));
    for (const TableDef& def : allTables()) {
        const QString name = quoted(def.name);
        // The function gets the key field's name as its argument and picks the value out of the
        // row by it, so one function serves tables with different keys.
        const QString keyName = nameLiteral(def.keyField >= 0 ? def.fields[def.keyField].name : "");
        const QString written = quoted(triggerName(def).toUtf8().constData());
        // The old trigger has to go before its name can be used again. It fires on inserts,
        // updates and deletes too, without transition tables, so if it stayed the new function
        // body would fail on every such write.
        connection.run(QStringLiteral("DROP TRIGGER %1 ON %2").arg(written, name));
        // Only TRUNCATE is left to this name, as PostgreSQL allows no transition tables on a
        // trigger for that event.
        connection.run(QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT "
                                      "EXECUTE FUNCTION %3(%4)")
                           .arg(written, name, writtenFunction(), keyName));
        for (const RowTrigger& trigger : rowTriggers)
            connection.run(
                QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 %4 FOR EACH STATEMENT EXECUTE "
                               "FUNCTION %5(%6)")
                    .arg(quoted((QString::fromUtf8(def.name) + QLatin1String(trigger.suffix))
                                    .toUtf8()
                                    .constData()),
                         QLatin1String(trigger.event), name, QLatin1String(trigger.transitions),
                         writtenFunction(), keyName));
    }
}

// One change of the layout, applied by migrate when the stored number is lower than its own.
struct Step {
    // Must rise along the array: migrate stops at the first number beyond its limit, and
    // layoutVersion takes the last element as the highest.
    int version;
    // Runs inside the transaction that migrate has opened, so it must not begin, commit or roll
    // back one itself.
    void (*apply)(Connection&);
};

// The layout's steps in order; a step once released never changes, a change is a new step.
constexpr Step steps[] = {
    {1, &createTables},    // the tables
    {2, &noticeRows},      // notices of each row written
    {3, &createJournal},   // the journal of changes
    {4, &journalByTable},  // its entries written by each table's own functions
    {5, &journalEmptying}, // a table emptied at once is an entry of the journal
};

// to_regclass gives NULL for an unknown name where naming the table in a query would raise an
// error, and an error inside migrate's transaction would spoil the rest of it.
bool hasVersionTable(Connection& connection)
{
    return !connection.value(QStringLiteral("SELECT to_regclass(?)::text"), {versionTable})
                .isNull();
}

// The program's tables that a database without the layout's version row already holds.
QStringList presentTables(Connection& connection)
{
    // All names travel as one bound value, joined by line feeds and split again by chr(10) on the
    // server, so a table's name must not contain a line feed.
    QStringList names;
    for (const TableDef& table : allTables())
        names << QString::fromUtf8(table.name);
    QSqlQuery query = connection.run(
        QStringLiteral("SELECT table_name::text FROM information_schema.tables WHERE "
                       "table_schema = current_schema() AND table_name = ANY (string_to_array(?, "
                       "chr(10)))"),
        {names.join(QLatin1Char('\n'))});
    QStringList present;
    while (query.next())
        present << query.value(0).toString();
    return present;
}

QString tooNew(const Connection& connection, int version)
{
    return QStringLiteral("Структура базы данных %1 — шаг %2, а эта версия программы знает шаги "
                          "до %3: установите новую версию программы")
        .arg(serverName(connection.settings()))
        .arg(version)
        .arg(layoutVersion());
}

// The alias "s" is left out of the suggested command; another one is spelled out, so that "t"
// gives kartoteka-db init --alias t.
QString initCommand(const Connection& connection)
{
    return connection.alias() == QLatin1String("s")
               ? QStringLiteral("kartoteka-db init")
               : QStringLiteral("kartoteka-db init --alias %1").arg(connection.alias());
}

QString migrateCommand(const Connection& connection)
{
    return connection.alias() == QLatin1String("s")
               ? QStringLiteral("kartoteka-db migrate")
               : QStringLiteral("kartoteka-db migrate --alias %1").arg(connection.alias());
}

// The database's name as an SQL identifier. CREATE DATABASE takes no bound values, so the
// name from the alias's settings is quoted as an identifier, its quotes doubled.
QString quotedIdentifier(const QString& name)
{
    // A name a"b comes out as "a""b", so a quote within it cannot end the identifier early.
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

// The update branch in noticeRows spells this name out in its join, so a change here alone would
// break that step.
QString identityColumn()
{
    return QStringLiteral("rowid");
}

// Equal to the function's name below, which does no harm: channels and functions are named in
// separate spaces.
QString writtenChannel()
{
    return QStringLiteral("kartoteka_written");
}

QString writtenFunction()
{
    return QStringLiteral("kartoteka_written");
}

// The last element of the steps, so adding one at the end raises the version by itself.
int layoutVersion()
{
    return std::end(steps)[-1].version;
}

// Gives 0 both when there is no version table and when it has no number; callers take 0 to mean a
// database that was never prepared.
int storedLayoutVersion(Connection& connection)
{
    if (!hasVersionTable(connection))
        return 0;
    const QVariant version =
        connection.value(QStringLiteral("SELECT max(version) FROM %1").arg(versionTable));
    // max over an empty table still returns a row, holding NULL.
    return version.isNull() ? 0 : version.toInt();
}

// Tries the folding on the server instead of judging by the locale's name, so any locale that
// folds Cyrillic letters passes.
void requireFoldingCase(Connection& connection)
{
    // With LC_CTYPE C, lower changes ASCII letters only, so the capitals come back as they were
    // and the comparison is false.
    const QVariant folds = connection.value(QStringLiteral("SELECT lower(?) = ?"),
                                            {QStringLiteral("ЁЖ"), QStringLiteral("ёж")});
    if (folds.toBool())
        return;
    const QString ctype = connection
                              .value(QStringLiteral("SELECT datctype::text FROM pg_database "
                                                    "WHERE datname = current_database()"))
                              .toString();
    throw Error(QStringLiteral("База данных %1 создана с правилами букв «%2», в которых "
                               "lower('ЁЖ') не 'ёж': поиск без учёта регистра в ней не работает. "
                               "Создайте базу данных в кодировке UTF8 с LC_CTYPE C.UTF-8 или "
                               "ru_RU.UTF-8 (так её создаёт kartoteka-db init)")
                    .arg(serverName(connection.settings()), ctype));
}

// Only an exact match of versions passes. Zero is tested before the comparison with older
// versions, since it is lower than every step too and would otherwise bring the advice to migrate
// instead of init.
void requireUsable(Connection& connection)
{
    requireFoldingCase(connection);
    const int version = storedLayoutVersion(connection);
    if (version == 0)
        throw Error(QStringLiteral("В базе данных %1 нет таблиц программы: их создаёт владелец "
                                   "базы данных командой %2")
                        .arg(serverName(connection.settings()), initCommand(connection)));
    if (version > layoutVersion())
        throw Error(tooNew(connection, version));
    if (version < layoutVersion())
        throw Error(QStringLiteral("Структура базы данных %1 — шаг %2 из %3: обновите её командой "
                                   "%4")
                        .arg(serverName(connection.settings()))
                        .arg(version)
                        .arg(layoutVersion())
                        .arg(migrateCommand(connection)));
}

// Goes through the steps up to `through` and returns the version found and the version reached.
// With 2 stored and a limit of 4, the passes for steps 1 and 2 change nothing, and 3 and 4 are
// applied. A failure undoes its own step only; the earlier ones stay committed, and the next run
// goes on from there.
Migration migrate(Connection& connection, bool create, int through)
{
    requireFoldingCase(connection);
    Migration done;
    // Means not read yet, as 0 is a real version. It stays -1 if the limit lies below the first
    // step.
    done.from = -1;
    for (const Step& step : steps) {
        if (step.version > through)
            break;
        connection.begin();
        try {
            // The lock ends with the transaction, so another run may get in between two steps.
            // That is why the version is read anew in each pass, and only after the lock is held:
            // two runs that both read 0 beforehand would both try to create the tables.
            connection.run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {layoutLock});
            const int version = storedLayoutVersion(connection);
            if (done.from < 0)
                done.from = version;
            if (version > layoutVersion())
                throw Error(tooNew(connection, version));
            // Without `create` an unprepared database is refused before anything is written to it.
            if (version == 0 && !create)
                throw Error(QStringLiteral("В базе данных %1 нет таблиц программы: их создаёт "
                                           "команда %2")
                                .arg(serverName(connection.settings()), initCommand(connection)));
            if (version == 0) {
                // Tables of the program's names without a version mark are not taken over: step 1
                // could not create them again, and their structure is unknown.
                if (const QStringList present = presentTables(connection); !present.isEmpty())
                    throw Error(QStringLiteral("В базе данных %1 уже есть таблицы %2, но нет "
                                               "отметки о структуре (таблицы %3): они созданы не "
                                               "этой программой, и база данных не изменена")
                                    .arg(serverName(connection.settings()),
                                         present.join(QStringLiteral(", ")), versionTable));
                connection.run(
                    QStringLiteral("CREATE TABLE %1 (version integer NOT NULL)").arg(versionTable));
                // Exactly one row, which the UPDATE below relies on, having no WHERE. It is made
                // in the transaction of the first step, so if that step fails the version table
                // disappears with it.
                connection.run(QStringLiteral("INSERT INTO %1 VALUES (0)").arg(versionTable));
            }
            if (version < step.version) {
                step.apply(connection);
                // Written in the same transaction as the step's changes, so the number and the
                // structure are committed or undone together.
                connection.run(QStringLiteral("UPDATE %1 SET version = ?").arg(versionTable),
                               {step.version});
            }
            connection.commit();
        } catch (...) {
            // Also releases the lock. The bare throw then passes on the original exception with
            // its own type.
            connection.rollback();
            throw;
        }
    }
    done.to = storedLayoutVersion(connection);
    return done;
}

// Gathers the differences as lines of text instead of stopping at the first, so one call can
// report on several tables; an empty list means that none was found. The wrong folding of letters,
// an exception elsewhere, becomes a line here as well.
QStringList checkLayout(Connection& connection)
{
    QStringList faults;
    try {
        requireFoldingCase(connection);
    } catch (const Error& error) {
        faults << error.text();
    }
    // A missing or different version is reported, yet the tables are still compared with the
    // schema known here.
    const int version = storedLayoutVersion(connection);
    if (version == 0)
        faults << QStringLiteral("нет отметки о структуре (таблицы %1): база данных не "
                                 "подготовлена командой init")
                      .arg(versionTable);
    else if (version != layoutVersion())
        faults << QStringLiteral("структура — шаг %1, а программа знает шаг %2")
                      .arg(version)
                      .arg(layoutVersion());

    for (const TableDef& table : allTables()) {
        const QString name = QString::fromUtf8(table.name);
        QSqlQuery columns = connection.run(
            QStringLiteral("SELECT column_name::text, data_type::text, "
                           "coalesce(character_maximum_length, 0), is_identity::text "
                           "FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = ? ORDER BY ordinal_position"),
            {name});
        QList<QStringList> have;
        // Each entry holds name, type, length and identity mark, in that order; the code below
        // reads them by index.
        while (columns.next())
            have.append({columns.value(0).toString(), columns.value(1).toString(),
                         columns.value(2).toString(), columns.value(3).toString()});
        // Without the table its fields, triggers and indexes would all be reported as missing too,
        // so the one line stands for them.
        if (have.isEmpty()) {
            faults << QStringLiteral("%1: таблицы нет").arg(name);
            continue;
        }
        // The identity column, wherever it stands; the fields are compared without it.
        const auto identity = std::find_if(have.begin(), have.end(), [](const QStringList& c) {
            return c[0] == identityColumn();
        });
        if (identity == have.end() || (*identity)[1] != QLatin1String("bigint") ||
            (*identity)[3] != QLatin1String("YES"))
            faults << QStringLiteral("%1: нет поля %2 bigint GENERATED AS IDENTITY")
                          .arg(name, identityColumn());
        // Taken out even when its type was wrong, as leaving it in could shift the fields after it
        // and add false differences.
        if (identity != have.end())
            have.erase(identity);
        // Runs to the longer of the two lists to catch both missing and surplus columns, and stops
        // at the first difference, since one missing field would make all later ones look wrong.
        // With 5 fields declared and 6 found, i = 5 reports column 6.
        for (std::size_t i = 0; i < std::max(table.fields.size(), std::size_t(have.size())); ++i) {
            if (i >= table.fields.size()) {
                faults << QStringLiteral("%1: поля %2 %3 нет в известной структуре")
                              .arg(name)
                              .arg(i + 1)
                              .arg(have[qsizetype(i)][0]);
                break;
            }
            const FieldDef& field = table.fields[i];
            const QString want = QString::fromUtf8(field.name);
            const QString wantType = columnType(field);
            if (qsizetype(i) >= have.size()) {
                faults << QStringLiteral("%1: нет поля %2 %3").arg(name).arg(i + 1).arg(want);
                break;
            }
            const QStringList& column = have[qsizetype(i)];
            // The server gives the length of a varchar apart from its type, so the two are joined
            // into the form columnType uses; the integer types already match.
            const QString haveType = column[1] == QLatin1String("character varying")
                                         ? QStringLiteral("varchar(%1)").arg(column[2])
                                         : column[1];
            if (column[0] != want || haveType != wantType) {
                faults << QStringLiteral("%1: поле %2 — %3 %4, а должно быть %5 %6")
                              .arg(name)
                              .arg(i + 1)
                              .arg(column[0], haveType, want, wantType);
                break;
            }
        }
        // The trigger must be on this table, call the notice function and not be disabled ('D').
        // to_regclass parses its argument as an identifier and so needs the quoted name, while
        // tgname is compared with the plain one. No row gives a null value, which means a fault.
        if (connection
                .value(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = "
                                      "t.tgfoid WHERE t.tgrelid = to_regclass(?) AND t.tgname = "
                                      "? AND p.proname = ? AND t.tgenabled <> 'D'"),
                       {quoted(table.name), triggerName(table), writtenFunction()})
                .isNull())
            faults << QStringLiteral("%1: нет уведомления о записи в таблицу (триггер «%2»)")
                          .arg(name, triggerName(table));
        for (const RowTrigger& trigger : rowTriggers) {
            const QString triggered = name + QLatin1String(trigger.suffix);
            if (connection
                    .value(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = "
                                          "t.tgfoid WHERE t.tgrelid = to_regclass(?) AND "
                                          "t.tgname = ? AND p.proname = ? AND t.tgenabled <> 'D'"),
                           {quoted(table.name), triggered, writtenFunction()})
                    .isNull())
                faults << QStringLiteral("%1: нет уведомления о записи в таблицу (триггер «%2»)")
                              .arg(name, triggered);
        }
        if (table.keyField < 0)
            continue;
        QSqlQuery indexes = connection.run(
            QStringLiteral("SELECT i.indisunique, pg_get_indexdef(i.indexrelid) FROM pg_index i "
                           "JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON "
                           "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
                           "c.relname = ?"),
            {name});
        // One pass over the table's indexes sets these; an index is recognised by its definition,
        // so its name does not matter.
        bool ordered = false;
        bool unique = false;
        QStringList trigrams;
        const QString key = quoted(table.fields[table.keyField].name);
        while (indexes.next()) {
            // Only the end of the definition is compared, because its beginning carries the
            // index's own name. An index with a WHERE clause ends differently and so does not
            // count.
            const QString definition = indexes.value(1).toString();
            ordered = ordered || definition.endsWith(QStringLiteral("USING btree ") +
                                                     keyIndexDefinition(table));
            // The definition's end says nothing of uniqueness, so the server's flag is asked for
            // as well.
            unique = unique || (indexes.value(0).toBool() &&
                                definition.endsWith(QStringLiteral("USING btree (%1)").arg(key)));
            for (const char* field : trigramFields) {
                if (definition.endsWith(
                        QStringLiteral("USING gin (%1 gin_trgm_ops)").arg(quoted(field))))
                    trigrams << QString::fromUtf8(field);
            }
        }
        const QString keyName = QString::fromUtf8(table.fields[table.keyField].name);
        if (!ordered)
            faults << QStringLiteral("%1: нет индекса по полю %2 с пустыми ключами впереди "
                                     "(NULLS FIRST)")
                          .arg(name, keyName);
        if (table.key == KeyKind::Unique && !unique)
            faults << QStringLiteral("%1: нет индекса, требующего уникальности ключей поля %2")
                          .arg(name, keyName);
        // Only the card table must have these indexes, one for each of the searched fields.
        if (qstrcmp(table.name, trigramTable) == 0) {
            for (const char* field : trigramFields) {
                if (!trigrams.contains(QString::fromUtf8(field)))
                    faults << QStringLiteral("%1: нет триграммного индекса поиска по полю %2")
                                  .arg(name, QString::fromUtf8(field));
            }
        }
    }
    // The journal is checked only from the step that makes it, and the version is passed on
    // because step 4 replaces the functions that write its entries.
    if (version >= 3)
        faults << checkJournal(connection, version);
    if (version >= 5)
        faults << checkJournalEmptying(connection);
    faults << roleRightFaults(connection, initCommand(connection));
    return faults;
}

// Connects, making the database first if the server lacks it. The new database is copied from
// template0, which allows an encoding and locale other than the template's own, and its C.UTF-8
// rules for letters are meant for the folding that requireFoldingCase demands. `created` turns
// true once CREATE DATABASE has succeeded, even if the connection after it then fails.
std::unique_ptr<Connection> connectCreating(const QString& alias, const AliasSettings& settings,
                                            bool* created)
{
    *created = false;
    try {
        return std::make_unique<Connection>(alias, settings);
    } catch (const Error& unreachable) {
        // The server may be there without the database: it is made through the server's
        // maintenance database, if that can be reached and has none of the name.
        std::unique_ptr<Connection> maintenance;
        try {
            // The third argument names the database to open in place of the one in the settings.
            maintenance = std::make_unique<Connection>(alias, settings, QStringLiteral("postgres"));
        } catch (const Error&) {
            // Throws the first error by name, since a bare throw here would pass on the
            // maintenance connection's error, which does not concern the database asked for.
            throw unreachable;
        }
        const bool exists = !maintenance
                                 ->value(QStringLiteral("SELECT 1 FROM pg_database WHERE "
                                                        "datname = ?"),
                                         {settings.database})
                                 .isNull();
        // The database is there, so the first attempt failed for another reason, and that error is
        // the one to show.
        if (exists)
            throw unreachable;
        // PostgreSQL names cannot hold a zero character, and doubling the quotes does nothing
        // about it, so it is refused before the statement is built.
        if (settings.database.contains(QChar(0)))
            throw Error(QStringLiteral("В имени базы данных есть нулевой символ"));
        // Text compared by code point; letters' case folded as Unicode says, Cyrillic
        // included.
        maintenance->run(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LC_COLLATE 'C' "
                                        "LC_CTYPE 'C.UTF-8' TEMPLATE template0")
                             .arg(quotedIdentifier(settings.database)));
        // Closes the maintenance connection, which has no further use, before the new database is
        // opened.
        maintenance.reset();
        *created = true;
        return std::make_unique<Connection>(alias, settings);
    }
}

} // namespace db::postgres
