// The trigram index of the card texts: it finds every card the folded LIKE finds, is kept by
// every write, this program's and another's, is built where it is missing, and its check
// tells an index that disagrees with the cards.
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/sqlite/SearchIndex.h"
#include "support/TempAlias.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

namespace
{

// Fills a database with cards through Table, BulkInsert or raw SQL sent as another program, then
// compares what the index finds with a plain folded_like scan or with card numbers worked out by
// hand. Each test gets an alias of its own; closing all databases and opening the alias again is
// how a test makes the program look at the index anew. The helpers that inspect the file open
// named connections of their own, apart from the engine's. The random tests use fixed seeds, so a
// failure can be repeated.
const QString cards = QStringLiteral("PRESCARD.DB");
// The four fields the index covers. The view and triggers written out in
// earlierIndexServesAndIsBuiltAnew name the same four in the same order.
const char* const searched[] = {"NAME", "SURNAME", "BIRTHDAY", "ADRESS"};
// Places of those fields in a full record of 52 values, where place 0 is NUMBER ID. If the table's
// fields shift, these must follow, or the texts land in other columns.
constexpr int NameField = 13;
constexpr int SurnameField = 14;
constexpr int BirthdayField = 15;
constexpr int AdresField = 40;

// Pieces the texts are made of: Cyrillic of both cases, ё and е, Latin, digits, blanks and
// marks, and letters of other scripts that fold their own way.
const char* const pieces[] = {"Иван", "ИВАН", "иван",  "Пётр", "ПЁТР", "петр", "Ёж",  "ёж", "еж",
                              "ов",   "ОВА",  "енко",  "ский", "ая",   "ул. ", "д. ", "г.", "кв ",
                              "Ivan", "IVAN", "son",   "19",   "07.",  "01.0", " ",   "-",  "%",
                              "_",    "\"",   "Ωμέγα", "ß",    "ǅ",    "Ⅻ",    "ſ",   "K"};

QString randomText(QRandomGenerator& random)
{
    QString text;
    // The upper bound is not included, so a text has 0 to 5 pieces. An empty text is thus tried as
    // well as the fields left null.
    const int count = random.bounded(0, 6);
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf8(pieces[random.bounded(int(std::size(pieces)))]);
    return text;
}

// A pattern as an officer types one: a piece of a stored text in another letter case, or
// pieces of its own, with wildcards around and inside.
QString randomPattern(QRandomGenerator& random, const QStringList& stored)
{
    QString core;
    const QString from = stored.at(random.bounded(int(stored.size())));
    if (random.bounded(3) > 0 && from.size() > 2) {
        // With 5 characters, start is 0 to 2 and the length runs from 2 to what is left, so a cut
        // from start 2 has 2 or 3 characters. The size check above keeps the bound for start at 1
        // or more.
        const int start = random.bounded(int(from.size()) - 2);
        core = from.mid(start, random.bounded(2, int(from.size()) - start + 1));
        // Half of the cuts change case. Upper case may lengthen the text, as ß becomes SS, so the
        // steps below ask for the size again.
        if (random.bounded(2))
            core = random.bounded(2) ? core.toUpper() : core.toLower();
    } else {
        // May come out empty, which gives patterns such as an empty one, % or %%.
        core = randomText(random);
    }
    if (random.bounded(4) == 0 && core.size() > 3)
        core[random.bounded(int(core.size()))] = QLatin1Char('_');
    // The place is 1 to size - 1, so this % goes between two characters and not at an end, where
    // the switch below puts its own.
    if (random.bounded(5) == 0 && core.size() > 4)
        core.insert(random.bounded(1, int(core.size())), QLatin1Char('%'));
    // The whole text, its beginning, its end or any part of it, with equal chances. The pieces
    // hold % and _ themselves, so even the first form may carry wildcards.
    switch (random.bounded(4)) {
    case 0:
        return core;
    case 1:
        return core + QLatin1Char('%');
    case 2:
        return QLatin1Char('%') + core;
    default:
        return QLatin1Char('%') + core + QLatin1Char('%');
    }
}

// Reads the first column in the order the SQL gives, so callers that compare two lists sort by it
// in both statements.
QList<int> numbers(db::Engine& engine, const QString& sql, const QVariantList& binds)
{
    QList<int> found;
    const auto rows = engine.select(sql, binds);
    while (rows->next())
        found << rows->value(0).toInt();
    return found;
}

} // namespace

