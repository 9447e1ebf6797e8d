// Connecting to a database server: who the connection says it is, how long it waits for a
// lock, the password asked for only when the server wants one and kept nowhere, the message
// for a connection the server ended, and the feed of the tables other connections wrote.
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Password.h"
#include "db/postgres/ChangeFeed.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "support/TestServer.h"

#include <QTemporaryDir>
#include <QTest>

namespace
{

// Put into the SQL unquoted and compared with current_user, so it has to stay a plain lower-case
// name: PostgreSQL folds unquoted names to lower case.
const QString passwordRole = QStringLiteral("kartoteka_password");
// Holds a colon, blanks, single quotes and Cyrillic letters on purpose. The quotes must be doubled
// in an SQL literal, the colon escaped in a password file, and the rest must survive the
// conversion to UTF-8.
const QString password = QStringLiteral("пароль: 'в кавычках'");

// What the prompt was asked, and the answers it gives in turn (none: the user declines).
struct Prompt {
    QStringList questions;
    // Taken from the front, one for each question. A std::nullopt in the list declines just as an
    // exhausted list does.
    QList<std::optional<QString>> answers;

    // The installed function keeps a pointer to this object, so the Prompt has to outlive every
    // connection attempt that may ask. cleanup() takes the function out again after the test.
    void install()
    {
        db::setPasswordPrompt([this](const QString& question) -> std::optional<QString> {
            questions << question;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
};

} // namespace

// Most tests share one server, started before the first of them and reached either as its default
// user or as the role that has a password. Tests that create the program's tables, or need a
// database without them, start a TestServer of their own and leave the shared one as it was.
class TestServerConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server_;

    // Works on a copy: the shared server's settings keep their own user for the other tests.
    db::AliasSettings asPasswordRole() const
    {
        db::AliasSettings settings = server_->settings();
        settings.user = passwordRole;
        return settings;
    }

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<TestServer>();
        // CREATE ROLE has no IF NOT EXISTS, so the DO block swallows duplicate_object when the
        // role is already there. ALTER ROLE then sets the password in both cases. Single quotes in
        // the password are doubled to stay inside the SQL literal.
        QVERIFY(server_->run(
            {QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN "
                            "duplicate_object THEN NULL; END $$")
                 .arg(passwordRole),
             QStringLiteral("ALTER ROLE %1 PASSWORD '%2'")
                 .arg(passwordRole,
                      QString(password).replace(QStringLiteral("'"), QStringLiteral("''")))}));
    }
    void cleanupTestCase() { server_.reset(); }
    // Runs after each test and each data row, failed ones included, so neither the prompt nor the
    // environment variable reaches the next one.
    void cleanup()
    {
        // The installed function points at a Prompt local to the test that has just ended.
        db::setPasswordPrompt({});
        // The variable belongs to the whole process and would go on naming a file in a temporary
        // folder that is gone.
        qunsetenv("PGPASSFILE");
    }

    void namesItselfAndWaitsFiveSeconds()
    {
        db::postgres::Connection connection(QStringLiteral("s"), server_->settings());
        QCOMPARE(connection.value(QStringLiteral("SELECT current_user::text")).toString(),
                 db::postgres::loginName());
        QCOMPARE(connection.value(QStringLiteral("SELECT current_setting('application_name')"))
                     .toString(),
                 db::postgres::loginName());
        // PostgreSQL shows a time setting in the largest unit that divides it evenly, so a timeout
        // of 5000 ms reads back as "5s".
        QCOMPARE(
            connection.value(QStringLiteral("SELECT current_setting('lock_timeout')")).toString(),
            QStringLiteral("5s"));
    }

    // Each row gives the answers in turn, the number of questions they must lead to, and whether
    // the connection is made in the end.
    void asksForThePasswordOnlyWhenWanted_data()
    {
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("connects");
        QTest::newRow("right at once") << QList<std::optional<QString>>{password} << 1 << true;
        QTest::newRow("wrong, then right")
            << QList<std::optional<QString>>{QStringLiteral("неверный-1"), password} << 2 << true;
        // A declined question ends the attempt: one question, no second try.
        QTest::newRow("declined") << QList<std::optional<QString>>{std::nullopt} << 1 << false;
        // The right password waits as the fourth answer. It must not be reached, since three wrong
        // ones end the attempt.
        QTest::newRow("wrong three times")
            << QList<std::optional<QString>>{QStringLiteral("неверный-1"),
                                             QStringLiteral("неверный-2"),
                                             QStringLiteral("неверный-3"), password}
            << 3 << false;
    }

