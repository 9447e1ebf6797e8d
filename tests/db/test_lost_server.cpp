// A server stopped and started again under a running program: while it is away a write is
// refused with the message naming it and the typed change stays, the program says it is
// disconnected and tries again by itself, and once the server is back it listens again and
// the change is stored; nothing written before is lost. The password typed at start-up is
// given again, and a query's result is there again. A host that does not answer at all keeps
// the program's window waiting on none of the tries.
#include "app/TForm1.h"
#include "app/Windows.h"
#include "controls/BuiltOnShow.h"
#include "controls/WindowRef.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Password.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "db/postgres/Roles.h"
#include "search/TTabbedNotebookDlg.h"
#include "support/EngineError.h"
#include "support/TcpRelay.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using db::Table;

namespace
{

const QString cards = QStringLiteral("PRESCARD.DB");
// Long enough for a loaded machine: the program tries again every two seconds.
constexpr int deadline = 30000;

QVariantList card(int number, const QString& name = QStringLiteral("Иванов"))
{
    return {number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, name};
}

// The password prompt of a program: what it was asked, and the answers it gives in turn.
struct Prompt {
    QStringList questions;
    QStringList answers;

    Prompt()
    {
        db::setPasswordPrompt([this](const QString& question) -> std::optional<QString> {
            questions << question;
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        });
    }
    ~Prompt() { db::setPasswordPrompt({}); }
};

} // namespace

class TestLostServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A cluster of this test's own: the one the other tests share is not stopped.
        QVERIFY(clusterRoot_.isValid());
        cluster_ = clusterRoot_.filePath(QStringLiteral("c"));
        QVERIFY(cluster(QStringLiteral("start")));
        settings_.driver = QStringLiteral("postgresql");
        settings_.host = cluster_ + QStringLiteral("/s");
        settings_.database = QStringLiteral("kartoteka");
        bool created = false;
        auto owner = db::postgres::connectCreating(QStringLiteral("s"), settings_, &created);
        db::postgres::migrate(*owner, true);
        db::postgres::setUpRoles(*owner);
    }
    void cleanupTestCase()
    {
        db::Database::closeAll();
        cluster(QStringLiteral("stop"));
    }
    void init()
    {
        alias_ = std::make_unique<TempAlias>();
        run(QStringLiteral("DELETE FROM \"PRESCARD.DB\""));
    }
    void cleanup()
    {
        db::Database::closeAll();
        alias_.reset();
    }

    void writesRefusedWhileTheServerIsAwayThenStored()
    {
        QVERIFY(writeAlias(settings_));
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        QSignalSpy connection(database.get(), &db::Database::connectionChanged);
        QSignalSpy status(&db::ConnectionStatus::instance(), &db::ConnectionStatus::changed);
        Table t(cards);
        t.Open();
        t.InsertRecord(card(1));

        QVERIFY(cluster(QStringLiteral("halt")));
        // Heard on the connection's socket, with no statement sent.
        QTRY_VERIFY_WITH_TIMEOUT(database->disconnected(), deadline);
        QCOMPARE(connection.count(), 1);
        QCOMPARE(connection.at(0).at(0).toBool(), false);
        QVERIFY(db::ConnectionStatus::instance().disconnected());
        QCOMPARE(status.count(), 1);

        const QString refusal = QStringLiteral("Нет связи с сервером базы данных %1: ")
                                    .arg(db::postgres::serverAddress(settings_));
        t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString error = errorOf([&] { t.Post(); });
            QVERIFY2(error.startsWith(refusal), qPrintable(error));
            // The typed change stays, to be stored once the server is back.
            QCOMPARE(t.state(), db::Dataset::State::Editing);
            QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));
        }
        QVERIFY(errorOf([&] { t.InsertRecord(card(2)); }).startsWith(refusal));

        QVERIFY(cluster(QStringLiteral("resume")));
        QTRY_VERIFY_WITH_TIMEOUT(!database->disconnected(), deadline);
        QCOMPARE(connection.count(), 2);
        QCOMPARE(connection.at(1).at(0).toBool(), true);
        QVERIFY(!db::ConnectionStatus::instance().disconnected());
        QCOMPARE(status.count(), 2);

        t.Post();
        // Listening again: another workstation's card is heard while idle.
        QSignalSpy rows(database.get(), &db::Database::rowWritten);
        run(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (3)"));
        QTRY_VERIFY_WITH_TIMEOUT(!rows.isEmpty(), deadline);
        QCOMPARE(storedCards(), (QStringList{QStringLiteral("1 Петров"), QStringLiteral("3 ")}));
    }

    void triesWithoutWaitingOnAHostThatDoesNotAnswer()
    {
        // Whether the first try that reached the cut-off host was still waiting on it when the
        // window's next event ran: a try made on the window's thread gives up first.
        const auto waitingThen = std::make_shared<std::optional<bool>>();
        TcpRelay relay(cluster_ + QStringLiteral("/s/.s.PGSQL.5432"),
                       [this, waitingThen](int socket) {
                           QMetaObject::invokeMethod(
                               this,
                               [socket, waitingThen] {
                                   if (!waitingThen->has_value())
                                       *waitingThen = !TcpRelay::closedByPeer(socket);
                               },
                               Qt::QueuedConnection);
                       });
        QVERIFY(relay.listening());
        db::AliasSettings tcp = settings_;
        tcp.host = QStringLiteral("127.0.0.1");
        tcp.port = relay.port();
        tcp.sslmode = QStringLiteral("disable");
        QVERIFY(writeAlias(tcp));
        app::Windows windows;
        const TForm1* main = windows.get<TForm1>();
        const QString caption = QStringLiteral("Личная карта");
        QCOMPARE(main->windowTitle(), caption);
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        QVERIFY(!database->disconnected());

        relay.cutOff();
        QTRY_VERIFY_WITH_TIMEOUT(database->disconnected(), deadline);
        QCOMPARE(main->windowTitle(), caption + QStringLiteral(" — нет связи с сервером"));
        QTRY_VERIFY_WITH_TIMEOUT(waitingThen->has_value(), deadline);
        QVERIFY2(**waitingThen, "the window waited until the try gave up");
        QVERIFY(database->disconnected());

        relay.restore();
        QTRY_VERIFY_WITH_TIMEOUT(!database->disconnected(), deadline);
        QCOMPARE(main->windowTitle(), caption);
        Table t(cards);
        t.Open();
        t.InsertRecord(card(1));
        QCOMPARE(storedCards(), QStringList{QStringLiteral("1 Иванов")});
    }

    void passwordTypedAtStartIsGivenAgain()
    {
        const QString login = QStringLiteral("kartoteka_password");
        run(QStringLiteral("DO $$ BEGIN CREATE ROLE kartoteka_password LOGIN; EXCEPTION WHEN "
                           "duplicate_object THEN NULL; END $$"));
        run(QStringLiteral("ALTER ROLE kartoteka_password PASSWORD 'первый'"));
        {
            db::postgres::Connection owner(QStringLiteral("s"), settings_);
            db::postgres::grantRole(owner, login, db::postgres::Role::Officer);
        }
        db::AliasSettings asLogin = settings_;
        asLogin.user = login;
        QVERIFY(writeAlias(asLogin));
        Prompt prompt;
        prompt.answers = {QStringLiteral("первый"), QStringLiteral("второй")};
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        QCOMPARE(prompt.questions.size(), 1);

        // Connected again with the password typed at start-up: nobody is asked.
        QVERIFY(restartServer(*database));
        QCOMPARE(prompt.questions.size(), 1);
        Table t(cards);
        t.Open();
        t.InsertRecord(card(1));

        // The administrator changed it meanwhile: the one kept is refused, and the user asked.
        run(QStringLiteral("ALTER ROLE kartoteka_password PASSWORD 'второй'"));
        QVERIFY(restartServer(*database));
        QCOMPARE(prompt.questions.size(), 2);
        QVERIFY2(prompt.questions.at(1).startsWith(QStringLiteral("Пароль не подошёл")),
                 qPrintable(prompt.questions.at(1)));
        t.InsertRecord(card(2));
        QCOMPARE(storedCards(),
                 (QStringList{QStringLiteral("1 Иванов"), QStringLiteral("2 Иванов")}));
    }

    void queryResultMadeAgainOnTheNewConnection()
    {
        QVERIFY(writeAlias(settings_));
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        {
            Table t(cards);
            t.Open();
            for (int number = 1; number <= 6; ++number)
                t.InsertRecord(
                    card(number, number % 2 ? QStringLiteral("Иванов") : QStringLiteral("Петров")));
        }
        // Read in steps of two cards, the last step not read yet.
        db::Query query;
        query.SetTable(cards);
        query.SetColumns({QStringLiteral("NUMBER ID"), QStringLiteral("NAME")});
        query.SetConditions(
            {{QStringLiteral("NAME"), db::Condition::Op::Like, QStringLiteral("%иван%")}});
        query.SetStep(2);
        query.SetActive(true);
        QVERIFY(query.FetchMore());
        QVERIFY(!query.AllRead());
        query.Next();
        QCOMPARE(query.FieldByName(QStringLiteral("NUMBER ID")).AsString(), QStringLiteral("3"));

        QVERIFY(restartServer(*database));
        // The cursor stays on its row, and the result reads on where it had come to.
        QCOMPARE(query.FieldByName(QStringLiteral("NUMBER ID")).AsString(), QStringLiteral("3"));
        QCOMPARE(numbersOf(query), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
        while (query.FetchMore()) {
        }
        QCOMPARE(numbersOf(query),
                 (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")}));
    }

    void searchWindowShowsItsResultAgain()
    {
        QVERIFY(writeAlias(settings_));
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        {
            Table t(cards);
            t.Open();
            const char* const names[] = {"Иванов", "Петров", "Иваненко", "Сидоров", "Иванова"};
            for (int number = 1; number <= 5; ++number)
                t.InsertRecord(card(number, QString::fromUtf8(names[number - 1])));
        }
        TTabbedNotebookDlg dialog;
        controls::showWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("%иван%"));
        dialog.findChild<QCheckBox*>(QStringLiteral("NameCheckBox"))->setChecked(true);
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("QueryBtn")),
                          Qt::LeftButton);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Status"))->text(),
                 QStringLiteral("  Количество записей: 3"));
        // The result as the user looks at it, on the view page.
        auto* notebook = dialog.findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"));
        notebook->setCurrentIndex(1);
        const QTableView* grid = dialog.findChild<QTableView*>(QStringLiteral("DBGrid1"));
        const QStringList found{QStringLiteral("1 Иванов"), QStringLiteral("3 Иваненко"),
                                QStringLiteral("5 Иванова")};
        QTRY_COMPARE(shownRows(*grid), found);

        QVERIFY(restartServer(*database));
        QTRY_COMPARE(shownRows(*grid), found);
        // Its cursor reads the result again, as the grid's moves do.
        auto* result = dialog.findChild<db::Query*>(QStringLiteral("SQuery"));
        QStringList numbers;
        QCOMPARE(errorOf([&] { numbers = numbersOf(*result); }), QString());
        QCOMPARE(numbers,
                 (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")}));
        // Searched again on the new connection.
        dialog.findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("%ов"));
        notebook->setCurrentIndex(0);
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("QueryBtn")),
                          Qt::LeftButton);
        notebook->setCurrentIndex(1);
        QTRY_COMPARE(shownRows(*grid),
                     (QStringList{QStringLiteral("1 Иванов"), QStringLiteral("2 Петров"),
                                  QStringLiteral("4 Сидоров")}));
    }

