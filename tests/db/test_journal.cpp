// The journal of changes in the card file: what its triggers record, that it is only added
// to, and that an older file gets it on opening.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/sqlite/Journal.h"
#include "support/TempAlias.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace
{

struct Entry {
    QString officer;
    QString table;
    QString action;
    QVariant key;
    QVariant number;
    QJsonObject changes;
};

// A connection of its own on the file, as another program without the program's functions.
class OtherProgram
{
public:
    explicit OtherProgram(const QString& file)
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        c.setDatabaseName(file);
        c.open();
    }
    ~OtherProgram() { QSqlDatabase::removeDatabase(name()); }
    QSqlDatabase connection() const { return QSqlDatabase::database(name()); }
    // The failure's text, empty when the statement ran.
    QString exec(const QString& sql) const
    {
        QSqlQuery q(connection());
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
    QList<Entry> entries() const
    {
        QSqlQuery q(connection());
        q.exec(QStringLiteral("SELECT \"OFFICER\", \"TABLE\", \"ACTION\", \"KEY\", \"NUMBER ID\", "
                              "\"CHANGES\" FROM \"JOURNAL\" ORDER BY \"ENTRY\""));
        QList<Entry> out;
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3), q.value(4),
                        QJsonDocument::fromJson(q.value(5).toString().toUtf8()).object()});
        return out;
    }

private:
    static QString name() { return QStringLiteral("other-program"); }
};

QJsonArray change(const QJsonValue& from, const QJsonValue& to)
{
    return QJsonArray{from, to};
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        db::Database::closeAll();
        alias_.reset();
    }

    void recordsEveryWriteWithWhoAndTheChangedFields();
    void anotherProgramsWriteHasNoName();
    void entriesCannotBeChangedOrRemoved_data();
    void entriesCannotBeChangedOrRemoved();
    void olderFileGetsTheJournalOnOpening();
    void pruningRemovesOldEntriesAndRecordsIt();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestJournal::recordsEveryWriteWithWhoAndTheChangedFields()
{
    {
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.Open();
        cards.InsertRecord({5, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, QStringLiteral("Иван"),
                            QStringLiteral("Иванов")});
        QVERIFY(cards.FindKey(5));
        cards.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Пётр"));
        cards.Post();
        db::Table leave(QStringLiteral("OTPUSK.DB"));
        leave.Open();
        leave.InsertRecord({5, 24});
        db::Table posts(QStringLiteral("POST.DB"));
        posts.Open();
        posts.InsertRecord({7, QStringLiteral("Матрос")});
        QVERIFY(cards.FindKey(5));
        cards.Delete();
    }
    OtherProgram other(alias_->databaseFile());
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 5);
    const QString me = db::sqlite::loginName();
    QVERIFY(!me.isEmpty());
    for (const Entry& e : entries)
        QCOMPARE(e.officer, me);

    QCOMPARE(entries[0].table, QStringLiteral("PRESCARD.DB"));
    QCOMPARE(entries[0].action, QStringLiteral("добавление"));
    QCOMPARE(entries[0].key.toInt(), 5);
    QCOMPARE(entries[0].number.toInt(), 5);
    // Every field given, blank ones left out.
    QCOMPARE(entries[0].changes.value(QStringLiteral("SURNAME")).toArray(),
             change(QJsonValue::Null, QStringLiteral("Иванов")));
    QCOMPARE(entries[0].changes.value(QStringLiteral("ZVANIE")).toArray(),
             change(QJsonValue::Null, 3));
    QCOMPARE(entries[0].changes.size(), 15);

    // A change names only the fields it changed, with both values.
    QCOMPARE(entries[1].action, QStringLiteral("изменение"));
    QCOMPARE(entries[1].changes,
             (QJsonObject{{QStringLiteral("NAME"),
                           change(QStringLiteral("Иван"), QStringLiteral("Пётр"))}}));

    QCOMPARE(entries[2].table, QStringLiteral("OTPUSK.DB"));
    QCOMPARE(entries[2].number.toInt(), 5);
    // A reference entry's number is no personnel number.
    QCOMPARE(entries[3].table, QStringLiteral("POST.DB"));
    QCOMPARE(entries[3].key.toInt(), 7);
    QVERIFY(entries[3].number.isNull());

    QCOMPARE(entries[4].action, QStringLiteral("удаление"));
    QCOMPARE(entries[4].changes.value(QStringLiteral("NAME")).toArray(),
             change(QStringLiteral("Пётр"), QJsonValue::Null));
    QCOMPARE(entries[4].changes.size(), 15);
}

void TestJournal::anotherProgramsWriteHasNoName()
{
    db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")), QString());
    // A write that leaves every value as it was is no change.
    QCOMPARE(other.exec(QStringLiteral("UPDATE \"POST.DB\" SET \"POST\" = 'Кок'")), QString());
    QCOMPARE(other.exec(QStringLiteral("UPDATE \"POST.DB\" SET \"POST\" = NULL")), QString());
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].officer, QString());
    QCOMPARE(entries[1].changes, (QJsonObject{{QStringLiteral("POST"),
                                               change(QStringLiteral("Кок"), QJsonValue::Null)}}));
}

