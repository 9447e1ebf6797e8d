// The journal of changes: what its triggers record, on the card file and on the server, that
// the file's journal is only added to and that an older file gets it on opening, and pruning.
// The server's rights over its journal and its older layouts are test_tool_roles' and
// test_tool_server's.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/sqlite/Journal.h"
#include "support/JournalWriter.h"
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

// One journal row in the column order of the two SELECTs below; both readers fill it by position,
// so a field moved here has to move there too. The key and number stay QVariant so that NULL can
// be told from 0.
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
    // The connection has one fixed name, and Qt replaces a connection when another is added under
    // the same name. Two of these objects must therefore not be alive at once, which is why the
    // tests keep the first in a block of its own.
    explicit OtherProgram(const QString& file)
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        c.setDatabaseName(file);
        c.open();
    }
    // Qt wants no query or handle left on a connection when it is removed. Queries made on it by a
    // test are declared after the object, so they are destroyed first.
    ~OtherProgram() { QSqlDatabase::removeDatabase(name()); }
    // Looks the connection up by name at each call instead of keeping a QSqlDatabase member, which
    // would still be in use when the destructor removes the connection.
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

// The pair the journal keeps for a field, value before and value after. JSON null fills the side
// that does not exist: the left for an added row, the right for a removed one.
QJsonArray change(const QJsonValue& from, const QJsonValue& to)
{
    return QJsonArray{from, to};
}

// The journal's entries in the order written, read through the program's engine.
QList<Entry> entries()
{
    // Going through the engine lets the same query serve the file and the server, whereas
    // OtherProgram needs a database file.
    auto rows = db::Database::forAlias(QStringLiteral("s"))
                    ->engine()
                    .select(QStringLiteral("SELECT \"OFFICER\", \"TABLE\", \"ACTION\", \"KEY\", "
                                           "\"NUMBER ID\", \"CHANGES\" FROM \"JOURNAL\" ORDER BY "
                                           "\"ENTRY\""),
                            {});
    QList<Entry> out;
    while (rows->next())
        out.append({rows->value(0).toString(), rows->value(1).toString(), rows->value(2).toString(),
                    rows->value(3), rows->value(4),
                    QJsonDocument::fromJson(rows->value(5).toString().toUtf8()).object()});
    return out;
}

} // namespace

// The tests count entries from zero, so each depends on init giving it a new alias; entries left
// over from another test would shift the indexes and sizes they compare.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        // Closing comes before the alias is dropped, so that no database opened through it
        // outlives it.
        db::Database::closeAll();
        alias_.reset();
    }

    void recordsEveryWriteWithWhoAndTheChangedFields();
    void anotherProgramsWrite();
    void entriesCannotBeChangedOrRemoved_data();
    void entriesCannotBeChangedOrRemoved();
    void olderFileGetsTheJournalOnOpening();
    void earlierTriggersAreAcceptedAndMadeAnew();
    void pruningRemovesOldEntriesAndRecordsIt();
    void emptyingATable();

private:
    std::unique_ptr<TempAlias> alias_;
};