private:
    // The grid's rows as it shows them: each row's personnel number and surname.
    static QStringList shownRows(const QTableView& grid)
    {
        const QAbstractItemModel* model = grid.model();
        int number = -1;
        int name = -1;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            if (title == QStringLiteral("Табельный номер"))
                number = column;
            else if (title == QStringLiteral("Фамилия"))
                name = column;
        }
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            rows << model->index(row, number).data().toString() + QLatin1Char(' ') +
                        model->index(row, name).data().toString();
        }
        return rows;
    }

    bool cluster(const QString& action) const
    {
        QProcess run;
        run.start(QStringLiteral(KARTOTEKA_PG_CLUSTER), {action, cluster_});
        if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit ||
            run.exitCode() != 0) {
            qWarning("pg-cluster %s: %s", qPrintable(action),
                     run.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // The server stopped under the program and started again, until the program is back.
    bool restartServer(const db::Database& database) const
    {
        if (!cluster(QStringLiteral("halt")))
            return false;
        if (!QTest::qWaitFor([&] { return database.disconnected(); }, deadline)) {
            qWarning("the program did not notice the server stopped");
            return false;
        }
        if (!cluster(QStringLiteral("resume")))
            return false;
        if (!QTest::qWaitFor([&] { return !database.disconnected(); }, deadline)) {
            qWarning("the program did not connect again");
            return false;
        }
        return true;
    }

    bool writeAlias(const db::AliasSettings& settings) const
    {
        QDir().mkpath(QFileInfo(db::Database::aliasFile()).path());
        const QString failure =
            db::writeAliasServer(db::Database::aliasFile(), QStringLiteral("s"), settings);
        if (!failure.isEmpty())
            qWarning("%s", qPrintable(failure));
        db::Database::closeAll();
        return failure.isEmpty();
    }

    // A statement of another workstation, as the cluster's superuser.
    void run(const QString& sql) const
    {
        db::postgres::Connection other(QStringLiteral("s"), settings_);
        other.run(sql);
    }

    QStringList storedCards() const
    {
        db::postgres::Connection check(QStringLiteral("s"), settings_);
        QSqlQuery stored = check.run(
            QStringLiteral("SELECT \"NUMBER ID\", \"NAME\" FROM \"PRESCARD.DB\" ORDER BY 1"));
        QStringList seen;
        while (stored.next())
            seen << stored.value(0).toString() + QLatin1Char(' ') + stored.value(1).toString();
        return seen;
    }

    static QStringList numbersOf(db::Query& query)
    {
        QStringList numbers;
        for (query.First(); !query.Eof(); query.Next())
            numbers << query.FieldByName(QStringLiteral("NUMBER ID")).AsString();
        return numbers;
    }

    QTemporaryDir clusterRoot_{QStringLiteral("/tmp/kartoteka-lost-XXXXXX")};
    QString cluster_;
    db::AliasSettings settings_;
    std::unique_ptr<TempAlias> alias_;
};

QTEST_MAIN(TestLostServer)
#include "test_lost_server.moc"