void TestJournal::entriesCannotBeChangedOrRemoved_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("byTheProgram");
    const QString update = QStringLiteral("UPDATE \"JOURNAL\" SET \"OFFICER\" = 'кто-то'");
    const QString remove = QStringLiteral("DELETE FROM \"JOURNAL\"");
    QTest::newRow("change, another program") << update << false;
    QTest::newRow("removal, another program") << remove << false;
    QTest::newRow("change, the program") << update << true;
    QTest::newRow("removal, the program") << remove << true;
}

void TestJournal::entriesCannotBeChangedOrRemoved()
{
    QFETCH(QString, statement);
    QFETCH(bool, byTheProgram);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")), QString());
    const QString refused = QStringLiteral("Записи журнала изменений нельзя изменять или удалять");
    if (byTheProgram) {
        try {
            database->exec(statement);
            QFAIL("the journal was written");
        } catch (const db::Error& error) {
            QVERIFY2(error.text().contains(refused), qPrintable(error.text()));
        }
    } else {
        QVERIFY(other.exec(statement).contains(refused));
    }
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].officer, QString());
}

void TestJournal::olderFileGetsTheJournalOnOpening()
{
    db::Database::forAlias(QStringLiteral("s"));
    db::Database::closeAll();
    {
        // As an older version left it: no journal, a card stored; and one trigger of another
        // wording that this version makes again.
        OtherProgram other(alias_->databaseFile());
        QSqlQuery q(other.connection());
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND (name "
                              "LIKE '% journal %' OR name LIKE 'JOURNAL %')"));
        QStringList triggers;
        while (q.next())
            triggers << q.value(0).toString();
        q.finish();
        QCOMPARE(triggers.size(), 18 * 3 + 2);
        for (const QString& trigger : triggers)
            QCOMPARE(other.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger)), QString());
        QCOMPARE(other.exec(QStringLiteral("DROP TABLE \"JOURNAL\"")), QString());
        QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")),
                 QString());
        QVERIFY(!db::sqlite::journalFaults(other.connection()).isEmpty());
        QCOMPARE(other.exec(QStringLiteral("CREATE TABLE \"JOURNAL\" (\"ENTRY\" INTEGER PRIMARY "
                                           "KEY, \"TIME\" TEXT, \"OFFICER\" TEXT, "
                                           "\"TABLE\" TEXT, \"ACTION\" TEXT, \"ROW\" INTEGER, "
                                           "\"KEY\" INTEGER, \"NUMBER ID\" INTEGER, \"CHANGES\" "
                                           "TEXT)")),
                 QString());
        QCOMPARE(other.exec(QStringLiteral("CREATE TRIGGER \"POST.DB journal insert\" AFTER "
                                           "INSERT ON \"POST.DB\" BEGIN SELECT 1; END")),
                 QString());
        const QStringList faults = db::sqlite::journalFaults(other.connection());
        QVERIFY2(faults.contains(QStringLiteral("журнал изменений: триггер POST.DB journal "
                                                "insert не такой, как его делает эта версия")),
                 qPrintable(faults.join(u'\n')));
    }
    db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    QCOMPARE(db::sqlite::journalFaults(other.connection()), QStringList());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (2, 'Боцман')")), QString());
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].key.toInt(), 2);
}

void TestJournal::pruningRemovesOldEntriesAndRecordsIt()
{
    auto database = db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")), QString());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (2, 'Боцман')")), QString());
    // The first entry made older than the day the pruning goes up to.
    QCOMPARE(other.exec(QStringLiteral("DROP TRIGGER \"JOURNAL kept on update\"")), QString());
    QCOMPARE(other.exec(QStringLiteral("UPDATE \"JOURNAL\" SET \"TIME\" = '2020-05-01 10:00:00' "
                                       "WHERE \"KEY\" = 1")),
             QString());
    db::Database::closeAll();
    database = db::Database::forAlias(QStringLiteral("s")); // the trigger made again
    QCOMPARE(database->engine().pruneJournal(QDate(2021, 1, 1)), 1);
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].key.toInt(), 2);
    QCOMPARE(entries[1].action, QStringLiteral("очистка журнала"));
    QCOMPARE(entries[1].officer, db::sqlite::loginName());
    QCOMPARE(entries[1].changes,
             (QJsonObject{{QStringLiteral("before"), QStringLiteral("2021-01-01")},
                          {QStringLiteral("removed"), 1}}));
    // The pruning's mark went with its transaction.
    QVERIFY(other.exec(QStringLiteral("DELETE FROM \"JOURNAL\"")).contains(u"нельзя"));
}

QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
