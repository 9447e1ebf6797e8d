// The server's roles: what an officer and a viewer may do to the tables init made, and
// kartoteka-db grant and revoke with the logins an administrator may type.
#include "db/AliasSettings.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Roles.h"
#include "support/TempAlias.h"
#include "support/TestServer.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace
{

// Runs the built kartoteka-db as a process of its own, so a test sees what an administrator would:
// the exit code, out and err. The tool's path comes from the macro KARTOTEKA_DB_TOOL.
ToolRun kartotekaDb(const QStringList& args)
{
    return runTool(QStringLiteral(KARTOTEKA_DB_TOOL), args);
}

// Quotes a table's name for SQL. Without the quotes the server would read PRESCARD.DB as a table
// db in a schema prescard, both folded to small letters.
QString table(const char* name)
{
    return db::quoted(name);
}

// The SQLSTATE of a statement run on the connection; empty when it succeeded.
QString stateOf(db::postgres::Connection& connection, const QString& sql,
                QSqlError* error = nullptr)
{
    // The query runs directly on the connection's Qt database, so that a refusal comes back as a
    // code to compare. Qt's PostgreSQL driver gives the SQLSTATE as the native error code. Outside
    // a transaction each statement stands alone, so a refused one does not stop those after it.
    QSqlQuery query(connection.sql());
    if (query.exec(sql))
        return {};
    // The whole error is handed out on request; the viewer's test passes it on to Connection::fail
    // to see the message made from it.
    if (error)
        *error = query.lastError();
    return query.lastError().nativeErrorCode();
}

} // namespace

// Each test works on a fresh alias and database, since Qt Test calls init() before and cleanup()
// after every test function. A test acts in two ways: kartotekaDb runs the tool under an alias,
// and a Connection made with settingsAs runs SQL as one login. server_ looks at the result with
// the rights of the test server's own login, apart from the rights under test. Roles and logins
// belong to the whole cluster and outlive a database, which is why logins_ is kept for cleanup().
class TestToolRoles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAlias> alias_;
    // Holds this test's database, which must go before the logins are dropped; see cleanup().
    std::unique_ptr<TestServer> server_;
    // Serves twice: its size numbers the next login, and cleanup() drops the roles it lists.
    QStringList logins_;

    // A login role of the cluster for this test, dropped again at its end.
    QString makeLogin(const QString& stem, const QString& attributes = QStringLiteral("LOGIN"))
    {
        // The process number keeps runs on one cluster apart, and the count keeps the logins of
        // one test apart: in process 4242 the two calls of importsAsTheLoginsRoleAllows give
        // kt_importer_4242_0 and kt_reader_4242_1.
        const QString login =
            QStringLiteral("%1_%2_%3").arg(stem).arg(::getpid()).arg(logins_.size());
        // A login that cannot be made ends the whole run by qFatal: the QVERIFY macros leave by a
        // plain return, which does not fit a function that returns a QString.
        if (!server_->run({QStringLiteral("CREATE ROLE %1 %2")
                               .arg(db::postgres::roleIdentifier(login), attributes)}))
            qFatal("cannot create the login %s", qPrintable(login));
        logins_ << login;
        return login;
    }

    db::AliasSettings settingsAs(const QString& login) const
    {
        // A copy with another user: host, port and database stay those of the test's server, so
        // the same database is seen with that login's rights.
        db::AliasSettings settings = server_->settings();
        settings.user = login;
        return settings;
    }

    bool isMember(const QString& login, const QString& role) const
    {
        // Counts the rows of pg_auth_members that join the login to the role, which are direct
        // grants; a membership by way of another role is not found. A quote in the login is
        // doubled for the SQL literal, while role goes in as it is and must be one of the
        // program's own names. The two-argument arg fills both places in one pass, so a %1 within
        // the login would stay text.
        return server_
                   ->value(
                       QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON "
                                      "r.oid = m.roleid JOIN pg_roles u ON u.oid = m.member WHERE "
                                      "r.rolname = '%1' AND u.rolname = '%2'")
                           .arg(role, QString(login).replace(u'\'', QStringLiteral("''"))))
                   .toInt() == 1;
    }

    void initialise()
    {
        // Without --alias the tool works on the database that init() named in the alias file. The
        // officer role must appear in the report, so an init that says nothing of the roles fails
        // here.
        const ToolRun made = kartotekaDb({QStringLiteral("init")});
        QVERIFY2(made.code == 0 && made.out.contains(db::postgres::officerRole()),
                 qPrintable(describe(made)));
    }