// Five writes are made and five entries expected in the same order: card added, name changed,
// leave added, post added, card removed. The indexes 0 to 4 below rely on that order.
void TestJournal::recordsEveryWriteWithWhoAndTheChangedFields()
{
    {
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.Open();
        cards.InsertRecord({5, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, QStringLiteral("Иван"),
                            QStringLiteral("Иванов")});
        // Makes card 5 the current record, which the new name and Post then act on.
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
    const QList<Entry> entries = ::entries();
    QCOMPARE(entries.size(), 5);
    const QString me = journalWriter();
    // Without this check, an empty name here would match entries that carry no officer, and the
    // loop below would pass for nothing.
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
    // The card was inserted with fifteen values, thirteen numbers and two names, so fifteen fields
    // are listed. The card's other fields were left blank and do not appear.
    QCOMPARE(entries[0].changes.size(), 15);

    // A change names only the fields it changed, with both values.
    QCOMPARE(entries[1].action, QStringLiteral("изменение"));
    QCOMPARE(entries[1].changes,
             (QJsonObject{{QStringLiteral("NAME"),
                           change(QStringLiteral("Иван"), QStringLiteral("Пётр"))}}));

    QCOMPARE(entries[2].table, QStringLiteral("OTPUSK.DB"));
    // The leave row was inserted with 5 as its first value, and the journal gives that as the
    // personnel number, the same as in the card's own entries.
    QCOMPARE(entries[2].number.toInt(), 5);
    // A reference entry's number is no personnel number.
    QCOMPARE(entries[3].table, QStringLiteral("POST.DB"));
    QCOMPARE(entries[3].key.toInt(), 7);
    QVERIFY(entries[3].number.isNull());

    QCOMPARE(entries[4].action, QStringLiteral("удаление"));
    // A removal records the row as it stood at that moment, so the name is the one set by the edit
    // and not the one first inserted.
    QCOMPARE(entries[4].changes.value(QStringLiteral("NAME")).toArray(),
             change(QStringLiteral("Пётр"), QJsonValue::Null));
    // Still fifteen: the edit put one name in place of another and blanked no field.
    QCOMPARE(entries[4].changes.size(), 15);
}

void TestJournal::anotherProgramsWrite()
{
    // Opening is what puts the journal's triggers into a file, so it has to come before the other
    // connection writes; the returned database itself is not needed.
    db::Database::forAlias(QStringLiteral("s"));
    QVERIFY(alias_->writeAsAnotherProgram({
        QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')"),
        // A write that leaves every value as it was is no change.
        QStringLiteral("UPDATE \"POST.DB\" SET \"POST\" = 'Кок'"),
        QStringLiteral("UPDATE \"POST.DB\" SET \"POST\" = NULL"),
    }));
    const QList<Entry> entries = ::entries();
    // Three statements but two entries: the insert and the change to NULL. The middle update sets
    // 'Кок' over 'Кок' and adds nothing.
    QCOMPARE(entries.size(), 2);
    // Another program on the file has no name to give; on the server every session has its
    // login (the tests' other connection logs in as the program does).
    QCOMPARE(entries[0].officer, TempAlias::onServer() ? journalWriter() : QString());
    QCOMPARE(entries[1].changes, (QJsonObject{{QStringLiteral("POST"),
                                               change(QStringLiteral("Кок"), QJsonValue::Null)}}));
}

// Two statements by two writers give four rows. The flag picks the route, since a refusal shows
// itself differently on each.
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
    if (TempAlias::onServer())
        QSKIP("On the server the journal is kept by rights: test_tool_roles");
    QFETCH(QString, statement);
    QFETCH(bool, byTheProgram);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    // There has to be an entry to protect: SQLite's triggers fire per row, so on an empty journal
    // the update or removal would touch nothing and succeed.
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")), QString());
    const QString refused = QStringLiteral("Записи журнала изменений нельзя изменять или удалять");
    if (byTheProgram) {
        try {
            // The program reports the refusal by throwing. If the statement returns normally, the
            // next line fails the test.
            database->exec(statement);
            QFAIL("the journal was written");
        } catch (const db::Error& error) {
            QVERIFY2(error.text().contains(refused), qPrintable(error.text()));
        }
    } else {
        // exec gives an empty text when the statement ran, and that does not contain the message,
        // so a write that went through fails here.
        QVERIFY(other.exec(statement).contains(refused));
    }
    // The refusal must also have left the entry alone: a removal would make the count 0, and the
    // update would have put 'кто-то' where the officer is still empty.
    const QList<Entry> entries = other.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].officer, QString());
}

