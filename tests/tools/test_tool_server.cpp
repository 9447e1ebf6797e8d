// kartoteka-db on an alias that names a database on a PostgreSQL server: the layout init
// makes, what check finds wrong in it, migrate's steps under their lock, the databases the
// program refuses, what the imports do only there, and restore, which is pg_restore's.
#include "db/Database.h"
#include "db/Schema.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "support/JournalFilterCases.h"
#include "support/TempAlias.h"
#include "support/TestServer.h"
#include "support/ToolRun.h"

#include <QProcess>
#include <QTest>
#include <memory>
#include <sys/stat.h>

namespace
{

using Run = ToolRun;

// Runs the built tool, named by the macro KARTOTEKA_DB_TOOL, as a separate process. It finds its
// database through the alias file, so the tests that need a server write that file first.
Run kartotekaDb(const QStringList& args)
{
    return runTool(QStringLiteral(KARTOTEKA_DB_TOOL), args);
}

// The type a field must have, spelt as the catalogue query in initMakesTheLayoutOnce spells it: a
// Text field of size 100 gives character varying(100).
QString typeOf(const db::FieldDef& field)
{
    // There is no default, so a compiler that warns about switches names a FieldKind added without
    // a type here. Text leaves the switch because its type needs the size.
    switch (field.kind) {
    case db::FieldKind::Int16:
        return QStringLiteral("smallint");
    case db::FieldKind::Int32:
        return QStringLiteral("integer");
    case db::FieldKind::Text:
        break;
    }
    return QStringLiteral("character varying(%1)").arg(field.size);
}

} // namespace