class TestSearchIndex : public QObject
{
    Q_OBJECT

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        // The databases are closed while the alias still exists, so that nothing has its file open
        // when the alias goes.
        db::Database::closeAll();
        alias_.reset();
    }

    void indexFindsWhatTheScanFinds();
    void queryFindsTheSameCardsWithAndWithoutIndex();
    void keptByEveryWrite();
    void findsWrittenCardsBeforeAndAfterTheIndexCatchesUp();
    void builtWhereMissing();
    void earlierIndexServesAndIsBuiltAnew();
    void checkTellsAnIndexThatDisagrees();
    void bulkImportKeepsTheIndex_data();
    void bulkImportKeepsTheIndex();

private:
    // Whether the alias's file holds the index, seen through a connection of its own.
    bool indexPresent() const
    {
        bool present = false;
        {
            // The handle lives in an inner block because Qt wants its copies gone before
            // removeDatabase; otherwise it warns that the connection is still in use.
            QSqlDatabase connection =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            connection.setDatabaseName(alias_->databaseFile());
            // A file that cannot be opened counts as having no index.
            present = connection.open() && db::search_index::present(connection);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return present;
    }
    // A connection of its own on the alias's file, as the tool's check opens one.
    QStringList check() const
    {
        QStringList faults;
        {
            QSqlDatabase connection =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            connection.setDatabaseName(alias_->databaseFile());
            // A failure to open is returned as a fault, so a comparison with an empty list cannot
            // pass on a file that was not read.
            if (!connection.open())
                return {connection.lastError().text()};
            faults = db::search_index::check(connection);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return faults;
    }
    // Searches through db::Query, which takes the pattern with its wildcards and is not told
    // whether to use the index. The numbers come back in the query's own order, and the expected
    // lists are written in ascending order to match it.
    QList<int> search(const char* field, const QString& pattern) const
    {
        db::Query query;
        query.SetTable(cards);
        query.SetColumns({QStringLiteral("NUMBER ID")});
        query.SetConditions({{QString::fromLatin1(field), db::Condition::Op::Like, pattern}});
        query.Open();
        QList<int> found;
        for (query.First(); !query.Eof(); query.Next())
            found << query.Fields(0).AsInteger();
        return found;
    }

    std::unique_ptr<TempAlias> alias_;
};

void TestSearchIndex::indexFindsWhatTheScanFinds()
{
    QRandomGenerator random(20270101);
    QStringList stored;
    {
        db::Table writer(cards);
        writer.Open();
        for (int number = 1; number <= 400; ++number) {
            // 52 null values; a field not set below stays null.
            QVariantList card(52);
            card[0] = number;
            for (int field : {NameField, SurnameField, BirthdayField, AdresField}) {
                if (random.bounded(8) == 0)
                    continue; // blank
                card[field] = randomText(random);
                // Empty texts are kept too, which is why randomPattern looks at the length before
                // it cuts.
                stored << card[field].toString();
            }
            writer.InsertRecord(card);
        }
    }
    auto database = db::Database::forAlias(QStringLiteral("s"));
    QVERIFY(indexPresent());
    int narrowed = 0;
    int found = 0;
    for (int i = 0; i < 10000; ++i) {
        const char* field = searched[random.bounded(4)];
        const QString pattern = randomPattern(random, stored);
        const QString like = QStringLiteral("folded_like(?, \"%1\")").arg(QLatin1String(field));
        // The folded comparison run over the cards without the index gives the answer that the
        // narrowed statement is held to.
        const QList<int> byScan =
            numbers(database->engine(),
                    QStringLiteral("SELECT \"NUMBER ID\" FROM \"PRESCARD.DB\" WHERE %1 ORDER BY 1")
                        .arg(like),
                    {pattern});
        QVariant match;
        // Returns the SQL that goes inside IN (...) and puts the value for its placeholder into
        // match. An empty result means that the index cannot help with this pattern, and there is
        // nothing to compare.
        const QString narrowing =
            db::search_index::narrowing(cards, QString::fromLatin1(field), pattern, &match);
        if (narrowing.isEmpty())
            continue;
        ++narrowed;
        found += byScan.isEmpty() ? 0 : 1;
        // folded_like stays in the statement beside the narrowing, so surplus cards offered by the
        // index do no harm and a card it misses shows up as a difference. The binds follow the
        // text: pattern for folded_like first, then match.
        QCOMPARE(numbers(database->engine(),
                         QStringLiteral("SELECT \"NUMBER ID\" FROM \"PRESCARD.DB\" WHERE %1 AND "
                                        "\"NUMBER ID\" IN (%2) ORDER BY 1")
                             .arg(like, narrowing),
                         {pattern, match}),
                 byScan);
    }
    // Most patterns go through the index, and many of those find cards.
    QVERIFY2(narrowed > 5000, qPrintable(QString::number(narrowed)));
    // Keeps the test from passing on empty lists alone: with 6000 narrowed patterns, more than
    // 1200 must have found a card.
    QVERIFY2(found > narrowed / 5, qPrintable(QStringLiteral("%1 of %2").arg(found).arg(narrowed)));
}

void TestSearchIndex::queryFindsTheSameCardsWithAndWithoutIndex()
{
    // The cards are numbered from 1 in this order, so the expected lists below are places in it
    // plus one.
    const QStringList names{QStringLiteral("Иванов"),  QStringLiteral("ИВАНЕНКО"),
                            QStringLiteral("Ёжиков"),  QStringLiteral("Ежов"),
                            QStringLiteral("Петрова"), QStringLiteral("Иван-Ов")};
    {
        db::Table writer(cards);
        writer.Open();
        for (int i = 0; i < names.size(); ++i) {
            QVariantList card(52);
            card[0] = i + 1;
            card[NameField] = names[i];
            writer.InsertRecord(card);
        }
    }
    // The pattern %ИВАН%ов takes Иванов and Иван-Ов but not ИВАНЕНКО, which does not end in ов.
    // The pattern %ов_ wants one more letter after ов, which Петрова alone has. The patterns %в%,
    // %ов_ and %и_ан% have no three letters in a row to look up in a trigram index, and must find
    // their cards all the same.
    const struct {
        const char* pattern;
        QList<int> expected;
    } cases[] = {
        {"%иван%", {1, 2, 6}},
        {"%ИВАН%ов", {1, 6}},
        {"%ёжи%", {3}},
        {"%ежо%", {4}},
        {"иванов", {1}},
        {"%ов_", {5}},
        {"%в%", {1, 2, 3, 4, 5, 6}},
        {"%и_ан%", {1, 2, 6}},
        {"%нет такой%", {}},
    };
    for (const auto& c : cases)
        QCOMPARE(search("NAME", QString::fromUtf8(c.pattern)), c.expected);
    // A card without a key (another program's) is not in the index, and is found all the same.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NAME\") VALUES ('Иванушкин')")}));
    // The leading 0 is the card without a key, whose null NUMBER ID AsInteger gives as 0.
    QCOMPARE(search("NAME", QStringLiteral("%иван%")), (QList<int>{0, 1, 2, 6}));
    QCOMPARE(check(), QStringList());
    // An index that lost a part of itself is made anew when the file is next opened.
    QVERIFY(
        alias_->writeAsAnotherProgram({QStringLiteral("DROP TRIGGER kartoteka_search_insert")}));
    // Without this, forAlias would not have to open the file again, and it is the opening that
    // repairs the index.
    db::Database::closeAll();
    // Called for its effect alone; the returned database is not needed.
    db::Database::forAlias(QStringLiteral("s"));
    QVERIFY(indexPresent());
    QCOMPARE(search("NAME", QStringLiteral("%иван%")), (QList<int>{0, 1, 2, 6}));
    QCOMPARE(check(), QStringList());
}

void TestSearchIndex::keptByEveryWrite()
{
    db::Table writer(cards);
    writer.Open();
    for (int number : {1, 2, 3}) {
        QVariantList card(52);
        card[0] = number;
        card[NameField] = QStringLiteral("Сидоров");
        card[AdresField] = QStringLiteral("ул. Речная, %1").arg(number);
        writer.InsertRecord(card);
    }
    QCOMPARE(search("NAME", QStringLiteral("%сидор%")), (QList<int>{1, 2, 3}));
    // Changed in place, its key changed, deleted.
    QVERIFY(writer.FindKey(2));
    writer.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Кузнецов"));
    writer.Post();
    QVERIFY(writer.FindKey(3));
    // A change of key has to take the entry away from 3 and give it to 30, though the name and the
    // address stay as they were.
    writer.FieldByName(QStringLiteral("NUMBER ID")).SetAsString(QStringLiteral("30"));
    writer.Post();
    QVERIFY(writer.FindKey(1));
    writer.Delete();
    // Card 2 has another name by now and card 1 is gone, so the renumbered card is the one left.
    QCOMPARE(search("NAME", QStringLiteral("%сидор%")), (QList<int>{30}));
    QCOMPARE(search("NAME", QStringLiteral("%кузнец%")), (QList<int>{2}));
    // The address still ends in 3, since it was written from the old number; the result is the new
    // one.
    QCOMPARE(search("ADRESS", QStringLiteral("%речная, 3%")), (QList<int>{30}));
    // Another program's writes go through the same triggers.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Смирнов' WHERE \"NUMBER ID\" = 2"),
         QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (9, "
                        "'Смирнова')")}));
    QCOMPARE(search("NAME", QStringLiteral("%смирнов%")), (QList<int>{2, 9}));
    QCOMPARE(search("NAME", QStringLiteral("%кузнец%")), (QList<int>{}));
    QCOMPARE(check(), QStringList());
}