void TestJournal::olderFileGetsTheJournalOnOpening()
{
    if (TempAlias::onServer())
        QSKIP("A server database gets the journal by migrate: test_tool_server");
    db::Database::forAlias(QStringLiteral("s"));
    // The file now has this version's layout. It is closed so that the forAlias further down is a
    // real opening, with the file altered in between.
    db::Database::closeAll();
    {
        // As an older version left it: no journal, a card stored; and one trigger of another
        // wording that this version makes again.
        OtherProgram other(alias_->databaseFile());
        QSqlQuery q(other.connection());
        // The first pattern finds names such as "POST.DB journal insert", the second the journal's
        // own guards, such as "JOURNAL kept on update".
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND (name "
                              "LIKE '% journal %' OR name LIKE 'JOURNAL %')"));
        QStringList triggers;
        while (q.next())
            triggers << q.value(0).toString();
        // Ends the select before the drops: SQLite refuses to drop a table while a statement on
        // the same connection is still reading.
        q.finish();
        // Three triggers for each of eighteen tables and two on the journal itself, 56 in all. A
        // table added to or taken from the journal changes this number.
        QCOMPARE(triggers.size(), 18 * 3 + 2);
        for (const QString& trigger : triggers)
            QCOMPARE(other.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger)), QString());
        QCOMPARE(other.exec(QStringLiteral("DROP TABLE \"JOURNAL\"")), QString());
        // Stored while no trigger exists, so this row leaves no entry. With the triggers still in
        // place the insert would fail for want of the journal table.
        QCOMPARE(other.exec(QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')")),
                 QString());
        QVERIFY(!db::sqlite::journalFaults(other.connection()).isEmpty());
        QCOMPARE(other.exec(QStringLiteral("CREATE TABLE \"JOURNAL\" (\"ENTRY\" INTEGER PRIMARY "
                                           "KEY, \"TIME\" TEXT, \"OFFICER\" TEXT, "
                                           "\"TABLE\" TEXT, \"ACTION\" TEXT, \"ROW\" INTEGER, "
                                           "\"KEY\" INTEGER, \"NUMBER ID\" INTEGER, \"CHANGES\" "
                                           "TEXT)")),
                 QString());
        // It bears the name of this version's trigger but records nothing, so a check that looked
        // at names alone would miss it.
        QCOMPARE(other.exec(QStringLiteral("CREATE TRIGGER \"POST.DB journal insert\" AFTER "
                                           "INSERT ON \"POST.DB\" BEGIN SELECT 1; END")),
                 QString());
        // The list is searched for this one message and not compared whole, because the other
        // dropped triggers are still missing too.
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
    // The new row alone is recorded: opening replaced the trigger that did nothing, and made no
    // entry for the row stored before the journal existed.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].key.toInt(), 2);
}

