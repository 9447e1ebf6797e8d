// A server stopped and started again under a running program: while it is away a write is
// refused with the message naming it and the typed change stays, the program says it is
// disconnected and tries again by itself, and once the server is back it listens again and
// the change is stored; nothing written before is lost.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using db::Table;

namespace
{

const QString cards = QStringLiteral("PRESCARD.DB");
// Long enough for a loaded machine: the program tries again every two seconds.
constexpr int deadline = 30000;

QVariantList card(int number)
{
    return {number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов")};
}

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
    }
    void cleanupTestCase()
    {
        db::Database::closeAll();
        cluster(QStringLiteral("stop"));
    }

    void writesRefusedWhileTheServerIsAwayThenStored()
    {
        TempAlias alias;
        db::AliasSettings settings;
        settings.driver = QStringLiteral("postgresql");
        settings.host = cluster_ + QStringLiteral("/s");
        settings.database = QStringLiteral("kartoteka");
        {
            bool created = false;
            auto owner = db::postgres::connectCreating(QStringLiteral("s"), settings, &created);
            db::postgres::migrate(*owner, true);
        }
        QDir().mkpath(QFileInfo(db::Database::aliasFile()).path());
        QFile file(db::Database::aliasFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[s]\ndriver=postgresql\nhost=%1\ndatabase=%2\n")
                       .arg(settings.host, settings.database)
                       .toUtf8());
        file.close();
        db::Database::closeAll();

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
                                    .arg(db::postgres::serverAddress(settings));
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
        {
            db::postgres::Connection other(QStringLiteral("s"), settings);
            other.run(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (3)"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rows.isEmpty(), deadline);
        db::postgres::Connection check(QStringLiteral("s"), settings);
        QSqlQuery stored = check.run(
            QStringLiteral("SELECT \"NUMBER ID\", \"NAME\" FROM \"PRESCARD.DB\" ORDER BY 1"));
        QStringList seen;
        while (stored.next())
            seen << stored.value(0).toString() + QLatin1Char(' ') + stored.value(1).toString();
        QCOMPARE(seen, (QStringList{QStringLiteral("1 Петров"), QStringLiteral("3 ")}));
    }

private:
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

    QTemporaryDir clusterRoot_{QStringLiteral("/tmp/kartoteka-lost-XXXXXX")};
    QString cluster_;
};

QTEST_GUILESS_MAIN(TestLostServer)
#include "test_lost_server.moc"
