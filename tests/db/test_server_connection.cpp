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

const QString passwordRole = QStringLiteral("kartoteka_password");
const QString password = QStringLiteral("пароль: 'в кавычках'");

// What the prompt was asked, and the answers it gives in turn (none: the user declines).
struct Prompt {
    QStringList questions;
    QList<std::optional<QString>> answers;

    void install()
    {
        db::setPasswordPrompt([this](const QString& question) -> std::optional<QString> {
            questions << question;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        });
    }
};

} // namespace

class TestServerConnection : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server_;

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
        QVERIFY(server_->run(
            {QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN "
                            "duplicate_object THEN NULL; END $$")
                 .arg(passwordRole),
             QStringLiteral("ALTER ROLE %1 PASSWORD '%2'")
                 .arg(passwordRole,
                      QString(password).replace(QStringLiteral("'"), QStringLiteral("''")))}));
    }
    void cleanupTestCase() { server_.reset(); }
    void cleanup()
    {
        db::setPasswordPrompt({});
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
        QCOMPARE(
            connection.value(QStringLiteral("SELECT current_setting('lock_timeout')")).toString(),
            QStringLiteral("5s"));
    }

    void asksForThePasswordOnlyWhenWanted_data()
    {
        QTest::addColumn<QList<std::optional<QString>>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("connects");
        QTest::newRow("right at once") << QList<std::optional<QString>>{password} << 1 << true;
        QTest::newRow("wrong, then right")
            << QList<std::optional<QString>>{QStringLiteral("неверный-1"), password} << 2 << true;
        QTest::newRow("declined") << QList<std::optional<QString>>{std::nullopt} << 1 << false;
        QTest::newRow("wrong three times")
            << QList<std::optional<QString>>{QStringLiteral("неверный-1"),
                                             QStringLiteral("неверный-2"),
                                             QStringLiteral("неверный-3"), password}
            << 3 << false;
    }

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
        QVERIFY2(prompt.questions.front().contains(passwordRole),
                 qPrintable(prompt.questions.front()));
        if (asked > 1)
            QVERIFY(prompt.questions[1].startsWith(QStringLiteral("Пароль не подошёл")));
        QCOMPARE(failure.isEmpty(), connects);
        if (!connects) {
            QVERIFY2(failure.startsWith(QStringLiteral("Нет связи с сервером базы данных ")),
                     qPrintable(failure));
            for (const QString& given : {password, QStringLiteral("неверный")})
                QVERIFY(!failure.contains(given));
        }
    }

    void passwordFileNeedsNoPrompt()
    {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("pgpass"));
        QFile pgpass(file);
        QVERIFY(pgpass.open(QIODevice::WriteOnly));
        QString escaped = password;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
        pgpass.write(QStringLiteral("%1:*:*:%2:%3\n")
                         .arg(TestServer::socketFolder(), passwordRole, escaped)
                         .toUtf8());
        pgpass.close();
        pgpass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(file));
        Prompt prompt;
        prompt.install();
        db::postgres::Connection connection(QStringLiteral("s"), asPasswordRole());
        QCOMPARE(connection.value(QStringLiteral("SELECT current_user::text")).toString(),
                 passwordRole);
        QVERIFY(prompt.questions.isEmpty());
    }

    void changeFeedNamesWhatOthersCommitted()
    {
        TestServer server;
        db::postgres::Connection owner(QStringLiteral("s"), server.settings());
        db::postgres::migrate(owner, true);
        db::postgres::Connection mine(QStringLiteral("s"), server.settings());
        db::postgres::ChangeFeed feed(mine);
        db::postgres::Connection other(QStringLiteral("s"), server.settings());
        QStringList seen;
        const auto noticed = [&](const QStringList& tables) {
            seen << feed.take();
            return seen == tables;
        };

        // This connection's own write is not news to it; another's counts once it commits.
        mine.run(QStringLiteral("INSERT INTO \"VID.DB\" (\"NUM\", \"VID\") VALUES (1, 'a')"));
        other.begin();
        other.run(QStringLiteral("INSERT INTO \"POST.DB\" (\"NUM\", \"POST\") VALUES (1, 'b')"));
        other.run(QStringLiteral("UPDATE \"POL.DB\" SET \"POL\" = \"POL\""));
        other.run(QStringLiteral("INSERT INTO \"POST.DB\" (\"NUM\", \"POST\") VALUES (2, 'c')"));
        QVERIFY(noticed({}));
        other.commit();
        QVERIFY(noticed({QStringLiteral("POST.DB"), QStringLiteral("POL.DB")}));

        // A write rolled back is never reported: the next commit's notice comes alone.
        seen.clear();
        other.begin();
        other.run(QStringLiteral("DELETE FROM \"KIND.DB\""));
        other.rollback();
        other.run(QStringLiteral("DELETE FROM \"VID.DB\""));
        QVERIFY(noticed({QStringLiteral("VID.DB")}));
    }

    void programRefusesADatabaseItCannotServe_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no layout") << QString() << "нет таблиц программы: их создаёт владелец";
        QTest::newRow("newer layout") << "UPDATE kartoteka_layout SET version = 9"
                                      << "шаг 9, а эта версия программы знает шаги до 1";
    }

    void programRefusesADatabaseItCannotServe()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, refusal);
        TestServer server;
        if (!prepare.isEmpty()) {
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
        const qint64 backend =
            connection.value(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        QVERIFY(server_->run({QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)}));
        try {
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