// The previous version built an entry's changes with the JSON functions: its triggers pass the
// check, write the same text as this version's, and are made anew on opening.
void TestJournal::earlierTriggersAreAcceptedAndMadeAnew()
{
    if (TempAlias::onServer())
        QSKIP("The file's triggers of an earlier version");
    db::Database::forAlias(QStringLiteral("s"));
    db::Database::closeAll();
    // A CASE without ELSE gives NULL for a blank field, and json_patch onto '{}' drops members
    // that are null, which is how blank fields are left out. The null inside a pair stays, since a
    // merge patch takes arrays whole. The officer is char(), an empty text.
    const QString earlier = QStringLiteral(
        "CREATE TRIGGER \"POST.DB journal insert\" AFTER INSERT ON \"POST.DB\" BEGIN INSERT INTO "
        "\"JOURNAL\" (\"TIME\", \"OFFICER\", \"TABLE\", \"ACTION\", \"ROW\", \"KEY\", \"NUMBER "
        "ID\", \"CHANGES\") VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), char(), "
        "'POST.DB', 'добавление', NEW.rowid, NEW.\"NUM\", NULL, json_patch('{}', "
        "json_object('NUM', CASE WHEN NULL IS NOT NEW.\"NUM\" THEN json_array(NULL, NEW.\"NUM\") "
        "END, 'POST', CASE WHEN NULL IS NOT NEW.\"POST\" THEN json_array(NULL, NEW.\"POST\") "
        "END))); END");
    // The second argument is an SQL expression and not a bare value, so the items below bring
    // their own quotes, and the first has SQLite append a tab with char(9).
    const QString insert = QStringLiteral("INSERT INTO \"POST.DB\" VALUES (%1, %2)");
    // Texts and numbers of every kind JSON writes out: marks to escape, letters, a real number.
    const QStringList values{QStringLiteral("'Кок \"Ёж\" \\ ' || char(9)"), QStringLiteral("NULL"),
                             QStringLiteral("2.5"), QStringLiteral("''")};
    // Returns the stored text unparsed, because the order of fields and the escaping are compared
    // too, and parsing would hide a difference in either.
    const auto changes = [](const OtherProgram& other) {
        QSqlQuery q(other.connection());
        q.exec(QStringLiteral("SELECT \"CHANGES\" FROM \"JOURNAL\" ORDER BY \"ENTRY\""));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    QStringList written;
    {
        OtherProgram other(alias_->databaseFile());
        // Rows 1 to 4 are written through this version's trigger. The second loop stores the same
        // values as rows 11 to 14 through the earlier one, so the halves of the list can be
        // compared pairwise.
        for (qsizetype i = 0; i < values.size(); ++i)
            QCOMPARE(other.exec(insert.arg(i + 1).arg(values[i])), QString());
        QCOMPARE(other.exec(QStringLiteral("DROP TRIGGER \"POST.DB journal insert\"")), QString());
        QCOMPARE(other.exec(earlier), QString());
        QCOMPARE(db::sqlite::journalFaults(other.connection()), QStringList());
        for (qsizetype i = 0; i < values.size(); ++i)
            QCOMPARE(other.exec(insert.arg(i + 11).arg(values[i])), QString());
        written = changes(other);
    }
    QCOMPARE(written.size(), 2 * values.size());
    // The two texts may differ only in the row's number, so that is replaced first: "[null,1]"
    // becomes "[null,11]" for the first value. The pair [null,2.5] is not touched, as the pattern
    // includes the closing bracket.
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(written[i + values.size()], QString(written[i])
                                                 .replace(QStringLiteral("[null,%1]").arg(i + 1),
                                                          QStringLiteral("[null,%1]").arg(i + 11)));
    QCOMPARE(written[0],
             QStringLiteral("{\"NUM\":[null,1],\"POST\":[null,\"Кок \\\"Ёж\\\" \\\\ \\t\"]}"));
    QCOMPARE(written[1], QStringLiteral("{\"NUM\":[null,2]}"));

    db::Database::forAlias(QStringLiteral("s"));
    OtherProgram other(alias_->databaseFile());
    QSqlQuery q(other.connection());
    q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'POST.DB journal insert'"));
    QVERIFY(q.next());
    // The earlier trigger already passed the check above, so the check at the end cannot show that
    // it was replaced; the stored text has to be compared.
    QVERIFY(q.value(0).toString() != earlier);
    q.finish();
    QCOMPARE(db::sqlite::journalFaults(other.connection()), QStringList());
}

void TestJournal::pruningRemovesOldEntriesAndRecordsIt()
{
    auto database = db::Database::forAlias(QStringLiteral("s"));
    // Reaches the entry of the first row alone. On the file the guard against updates must be
    // dropped before it, so it stands last in the list.
    const QString age = QStringLiteral("UPDATE \"JOURNAL\" SET \"TIME\" = '2020-05-01 10:00:00' "
                                       "WHERE \"KEY\" = 1");
    // The first entry made older than the day the pruning goes up to, past the file's guard
    // (opening puts it back) or as the server's superuser.
    QVERIFY(alias_->writeAsAnotherProgram(
        TempAlias::onServer()
            ? QStringList{QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')"),
                          QStringLiteral("INSERT INTO \"POST.DB\" VALUES (2, 'Боцман')"), age}
            : QStringList{QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'Кок')"),
                          QStringLiteral("INSERT INTO \"POST.DB\" VALUES (2, 'Боцман')"),
                          QStringLiteral("DROP TRIGGER \"JOURNAL kept on update\""), age}));
    db::Database::closeAll();
    database = db::Database::forAlias(QStringLiteral("s"));
    // The result is the number of entries removed: the one dated 2020-05-01 is before the given
    // day, while the second keeps the time of this run.
    QCOMPARE(database->engine().pruneJournal(QDate(2021, 1, 1)), 1);
    const QList<Entry> entries = ::entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].key.toInt(), 2);
    QCOMPARE(entries[1].action, QStringLiteral("очистка журнала"));
    QCOMPARE(entries[1].officer, journalWriter());
    QCOMPARE(entries[1].changes,
             (QJsonObject{{QStringLiteral("before"), QStringLiteral("2021-01-01")},
                          {QStringLiteral("removed"), 1}}));
    // Nothing older is left: a second pruning removes nothing and says so.
    QCOMPARE(database->engine().pruneJournal(QDate(2021, 1, 1)), 0);
    // The two entries from before and one for the second pruning, which is recorded although it
    // removed nothing.
    QCOMPARE(::entries().size(), 3);
    if (TempAlias::onServer())
        return;
    // The pruning's mark went with its transaction.
    OtherProgram other(alias_->databaseFile());
    QVERIFY(other.exec(QStringLiteral("DELETE FROM \"JOURNAL\"")).contains(u"нельзя"));
}

