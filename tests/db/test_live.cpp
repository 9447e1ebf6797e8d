// What another program commits reaches a program that is idle: its cursors follow through
// the event loop alone (the server's notices, the file's change counter read now and then),
// the program's own writes are not heard twice; a statement that runs long can be cancelled
// from its watch, a cancelled search keeping the cards found before.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/StatementWatch.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "support/EngineError.h"
#include "support/LockHolder.h"
#include "support/TempAlias.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>
#include <optional>

using db::Dataset;
using db::Table;

namespace
{

const QString cards = QStringLiteral("PRESCARD.DB");
// Long enough for a loaded machine; the program itself hears a commit within a second.
constexpr int deadline = 10000;

QVariantList card(int number)
{
    return {number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов")};
}

QString insertCard(int number)
{
    return QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (%1, "
                          "'Петров')")
        .arg(number);
}

// The rows a viewer of `cursor` holds, kept only from its row notices (and read again on a
// reset, as a grid does).
class Viewer
{
public:
    explicit Viewer(Dataset& cursor) : cursor_(cursor)
    {
        readAll();
        QObject::connect(&cursor, &Dataset::rowInserted, &context_,
                         [this](qint64 rowid, qint64 at) { rowids_.insert(at, rowid); });
        QObject::connect(&cursor, &Dataset::rowRemoved, &context_, [this](qint64 rowid, qint64 at) {
            wrong_ = wrong_ || rowids_.value(at) != rowid;
            rowids_.removeAt(at);
        });
        QObject::connect(&cursor, &Dataset::rowsReset, &context_, [this] {
            ++resets_;
            readAll();
        });
    }
    const QList<qint64>& rowids() const { return rowids_; }
    bool wrong() const { return wrong_; }
    int resets() const { return resets_; }

private:
    void readAll()
    {
        rowids_.clear();
        for (const db::RowData& row : cursor_.RowsAt(0, 1 << 20))
            rowids_ << row.rowid;
    }

    Dataset& cursor_;
    QObject context_;
    QList<qint64> rowids_;
    bool wrong_ = false;
    int resets_ = 0;
};

QList<qint64> walk(Dataset& cursor)
{
    QList<qint64> rowids;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        rowids << cursor.CurrentRow().rowid;
    return rowids;
}

} // namespace

class TestLive : public QObject
{
    Q_OBJECT
private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        db::Database::closeAll();
        alias_.reset();
    }