// Cards written since the index was last brought up to date are found as the others are, whatever
// the writes were (added, changed in place, renumbered, deleted, many in one statement, a deleted
// number used again), and the check agrees with the cards at every point between.
void TestSearchIndex::findsWrittenCardsBeforeAndAfterTheIndexCatchesUp()
{
    QRandomGenerator random(20270102);
    QStringList stored;
    // Gives a text as an SQL literal, with single quotes doubled, and remembers it for the
    // patterns. It is remembered even if the statement then changes no card, so some patterns look
    // for texts that no card has.
    const auto text = [&] {
        const QString t = randomText(random);
        stored << t;
        return QStringLiteral("'%1'").arg(QString(t).replace(u'\'', QStringLiteral("''")));
    };
    // Held open through all the rounds, so the searches meet another program's writes on a
    // connection that was there before them.
    auto database = db::Database::forAlias(QStringLiteral("s"));
    // How many cards wait on the list of those written since the index was last brought up to
    // date; -1 if the count gives no row.
    const auto listed = [&] {
        const auto rows = database->engine().select(
            QStringLiteral("SELECT count(*) FROM kartoteka_search_pending"), {});
        return rows->next() ? rows->value(0).toInt() : -1;
    };
    // Both start beyond the values expected, so the first round replaces them.
    int mostListed = 0;
    int fewestListed = 1000;
    for (int round = 0; round < 12; ++round) {
        QStringList writes;
        for (int i = 0; i < 25; ++i) {
            // Just 119 numbers for 300 statements, so that writes often meet the same card and
            // deleted numbers come into use again.
            const int number = random.bounded(1, 120);
            switch (random.bounded(6)) {
            case 0:
            case 1:
                // The NOT EXISTS makes a taken number a statement that adds nothing, where plain
                // VALUES could fail on a duplicate key. The number is filled in first and both
                // texts together at the end, because a text may hold a % before digits, which a
                // later arg call would take for a place marker.
                writes << QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\", "
                                         "\"ADRESS\") SELECT %1, %2, %3 WHERE NOT EXISTS (SELECT "
                                         "1 FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = %1)")
                              .arg(number)
                              .arg(text(), text());
                break;
            case 2:
                writes << QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NAME\" = %2 WHERE "
                                         "\"NUMBER ID\" = %1")
                              .arg(number)
                              .arg(text());
                break;
            case 3:
                // Moves a card to a free number. If the target is taken, or is the card's own
                // number, nothing changes.
                writes << QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NUMBER ID\" = %2 WHERE "
                                         "\"NUMBER ID\" = %1 AND NOT EXISTS (SELECT 1 FROM "
                                         "\"PRESCARD.DB\" WHERE \"NUMBER ID\" = %2)")
                              .arg(number)
                              .arg(random.bounded(1, 120));
                break;
            case 4:
                writes << QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = %1")
                              .arg(number);
                break;
            // The remainder picks the even or the odd numbers, at most 59 or 60 cards of the 119
            // possible.
            default:
                // Many cards in one statement, more than the index waits for.
                writes << QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"ADRESS\" = \"ADRESS\" || "
                                         "%1 WHERE \"NUMBER ID\" % 2 = %2")
                              .arg(text())
                              .arg(random.bounded(2));
            }
        }
        QVERIFY(alias_->writeAsAnotherProgram(writes));
        // Counted before the check and the searches, so it shows the state the writes themselves
        // left.
        mostListed = std::max(mostListed, listed());
        fewestListed = std::min(fewestListed, listed());
        QCOMPARE(check(), QStringList());
        for (int i = 0; i < 150; ++i) {
            // The rounds write no other searched field, so patterns on SURNAME or BIRTHDAY would
            // find nothing.
            const char* field = random.bounded(2) ? "NAME" : "ADRESS";
            const QString pattern = randomPattern(random, stored);
            const QString like = QStringLiteral("folded_like(?, \"%1\")").arg(QLatin1String(field));
            QVariant match;
            const QString narrowing =
                db::search_index::narrowing(cards, QString::fromLatin1(field), pattern, &match);
            if (narrowing.isEmpty())
                continue;
            // The same comparison as in indexFindsWhatTheScanFinds, made here while cards may
            // still be waiting on the list. An index that ignored the list would lose the newest
            // of them.
            QCOMPARE(numbers(database->engine(),
                             QStringLiteral("SELECT \"NUMBER ID\" FROM \"PRESCARD.DB\" WHERE %1 "
                                            "AND \"NUMBER ID\" IN (%2) ORDER BY 1")
                                 .arg(like, narrowing),
                             {pattern, match}),
                     numbers(database->engine(),
                             QStringLiteral("SELECT \"NUMBER ID\" FROM \"PRESCARD.DB\" WHERE %1 "
                                            "ORDER BY 1")
                                 .arg(like),
                             {pattern}));
        }
    }
    // The rounds met the index both behind and just brought up to date.
    QVERIFY2(mostListed > 10 && fewestListed < mostListed,
             qPrintable(QStringLiteral("%1..%2").arg(fewestListed).arg(mostListed)));
    // The list must not grow to 64 cards. checkTellsAnIndexThatDisagrees writes exactly that many
    // to have the index brought up to date, so the two numbers belong together.
    QVERIFY(mostListed < 64);
}