    // A connection that succeeds leaves `failure` empty, and a db::Error fills it. The questions
    // and the error text are then checked against the row.
    void asksForThePasswordOnlyWhenWanted()
    {
        QFETCH(QList<std::optional<QString>>, answers);
        QFETCH(int, asked);
        QFETCH(bool, connects);
        Prompt prompt{{}, answers};
        prompt.install();
        QString failure;
        try {
            db::postgres::Connection connection(QStringLiteral("s"), asPasswordRole());
            QCOMPARE(connection.value(QStringLiteral("SELECT current_user::text")).toString(),
                     passwordRole);
        } catch (const db::Error& error) {
            failure = error.text();
        }
        QCOMPARE(prompt.questions.size(), asked);
        // front() has an element here: each row expects at least one question, and the comparison
        // above leaves the test on a mismatch.
        QVERIFY2(prompt.questions.front().contains(passwordRole),
                 qPrintable(prompt.questions.front()));
        // From the second question on the user must be told that the last password was wrong. The
        // first question has nothing to report yet.
        if (asked > 1)
            QVERIFY(prompt.questions[1].startsWith(QStringLiteral("Пароль не подошёл")));
        QCOMPARE(failure.isEmpty(), connects);
        if (!connects) {
            QVERIFY2(failure.startsWith(QStringLiteral("Нет связи с сервером базы данных ")),
                     qPrintable(failure));
            // "неверный" begins each of the wrong passwords, so this one word covers "неверный-1"
            // to "неверный-3". No password that was given may show up in the message.
            for (const QString& given : {password, QStringLiteral("неверный")})
                QVERIFY(!failure.contains(given));
        }
    }