// A table emptied at once: on the server TRUNCATE (the owner's alone) is one entry saying how
// many rows went; the file has no TRUNCATE, and a DELETE without a condition is an entry a row.
void TestJournal::emptyingATable()
{
    {
        db::Table posts(QStringLiteral("POST.DB"));
        posts.Open();
        posts.InsertRecord({1, QStringLiteral("Кок")});
        posts.InsertRecord({2, QStringLiteral("Боцман")});
        db::Table leave(QStringLiteral("OTPUSK.DB"));
        leave.Open();
        leave.InsertRecord({5, 24});
    }
    const bool server = TempAlias::onServer();
    QVERIFY(alias_->writeAsAnotherProgram(
        {server ? QStringLiteral("TRUNCATE \"POST.DB\", \"OTPUSK.DB\"")
                : QStringLiteral("DELETE FROM \"POST.DB\"")}));
    // Skips the entries of the three inserts above, leaving those made by the emptying.
    const QList<Entry> entries = ::entries().mid(3);
    if (!server) {
        QCOMPARE(entries.size(), 2);
        for (const Entry& e : entries)
            QCOMPARE(e.action, QStringLiteral("удаление"));
        QCOMPARE(entries[1].changes.value(QStringLiteral("POST")).toArray(),
                 change(QStringLiteral("Боцман"), QJsonValue::Null));
        return;
    }
    // One entry a table, by the login that emptied it.
    QCOMPARE(entries.size(), 2);
    // The tables are collected and sorted before comparing, so the test does not depend on which
    // of the two is recorded first.
    QStringList tables;
    for (const Entry& e : entries) {
        tables << e.table;
        QCOMPARE(e.action, QStringLiteral("очистка таблицы"));
        QCOMPARE(e.officer, journalWriter());
        // The entry speaks for a whole table, so there is no row whose key or personnel number it
        // could give.
        QVERIFY(e.key.isNull() && e.number.isNull());
        QCOMPARE(e.changes,
                 (QJsonObject{{QStringLiteral("removed"), e.table == u"POST.DB" ? 2 : 1}}));
    }
    tables.sort();
    QCOMPARE(tables, (QStringList{"OTPUSK.DB", "POST.DB"}));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJournal)
#include "test_journal.moc"