void TestSearchIndex::builtWhereMissing()
{
    db::Database::forAlias(QStringLiteral("s")); // a new database has the index from the start
    db::Database::closeAll();
    QCOMPARE(check(), QStringList());
    // An older file: cards without the index.
    QStringList older{QStringLiteral("DROP TABLE kartoteka_search")};
    // The triggers go before the cards below are written, so nothing records those 120 cards. The
    // view and the list of waiting cards are not dropped, and the building has to cope with
    // finding them there.
    for (const char* trigger : {"insert", "delete", "update"})
        older << QStringLiteral("DROP TRIGGER kartoteka_search_%1").arg(QLatin1String(trigger));
    for (int number = 1; number <= 120; ++number)
        older << QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES "
                                "(%1, 'Попов%2')")
                     .arg(number)
                     .arg(number);
    QVERIFY(alias_->writeAsAnotherProgram(older));
    QList<std::pair<qint64, qint64>> progress;
    // The callback holds a reference to the local list, so it is taken off again right after the
    // opening that calls it.
    db::Database::setIndexProgress([&progress](qint64 done, qint64 total) {
        progress.append({done, total});
    });
    db::Database::forAlias(QStringLiteral("s"));
    db::Database::setIndexProgress({});
    QVERIFY(indexPresent());
    QVERIFY(!progress.isEmpty());
    // The first report comes before any card is done and the last when all 120 are, so a display
    // can start at nothing and end full.
    QCOMPARE(progress.first(), (std::pair<qint64, qint64>{0, 120}));
    QCOMPARE(progress.last(), (std::pair<qint64, qint64>{120, 120}));
    // Попов12 and Попов120 have 12 right after пов; Попов112 has 11 there and stays out.
    QCOMPARE(search("NAME", QStringLiteral("%пов12%")), (QList<int>{12, 120}));
    QCOMPARE(check(), QStringList());
}

