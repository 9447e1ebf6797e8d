// The count of requests sent to the server that benchmarks read: each statement is one round
// trip, a statement with values costs its PREPARE and its DEALLOCATE as well, and a
// connection opened before counting was asked for is not counted.
#include "db/postgres/Connection.h"
#include "support/TestServer.h"

#include <QTest>

using db::postgres::Connection;

class TestRequestCount : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server_;

    static qint64 tripsOf(const std::function<void()>& work)
    {
        const qint64 before = Connection::requestsSent().roundTrips;
        work();
        return Connection::requestsSent().roundTrips - before;
    }

private slots:
    void initTestCase() { server_ = std::make_unique<TestServer>(); }
    void cleanupTestCase() { server_.reset(); }

    void countsEachRequestOnce()
    {
        Connection uncounted(QStringLiteral("s"), server_->settings());
        Connection::countRequests();
        // Opening counts what the connection sends of its own (the lock timeout at least).
        std::unique_ptr<Connection> counted;
        QVERIFY(tripsOf([&] {
                    counted =
                        std::make_unique<Connection>(QStringLiteral("s"), server_->settings());
                }) >= 1);

        QCOMPARE(tripsOf([&] { uncounted.run(QStringLiteral("SELECT 1")); }), 0);
        QCOMPARE(tripsOf([&] { counted->run(QStringLiteral("SELECT 1")); }), 1);
        // A statement whose text holds line breaks that look like the messages counted is
        // still one.
        QCOMPARE(tripsOf([&] {
                     counted->run(QStringLiteral("SELECT 'x\nF\t12\tQuery\t \"y\nF\t4\tSync\n'"));
                 }),
                 1);
        QCOMPARE(tripsOf([&] {
                     counted->begin();
                     counted->run(QStringLiteral("SELECT 2"));
                     counted->commit();
                 }),
                 3);

        // With a value bound: prepared, run, forgotten when its query goes.
        const Connection::Requests before = Connection::requestsSent();
        QCOMPARE(
            counted->value(QStringLiteral("SELECT ? || 'б'"), {QStringLiteral("а")}).toString(),
            QStringLiteral("аб"));
        const Connection::Requests after = Connection::requestsSent();
        QCOMPARE(after.roundTrips - before.roundTrips, 3);
        QCOMPARE(after.prepares - before.prepares, 1);
        QCOMPARE(after.deallocates - before.deallocates, 1);

        // A failed statement was sent all the same.
        QCOMPARE(tripsOf([&] {
                     QVERIFY_THROWS_EXCEPTION(std::exception,
                                              counted->run(QStringLiteral("SELECT nothing")));
                 }),
                 1);
    }
};

QTEST_MAIN(TestRequestCount)
#include "test_request_count.moc"