    void idleCursorFollowsAnotherProgram()
    {
        Table t(cards);
        t.Open();
        for (int number : {3, 5, 9})
            t.InsertRecord(card(number));
        QVERIFY(t.FindKey(9));
        const qint64 nine = t.CurrentRow().rowid;
        QVERIFY(t.FindKey(5));
        Viewer viewer(t);
        const int number = 0; // the card number's field

        // Added elsewhere: the viewer has it, the cursor stays on its card.
        QVERIFY(alias_->writeAsAnotherProgram({insertCard(7)}));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.rowids().size(), 4, deadline);
        QCOMPARE(t.Fields(number).AsInteger(), 5);
        // Removed elsewhere while the cursor stands on it: it goes on to the next card.
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 5")}));
        QTRY_COMPARE_WITH_TIMEOUT(t.Fields(number).AsInteger(), 7, deadline);
        QTRY_COMPARE_WITH_TIMEOUT(viewer.rowids().size(), 3, deadline);
        // A key changed elsewhere moves the row in the cursor's order.
        QVERIFY(alias_->writeAsAnotherProgram({QStringLiteral(
            "UPDATE \"PRESCARD.DB\" SET \"NUMBER ID\" = 1 WHERE \"NUMBER ID\" = 9")}));
        QTRY_COMPARE_WITH_TIMEOUT(viewer.rowids().value(0), nine, deadline);
        QCOMPARE(viewer.rowids(), walk(t));
        QVERIFY(!viewer.wrong());
        // The server says which row each commit wrote: nothing is read again in full.
        if (alias_->onServer())
            QCOMPARE(viewer.resets(), 0);
    }

    // Another program's commit of several rows is told row by row, and while it is told the
    // rows read hold the whole of it already: the card the cursor stands on stored anew (as
    // the card dialog's Edit stores it), a card before it gone and one after it added. The
    // cursor stays on the card at its place, and each notice's place is the viewer's.
    void severalRowsOfOneCommitToldInTheirPlaces()
    {
        Table t(cards);
        t.Open();
        for (int number = 10; number <= 80; number += 10)
            t.InsertRecord(card(number));
        QVERIFY(t.FindKey(60));
        const qint64 replaced = t.CurrentRow().rowid;
        Viewer viewer(t);
        QCOMPARE(t.CurrentPosition(), 5);
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("BEGIN"),
             QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 60"), insertCard(60),
             QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 20"), insertCard(65),
             QStringLiteral("COMMIT")}));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.rowids().size() == 8 &&
                                     !viewer.rowids().contains(replaced) &&
                                     t.CurrentRow().rowid != replaced,
                                 deadline);
        QCOMPARE(t.Fields(0).AsInteger(), 60);
        QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));
        QCOMPARE(t.CurrentPosition(), 4);
        QCOMPARE(viewer.rowids().indexOf(t.CurrentRow().rowid), 4);
        QVERIFY(!viewer.wrong());
        QCOMPARE(viewer.rowids(), walk(t));
    }

    void ownWritesAreNotHeardAgain()
    {
        const auto database = db::Database::forAlias(QStringLiteral("s"));
        int heard = 0;
        const auto count = [&heard](const QString& table, const void* writer) {
            if (!writer && table == cards)
                ++heard;
        };
        connect(database.get(), &db::Database::tableWritten, this, count);
        connect(database.get(), &db::Database::rowWritten, this,
                [&count](const QString& table, const void* writer, const db::RowChange&) {
                    count(table, writer);
                });
        Table mine(cards);
        mine.Open();
        mine.InsertRecord(card(1));
        mine.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Сидоров"));
        mine.Post();
        // Another program's commit comes after this program's own: once it is heard, this
        // program's would have been heard before it.
        QVERIFY(alias_->writeAsAnotherProgram({insertCard(2)}));
        QTRY_VERIFY_WITH_TIMEOUT(heard > 0, deadline);
        QCOMPARE(heard, 1);
    }

    // Another program commits just before a cursor reads, so that the read sees the new card
    // while its notice comes with the read's answer (on the server) or is read from the file's
    // counter later: the card is counted and placed once, however late the notice is heard.
    void commitJustBeforeAReadIsCountedOnce_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("a viewer's first rows") << QStringLiteral("rows");
        QTest::newRow("the count") << QStringLiteral("count");
        QTest::newRow("the current card's place") << QStringLiteral("place");
    }

    void commitJustBeforeAReadIsCountedOnce()
    {
        QFETCH(QString, read);
        Table mine(cards);
        mine.Open();
        for (int number : {10, 20, 30, 40, 50})
            mine.InsertRecord(card(number));
        Table t(cards); // nothing counted or placed yet
        t.Open();
        QVERIFY(t.FindKey(30));
        // On the server through a connection of its own with nothing else sent to this
        // program's, so that the notice comes with the read's answer.
        const auto commit = [&](int number) {
            if (!alias_->onServer())
                return alias_->writeAsAnotherProgram({insertCard(number)});
            db::postgres::Connection other(QStringLiteral("other"),
                                           *db::Database::aliasSettings(QStringLiteral("s")));
            other.run(insertCard(number));
            return true;
        };
        QVERIFY(commit(25));
        std::optional<Viewer> viewer;
        if (read == QLatin1String("rows"))
            viewer.emplace(t);
        else if (read == QLatin1String("count"))
            QCOMPARE(t.RowCount(), 6);
        else
            QCOMPARE(t.CurrentPosition(), 3);
        if (!viewer)
            viewer.emplace(t);
        QCOMPARE(viewer->rowids().size(), 6);
        // A later commit is heard after the first one's notice.
        QVERIFY(commit(35));
        QTRY_COMPARE_WITH_TIMEOUT(viewer->rowids().size(), 7, deadline);
        QCOMPARE(t.RowCount(), 7);
        QCOMPARE(t.Fields(0).AsInteger(), 30);
        QCOMPARE(t.CurrentPosition(), 3);
        QCOMPARE(viewer->rowids(), walk(t));
        QVERIFY(!viewer->wrong());
    }

    void cancelledSearchKeepsTheCardsFoundBefore()
    {
        db::Database::forAlias(QStringLiteral("s")); // the file made, with its tables
        QVERIFY(alias_->writeAsAnotherProgram({QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
            "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") SELECT x, 'Иванов' FROM n")}));
        db::Query search;
        search.SetTable(cards);
        search.SetColumns({QStringLiteral("NUMBER ID"), QStringLiteral("NAME")});
        const auto named = [](const QString& pattern) {
            return std::vector<db::Condition>{
                {QStringLiteral("NAME"), db::Condition::Op::Like, pattern}};
        };
        search.SetConditions(named(QStringLiteral("Ив%")));
        search.Reopen(0);
        QCOMPARE(search.RecordCount(), 2000);

        // On the server a second connection holds the table, and the search waits; on the
        // file it runs through the cards. Either way the watch is asked while it runs, and
        // cancels it the first time.
        std::unique_ptr<db::postgres::Connection> holder;
        if (alias_->onServer()) {
            holder = std::make_unique<db::postgres::Connection>(
                QStringLiteral("holder"), *db::Database::aliasSettings(QStringLiteral("s")));
            holder->begin();
            holder->run(QStringLiteral("LOCK TABLE \"PRESCARD.DB\" IN ACCESS EXCLUSIVE MODE"));
        }
        QList<qint64> told;
        db::setStatementWatch([&told](qint64 elapsed) {
            told << elapsed;
            return elapsed >= 0;
        });
        search.SetConditions(named(QStringLiteral("%ов")));
        const QString error = errorOf([&] { search.Reopen(0); });
        db::setStatementWatch({});
        QCOMPARE(error, db::cancelledMessage());
        QVERIFY(told.size() >= 2);
        QVERIFY(told.first() >= 0);
        QCOMPARE(told.last(), -1);
        if (holder)
            holder->rollback();
        QVERIFY(search.Active());
        QCOMPARE(search.RecordCount(), 2000);

        // Uncancelled, the same search runs.
        search.SetConditions(named(QStringLiteral("%нов")));
        search.Reopen(0);
        QCOMPARE(search.RecordCount(), 2000);
        search.SetConditions(named(QStringLiteral("Петр%")));
        search.Reopen(0);
        QCOMPARE(search.RecordCount(), 0);
    }

    // A statement that waits for another program's lock is cancelled from its watch: it ends
    // with the message of a cancelled statement, nothing of it is stored, and once the lock is
    // let go the same step goes through.
    void statementWaitingForAnotherProgramsLockIsCancelled_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("serverLock");
        QTest::addRow("read") << "read"
                              << "LOCK TABLE \"PRESCARD.DB\" IN ACCESS EXCLUSIVE MODE";
        QTest::addRow("insert") << "insert"
                                << "LOCK TABLE \"PRESCARD.DB\" IN SHARE MODE";
        QTest::addRow("edit") << "edit"
                              << "SELECT 1 FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 1 FOR "
                                 "UPDATE";
        QTest::addRow("delete") << "delete"
                                << "UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Петров' WHERE "
                                   "\"NUMBER ID\" = 1";
    }

    void statementWaitingForAnotherProgramsLockIsCancelled()
    {
        QFETCH(QString, step);
        QFETCH(QString, serverLock);
        if (step == QLatin1String("read") && !alias_->onServer())
            QSKIP("the file's readers wait for no writer");
        Table t(cards);
        t.Open();
        t.InsertRecord(card(1));
        const auto run = [&] {
            if (step == QLatin1String("read")) {
                QVERIFY(t.FindKey(1));
            } else if (step == QLatin1String("insert")) {
                t.InsertRecord(card(2));
            } else {
                QVERIFY(t.FindKey(1));
                if (step == QLatin1String("edit")) {
                    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Сидоров"));
                    t.Post();
                } else {
                    t.Delete();
                }
            }
        };
        const QString stored = QStringLiteral("SELECT \"NUMBER ID\", \"NAME\" FROM "
                                              "\"PRESCARD.DB\" ORDER BY 1");
        const QList<QVariantList> before = alias_->readAsAnotherProgram(stored);
        QCOMPARE(before.size(), 1);
        {
            LockHolder holder(*alias_, {serverLock});
            CancelWhenWaiting watch(holder);
            const QString error = errorOf(run);
            QCOMPARE(error, db::cancelledMessage());
            QVERIFY(watch.asked() >= 1);
            QVERIFY(watch.toldEnd());
        }
        // Nothing of it stored, the typed change kept; the program goes on, and the same
        // step goes through now.
        QCOMPARE(alias_->readAsAnotherProgram(stored), before);
        QCOMPARE(t.Modified(), step == QLatin1String("edit"));
        if (t.Modified())
            t.Post();
        else
            run();
        const QList<QVariantList> after = alias_->readAsAnotherProgram(stored);
        if (step == QLatin1String("read"))
            QCOMPARE(after, before);
        else if (step == QLatin1String("insert"))
            QCOMPARE(after.size(), 2);
        else if (step == QLatin1String("edit"))
            QCOMPARE(after.value(0).value(1).toString(), QStringLiteral("Сидоров"));
        else
            QVERIFY(after.isEmpty());
    }

private:
    std::unique_ptr<TempAlias> alias_;
};

QTEST_GUILESS_MAIN(TestLive)
#include "test_live.moc"