// An index made by the earlier version is not used and not a fault to the check; the program that
// opens the file builds it as it is made now.
void TestSearchIndex::earlierIndexServesAndIsBuiltAnew()
{
    {
        db::Table writer(cards);
        writer.Open();
        for (int number = 1; number <= 30; ++number) {
            QVariantList card(52);
            card[0] = number;
            card[NameField] = QStringLiteral("Кравец%1").arg(number);
            writer.InsertRecord(card);
        }
    }
    // The program must let go of the file before its index is replaced, and the forAlias below
    // must really open it again.
    db::Database::closeAll();
    // The index as the earlier version made it: no list of the cards written since the index was
    // brought up to date, triggers that write the index itself, and the sizes of the fields.
    QStringList earlier;
    // The triggers are dropped before the tables they write to.
    for (const char* trigger : {"insert", "delete", "update", "flush"})
        earlier << QStringLiteral("DROP TRIGGER kartoteka_search_%1").arg(QLatin1String(trigger));
    const QString fields = QStringLiteral("\"NAME\", \"SURNAME\", \"BIRTHDAY\", \"ADRESS\"");
    // The trigger bodies need the same fields with old. or new. before each. The order must be
    // that of the plain list, as values are matched to columns by place.
    const QString oldFields = QStringLiteral("old.\"NAME\", old.\"SURNAME\", old.\"BIRTHDAY\", "
                                             "old.\"ADRESS\"");
    const QString newFields = QStringLiteral("new.\"NAME\", new.\"SURNAME\", new.\"BIRTHDAY\", "
                                             "new.\"ADRESS\"");
    // The order matters: the old parts go first, then the view is made, since the FTS5 table names
    // it as its content. Such a table starts empty, so 'rebuild' reads the 30 cards into it
    // through the view. FTS5 takes an entry out by a 'delete' row that repeats the indexed values,
    // which is why the triggers pass the old ones. The last update runs through these triggers and
    // leaves card 3 with another name.
    earlier << QStringLiteral("DROP VIEW kartoteka_search_cards")
            << QStringLiteral("DROP TABLE kartoteka_search")
            << QStringLiteral("DROP TABLE kartoteka_search_pending")
            << QStringLiteral("CREATE VIEW kartoteka_search_cards AS SELECT \"NUMBER ID\", %1 "
                              "FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" IS NOT NULL")
                   .arg(fields)
            << QStringLiteral("CREATE VIRTUAL TABLE kartoteka_search USING fts5(%1, "
                              "content='kartoteka_search_cards', content_rowid='NUMBER ID', "
                              "tokenize='trigram')")
                   .arg(fields)
            << QStringLiteral(
                   "CREATE TRIGGER kartoteka_search_insert AFTER INSERT ON "
                   "\"PRESCARD.DB\" WHEN new.\"NUMBER ID\" IS NOT NULL BEGIN INSERT "
                   "INTO kartoteka_search(rowid, %1) VALUES (new.\"NUMBER ID\", %2); END")
                   .arg(fields, newFields)
            << QStringLiteral(
                   "CREATE TRIGGER kartoteka_search_delete AFTER DELETE ON "
                   "\"PRESCARD.DB\" WHEN old.\"NUMBER ID\" IS NOT NULL BEGIN INSERT "
                   "INTO kartoteka_search(kartoteka_search, rowid, %1) VALUES ('delete', "
                   "old.\"NUMBER ID\", %2); END")
                   .arg(fields, oldFields)
            << QStringLiteral("CREATE TRIGGER kartoteka_search_update AFTER UPDATE OF \"NUMBER "
                              "ID\", %1 ON \"PRESCARD.DB\" BEGIN INSERT INTO "
                              "kartoteka_search(kartoteka_search, rowid, %1) SELECT 'delete', "
                              "old.\"NUMBER ID\", %2 WHERE old.\"NUMBER ID\" IS NOT NULL; INSERT "
                              "INTO kartoteka_search(rowid, %1) SELECT new.\"NUMBER ID\", %3 WHERE "
                              "new.\"NUMBER ID\" IS NOT NULL; END")
                   .arg(fields, oldFields, newFields)
            << QStringLiteral("INSERT INTO kartoteka_search(kartoteka_search) VALUES ('rebuild')")
            // Written while it was so.
            << QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Кравчук' WHERE \"NUMBER "
                              "ID\" = 3");
    QVERIFY(alias_->writeAsAnotherProgram(earlier));
    // Returns the statement the index table was made with, or an empty text if there is no such
    // table. The option columnsize=0 in it tells the present layout from the earlier one.
    const auto layout = [this] {
        QString sql;
        {
            QSqlDatabase connection =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layout"));
            connection.setDatabaseName(alias_->databaseFile());
            connection.open();
            QSqlQuery q(connection);
            q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'kartoteka_search'"));
            if (q.next())
                sql = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("layout"));
        return sql;
    };
    // Not used, and not a fault.
    QVERIFY(!indexPresent());
    // Makes sure the earlier layout is really in the file; otherwise the change looked for below
    // would prove nothing.
    QVERIFY(!layout().contains(QStringLiteral("columnsize=0")));
    QCOMPARE(check(), QStringList());
    db::Database::forAlias(QStringLiteral("s"));
    QVERIFY(layout().contains(QStringLiteral("columnsize=0")));
    QVERIFY(indexPresent());
    // Кравец2 and Кравец20 to Кравец29 match. Кравец12 does not, as its авец is followed by 1.
    QCOMPARE(search("NAME", QStringLiteral("%авец2%")),
             (QList<int>{2, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
    // Card 3 was renamed under the earlier triggers, so the index built anew must hold the name it
    // has now.
    QCOMPARE(search("NAME", QStringLiteral("%кравч%")), (QList<int>{3}));
    QCOMPARE(check(), QStringList());
}

void TestSearchIndex::checkTellsAnIndexThatDisagrees()
{
    {
        // As many cards as bring the index up to date, the card 4 among them.
        db::Table writer(cards);
        // An entry can be taken out of the index only once it is in there, and fewer cards might
        // still be waiting on the list.
        writer.Open();
        for (int number = 1; number <= 64; ++number) {
            QVariantList card(52);
            card[0] = number;
            card[NameField] = number == 4 ? QStringLiteral("Орлов") : QStringLiteral("Соколов");
            writer.InsertRecord(card);
        }
    }
    // Shows that index and cards agree so far, so the fault found below comes from the entry taken
    // out.
    QCOMPARE(check(), QStringList());
    // The card's entry taken out of the index behind the cards' back.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO kartoteka_search(kartoteka_search, rowid, \"NAME\", "
                        "\"SURNAME\", \"BIRTHDAY\", \"ADRESS\") VALUES ('delete', 4, 'Орлов', "
                        "NULL, NULL, NULL)")}));
    const QStringList faults = check();
    // One missing entry gives one message, and it must name the index table.
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults.first().contains(QStringLiteral("kartoteka_search")),
             qPrintable(faults.first()));
}