// Each test gets a fresh alias folder from init() and makes the server it needs itself, since some
// start with no database, some with an empty one and some with one of a wrong kind. The usual path
// is to name the server in the alias file, run the tool, and then look at the database through
// TestServer, apart from the tool's own connection. Damage and older layouts are made by SQL on a
// new layout or by stopping migrate at a step.
class TestToolServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAlias> alias_;

    // The path where the tool finds its aliases under the test's root. Tests that need settings of
    // their own pass it to writeAliasServer instead of calling nameServer.
    QString aliasFile() const
    {
        return alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
    }
    void nameServer(const TestServer& server)
    {
        // The folder is made before the file that goes into it; mkpath succeeds as well when it is
        // already there.
        QDir(alias_->root()).mkpath(QStringLiteral("config/kartoteka"));
        server.writeAlias(aliasFile(), QStringLiteral("s"));
    }

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void initMakesTheLayoutOnce()
    {
        TestServer server(false); // no database yet: init makes it
        nameServer(server);
        // With no database there yet, init has the database to make as well as the tables, and its
        // report must say so.
        const Run made = kartotekaDb({QStringLiteral("init")});
        QVERIFY2(made.code == 0 && made.out.contains(QStringLiteral("создана")),
                 qPrintable(describe(made)));
        // The character type decides how lower() treats letters: with C.UTF-8 Ё becomes ё, while
        // with plain C it stays as it is, and refusesDatabaseNotFoldingCyrillic shows that such a
        // database is turned down.
        QCOMPARE(server
                     .value(QStringLiteral("SELECT datctype::text || ' ' || "
                                           "pg_encoding_to_char(encoding) FROM pg_database "
                                           "WHERE datname = current_database()"))
                     .toString(),
                 QStringLiteral("C.UTF-8 UTF8"));

        // Every table with exactly its fields, in order, then the identity column.
        for (const db::TableDef& table : db::allTables()) {
            // Each column becomes its name, type and is_identity, so a 16-bit NUM gives "NUM
            // smallint NO". Joined with bars in their order, the texts differ as soon as a column
            // is missing, added, moved or retyped.
            QStringList want;
            for (const db::FieldDef& field : table.fields)
                want
                    << QStringLiteral("%1 %2 NO").arg(QString::fromUtf8(field.name), typeOf(field));
            want << QStringLiteral("rowid bigint YES");
            // information_schema keeps the length of a varchar apart from the type's name, so the
            // CASE puts the two together in the form typeOf returns.
            const QString have =
                server
                    .value(QStringLiteral(
                               "SELECT string_agg(column_name || ' ' || CASE WHEN data_type = "
                               "'character varying' THEN data_type || '(' || "
                               "character_maximum_length || ')' ELSE data_type END || ' ' || "
                               "is_identity, '|' ORDER BY ordinal_position) FROM "
                               "information_schema.columns WHERE table_name = '%1'")
                               .arg(QString::fromUtf8(table.name)))
                    .toString();
            QCOMPARE(have, want.join(u'|'));
            // The fixed entries of a new database, and nothing else.
            QStringList entries;
            // fixedContents gives pairs of number and text. For a table without fixed entries the
            // list stays empty, and the new table must be empty too.
            for (const auto& [number, text] :
                 db::Database::fixedContents(QString::fromUtf8(table.name)))
                entries << QStringLiteral("%1 %2").arg(number).arg(text);
            // string_agg over no rows is NULL, so coalesce turns an empty table into the empty
            // text that an empty list joins to. A second field that is not text is left out of the
            // comparison. rowid puts the rows in the order init stored them.
            const QString stored =
                server
                    .value(QStringLiteral("SELECT coalesce(string_agg(%1::text || ' ' || %2, '|' "
                                          "ORDER BY rowid), '') FROM %3")
                               .arg(db::quoted(table.fields[0].name),
                                    table.fields[1].kind == db::FieldKind::Text
                                        ? db::quoted(table.fields[1].name)
                                        : QStringLiteral("''"),
                                    db::quoted(table.name)))
                    .toString();
            QCOMPARE(stored, entries.join(u'|'));
        }
        // A new database stands at the newest step at once, so no migrate has to follow init.
        QCOMPARE(server.value(QStringLiteral("SELECT version FROM kartoteka_layout")).toInt(),
                 db::postgres::layoutVersion());
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0 &&
                     checked.out.contains(QStringLiteral("неисправностей не найдено")),
                 qPrintable(describe(checked)));

        // A second init changes nothing; a row stored meanwhile stays.
        QVERIFY(server.run(
            {QStringLiteral("INSERT INTO \"POST.DB\" (\"NUM\", \"POST\") VALUES (7, 'штурман')")}));
        // The counts below tell what a second run did: making POST.DB anew would lose the row
        // stored in between, and filling POL.DB again would turn its two entries into four.
        const Run again = kartotekaDb({QStringLiteral("init")});
        QVERIFY2(again.code == 0 && again.out.contains(QStringLiteral("таблицы уже есть")),
                 qPrintable(describe(again)));
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM \"POST.DB\"")).toInt(), 1);
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM \"POL.DB\"")).toInt(), 2);
    }

    void initQuotesTheDatabaseName()
    {
        // The name comes from the alias file; it names a database and does nothing else.
        TestServer server(false);
        db::AliasSettings settings = server.settings();
        // The name closes the quotes and goes on with a statement of its own. Put into CREATE
        // DATABASE without doubling its quote, it would run DROP DATABASE postgres.
        settings.database = server.database() + QStringLiteral("\"; DROP DATABASE postgres; --");
        QDir(alias_->root()).mkpath(QStringLiteral("config/kartoteka"));
        QCOMPARE(db::writeAliasServer(aliasFile(), QStringLiteral("s"), settings), QString());
        const Run made = kartotekaDb({QStringLiteral("init")});
        QVERIFY2(made.code == 0, qPrintable(describe(made)));
        QVERIFY(server.run({QStringLiteral("SELECT 1")}, true)); // postgres is still there
        // server.database() lacks the text added to the name, so this database is dropped here.
        // The quote within the name is doubled, and WITH (FORCE) ends sessions still connected to
        // it.
        QVERIFY(server.run({QStringLiteral("DROP DATABASE \"%1\"\"; DROP DATABASE postgres; --\" "
                                           "WITH (FORCE)")
                                .arg(server.database())},
                           true));
    }

    void checkFindsFaults_data()
    {
        // Each row names one damage to a new layout and the fault that check must report for it.
        // checkFindsFaults cuts the damage into statements at a semicolon followed by a blank, so
        // a statement with semicolons inside must not have a blank after them. It also expects
        // exactly one fault, so a damage has to touch one thing.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("fault");
        QTest::newRow("key index gone")
            << "DROP INDEX \"OTPUSK.DB key\""
            << "OTPUSK.DB: нет индекса по полю NUM с пустыми ключами впереди (NULLS FIRST)";
        // The index has its usual name but not its order: an ascending index without NULLS FIRST
        // puts NULL last. So check has to look at the definition and not just at the name.
        QTest::newRow("key index with blank keys last")
            << "DROP INDEX \"OTPUSK.DB key\"; CREATE INDEX \"OTPUSK.DB key\" ON \"OTPUSK.DB\" "
               "(\"NUM\", rowid)"
            << "OTPUSK.DB: нет индекса по полю NUM с пустыми ключами впереди (NULLS FIRST)";
        QTest::newRow("unique key gone") << "DROP INDEX \"PRESCARD.DB unique key\""
                                         << "PRESCARD.DB: нет индекса, требующего уникальности "
                                            "ключей поля NUMBER ID";
        QTest::newRow("trigram index gone")
            << "DROP INDEX \"PRESCARD.DB ADRESS trigrams\""
            << "PRESCARD.DB: нет триграммного индекса поиска по полю ADRESS";
        // A wider type is a fault as well: integer holds whatever smallint does, but the layout
        // has to match exactly.
        QTest::newRow("16-bit field widened")
            << "ALTER TABLE \"NATION.DB\" ALTER COLUMN \"NUM\" TYPE integer"
            << "NATION.DB: поле 1 — NUM integer, а должно быть NUM smallint";
        QTest::newRow("text field shortened")
            << "ALTER TABLE \"POL.DB\" ALTER COLUMN \"POL\" TYPE varchar(50)"
            << "POL.DB: поле 2 — POL varchar(50), а должно быть POL varchar(100)";
        QTest::newRow("field added") << "ALTER TABLE \"VID.DB\" ADD COLUMN \"EXTRA\" integer"
                                     << "VID.DB: поля 3 EXTRA нет в известной структуре";
        QTest::newRow("write notice gone")
            << "DROP TRIGGER \"VID.DB written\" ON \"VID.DB\""
            << "VID.DB: нет уведомления о записи в таблицу (триггер «VID.DB written»)";
        // The table's indexes and triggers go with it, yet the report must be a single fault for
        // the table and not one for each of them.
        QTest::newRow("table gone") << "DROP TABLE \"NASNACH.DB\""
                                    << "NASNACH.DB: таблицы нет";
        // rowid stays a bigint column here and loses just its IDENTITY, which is enough for the
        // fault.
        QTest::newRow("identity gone") << "ALTER TABLE \"KIND.DB\" ALTER COLUMN rowid DROP IDENTITY"
                                       << "KIND.DB: нет поля rowid bigint GENERATED AS IDENTITY";
        QTest::newRow("row notice gone")
            << "DROP TRIGGER \"VID.DB changed\" ON \"VID.DB\""
            << "VID.DB: нет уведомления о записи в таблицу (триггер «VID.DB changed»)";
        QTest::newRow("journal trigger gone")
            << "DROP TRIGGER \"OTPUSK.DB journal update\" ON \"OTPUSK.DB\""
            << "OTPUSK.DB: нет записи в журнал изменений (триггер «OTPUSK.DB journal update»)";
        // The journal's functions run with the rights of their owner. As SECURITY INVOKER this one
        // would run with those of the officer who writes the card, and an officer has no INSERT on
        // JOURNAL.
        QTest::newRow("journal written as whoever writes")
            << "ALTER FUNCTION \"PRESCARD.DB journal insert\"() SECURITY INVOKER"
            << "журнал изменений: функция PRESCARD.DB journal insert() не такая, как её делает "
               "эта версия";
        // The right is taken from PUBLIC too, as the viewer would otherwise keep it through
        // PUBLIC. The officer role holds its own grant and so does not add a second fault. No
        // blank stands after the inner semicolon, or the test's split would cut the DO block in
        // two.
        QTest::newRow("viewer without temporary tables")
            << "DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC, "
               "kartoteka_viewer', current_database());END $$"
            << "роль kartoteka_viewer: нет права CONNECT, TEMPORARY на базу данных (без "
               "TEMPORARY не работает поиск); права даёт kartoteka-db init";
        QTest::newRow("journal gone") << "DROP TABLE \"JOURNAL\""
                                      << "журнал изменений: таблицы JOURNAL нет";
        // The step the program knows is put in when the rows are built, so the expected text stays
        // right as the layout gains steps.
        QTest::newRow("newer layout")
            << "UPDATE kartoteka_layout SET version = 99"
            << QStringLiteral("структура — шаг 99, а программа знает шаг %1")
                   .arg(db::postgres::layoutVersion());
    }

    void checkFindsFaults()
    {
        QFETCH(QString, damage);
        QFETCH(QString, fault);
        // Each row of data gets a database of its own, so the damage of one cannot show up in the
        // next.
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // For the index with blank keys last the split gives two statements, DROP INDEX and CREATE
        // INDEX; each of the other damages stays one statement.
        QVERIFY(server.run(damage.split(QStringLiteral("; "))));
        // The total is compared along with the text, so a damage that draws further faults into
        // the report fails the test.
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 1 && checked.out.contains(fault) &&
                     checked.out.contains(QStringLiteral("найдено неисправностей: 1")),
                 qPrintable(describe(checked)));
    }

    // Takes a new layout back to step 2 and lets migrate bring it up again. The journal's
    // functions are found by the pattern of their names and dropped with CASCADE, which takes the
    // triggers that call them too; left in place, they would make the INSERT of the card fail for
    // want of the JOURNAL table.
    void migrateGivesAnOlderDatabaseTheJournal()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // As the layout's step before the journal left it: a card, no journal.
        QVERIFY(server.run({
            QStringLiteral("DROP TABLE \"JOURNAL\""),
            QStringLiteral("DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT oid FROM pg_proc "
                           "WHERE pronamespace = current_schema()::regnamespace AND (proname "
                           "LIKE 'kartoteka_journal%' OR proname LIKE '% journal %') LOOP EXECUTE "
                           "'DROP FUNCTION ' || f || ' CASCADE'; END LOOP; END $$"),
            QStringLiteral("UPDATE kartoteka_layout SET version = 2"),
            QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (5)"),
        }));
        // An older database has no journal to print. The tool has to name the step it found and
        // the command that helps, rather than pass on the server's error about a missing table.
        const Run refused = kartotekaDb({QStringLiteral("journal")});
        QVERIFY2(refused.code == 1 &&
                     refused.err.contains(QStringLiteral("шаг 2 из %1: обновите её командой "
                                                         "kartoteka-db migrate")
                                              .arg(db::postgres::layoutVersion())),
                 qPrintable(describe(refused)));

        // The text names both ends of the way, step 2 and the newest one, so a version read or
        // stored wrongly shows here.
        const Run migrated = kartotekaDb({QStringLiteral("migrate")});
        QVERIFY2(migrated.code == 0 &&
                     migrated.out.contains(QStringLiteral("обновлена с шага 2 до шага %1")
                                               .arg(db::postgres::layoutVersion())),
                 qPrintable(describe(migrated)));
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0, qPrintable(describe(checked)));
        // The roles init made get their rights on it at once.
        QCOMPARE(server
                     .value(QStringLiteral("SELECT pg_get_userbyid(relowner)::text || ' ' || "
                                           "has_table_privilege('kartoteka_officer', oid, "
                                           "'SELECT') || ' ' || has_table_privilege("
                                           "'kartoteka_officer', oid, 'INSERT') FROM pg_class "
                                           "WHERE oid = '\"JOURNAL\"'::regclass"))
                     .toString(),
                 QStringLiteral("kartoteka_owner true false"));
        // The card was stored with nothing but its number, so NAME goes from NULL to a text. This
        // is the first write after the triggers are back.
        QVERIFY(server.run({QStringLiteral(
            "UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Иван' WHERE \"NUMBER ID\" = 5")}));
        // After the table and the action come ROW 1, KEY 5 and NUMBER ID 5. The changes are JSON
        // with the old and the new value of each changed field, and CSV doubles the quotes in
        // them: {"NAME":[null,"Иван"]} is printed in the form expected below.
        const Run journal = kartotekaDb({QStringLiteral("journal")});
        QVERIFY2(journal.code == 0 && journal.out.contains(QStringLiteral(
                                          ",PRESCARD.DB,изменение,1,5,5,\"{\"\"NAME\"\":[null,"
                                          "\"\"Иван\"\"]}\"")),
                 qPrintable(describe(journal)));
    }

    // Makes the same writes at step 3 and again at the newest step and asks for the same entries,
    // so a change in how the journal's functions build their text cannot pass unseen when it
    // alters what they record.
    void migrateKeepsTheJournalsEntries()
    {
        TestServer server;
        nameServer(server);
        {
            // As the version before journalled each table by a function of its own left it.
            db::postgres::Connection owner(QStringLiteral("s"), server.settings());
            // The last argument stops the layout at step 3, which the tool's migrate later reports
            // as its starting point. The block closes this connection before the writes begin.
            db::postgres::migrate(owner, true, 3);
        }
        // Values whose json text is easy to get wrong, several rows in one statement, a row of
        // nothing but its key, tables whose key is no personnel number, and deletions; every
        // row written is gone again, so that the same writes can be made once more.
        const QStringList writes = {
            QStringLiteral(
                "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NATIONALITY\", \"EDUCATION\", "
                "\"NAME\", \"SURNAME\", \"PLACEOFBIRTH\") VALUES (5, -3, 2147483647, 'О''Нил "
                "\"Ёж\"', E'а\\\\б\\tв\\nг\\x01д/е\u00a0', ''), (6, 0, NULL, NULL, 'Пётр', NULL), "
                "(7, NULL, NULL, NULL, NULL, NULL)"),
            QStringLiteral("INSERT INTO \"OTPUSK.DB\" (\"NUM\", \"OTPUSK\", \"DATAn.o.\") VALUES "
                           "(5, 24, '01.02.1990'), (5, NULL, NULL)"),
            QStringLiteral("INSERT INTO \"POL.DB\" (\"NUM\", \"POL\") VALUES (50, 'ж\\')"),
            QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Иван' WHERE \"NUMBER ID\" = 6"),
            QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" IN (5, 7)"),
            QStringLiteral("DELETE FROM \"PRESCARD.DB\""),
            QStringLiteral("DELETE FROM \"OTPUSK.DB\""),
            QStringLiteral("DELETE FROM \"POL.DB\" WHERE \"NUM\" = 50"),
        };
        // The entries after `entry`, in the order written, but for their number and row.
        const auto entriesAfter = [&](qint64 entry) {
            // ENTRY, TIME and ROW are not selected, because they differ between two rounds of the
            // same writes while the rest must be equal. NULL is written out so that it can be told
            // from an empty text.
            QStringList out;
            for (const QVariantList& row : server.rows(
                     QStringLiteral("SELECT \"OFFICER\", \"TABLE\", \"ACTION\", \"KEY\", "
                                    "\"NUMBER ID\", \"CHANGES\"::text FROM \"JOURNAL\" WHERE "
                                    "\"ENTRY\" > %1 ORDER BY \"ENTRY\"")
                         .arg(entry))) {
                QStringList fields;
                for (const QVariant& value : row)
                    fields << (value.isNull() ? QStringLiteral("NULL") : value.toString());
                out << fields.join(u'|');
            }
            return out;
        };
        QVERIFY(server.run(writes));
        const QStringList before = entriesAfter(0);
        // Row by row: 3 cards, 2 leaves and 1 entry of POL.DB added make 6, and the UPDATE makes
        // 7. Then 2 cards, the last card, 2 leaves and the POL.DB entry are deleted, 6 more, which
        // gives 13. POL.DB is cleared by key, since its fixed entries must stay.
        QCOMPARE(before.size(), 13);
        // A card with nothing but its number: the entry lists that one field, and the fields left
        // NULL do not appear.
        QVERIFY2(
            before.contains(
                QStringLiteral("%1|PRESCARD.DB|добавление|7|7|{\"NUMBER ID\":[null,7]}")
                    .arg(server.value(QStringLiteral("SELECT session_user::text")).toString())),
            qPrintable(before.join(u'\n')));

        const Run migrated = kartotekaDb({QStringLiteral("migrate")});
        QVERIFY2(migrated.code == 0 &&
                     migrated.out.contains(QStringLiteral("обновлена с шага 3 до шага %1")
                                               .arg(db::postgres::layoutVersion())),
                 qPrintable(describe(migrated)));
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0, qPrintable(describe(checked)));
        // The highest entry number so far marks where the second round begins, so
        // entriesAfter(last) leaves the first round out.
        const qint64 last =
            server.value(QStringLiteral("SELECT max(\"ENTRY\") FROM \"JOURNAL\"")).toLongLong();
        // The writes can be made again because the first round deleted each row it added; a card 5
        // left behind would clash with the unique key on NUMBER ID.
        QVERIFY(server.run(writes));
        QCOMPARE(entriesAfter(last), before);
    }

    void initGivesTheRolesTheirDatabaseRights()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // An administrator's hardening: nobody keeps a right on the database but its owner.
        QVERIFY(server.run(
            {QStringLiteral("DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC, "
                            "kartoteka_officer, kartoteka_viewer', current_database()); END $$")}));
        // Two faults, one for each of the two roles. The owner of the database keeps its own
        // rights, so check can still connect and report.
        const Run damaged = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(damaged.code == 1 &&
                     damaged.out.contains(QStringLiteral("найдено неисправностей: 2")) &&
                     damaged.out.contains(QStringLiteral("роль kartoteka_officer: нет права "
                                                         "CONNECT, TEMPORARY")),
                 qPrintable(describe(damaged)));
        // On a finished database init still renews the roles' rights, so it serves as the repair
        // that check's message recommends.
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0, qPrintable(describe(checked)));
    }

    // Takes a new layout back to step 4 by dropping one function with CASCADE, and with it the
    // triggers that call it. The two rows of POST.DB are stored before migrate runs and are the
    // ones counted as removed later.
    void migrateJournalsATableEmptied()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // As the step before left it: a table emptied at once left no entry.
        QVERIFY(server.run({
            QStringLiteral("DROP FUNCTION kartoteka_journal_emptied CASCADE"),
            QStringLiteral("UPDATE kartoteka_layout SET version = 4"),
            QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок'), (2, 'Боцман')"),
        }));
        const Run migrated = kartotekaDb({QStringLiteral("migrate")});
        QVERIFY2(migrated.code == 0 &&
                     migrated.out.contains(QStringLiteral("обновлена с шага 4 до шага %1")
                                               .arg(db::postgres::layoutVersion())),
                 qPrintable(describe(migrated)));
        const Run checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0, qPrintable(describe(checked)));
        // Its function writes the journal as the owner, whoever truncates.
        QCOMPARE(server
                     .value(QStringLiteral("SELECT pg_get_userbyid(proowner)::text FROM pg_proc "
                                           "WHERE proname = 'kartoteka_journal_emptied'"))
                     .toString(),
                 QStringLiteral("kartoteka_owner"));
        // TRUNCATE fires triggers for the statement and not for rows, so the row triggers of the
        // journal do not see it and the step's own trigger has to.
        QVERIFY(server.run({QStringLiteral("TRUNCATE \"POST.DB\"")}));
        const QString me = server.value(QStringLiteral("SELECT session_user::text")).toString();
        // The three empty places are ROW, KEY and NUMBER ID: a whole table was emptied, so no
        // single row can be named. The changes hold the number of rows that went, Кок and Боцман,
        // hence 2.
        const Run journal = kartotekaDb({QStringLiteral("journal")});
        QVERIFY2(journal.code == 0 &&
                     journal.out.contains(QStringLiteral(",%1,POST.DB,очистка таблицы,,,,\"{\"\""
                                                         "removed\"\":2}\"")
                                              .arg(me)),
                 qPrintable(describe(journal)));
        // The fault check knows the step's triggers.
        QVERIFY(server.run({QStringLiteral(
            "ALTER TABLE \"POST.DB\" DISABLE TRIGGER \"POST.DB journal truncate\"")}));
        // The trigger was disabled and not dropped, so check has to look at its state; by name
        // alone it would still be found.
        const Run damaged = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(damaged.code == 1 && damaged.out.contains(QStringLiteral(
                                          "POST.DB: нет записи в журнал изменений (триггер "
                                          "«POST.DB journal truncate»)")),
                 qPrintable(describe(damaged)));
    }

    void journalPrintsFilteredEntriesAndPrunes()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // The three inserts give entries 1 to 3: card 5, card 6 and a leave of number 5. The
        // updates then move entry 2 to 1 March 2020 and entry 3 to the last second of 2 March,
        // while entry 1 keeps the time of the test.
        QVERIFY(server.run({
            QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"SURNAME\") VALUES "
                           "(5, '=Иванов')"),
            QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"SURNAME\") VALUES "
                           "(6, 'Петров')"),
            QStringLiteral("INSERT INTO \"OTPUSK.DB\" (\"NUM\", \"OTPUSK\") VALUES (5, 24)"),
            // Older entries, as only the server's superuser can make them.
            QStringLiteral("UPDATE \"JOURNAL\" SET \"TIME\" = '2020-03-01 09:00:00' WHERE "
                           "\"KEY\" = 6"),
            QStringLiteral("UPDATE \"JOURNAL\" SET \"TIME\" = '2020-03-02 23:59:59' WHERE "
                           "\"ENTRY\" = 3"),
        }));
        const QString me = server.value(QStringLiteral("SELECT session_user::text")).toString();
        // The cases come from a support header; each has the options to add to the command and the
        // keys expected back, in the order printed.
        for (const JournalFilterCase& c : journalFilterCases()) {
            const Run run = kartotekaDb(QStringList{QStringLiteral("journal")} + c.args);
            QVERIFY2(run.code == 0, qPrintable(describe(run)));
            QVERIFY(run.out.startsWith(QStringLiteral("ENTRY,TIME,OFFICER,TABLE,ACTION,ROW,KEY,")));
            QCOMPARE(journalKeys(run), c.keys);
        }
        const Run all = kartotekaDb({QStringLiteral("journal"), QStringLiteral("--number=5")});
        QVERIFY2(all.out.contains(QStringLiteral(",%1,PRESCARD.DB,добавление,").arg(me)),
                 qPrintable(all.out));
        // The surname keeps its leading = inside the JSON; the doubled quotes around it are the
        // CSV's.
        QVERIFY(all.out.contains(QStringLiteral("\"\"=Иванов\"\"")));

        // The bound is the start of the day, so the entry of 2 March 23:59:59 still lies before
        // 03.03.2020 and goes together with that of 1 March: 2 deleted. The date is a separate
        // argument here and written with dots.
        const Run prune = kartotekaDb({QStringLiteral("journal"), QStringLiteral("--prune-before"),
                                       QStringLiteral("03.03.2020")});
        QVERIFY2(prune.code == 0 &&
                     prune.out.contains(QStringLiteral("удалено записей до 03.03.2020: 2")),
                 qPrintable(describe(prune)));
        const Run left = kartotekaDb({QStringLiteral("journal")});
        // What is left is the entry of card 5 and the one the pruning made of itself, which has no
        // key and so begins with a bare slash.
        QCOMPARE(journalKeys(left), (QStringList{"5/PRESCARD.DB", "/JOURNAL"}));
        QVERIFY(left.out.contains(QStringLiteral(",%1,JOURNAL,очистка журнала,").arg(me)));
    }

    void migrateStepsAndVersions()
    {
        TestServer server;
        nameServer(server);
        // The program's tables are made by init alone.
        const Run empty = kartotekaDb({QStringLiteral("migrate")});
        // migrate takes steps on tables that are there. On an empty database it has to send the
        // user to init, and the look at POL.DB shows that it made nothing itself.
        QVERIFY2(empty.code == 1 && empty.err.contains(QStringLiteral("нет таблиц программы")) &&
                     empty.err.contains(QStringLiteral("kartoteka-db init")),
                 qPrintable(describe(empty)));
        QVERIFY(server.value(QStringLiteral("SELECT to_regclass('\"POL.DB\"')::text")).isNull());

        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // Having nothing to do is a success: code 0, and the text names the step the layout is at.
        const Run current = kartotekaDb({QStringLiteral("migrate")});
        QVERIFY2(current.code == 0 && current.out.contains(QStringLiteral("уже новейшая (шаг %1)")
                                                               .arg(db::postgres::layoutVersion())),
                 qPrintable(describe(current)));

        // A layout made by a newer program is left alone by this one.
        QVERIFY(server.run({QStringLiteral("UPDATE kartoteka_layout SET version = 99")}));
        // init is refused as well as migrate: a program that knows fewer steps cannot tell what
        // the later ones changed.
        for (const char* command : {"migrate", "init"}) {
            const Run newer = kartotekaDb({QLatin1String(command)});
            QVERIFY2(newer.code == 1 &&
                         newer.err.contains(QStringLiteral("шаг 99, а эта версия программы знает "
                                                           "шаги до %1")
                                                .arg(db::postgres::layoutVersion())),
                     qPrintable(describe(newer)));
        }
        // Neither command may write its own lower number over the 99.
        QCOMPARE(server.value(QStringLiteral("SELECT version FROM kartoteka_layout")).toInt(), 99);
    }

    void initsAtOnceMakeOneLayout()
    {
        TestServer server;
        nameServer(server);
        // Held by pointer, because a QProcess can be neither copied nor moved into the vector.
        std::vector<std::unique_ptr<QProcess>> runs;
        // start() does not wait for the process to finish, so the four run side by side and meet
        // on the same empty database.
        for (int i = 0; i < 4; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(QStringLiteral(KARTOTEKA_DB_TOOL), {QStringLiteral("init")});
        }
        int made = 0;
        for (const auto& run : runs) {
            // The limit is 120 seconds for each process, which leaves room for the ones that have
            // to wait while another makes the tables.
            QVERIFY(run->waitForFinished(120000));
            const QString out = QString::fromUtf8(run->readAllStandardOutput());
            QVERIFY2(run->exitCode() == 0,
                     qPrintable(out + QString::fromUtf8(run->readAllStandardError())));
            // All four must succeed, but the report that the tables were made may come from one
            // alone; the others find them there.
            made += out.contains(QStringLiteral("таблицы созданы")) ? 1 : 0;
        }
        QCOMPARE(made, 1);
        // Filled by more than one run, KIND.DB would hold more than its 4 entries and
        // kartoteka_layout more than its single row.
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM \"KIND.DB\"")).toInt(), 4);
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM kartoteka_layout")).toInt(), 1);
    }

    void refusesDatabaseNotFoldingCyrillic()
    {
        TestServer server(false);
        // With the character type C, lower() changes ASCII letters alone. template0 is named
        // because PostgreSQL lets a new database take another locale than its template's just with
        // that one.
        QVERIFY(server.run({QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' LC_COLLATE 'C' "
                                           "LC_CTYPE 'C' TEMPLATE template0")
                                .arg(server.database())},
                           true));
        nameServer(server);
        // The text is looked for in out and err together, as the two commands need not report it
        // in the same place. It must name the character type found, «C».
        for (const char* command : {"init", "check"}) {
            const Run run = kartotekaDb({QLatin1String(command)});
            QVERIFY2(run.code == 1 &&
                         (run.out + run.err).contains(QStringLiteral("lower('ЁЖ') не 'ёж'")) &&
                         (run.out + run.err).contains(QStringLiteral("«C»")),
                     qPrintable(describe(run)));
        }
        // init has to test the folding before it makes its first table.
        QVERIFY(
            server.value(QStringLiteral("SELECT to_regclass('kartoteka_layout')::text")).isNull());
    }

    void refusesTablesItDidNotMake()
    {
        TestServer server;
        // A table with the name of one of the program's own but a different column, and no
        // kartoteka_layout beside it to show that the program made it.
        QVERIFY(server.run({QStringLiteral("CREATE TABLE \"POL.DB\" (code integer)")}));
        nameServer(server);
        const Run run = kartotekaDb({QStringLiteral("init")});
        QVERIFY2(run.code == 1 && run.err.contains(QStringLiteral("уже есть таблицы POL.DB")),
                 qPrintable(describe(run)));
        // Together with the look at KIND.DB this shows that init stopped before its first table
        // and did not set up the rest around the one it found.
        QVERIFY(
            server.value(QStringLiteral("SELECT to_regclass('kartoteka_layout')::text")).isNull());
        QVERIFY(server.value(QStringLiteral("SELECT to_regclass('\"KIND.DB\"')::text")).isNull());
    }

    void backupCopiesTheDatabase()
    {
        // A name with a blank and "=" stays the database's name, not a connection setting.
        TestServer server(false);
        // The database is made beforehand, with the character type C.UTF-8 that init gives its
        // own, so that init has to accept it and add the tables.
        QVERIFY(server.run({QStringLiteral("CREATE DATABASE \"%1 x=y\" ENCODING 'UTF8' "
                                           "LC_COLLATE 'C' LC_CTYPE 'C.UTF-8' TEMPLATE template0")
                                .arg(server.database())},
                           true));
        db::AliasSettings settings = server.settings();
        // libpq can take a database name with = in it for a whole connection string, so passed on
        // carelessly x=y would turn into a setting.
        settings.database += QStringLiteral(" x=y");
        QDir(alias_->root()).mkpath(QStringLiteral("config/kartoteka"));
        QCOMPARE(db::writeAliasServer(aliasFile(), QStringLiteral("s"), settings), QString());
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // The target of the restore. init is not run on it, because the dump brings the tables
        // itself.
        TestServer restored;
        const QString stored = QStringLiteral(
            "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\", \"SURNAME\") VALUES (1, "
            "'Иванов', 'Пётр Ильич'), (2, 'Ёлкина', NULL)");
        {
            // TestServer's statements go to the database without the suffix, so the cards need a
            // connection with these settings. The block closes it before the tool starts.
            const auto own =
                std::make_unique<db::postgres::Connection>(QStringLiteral("s"), settings);
            own->run(stored);
        }
        // The command prints a table's name, a tab and its number of rows. The 2 of POL.DB are its
        // fixed entries.
        const Run counted = kartotekaDb({QStringLiteral("tables")});
        QVERIFY2(counted.code == 0 && counted.out.contains(QStringLiteral("PRESCARD.DB\t2\n")) &&
                     counted.out.contains(QStringLiteral("POL.DB\t2\n")) &&
                     counted.out.contains(QStringLiteral("OTPUSK.DB\t0\n")),
                 qPrintable(describe(counted)));

        const QString copy = alias_->root() + QStringLiteral("/copy.dump");
        const Run made = kartotekaDb({QStringLiteral("backup"), copy});
        QVERIFY2(made.code == 0, qPrintable(describe(made)));
        // The word struct is needed, as stat is also the name of the function called below.
        struct stat file {
        };
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &file), 0);
        // The mask keeps the permission bits and drops the file type. 0600 lets the file's owner
        // read and write the copy and nobody else.
        QCOMPARE(file.st_mode & 07777, mode_t(0600));
        // The copy puts back what was stored, into another database.
        const Run back = runTool(QStringLiteral(KARTOTEKA_PG_RESTORE),
                                 {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                                  QStringLiteral("--host=") + TestServer::socketFolder(),
                                  QStringLiteral("--dbname=") + restored.database(), copy});
        // --exit-on-error makes the first failing statement end the run, where pg_restore would
        // otherwise go on, so code 0 means a whole restore. --no-owner leaves the objects to the
        // login that restores.
        QVERIFY2(back.code == 0, qPrintable(describe(back)));
        // The second card's NULL surname has to come back as NULL: coalesce shows it as a dash,
        // while an empty text would leave nothing after the slash.
        QCOMPARE(restored
                     .value(QStringLiteral("SELECT string_agg(\"NAME\" || '/' || "
                                           "coalesce(\"SURNAME\", '-'), ' ' ORDER BY rowid) FROM "
                                           "\"PRESCARD.DB\""))
                     .toString(),
                 QStringLiteral("Иванов/Пётр Ильич Ёлкина/-"));
        QCOMPARE(restored.value(QStringLiteral("SELECT version FROM kartoteka_layout")).toInt(),
                 db::postgres::layoutVersion());

        // An existing file is never overwritten.
        const qint64 size = QFileInfo(copy).size();
        const Run again = kartotekaDb({QStringLiteral("backup"), copy});
        QVERIFY2(again.code == 1 && again.err.contains(QStringLiteral("уже существует")),
                 qPrintable(describe(again)));
        // The same size shows that the refused run neither emptied nor lengthened the first copy.
        QCOMPARE(QFileInfo(copy).size(), size);
        // Dropped here because server.database() is the name without the suffix; WITH (FORCE) ends
        // sessions that are still open.
        QVERIFY(server.run(
            {QStringLiteral("DROP DATABASE \"%1 x=y\" WITH (FORCE)").arg(server.database())},
            true));
    }

    void setAliasNamesTheServer()
    {
        // No TestServer is made: set-alias writes the alias file and where prints what it says, so
        // neither needs db.example to answer.
        const Run set = kartotekaDb({QStringLiteral("set-alias"), QStringLiteral("w"),
                                     QStringLiteral("--server"), QStringLiteral("db.example"),
                                     QStringLiteral("--port"), QStringLiteral("6543"),
                                     QStringLiteral("--database"), QStringLiteral("kadry"),
                                     QStringLiteral("--user"), QStringLiteral("officer"),
                                     QStringLiteral("--sslmode"), QStringLiteral("verify-full")});
        QVERIFY2(set.code == 0, qPrintable(describe(set)));
        // The file is read back through the library, so each option is checked in the field it
        // belongs to. The driver was not given; naming a server is what makes it postgresql.
        const auto read = db::readAliasSettings(aliasFile(), QStringLiteral("w"));
        QVERIFY(read);
        QCOMPARE(read->driver, QStringLiteral("postgresql"));
        QCOMPARE(read->host, QStringLiteral("db.example"));
        QCOMPARE(read->port, 6543);
        QCOMPARE(read->database, QStringLiteral("kadry"));
        QCOMPARE(read->user, QStringLiteral("officer"));
        QCOMPARE(read->sslmode, QStringLiteral("verify-full"));
        const Run where = kartotekaDb({QStringLiteral("where"), QStringLiteral("w")});
        QVERIFY2(where.code == 0 &&
                     where.out.contains(QStringLiteral("сервер PostgreSQL: db.example")) &&
                     where.out.contains(QStringLiteral("порт: 6543")) &&
                     where.out.contains(QStringLiteral("база данных: kadry")),
                 qPrintable(describe(where)));

        // Wrong settings are refused and the file keeps what it said.
        for (const QStringList& wrong :
             {QStringList{QStringLiteral("--server"), QStringLiteral("h"), QStringLiteral("--port"),
                          QStringLiteral("70000"), QStringLiteral("--database"),
                          QStringLiteral("d")},
              QStringList{QStringLiteral("--server"), QStringLiteral("h"),
                          QStringLiteral("--sslmode"), QStringLiteral("maybe"),
                          QStringLiteral("--database"), QStringLiteral("d")},
              QStringList{QStringLiteral("--server"), QStringLiteral("h")}}) {
            // The three are a port above 65535, an sslmode that does not exist and a server
            // without a database. Each names the alias w again, so a setting written before the
            // refusal would show up in it.
            const Run refused =
                kartotekaDb(QStringList{QStringLiteral("set-alias"), QStringLiteral("w")} + wrong);
            QVERIFY2(refused.code == 2, qPrintable(describe(refused)));
        }
        // 6543 is the port of the first, valid command; the refused 70000 must not have replaced
        // it.
        QCOMPARE(db::readAliasSettings(aliasFile(), QStringLiteral("w"))->port, 6543);
    }

    // The import's rows travel by COPY: a text with a NUL character, which the server cannot
    // hold, refuses its line alone, and the rest arrive whole.
    void importRefusesATextWithANulCharacter()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        const QString csv = alias_->root() + QStringLiteral("/nation.csv");
        {
            // The first text holds a tab and \N, which in COPY's text format separate columns and
            // stand for NULL, so they arrive whole only when escaped. The NUL is written on its
            // own with its length given, because write() of a plain string ends at the first NUL.
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("NUM,NATION\n1,\"таб\tи \\N\"\n2,до");
            file.write(QByteArray("\0", 1));
            file.write("после\n3,якут\n");
        }
        const Run run =
            kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv});
        // One refused line is enough for code 1, although the other two were imported.
        QVERIFY2(run.code == 1, qPrintable(describe(run)));
        QVERIFY2(run.out.contains(QStringLiteral("прочитано 3, импортировано 2, отклонено 1")) &&
                     run.out.contains(QStringLiteral("строка 3: В значении поля NATION есть "
                                                     "нулевой символ")),
                 qPrintable(run.out));
        // The tab and \N are back as plain text, and row 3, which follows the refused line in the
        // file, is there too.
        QCOMPARE(server
                     .value(QStringLiteral("SELECT string_agg(\"NUM\" || '=' || \"NATION\", '|' "
                                           "ORDER BY \"NUM\") FROM \"NATION.DB\""))
                     .toString(),
                 QStringLiteral("1=таб\tи \\N|3=якут"));
    }

    // The import holds the table against other writers: while another workstation's write to
    // it is open, the import waits as long as any lock is waited for, then writes nothing.
    void importWaitsForAnotherWorkstationsWrite()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        // Plays the other workstation. Its INSERT in an open transaction holds a lock on NATION.DB
        // until commit(), so that call has to come after the tool's run.
        db::postgres::Connection other(QStringLiteral("s"), server.settings());
        other.begin();
        other.run(QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (9, 'другой')"));
        const QString csv = alias_->root() + QStringLiteral("/nation.csv");
        {
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("NUM,NATION\n1,русский\n");
        }
        // The lock is not let go while this call waits, so the tool returns just because its own
        // waiting for a lock has a limit; without one the test would hang here.
        const Run run =
            kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv});
        QVERIFY2(run.code == 1 &&
                     run.out.contains(QStringLiteral("NATION.DB (") + csv +
                                      QStringLiteral("): отклонено: ")) &&
                     run.out.contains(QStringLiteral("locked")),
                 qPrintable(describe(run)));
        other.commit();
        // The one row is the other workstation's. An import that had stored its line after all
        // would make it 2.
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM \"NATION.DB\"")).toInt(), 1);
    }

    // A dump is put back by the database's owner: the tool names pg_restore and changes nothing.
    void restoreNamesPgRestore()
    {
        TestServer server;
        nameServer(server);
        QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
        QVERIFY(server.run({QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'матрос')")}));
        // /dev/null exists but is no dump, so the answer cannot hang on what the file holds. The
        // path given must come back in the text along with pg_restore.
        const Run run = kartotekaDb({QStringLiteral("restore"), QStringLiteral("/dev/null")});
        QVERIFY2(run.code == 1 && run.err.contains(QStringLiteral("командой pg_restore")) &&
                     run.err.contains(QStringLiteral("/dev/null")),
                 qPrintable(describe(run)));
        // The row stored before the command is still there, so the refusal came before any change
        // to the tables.
        QCOMPARE(server.value(QStringLiteral("SELECT count(*) FROM \"POST.DB\"")).toInt(), 1);
    }
};

// Makes a main() without a GUI application, so no display is needed. The class has Q_OBJECT in a
// source file, hence the moc output included after it.
QTEST_GUILESS_MAIN(TestToolServer)
#include "test_tool_server.moc"