    // libpq looks the password up in the file PGPASSFILE names, by host, port, database and user.
    // With a matching line there, the role gets in and the prompt stays unused.
    void passwordFileNeedsNoPrompt()
    {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("pgpass"));
        QFile pgpass(file);
        QVERIFY(pgpass.open(QIODevice::WriteOnly));
        QString escaped = password;
        // The backslash goes first; the other way round, the backslash put before a colon would
        // itself be doubled. Here "пароль: " becomes "пароль\: ", as a bare colon would end the
        // field.
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
        // One line of host:port:database:user:password. For a connection over a Unix socket the
        // host field is the socket's folder; the stars match any port and any database.
        pgpass.write(QStringLiteral("%1:*:*:%2:%3\n")
                         .arg(TestServer::socketFolder(), passwordRole, escaped)
                         .toUtf8());
        // Closing writes out what is buffered, so libpq finds the whole line when the connection
        // opens the file.
        pgpass.close();
        // On Unix libpq ignores a password file that the group or others may read.
        pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(file));
        // With no answers prepared this prompt declines, so a question asked by mistake cannot
        // help the connection along.
        Prompt prompt;
        prompt.install();
        db::postgres::Connection connection(QStringLiteral("s"), asPasswordRole());
        QCOMPARE(connection.value(QStringLiteral("SELECT current_user::text")).toString(),
                 passwordRole);
        QVERIFY(prompt.questions.isEmpty());
    }

    // Three connections to a server of its own: `owner` makes the tables, `mine` carries the feed,
    // and `other` writes what the feed should report. The tables have to exist before the feed is
    // set up and the writes begin.
    void changeFeedTellsWhatOthersCommitted()
    {
        TestServer server;
        db::postgres::Connection owner(QStringLiteral("s"), server.settings());
        db::postgres::migrate(owner, true);
        db::postgres::Connection mine(QStringLiteral("s"), server.settings());
        db::postgres::ChangeFeed feed(mine);
        db::postgres::Connection other(QStringLiteral("s"), server.settings());
        // Each change as "table kind identity old-key new-key", or the table alone.
        QStringList seen;
        // Adds what the feed gives to `seen` and compares the whole list, so changes gathered by
        // earlier calls count too until the caller clears it.
        const auto noticed = [&](const QStringList& changes) {
            // A commit's notice comes with the answer of the connection's next statement.
            mine.run(QStringLiteral("SELECT 1"));
            for (const db::CommittedChange& change : feed.take()) {
                // No row details: the feed knows just that something in this table changed.
                if (!change.row) {
                    seen << change.table;
                    continue;
                }
                // The type name is part of the text, so a key of 7 delivered as a 64-bit number
                // would read "qlonglong:7" and fail against "int:7".
                const auto key = [](const QVariant& value) {
                    return value.isNull()
                               ? QStringLiteral("-")
                               : QStringLiteral("%1:%2").arg(value.typeName(), value.toString());
                };
                // Indexed by the numeric value of RowChange::Kind, so the letters must follow the
                // order of that enumeration.
                const char* kinds[] = {"i", "d", "u"};
                seen << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(change.table, QLatin1String(kinds[int(change.row->kind)]))
                            .arg(change.row->rowid)
                            .arg(key(change.row->oldKey), key(change.row->newKey));
            }
            return seen == changes;
        };

        // This connection's own write is not news to it; another's counts once it commits,
        // row by row in the order written, keys as the table's key field holds them.
        mine.run(QStringLiteral("INSERT INTO \"VID.DB\" (\"NUM\", \"VID\") VALUES (1, 'a')"));
        // One transaction over two tables: POST.DB row 1 is added with key 7, changed to 8 and
        // removed, with a PRESCARD.DB row without a key added before the removal. The expected
        // list keeps that order across the tables.
        other.begin();
        other.run(QStringLiteral("INSERT INTO \"POST.DB\" (\"NUM\", \"POST\") VALUES (7, 'b')"));
        other.run(QStringLiteral("UPDATE \"POST.DB\" SET \"NUM\" = 8"));
        other.run(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (NULL)"));
        other.run(QStringLiteral("DELETE FROM \"POST.DB\""));
        // The writes are done but not committed, and this connection's own row in VID.DB is there
        // as well: neither may show.
        QVERIFY(noticed({}));
        other.commit();
        QVERIFY2(
            noticed({QStringLiteral("POST.DB i 1 - int:7"),
                     QStringLiteral("POST.DB u 1 int:7 int:8"),
                     QStringLiteral("PRESCARD.DB i 1 - -"), QStringLiteral("POST.DB d 1 int:8 -")}),
            qPrintable(seen.join(u'|')));

        // A write rolled back is never reported; a statement over more than a hundred rows,
        // or emptying a table, names the table alone.
        seen.clear();
        other.begin();
        other.run(QStringLiteral("DELETE FROM \"KIND.DB\""));
        other.rollback();
        // 101 rows in one statement pass the limit of a hundred and give a single entry. The next
        // statement adds 201 to 300, exactly 100 rows, and is still told row by row.
        other.run(QStringLiteral("INSERT INTO \"NATION.DB\" (\"NUM\") SELECT "
                                 "generate_series(1, 101)"));
        other.run(QStringLiteral("INSERT INTO \"NATION.DB\" (\"NUM\") SELECT "
                                 "generate_series(201, 300)"));
        other.run(QStringLiteral("TRUNCATE \"VID.DB\""));
        // The result is ignored: the call just gathers the changes into `seen`, which is too long
        // to spell out and is checked by size and position below.
        noticed({});
        // One entry for the 101 rows, 100 for the rows told singly and one for the TRUNCATE, which
        // leaves no room for the KIND.DB write rolled back.
        QCOMPARE(seen.size(), 1 + 100 + 1);
        QCOMPARE(seen.first(), QStringLiteral("NATION.DB"));
        // The first statement used up identities 1 to 101, so the row with key 201 has identity
        // 102.
        QCOMPARE(seen[1], QStringLiteral("NATION.DB i 102 - int:201"));
        QCOMPARE(seen.last(), QStringLiteral("VID.DB"));
    }

    // A payload is either a bare table name or a JSON array of table, kind letter, identity, old
    // key and new key. An array with a part that cannot be used still reports its table, so the
    // change is not lost.
    void noticePayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("kind"); // -1: the table alone
        QTest::addColumn<QVariant>("oldKey");
        QTest::addColumn<QVariant>("newKey");
        QTest::newRow("first step's table name")
            << QByteArray("VID.DB") << "VID.DB" << -1 << QVariant() << QVariant();
        QTest::newRow("key blanked")
            << QByteArray(R"(["NASNACH.DB","u",3,4,null])") << "NASNACH.DB"
            << int(db::RowChange::Kind::Changed) << QVariant(qint32(4)) << QVariant();
        // NASNACH.DB's key is a whole number, so the text "4" is refused and the row details are
        // dropped with it.
        QTest::newRow("key of the wrong kind") << QByteArray(R"(["NASNACH.DB","i",3,null,"4"])")
                                               << "NASNACH.DB" << -1 << QVariant() << QVariant();
        QTest::newRow("unknown kind")
            << QByteArray(R"(["VID.DB","x",3,1,2])") << "VID.DB" << -1 << QVariant() << QVariant();
        // Without an identity there is no telling which row changed, so the table alone is left.
        QTest::newRow("no identity") << QByteArray(R"(["VID.DB","i",null,null,2])") << "VID.DB"
                                     << -1 << QVariant() << QVariant();
        QTest::newRow("removed") << QByteArray(R"(["PRESCARD.DB","d",5,12,null])") << "PRESCARD.DB"
                                 << int(db::RowChange::Kind::Removed) << QVariant(qint32(12))
                                 << QVariant();
    }

    void noticePayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, table);
        QFETCH(int, kind);
        QFETCH(QVariant, oldKey);
        QFETCH(QVariant, newKey);
        const auto change = db::postgres::parseNotice(payload);
        QVERIFY(change);
        QCOMPARE(change->table, table);
        QCOMPARE(change->row.has_value(), kind >= 0);
        // `row` is empty here and must not be read.
        if (kind < 0)
            return;
        QCOMPARE(int(change->row->kind), kind);
        // The rows with details use identity 3 for the change and 5 for the removal: 3 + 2 * 0 = 3
        // and 3 + 2 * 1 = 5.
        QCOMPARE(change->row->rowid, 3 + 2 * int(kind == int(db::RowChange::Kind::Removed)));
        for (const auto& [key, want] :
             {std::pair{change->row->oldKey, oldKey}, std::pair{change->row->newKey, newKey}}) {
            QCOMPARE(key.isNull(), want.isNull());
            if (!want.isNull()) {
                // QVariant compares numbers of different types by value, so the type needs a check
                // of its own.
                QCOMPARE(key.typeId(), QMetaType::Int);
                QCOMPARE(key, want);
            }
        }
        // A table the program does not know gives no change at all, in either form of the payload.
        QVERIFY(!db::postgres::parseNotice("[\"NO SUCH.DB\"]"));
        QVERIFY(!db::postgres::parseNotice("NO SUCH.DB"));
    }

    // An empty `prepare` leaves the server without the program's tables. Otherwise the tables are
    // made first and the statement is run on them. `refusal` is a part of the expected message.
    void programRefusesADatabaseItCannotServe_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no layout") << QString() << "нет таблиц программы: их создаёт владелец";
        // The message is built from layoutVersion() and follows it as steps are added, but step 9
        // counts as newer only while that number is below 9.
        QTest::newRow("newer layout")
            << "UPDATE kartoteka_layout SET version = 9"
            << QStringLiteral("шаг 9, а эта версия программы знает шаги до %1")
                   .arg(db::postgres::layoutVersion());
    }

    // Each row gets a new server, since the rows differ in what the database holds. After the
    // refusal without tables, to_regclass gives NULL for a missing table instead of an error,
    // which shows that connect() created none.
    void programRefusesADatabaseItCannotServe()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, refusal);
        TestServer server;
        if (!prepare.isEmpty()) {
            // Local to this block, so the owner's connection is closed before the engine connects.
            db::postgres::Connection owner(QStringLiteral("s"), server.settings());
            db::postgres::migrate(owner, true);
            owner.run(prepare);
        }
        db::EngineOptions options;
        options.alias = QStringLiteral("s");
        options.settings = server.settings();
        const auto engine = db::Engine::make(options);
        try {
            engine->connect();
            QFAIL("the program opened the database");
        } catch (const db::Error& error) {
            QVERIFY2(error.text().contains(refusal), qPrintable(error.text()));
        }
        // The program makes no tables on a server.
        if (prepare.isEmpty())
            QVERIFY(
                server.value(QStringLiteral("SELECT to_regclass('\"POL.DB\"')::text")).isNull());
    }

    void endedConnectionIsNamedSo()
    {
        db::postgres::Connection connection(QStringLiteral("s"), server_->settings());
        // The connection has to tell its own process number while it still lives; the server
        // helper then ends exactly that process.
        const qint64 backend =
            connection.value(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(server_->run({QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)}));
        try {
            // The client learns of the end at its next statement, and the error must say the
            // connection is gone and name the server by its socket folder.
            connection.run(QStringLiteral("SELECT 1"));
            QFAIL("a statement on an ended connection succeeded");
        } catch (const db::Error& error) {
            QVERIFY2(error.text().startsWith(QStringLiteral("Нет связи с сервером базы данных %1: ")
                                                 .arg(TestServer::socketFolder())),
                     qPrintable(error.text()));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerConnection)
#include "test_server_connection.moc"