void TestSearchIndex::bulkImportKeepsTheIndex_data()
{
    // The names and types must match the QFETCH lines of the test, which looks the values up by
    // name.
    QTest::addColumn<bool>("cardsBefore");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("committed");
    QTest::addRow("into an empty table") << false << false << true;
    QTest::addRow("added to cards") << true << false << true;
    QTest::addRow("replacing every card") << true << true << true;
    // With no earlier cards and no commit, both searches after the import must come back empty.
    QTest::addRow("not committed") << false << false << false;
}

// However an import writes its cards, the index agrees with them afterwards and keeps
// following later writes.
void TestSearchIndex::bulkImportKeepsTheIndex()
{
    QFETCH(bool, cardsBefore);
    QFETCH(bool, replace);
    QFETCH(bool, committed);
    if (cardsBefore) {
        db::Table writer(cards);
        writer.Open();
        QVariantList card(52);
        card[0] = 1;
        card[NameField] = QStringLiteral("Прежний");
        writer.InsertRecord(card);
    }
    {
        // The block ends the life of bulk before the searches, so an import without commit is
        // given up by then.
        auto database = db::Database::forAlias(QStringLiteral("s"));
        db::BulkInsert bulk(database, *db::findTable(cards));
        // Asked for before the first card is added, so that it concerns the earlier card and not
        // the new ones.
        if (replace)
            bulk.removeExistingRows();
        // Numbers 10 to 39 stay clear of card 1 written before and card 99 written after.
        for (int number = 10; number < 40; ++number) {
            QVariantList card(52);
            card[0] = number;
            card[NameField] = QStringLiteral("Ввезённый%1").arg(number);
            bulk.add(card);
        }
        if (committed)
            bulk.commit();
    }
    // Cards 10 to 19 have a 1 right after the word; 20 to 39 have a 2 or a 3.
    QCOMPARE(search("NAME", QStringLiteral("%ввезённый1%")),
             committed ? (QList<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) : QList<int>{});
    // The earlier card is expected if it was written at all and the import did not replace it.
    QCOMPARE(search("NAME", QStringLiteral("%прежн%")),
             cardsBefore && !replace ? QList<int>{1} : QList<int>{});
    // Holds for the import that was not committed as well: giving it up must leave the index in
    // place.
    QVERIFY(indexPresent());
    QCOMPARE(check(), QStringList());
    // The triggers are back: a card written afterwards is found.
    {
        db::Table writer(cards);
        writer.Open();
        QVariantList card(52);
        card[0] = 99;
        card[NameField] = QStringLiteral("Последний");
        writer.InsertRecord(card);
    }
    QCOMPARE(search("NAME", QStringLiteral("%последн%")), QList<int>{99});
    QCOMPARE(check(), QStringList());
}

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "test_search_index.moc"