private slots:
    void init()
    {
        // The alias comes first, because the server's settings are written under its root. The
        // alias file has to be there before the first run of the tool, which finds the database
        // through it.
        alias_ = std::make_unique<TempAlias>();
        server_ = std::make_unique<TestServer>();
        QDir(alias_->root()).mkpath(QStringLiteral("config/kartoteka"));
        server_->writeAlias(alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini"),
                            QStringLiteral("s"));
    }
    void cleanup()
    {
        // The database first: the logins' rights and objects in it go with it.
        server_.reset();
        // A TestServer made with false has no database of its own; here it just reaches the
        // cluster. PostgreSQL refuses to drop a role that still owns objects or holds rights in
        // some database, hence the order. IF EXISTS lets the loop pass a role that is already
        // gone.
        const TestServer cluster(false);
        for (const QString& login : std::as_const(logins_))
            cluster.run(
                {QStringLiteral("DROP ROLE IF EXISTS %1").arg(db::postgres::roleIdentifier(login))},
                true);
        logins_.clear();
        alias_.reset();
    }

    void initMakesTheRolesOwningAndReading()
    {
        initialise();
        // The three roles are groups: rolcanlogin is false for each, so nobody connects as one,
        // and a person's login gets its rights by membership. One string holds them all, so a
        // missing role shows as a shorter text.
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT string_agg(rolname || ' ' || rolcanlogin, ', ' "
                                            "ORDER BY rolname) FROM pg_roles WHERE rolname IN "
                                            "('kartoteka_owner', 'kartoteka_officer', "
                                            "'kartoteka_viewer')"))
                     .toString(),
                 QStringLiteral("kartoteka_officer false, kartoteka_owner false, "
                                "kartoteka_viewer false"));
        // Every table of the layout, its identity sequence and the notice's function belong
        // to the owner.
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n "
                                            "ON n.oid = c.relnamespace WHERE n.nspname = "
                                            "current_schema() AND c.relkind IN ('r', 'S') AND "
                                            "pg_get_userbyid(c.relowner) <> 'kartoteka_owner'"))
                     .toInt(),
                 0);
        // The function is looked up in pg_proc, as pg_class, counted above, holds tables and
        // sequences but no functions.
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT pg_get_userbyid(proowner) FROM pg_proc WHERE "
                                            "proname = 'kartoteka_written'"))
                     .toString(),
                 QStringLiteral("kartoteka_owner"));
        // A second init keeps it so and reports nothing wrong.
        initialise();
        // check ends with code 1 when it finds a fault, so code 0 after two inits shows that the
        // second did no harm to the layout.
        const ToolRun checked = kartotekaDb({QStringLiteral("check")});
        QVERIFY2(checked.code == 0, qPrintable(describe(checked)));
    }

    void officerWritesTheCardsButNotTheLayout()
    {
        initialise();
        const QString login = makeLogin(QStringLiteral("kt_officer"));
        const ToolRun granted =
            kartotekaDb({QStringLiteral("grant"), login, QStringLiteral("officer")});
        QVERIFY2(granted.code == 0, qPrintable(describe(granted)));

        // From here on the database is seen from two sides: officer has the granted rights alone,
        // and server_ checks what really reached the tables.
        db::postgres::Connection officer(QStringLiteral("s"), settingsAs(login));
        const QString card = table("PRESCARD.DB");
        const QString leave = table("OTPUSK.DB");
        // The order matters: each UPDATE needs the row that an INSERT before it made, as an UPDATE
        // matching nothing would succeed too and prove little. KIND.DB and kartoteka_layout may be
        // read by an officer; the list of refusals below shows that writing them is another
        // matter.
        const QStringList allowed{
            QStringLiteral("INSERT INTO %1 (\"NUMBER ID\", \"NAME\") VALUES (41, 'Петров')")
                .arg(card),
            QStringLiteral("UPDATE %1 SET \"NAME\" = 'Петрова' WHERE \"NUMBER ID\" = 41").arg(card),
            QStringLiteral("INSERT INTO %1 (\"NUM\", \"OTPUSK\") VALUES (41, 24)").arg(leave),
            QStringLiteral("UPDATE %1 SET \"OTPUSK\" = 28 WHERE \"NUM\" = 41").arg(leave),
            QStringLiteral("SELECT count(*) FROM %1").arg(table("KIND.DB")),
            QStringLiteral("SELECT version FROM kartoteka_layout"),
            QStringLiteral("INSERT INTO %1 (\"NUM\", \"POST\") VALUES (3, 'матрос')")
                .arg(table("POST.DB")),
        };
        for (const QString& sql : allowed)
            QVERIFY2(stateOf(officer, sql).isEmpty(), qPrintable(sql));
        // Read on another connection, so the value 28 shows that the officer's INSERT of 24 and
        // the UPDATE after it were both stored.
        QCOMPARE(server_->value(QStringLiteral("SELECT \"OTPUSK\" FROM %1").arg(leave)).toInt(),
                 28);

        // DROP and ALTER need the owner of the table, and TRUNCATE is a right of its own that
        // DELETE does not include. The server checks rights before it touches a row, so DEFAULT
        // VALUES and NULL are enough here and no constraint gets to answer first. The column of
        // POL.DB is taken from the schema, since a wrong name would fail with a different code.
        const QStringList refused{
            QStringLiteral("DROP TABLE %1").arg(card),
            QStringLiteral("ALTER TABLE %1 ADD COLUMN extra integer").arg(card),
            QStringLiteral("TRUNCATE %1").arg(leave),
            QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table("KIND.DB")),
            QStringLiteral("UPDATE %1 SET %2 = NULL")
                .arg(table("POL.DB"),
                     db::quoted(db::findTable(QStringLiteral("POL.DB"))->fields[1].name)),
            QStringLiteral("DELETE FROM %1").arg(table("TUNION.DB")),
            QStringLiteral("UPDATE kartoteka_layout SET version = 99"),
            QStringLiteral("DROP FUNCTION kartoteka_written() CASCADE"),
        };
        for (const QString& sql : refused) {
            const QString state = stateOf(officer, sql);
            // 42501: no right; 42809 or the like would mean the statement itself was wrong.
            QVERIFY2(state == QLatin1String("42501"),
                     qPrintable(sql + QStringLiteral(": ") + state));
        }
        // An officer may DELETE from this table although its TRUNCATE was refused above. Without a
        // WHERE the two statements empty the tables, which hold just this test's rows.
        QVERIFY(stateOf(officer, QStringLiteral("DELETE FROM %1").arg(leave)).isEmpty());
        QVERIFY(stateOf(officer, QStringLiteral("DELETE FROM %1").arg(card)).isEmpty());
        QCOMPARE(server_->value(QStringLiteral("SELECT count(*) FROM %1").arg(card)).toInt(), 0);
        // The fixed entries that init put in must have outlived the refused statements.
        QVERIFY(server_->value(QStringLiteral("SELECT count(*) FROM %1").arg(table("KIND.DB")))
                    .toInt() > 0);
    }

    // An import takes the rights of the login that runs it: an officer fills a reference
    // table but not a fixed one, a viewer none; a refused table keeps its rows.
    void importsAsTheLoginsRoleAllows()
    {
        initialise();
        const QString officer = makeLogin(QStringLiteral("kt_importer"));
        const QString viewer = makeLogin(QStringLiteral("kt_reader"));
        // Both grants run under the server's own alias; the aliases of the two logins are written
        // afterwards, and the imports pick between them with --alias.
        QCOMPARE(kartotekaDb({QStringLiteral("grant"), officer, QStringLiteral("officer")}).code,
                 0);
        QCOMPARE(kartotekaDb({QStringLiteral("grant"), viewer, QStringLiteral("viewer")}).code, 0);
        const QString aliases = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
        // writeAliasServer returns the text of an error, empty when the alias was written.
        QVERIFY(db::writeAliasServer(aliases, QStringLiteral("officer"), settingsAs(officer))
                    .isEmpty());
        QVERIFY(
            db::writeAliasServer(aliases, QStringLiteral("viewer"), settingsAs(viewer)).isEmpty());
        const QString csv = alias_->root() + QStringLiteral("/rows.csv");
        // Each call rewrites the same file. Truncate keeps the tail of a longer earlier text out
        // of it, and close() flushes the text before the tool, another process, reads it.
        const auto import = [&](const char* alias, const char* tableName, const QByteArray& text) {
            QFile file(csv);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return ToolRun{};
            file.write(text);
            file.close();
            return kartotekaDb({QStringLiteral("import-csv"), QLatin1String(tableName), csv,
                                QStringLiteral("--alias"), QLatin1String(alias)});
        };
        // These two rows are what the comparison near the end expects, after the viewer's import
        // too.
        ToolRun run = import("officer", "NATION.DB", "NUM,NATION\n1,русский\n2,татарин\n");
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        // The refusal stands in out, in the import's report, and not in err; the run still ends
        // with code 1.
        run = import("officer", "KIND.DB", "NUM,KIND\n1,x\n");
        QVERIFY2(run.code == 1 && run.out.contains(QStringLiteral(
                                      "отклонено: Нет права на изменение таблицы KIND.DB")),
                 qPrintable(describe(run)));
        run = import("viewer", "NATION.DB", "NUM,NATION\n3,якут\n");
        QVERIFY2(run.code == 1 && run.out.contains(QStringLiteral(
                                      "отклонено: Нет права на изменение таблицы NATION.DB")),
                 qPrintable(describe(run)));
        // Number 3 came from the viewer's file and must be absent. ORDER BY sorts by the number
        // itself, though its text is what gets joined.
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT string_agg(\"NUM\"::text, ',' ORDER BY "
                                            "\"NUM\") FROM %1")
                                 .arg(table("NATION.DB")))
                     .toString(),
                 QStringLiteral("1,2"));
        // Compared with the program's own list of fixed entries rather than a number written here,
        // so the test holds when that list changes.
        QCOMPARE(
            server_->value(QStringLiteral("SELECT count(*) FROM %1").arg(table("KIND.DB"))).toInt(),
            int(db::Database::fixedContents(QStringLiteral("KIND.DB")).size()));
    }

    void viewerReadsAndIsRefusedEveryWrite()
    {
        initialise();
        // Stored through server_, so that the viewer has a row to read and the refused UPDATE and
        // DELETE have one they could have changed.
        QVERIFY(server_->run({QStringLiteral("INSERT INTO %1 (\"NUMBER ID\", \"NAME\") VALUES (7, "
                                             "'Иванов')")
                                  .arg(table("PRESCARD.DB"))}));
        const QString login = makeLogin(QStringLiteral("kt_viewer"));
        const ToolRun granted =
            kartotekaDb({QStringLiteral("grant"), login, QStringLiteral("viewer")});
        QVERIFY2(granted.code == 0, qPrintable(describe(granted)));

        db::postgres::Connection viewer(QStringLiteral("s"), settingsAs(login));
        QCOMPARE(viewer.value(QStringLiteral("SELECT \"NAME\" FROM %1").arg(table("PRESCARD.DB")))
                     .toString(),
                 QStringLiteral("Иванов"));
        // Goes through the program's own list of tables, so a table added to it is tested without
        // a change here. The three statements stand for the three rights to write; the UPDATE
        // takes the first field because it must name a column that exists.
        for (const db::TableDef& def : db::allTables()) {
            const QString name = table(def.name);
            for (const QString& sql : {QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(name),
                                       QStringLiteral("UPDATE %1 SET %2 = NULL")
                                           .arg(name, db::quoted(def.fields[0].name)),
                                       QStringLiteral("DELETE FROM %1").arg(name)}) {
                QSqlError error;
                QCOMPARE(stateOf(viewer, sql, &error), QStringLiteral("42501"));
                // The engine's message for it names the table.
                try {
                    // stateOf ran the statement past the engine's own error handling, so the error
                    // it kept is handed to fail here, which throws the db::Error a user would
                    // read.
                    viewer.fail(error, QString::fromUtf8(def.name));
                } catch (const db::Error& refused) {
                    QCOMPARE(refused.text(), QStringLiteral("Нет права на изменение таблицы %1")
                                                 .arg(QString::fromUtf8(def.name)));
                }
            }
        }
        // Still one card, after a DELETE without WHERE on each table of the list.
        QCOMPARE(server_->value(QStringLiteral("SELECT count(*) FROM %1").arg(table("PRESCARD.DB")))
                     .toInt(),
                 1);
        // A viewer made an officer writes, and is no longer a viewer; revoked, reads nothing.
        QCOMPARE(kartotekaDb({QStringLiteral("grant"), login, QStringLiteral("officer")}).code, 0);
        // The grant replaces the role rather than adding a second one, so a login does not hold
        // both.
        QVERIFY(!isMember(login, db::postgres::viewerRole()));
        QVERIFY(isMember(login, db::postgres::officerRole()));
        const ToolRun revoked = kartotekaDb({QStringLiteral("revoke"), login});
        QVERIFY2(revoked.code == 0, qPrintable(describe(revoked)));
        // The login itself still exists and may connect; what revoke took away is the right to
        // SELECT.
        db::postgres::Connection nobody(QStringLiteral("s"), settingsAs(login));
        QCOMPARE(stateOf(nobody, QStringLiteral("SELECT 1 FROM %1").arg(table("PRESCARD.DB"))),
                 QStringLiteral("42501"));
    }

    void journalIsWrittenOnlyByTheTablesTriggers()
    {
        initialise();
        const QString login = makeLogin(QStringLiteral("kt_officer"));
        QCOMPARE(kartotekaDb({QStringLiteral("grant"), login, QStringLiteral("officer")}).code, 0);
        const QString reader = makeLogin(QStringLiteral("kt_viewer"));
        QCOMPARE(kartotekaDb({QStringLiteral("grant"), reader, QStringLiteral("viewer")}).code, 0);

        db::postgres::Connection officer(QStringLiteral("s"), settingsAs(login));
        const QString journal = table("JOURNAL");
        // The officer writes a card and nothing else; the journal entry read below is made by the
        // table's trigger.
        QVERIFY(stateOf(officer, QStringLiteral("INSERT INTO %1 (\"NUMBER ID\", \"NAME\") VALUES "
                                                "(41, 'Петров')")
                                     .arg(table("PRESCARD.DB")))
                    .isEmpty());
        // Written as the owner, the entry names the officer whose write it records.
        QCOMPARE(officer
                     .value(QStringLiteral("SELECT \"OFFICER\" || ' ' || \"ACTION\" || ' ' || "
                                           "\"NUMBER ID\" FROM %1")
                                .arg(journal))
                     .toString(),
                 QStringLiteral("%1 добавление 41").arg(login));
        // A viewer may read the journal as well, and finds the one entry of the officer's INSERT.
        db::postgres::Connection viewer(QStringLiteral("s"), settingsAs(reader));
        QCOMPARE(viewer.value(QStringLiteral("SELECT count(*) FROM %1").arg(journal)).toInt(), 1);

        // The first four statements change the journal itself. The last three go at what writes
        // it, by turning the triggers off, dropping one or defining a journal function anew.
        const QStringList refused{
            QStringLiteral("UPDATE %1 SET \"OFFICER\" = 'кто-то'").arg(journal),
            QStringLiteral("DELETE FROM %1").arg(journal),
            QStringLiteral("INSERT INTO %1 (\"TIME\", \"OFFICER\", \"CHANGES\") VALUES "
                           "('2020-01-01 00:00:00', 'кто-то', '{}')")
                .arg(journal),
            QStringLiteral("TRUNCATE %1").arg(journal),
            QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER ALL").arg(table("PRESCARD.DB")),
            QStringLiteral("DROP TRIGGER \"PRESCARD.DB journal update\" ON %1")
                .arg(table("PRESCARD.DB")),
            QStringLiteral("CREATE OR REPLACE FUNCTION kartoteka_journal_changed() RETURNS "
                           "trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$"),
        };
        for (const QString& sql : refused) {
            for (db::postgres::Connection* who : {&officer, &viewer}) {
                const QString state = stateOf(*who, sql);
                // 25006 is the server's code for a write in a read-only transaction. It counts as
                // a refusal for the viewer alone; for the officer, whose session has to be able to
                // write, the missing right itself must answer with 42501.
                QVERIFY2(state == QLatin1String("42501") || (who == &viewer && state == "25006"),
                         qPrintable(sql + QStringLiteral(": ") + state));
            }
        }
        QVERIFY(
            stateOf(officer,
                    QStringLiteral("UPDATE %1 SET \"NAME\" = 'Петрова'").arg(table("PRESCARD.DB")))
                .isEmpty());
        // Exactly two entries in the order written: the refused statements added none, and the
        // officer's two writes gave one each. Both places marked %1 get the same login.
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT string_agg(\"OFFICER\" || ' ' || \"ACTION\", "
                                            "', ' ORDER BY \"ENTRY\") FROM %1")
                                 .arg(journal))
                     .toString(),
                 QStringLiteral("%1 добавление, %1 изменение").arg(login));
    }

    void grantAndRevokeTakeOnlyLoginsThatExist()
    {
        initialise();
        // A name with quotes, a semicolon and a statement after it is one login, nothing more.
        const QString odd = makeLogin(QStringLiteral("kt\"x'; DROP TABLE \"PRESCARD.DB\"; --"));
        // makeLogin created the role through roleIdentifier, and the tool must find that same
        // role, so the name has to come through both as an identifier and not as SQL.
        const ToolRun granted =
            kartotekaDb({QStringLiteral("grant"), odd, QStringLiteral("officer")});
        QVERIFY2(granted.code == 0, qPrintable(describe(granted)));
        QVERIFY(isMember(odd, db::postgres::officerRole()));
        // to_regclass gives NULL for a name without a table instead of an error, so isNull tells
        // whether the card table is gone.
        QVERIFY(!server_->value(QStringLiteral("SELECT to_regclass('\"PRESCARD.DB\"')::text"))
                     .isNull());
        const ToolRun revoked = kartotekaDb({QStringLiteral("revoke"), odd});
        QVERIFY2(revoked.code == 0, qPrintable(describe(revoked)));
        QVERIFY(!isMember(odd, db::postgres::officerRole()));

        // One command line that must be refused: its arguments, the exit code and a piece of the
        // text expected in err.
        struct Case {
            QStringList args;
            int code;
            QString says;
        };
        const QString unknown = QStringLiteral("kt_nobody_%1").arg(::getpid());
        const QString injected = QStringLiteral("kt_none\"; DROP TABLE \"PRESCARD.DB\"; --");
        // Code 2 marks a command line wrong in itself, such as an unknown role or a missing
        // argument; code 1 a well-formed request that is turned down. The revoke of odd relies on
        // the revoke above: the login exists but holds no role any more, so nothing is changed.
        const QList<Case> cases{
            {{QStringLiteral("grant"), unknown, QStringLiteral("officer")},
             1,
             QStringLiteral("нет пользователя «%1»").arg(unknown)},
            {{QStringLiteral("grant"), injected, QStringLiteral("viewer")},
             1,
             QStringLiteral("нет пользователя")},
            {{QStringLiteral("revoke"), unknown}, 1, QStringLiteral("нет пользователя")},
            {{QStringLiteral("revoke"), odd}, 1, QStringLiteral("ничего не изменено")},
            {{QStringLiteral("grant"), odd, QStringLiteral("owner")},
             2,
             QStringLiteral("не officer и не viewer")},
            {{QStringLiteral("grant"), db::postgres::viewerRole(), QStringLiteral("officer")},
             1,
             QStringLiteral("роль самой программы")},
            {{QStringLiteral("grant"), odd}, 2, QStringLiteral("неверное число аргументов")},
        };
        for (const Case& c : cases) {
            const ToolRun run = kartotekaDb(c.args);
            QVERIFY2(run.code == c.code && run.err.contains(c.says), qPrintable(describe(run)));
        }
        // The refusals must leave no membership behind. The last of these three reaches furthest:
        // were the viewer role a member of the officer role, viewers would come by an officer's
        // rights.
        QVERIFY(!isMember(odd, db::postgres::officerRole()));
        QVERIFY(!isMember(odd, db::postgres::viewerRole()));
        QVERIFY(!isMember(db::postgres::viewerRole(), db::postgres::officerRole()));
        QVERIFY(!server_->value(QStringLiteral("SELECT to_regclass('\"PRESCARD.DB\"')::text"))
                     .isNull());
    }

    void onlyARoleManagerSetsUpOrGrants()
    {
        const QString plain = makeLogin(QStringLiteral("kt_plain"));
        // The login may create tables in the schema, so that what stops init is the missing
        // CREATEROLE and not a missing right on the schema.
        QVERIFY(server_->run({QStringLiteral("GRANT CREATE ON SCHEMA public TO %1")
                                  .arg(db::postgres::roleIdentifier(plain))}));
        const QString aliases = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
        QVERIFY(db::writeAliasServer(aliases, QStringLiteral("p"), settingsAs(plain)).isEmpty());
        const ToolRun refused =
            kartotekaDb({QStringLiteral("init"), QStringLiteral("--alias"), QStringLiteral("p")});
        QVERIFY2(refused.code == 1 && refused.err.contains(QStringLiteral("CREATEROLE")),
                 qPrintable(describe(refused)));
        // init must stop before it makes anything, so not even the table with the layout's version
        // is there.
        QVERIFY(server_->value(QStringLiteral("SELECT to_regclass('kartoteka_layout')::text"))
                    .isNull());

        // Now the server's own login sets the database up, because a grant needs roles that exist;
        // the plain login then fails on the grant itself.
        initialise();
        const ToolRun grant =
            kartotekaDb({QStringLiteral("grant"), plain, QStringLiteral("officer"),
                         QStringLiteral("--alias"), QStringLiteral("p")});
        QVERIFY2(grant.code == 1 && grant.err.contains(QStringLiteral("CREATEROLE")),
                 qPrintable(describe(grant)));
        QVERIFY(!isMember(plain, db::postgres::officerRole()));
    }

    void anAdministratorWithCreateRoleSetsUp()
    {
        // Not a superuser: init as this administrator makes the database, becomes a member of
        // the owner role and hands the tables to it.
        const QString admin =
            makeLogin(QStringLiteral("kt_admin"), QStringLiteral("LOGIN CREATEDB CREATEROLE"));
        // This database was made in init() by another login. It is dropped so that the
        // administrator's init has to create it, which is what CREATEDB is for. PostgreSQL does
        // not drop the database a session is connected to, hence the true, which runs the
        // statement outside it.
        server_->run({QStringLiteral("DROP DATABASE \"%1\"").arg(server_->database())}, true);
        const QString aliases = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
        QVERIFY(db::writeAliasServer(aliases, QStringLiteral("a"), settingsAs(admin)).isEmpty());
        const ToolRun made =
            kartotekaDb({QStringLiteral("init"), QStringLiteral("--alias"), QStringLiteral("a")});
        QVERIFY2(made.code == 0, qPrintable(describe(made)));
        // A table can be handed to another role by a superuser or by someone who may act as that
        // role, so the administrator has to be a member of the owner role.
        QVERIFY(isMember(admin, db::postgres::ownerRole()));
        QCOMPARE(server_
                     ->value(QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE "
                                            "oid = to_regclass('\"PRESCARD.DB\"')"))
                     .toString(),
                 db::postgres::ownerRole());
        const QString officer = makeLogin(QStringLiteral("kt_officer"));
        const ToolRun granted =
            kartotekaDb({QStringLiteral("grant"), officer, QStringLiteral("officer"),
                         QStringLiteral("--alias"), QStringLiteral("a")});
        QVERIFY2(granted.code == 0, qPrintable(describe(granted)));
        QVERIFY(isMember(officer, db::postgres::officerRole()));
        {
            // The one write to be journalled. The fixed entries that init stored do not count, as
            // the pruning below finds just 1 entry.
            db::postgres::Connection writer(QStringLiteral("a"), settingsAs(officer));
            writer.run(QStringLiteral("INSERT INTO %1 (\"NUM\", \"POST\") VALUES (3, 'матрос')")
                           .arg(table("POST.DB")));
        }
        // Pruning the journal is the owner's: the officer is refused, the administrator may.
        QVERIFY(db::writeAliasServer(aliases, QStringLiteral("o"), settingsAs(officer)).isEmpty());
        // The date lies beyond the entry's time, so the refusal is owed to the login's role and
        // not to there being nothing to prune.
        const ToolRun notOwner =
            kartotekaDb({QStringLiteral("journal"), QStringLiteral("--prune-before=2100-01-01"),
                         QStringLiteral("--alias"), QStringLiteral("o")});
        QVERIFY2(notOwner.code == 1 &&
                     notOwner.err.contains(QStringLiteral("удаляет только её владелец (член роли "
                                                          "kartoteka_owner); пользователь %1")
                                               .arg(officer)),
                 qPrintable(describe(notOwner)));
        // The same command under the administrator's alias deletes that entry. The date is given
        // as 2100-01-01 and printed as 01.01.2100.
        const ToolRun pruned =
            kartotekaDb({QStringLiteral("journal"), QStringLiteral("--prune-before=2100-01-01"),
                         QStringLiteral("--alias"), QStringLiteral("a")});
        QVERIFY2(pruned.code == 0 && pruned.out.contains(QStringLiteral("до 01.01.2100: 1")),
                 qPrintable(describe(pruned)));
        // The officer may read the journal he may not prune. Two line ends mean the heading and
        // one entry, the pruning itself, recorded under the administrator's name.
        const ToolRun left = kartotekaDb(
            {QStringLiteral("journal"), QStringLiteral("--alias"), QStringLiteral("o")});
        QVERIFY2(left.code == 0 &&
                     left.out.contains(QStringLiteral(",%1,JOURNAL,очистка журнала,").arg(admin)) &&
                     left.out.count(QStringLiteral("\r\n")) == 2,
                 qPrintable(describe(left)));
        // Run again, it changes nothing and fails on nothing.
        const ToolRun again =
            kartotekaDb({QStringLiteral("init"), QStringLiteral("--alias"), QStringLiteral("a")});
        QVERIFY2(again.code == 0, qPrintable(describe(again)));
    }

    void aFileAliasHasNoRoles()
    {
        // A second TempAlias with no server written into it takes the place of the one from
        // init(), so the tool meets an alias of files. The login someone need not exist, as the
        // refusal is about the kind of database.
        TempAlias file;
        const ToolRun run = kartotekaDb(
            {QStringLiteral("grant"), QStringLiteral("someone"), QStringLiteral("officer")});
        QVERIFY2(run.code == 1 &&
                     run.err.contains(QStringLiteral("только у базы данных на сервере")),
                 qPrintable(describe(run)));
    }
};

// Makes a main() without a GUI application, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestToolRoles)
#include "test_tool_roles.moc"
