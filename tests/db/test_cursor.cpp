// The cursor as a grid uses it: its state, the row at a position, the row notices, storing a
// change only over the row as it was read, and the faults mended in positioning and cutting.
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/KeysetPositions.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <memory>

using db::Dataset;
using db::Table;

Q_DECLARE_METATYPE(db::Span)

namespace
{

const QString cards = QStringLiteral("PRESCARD.DB");

QVariantList card(int number, const QString& name = QStringLiteral("Иванов"))
{
    return {number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, name, QStringLiteral("Иван Иванович")};
}

// Every row's rowid in the cursor's order, by walking it.
QList<qint64> walk(Dataset& cursor)
{
    QList<qint64> rowids;
    for (cursor.First(); !cursor.Eof(); cursor.Next())
        rowids << cursor.CurrentRow().rowid;
    return rowids;
}

// The rows a viewer of `cursor` holds, kept only from its row notices.
class Mirror
{
public:
    explicit Mirror(Dataset& cursor) : cursor_(cursor)
    {
        for (const db::RowData& row : cursor.RowsAt(0, 1 << 20))
            rowids_ << row.rowid;
        QObject::connect(&cursor, &Dataset::rowInserted, &context_,
                         [this](qint64 rowid, qint64 at) { rowids_.insert(at, rowid); });
        QObject::connect(&cursor, &Dataset::rowRemoved, &context_, [this](qint64 rowid, qint64 at) {
            if (rowids_.value(at) != rowid)
                wrong_ = true;
            rowids_.removeAt(at);
        });
        QObject::connect(&cursor, &Dataset::rowChanged, &context_, [this](qint64 rowid, qint64 at) {
            if (rowids_.value(at) != rowid)
                wrong_ = true;
        });
        QObject::connect(&cursor, &Dataset::rowsReset, &context_, [this] { ++resets_; });
    }
    const QList<qint64>& rowids() const { return rowids_; }
    bool wrong() const { return wrong_; }
    int resets() const { return resets_; }

private:
    Dataset& cursor_;
    QObject context_;
    QList<qint64> rowids_;
    bool wrong_ = false;
    int resets_ = 0;
};

// The statements `work` sends to the server, once counting was asked for (none on the file).
qint64 trips(const std::function<void()>& work)
{
    const qint64 before = db::postgres::Connection::requestsSent().roundTrips;
    work();
    return db::postgres::Connection::requestsSent().roundTrips - before;
}

} // namespace

class TestCursor : public QObject
{
    Q_OBJECT
private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void positionsFollowWrites_data();
    void positionsFollowWrites();
    void detailRowsByPosition();
    void eofAndBofAfterPositioning_data();
    void eofAndBofAfterPositioning();
    void stateAndInsertedRow();
    void valuesByName();
    void postRefusesRowChangedElsewhere_data();
    void postRefusesRowChangedElsewhere();
    void requireUnchanged();
    void placesFollowWritesOfCursorsThatNeverCounted();
    void placeCountedOnceIsKnown();
    void spreadLearnedSeveralPlacesAStatement_data();
    void spreadLearnedSeveralPlacesAStatement();
    void deleteTakesOnlyTheRowItStoodOn_data();
    void deleteTakesOnlyTheRowItStoodOn();
    void deleteOfARowWithABlankKeyReadAgain();
    void textCutAtWholeCharacters_data();
    void textCutAtWholeCharacters();
    void insertRecordStandsOnWhatItWrote();
    void singleWriteIsATransactionOfItsOwn();
    void rolledBackWriteIsReadAgain();
    void skippedRowsOfEverySpan_data();
    void skippedRowsOfEverySpan();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestCursor::positionsFollowWrites_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("blankKeys");
    // Rows there first, whose spread over the index the viewer learns during the writes.
    QTest::addColumn<int>("learned");
    QTest::addRow("card table, unique key") << cards << false << 0;
    QTest::addRow("history table, repeated and blank keys")
        << QStringLiteral("NASNACH.DB") << true << 0;
    QTest::addRow("card table, spread learned") << cards << false << 1500;
    QTest::addRow("history table, spread learned") << QStringLiteral("NASNACH.DB") << true << 1500;
}

void TestCursor::positionsFollowWrites()
{
    QFETCH(QString, table);
    QFETCH(bool, blankKeys);
    QFETCH(int, learned);
    const bool isCards = table == cards;
    Table viewer(table);
    Table writer(table);
    viewer.Open();
    writer.Open();
    const auto values = [&](int key) {
        QVariant k = key;
        if (blankKeys && key % 7 == 0)
            k = QVariant();
        return isCards ? card(key) : QVariantList{k, QStringLiteral("01.01.2000")};
    };
    if (learned > 0) {
        db::Transaction transaction(*viewer.database());
        for (int i = 0; i < learned; ++i)
            writer.InsertRecord(values(isCards ? 10000 + i : i % 40));
        transaction.commit();
        viewer.First();
        // A part of the spread now, the rest a read at a time among the writes.
        QVERIFY(viewer.LearnPositions(2));
    }
    Mirror mirror(viewer);
    QRandomGenerator random(42);
    int nextKey = 1;
    for (int step = 0; step < 400; ++step) {
        const int op = static_cast<int>(random.bounded(10));
        const qint64 count = writer.RecordCount();
        if (op < 5 || count < 5) {
            const int key = isCards ? (nextKey++ * 37) % 1000 + 1000 * (step / 300)
                                    : static_cast<int>(random.bounded(40));
            if (isCards && writer.FindKey(key))
                continue;
            writer.InsertRecord(values(key));
        } else if (op < 7) {
            QVERIFY(writer.MoveTo(random.bounded(count)));
            writer.Delete();
        } else if (op < 9) {
            QVERIFY(writer.MoveTo(random.bounded(count)));
            const int key = isCards ? 5000 + step : static_cast<int>(random.bounded(40));
            writer.Fields(0).SetAsInteger(key);
            writer.Post();
        } else {
            // The viewer itself reads here and there, so that it knows some positions.
            const qint64 at = random.bounded(count);
            QCOMPARE(static_cast<qint64>(viewer.RowsAt(at, 5).size()),
                     std::min<qint64>(5, count - at));
            QVERIFY(viewer.MoveTo(at));
            QCOMPARE(viewer.CurrentPosition(), at);
            if (learned > 0)
                viewer.LearnPositions(1); // and learns on, from where the rows now are
        }
        QVERIFY2(!mirror.wrong(), qPrintable(QStringLiteral("step %1").arg(step)));
        if (step % 40 == 0 || step == 399) {
            Table check(table);
            check.Open();
            const QList<qint64> truth = walk(check);
            QCOMPARE(mirror.rowids(), truth);
            QCOMPARE(viewer.RecordCount(), truth.size());
            // Every position reads the row that is there, from wherever the viewer stands.
            for (int i = 0; i < 10 && !truth.isEmpty(); ++i) {
                const qint64 at = random.bounded(truth.size());
                const auto rows = viewer.RowsAt(at, 3);
                QVERIFY(!rows.empty());
                for (std::size_t r = 0; r < rows.size(); ++r)
                    QCOMPARE(rows[r].rowid, truth.at(at + static_cast<qint64>(r)));
            }
            if (viewer.HasCurrentRow())
                QCOMPARE(truth.at(viewer.CurrentPosition()), viewer.CurrentRow().rowid);
        }
    }
    QCOMPARE(mirror.resets(), 0);
}

// A place counted over a long stretch of the rows (no other place near it known) is known
// from then on, whether a row stands there or not: asked again it is not counted again, and
// rows are read from it by position. The cursors that follow one write ask for its places
// several times each.
void TestCursor::placeCountedOnceIsKnown()
{
    if (alias_->onServer())
        db::postgres::Connection::countRequests();
    const auto database = db::Database::forAlias(QStringLiteral("s"));
    QVERIFY(alias_->writeAsAnotherProgram({QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
        "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") SELECT 2 * x, 'Иванов' FROM n")}));
    Table t(cards);
    t.Open();
    const QList<qint64> rowids = walk(t);
    QCOMPARE(rowids.size(), 2000);
    const db::TableDef& def = *db::findTable(cards);
    const db::RowSet rows{cards, def.fields, def.keyField, std::nullopt, false, cards};
    db::KeysetPositions positions;
    positions.attach(database->engine(), rows);
    QCOMPARE(positions.count(), 2000);
    // Card 1200 is the 600th; card 1201 would come after it, where no row stands.
    const db::KeysetPositions::Anchor row{rowids.at(599), 1200};
    const db::KeysetPositions::Anchor none{rowids.at(599), 1201};
    for (const auto& [place, rank] : {std::pair{row, qint64(599)}, std::pair{none, qint64(600)}}) {
        QCOMPARE(positions.rankOf(place), rank);
        qint64 again = -1;
        const qint64 sent = trips([&] { again = positions.rankOf(place); });
        QCOMPARE(again, rank);
        if (alias_->onServer())
            QCOMPARE(sent, 0);
    }
    positions.reset();
    QCOMPARE(positions.count(), 2000);
    QCOMPARE(positions.rankOf(none), 600);
    QList<qint64> read;
    for (const db::RowData& r : positions.rowsAt(598, 4))
        read << r.rowid;
    QCOMPARE(read, rowids.mid(598, 4));
}

// The places a grid learns while idle are read several in one statement on the server, and
// stand where the rows are: blank keys first, then a place every stretch of the index.
void TestCursor::spreadLearnedSeveralPlacesAStatement_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addRow("card table") << cards << QStringLiteral("NUMBER ID");
    QTest::addRow("history table, repeated and blank keys")
        << QStringLiteral("NASNACH.DB") << QStringLiteral("NUM");
}

void TestCursor::spreadLearnedSeveralPlacesAStatement()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    if (alias_->onServer())
        db::postgres::Connection::countRequests();
    const auto database = db::Database::forAlias(QStringLiteral("s"));
    // 2000 rows: keys repeated in the history table, every seventh blank.
    const QString value = table == cards
                              ? QStringLiteral("2 * x")
                              : QStringLiteral("CASE WHEN x % 7 = 0 THEN NULL ELSE x % 40 END");
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral(
             "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
             "INSERT INTO \"%1\" (\"%2\") SELECT %3 FROM n")
             .arg(table, key, value)}));
    Table t(table);
    t.Open();
    const QList<qint64> rowids = walk(t);
    QCOMPARE(rowids.size(), 2000);
    const db::TableDef& def = *db::findTable(table);
    const db::RowSet rows{table, def.fields, def.keyField, std::nullopt, false, table};
    db::KeysetPositions positions;
    positions.attach(database->engine(), rows);
    QCOMPARE(positions.count(), 2000);
    // The first place with a key and three more, the statements prepared; then two in one
    // statement, and the rest in another.
    QVERIFY(positions.learnSpread(4));
    bool more = false;
    const qint64 two = trips([&] { more = positions.learnSpread(2); });
    QVERIFY(more);
    const qint64 rest = trips([&] { more = positions.learnSpread(32); });
    QVERIFY(!more);
    if (alias_->onServer()) {
        QCOMPARE(two, 1);
        QCOMPARE(rest, 1);
    }
    // Each place learned reads the rows that stand there, with nothing counted.
    const qint64 step = db::KeysetPositions::spreadStep(2000);
    const qint64 blanks = table == cards ? 0 : 2000 / 7;
    for (qint64 at = blanks; at + 2 <= 2000; at += step) {
        QList<qint64> read;
        for (const db::RowData& r : positions.rowsAt(at, 2))
            read << r.rowid;
        QCOMPARE(read, rowids.mid(at, 2));
    }
}

void TestCursor::placesFollowWritesOfCursorsThatNeverCounted()
{
    // The card dialog replaces a card it found by key, deleting it and adding it again, on a
    // cursor that never counted its rows; a grid that counted them follows by position, and
    // one that never did (not shown yet) reads them right when it first counts.
    Table writer(cards);
    Table viewer(cards);
    Table unshown(cards);
    writer.Open();
    viewer.Open();
    unshown.Open();
    for (int number = 1; number <= 30; ++number)
        writer.InsertRecord(card(number * 10));
    Mirror mirror(viewer);
    // Listening as a hidden grid does, holding no rows yet.
    int unshownNotices = 0;
    for (auto notice : {&Dataset::rowInserted, &Dataset::rowRemoved})
        QObject::connect(&unshown, notice, &unshown, [&](qint64, qint64) { ++unshownNotices; });
    QVERIFY(viewer.MoveTo(25));
    QVERIFY(writer.FindKey(150));
    writer.Delete();
    QCOMPARE(writer.FieldByName(QStringLiteral("NUMBER ID")).AsInteger(), 160);
    QCOMPARE(writer.CurrentPosition(), 14);
    QVERIFY(writer.FindKey(300));
    writer.Delete(); // the last card: the new last one is current
    QCOMPARE(writer.FieldByName(QStringLiteral("NUMBER ID")).AsInteger(), 290);
    QCOMPARE(writer.CurrentPosition(), 27);
    writer.InsertRecord(card(155));
    writer.InsertRecord(card(5));
    Table check(cards);
    check.Open();
    const QList<qint64> truth = walk(check);
    QCOMPARE(mirror.rowids(), truth);
    QVERIFY(!mirror.wrong());
    QCOMPARE(mirror.resets(), 0);
    QCOMPARE(truth.at(viewer.CurrentPosition()), viewer.CurrentRow().rowid);
    QCOMPARE(writer.CurrentPosition(), 0);
    QCOMPARE(unshownNotices, 4);
    QCOMPARE(unshown.RecordCount(), truth.size());
    const auto rows = unshown.RowsAt(0, 100);
    QCOMPARE(static_cast<qint64>(rows.size()), truth.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        QCOMPARE(rows[r].rowid, truth.at(static_cast<qint64>(r)));
}

void TestCursor::detailRowsByPosition()
{
    Table people(cards);
    Table history(QStringLiteral("NASNACH.DB"));
    people.Open();
    history.Open();
    for (int n : {1, 2})
        people.InsertRecord(card(n));
    for (int i = 0; i < 30; ++i)
        history.InsertRecord({i % 2 + 1, QStringLiteral("%1").arg(i)});
    Table own(QStringLiteral("NASNACH.DB"));
    own.SetMasterSource(&people);
    own.SetMasterFields(QStringLiteral("NUMBER ID"));
    own.Open();
    QVERIFY(people.FindKey(2));
    QCOMPARE(own.RecordCount(), 15);
    const auto rows = own.RowsAt(10, 10);
    QCOMPARE(rows.size(), std::size_t(5));
    QCOMPARE(rows.front().values.value(1).toString(), QStringLiteral("21"));
    QVERIFY(own.MoveTo(14));
    QCOMPARE(own.Fields(1).AsString(), QStringLiteral("29"));
    QVERIFY(!own.MoveTo(15));
    // A new row of the detail belongs to its master.
    own.Insert();
    QCOMPARE(own.Fields(0).AsInteger(), 2);
}

void TestCursor::eofAndBofAfterPositioning_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<bool>("bof");
    // Each step starts after a walk past the last of the cards 10, 20, 30.
    QTest::addRow("FindKey") << "find" << false << false;
    QTest::addRow("InsertRecord") << "insert" << false << false;
    QTest::addRow("Delete of the last row") << "delete" << false << false;
    QTest::addRow("MoveTo") << "move" << false << false;
    QTest::addRow("Prior") << "prior" << false << false;
    QTest::addRow("First") << "first" << false << true;
    QTest::addRow("Next past the last row") << "next" << true << false;
}

void TestCursor::eofAndBofAfterPositioning()
{
    QFETCH(QString, step);
    QFETCH(bool, eof);
    QFETCH(bool, bof);
    Table t(cards);
    t.Open();
    for (int n : {10, 20, 30})
        t.InsertRecord(card(n));
    for (t.First(); !t.Eof(); t.Next()) {
    }
    QVERIFY(t.Eof());
    if (step == QLatin1String("find"))
        QVERIFY(t.FindKey(20));
    else if (step == QLatin1String("insert"))
        t.InsertRecord(card(15));
    else if (step == QLatin1String("delete"))
        t.Delete();
    else if (step == QLatin1String("move"))
        QVERIFY(t.MoveTo(0));
    else if (step == QLatin1String("prior"))
        t.Prior();
    else if (step == QLatin1String("first"))
        t.First();
    else
        t.Next();
    QCOMPARE(t.Eof(), eof);
    QCOMPARE(t.Bof(), bof);
    // A walk from here reaches the rows after it, as the printed listings walk.
    int walked = 0;
    for (; !t.Eof(); t.Next())
        ++walked;
    QVERIFY(eof || walked > 0);
}

void TestCursor::stateAndInsertedRow()
{
    Table t(cards);
    QCOMPARE(t.state(), Dataset::State::Closed);
    t.Open();
    QCOMPARE(t.state(), Dataset::State::Browsing);
    // Into an empty table: the cursor reports a row while inserting, none after a cancel.
    QVERIFY(t.IsEmpty());
    QVERIFY(t.Eof());
    t.Insert();
    QCOMPARE(t.state(), Dataset::State::Inserting);
    QVERIFY(!t.IsEmpty());
    QCOMPARE(t.CurrentPosition(), 0);
    t.Cancel();
    QCOMPARE(t.state(), Dataset::State::Browsing);
    QVERIFY(t.IsEmpty());

    t.InsertRecord(card(20));
    QVERIFY(!t.Eof());
    t.Append();
    QCOMPARE(t.CurrentPosition(), 1);
    t.Fields(0).SetAsInteger(10);
    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Новый"));
    // Blank key refused: the new row stays, with what was typed.
    t.Fields(0).SetAsString(QString());
    QCOMPARE(errorOf([&] { t.Post(); }), QStringLiteral("Field 'NUMBER ID' must have a value"));
    QCOMPARE(t.state(), Dataset::State::Inserting);
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Новый"));
    t.Fields(0).SetAsInteger(10);
    t.Post();
    QCOMPARE(t.state(), Dataset::State::Browsing);
    QCOMPARE(t.Fields(0).AsInteger(), 10);
    QCOMPARE(t.CurrentPosition(), 0);
    QCOMPARE(t.RecordCount(), 2);

    // An edit: Editing until stored; Cancel brings the row back as read.
    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Другой"));
    QCOMPARE(t.state(), Dataset::State::Editing);
    t.Cancel();
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Новый"));
    // A new row nobody typed into is dropped when the cursor moves, not stored blank.
    t.Insert();
    t.Last();
    QCOMPARE(t.RecordCount(), 2);
    // Delete while inserting drops only the new row.
    t.Insert();
    t.Delete();
    QCOMPARE(t.RecordCount(), 2);
    t.Close();
    QCOMPARE(t.state(), Dataset::State::Closed);
}

void TestCursor::valuesByName()
{
    Table t(cards);
    t.Open();
    t.InsertRecord(card(7));
    QCOMPARE(t.FieldValue(QStringLiteral("name")).toString(), QStringLiteral("Иванов"));
    t.SetFieldValue(QStringLiteral("Surname"), QStringLiteral("Пётр Петрович"));
    t.Post();
    QCOMPARE(t.FieldByName(QStringLiteral("SURNAME")).AsString(), QStringLiteral("Пётр Петрович"));
    QCOMPARE(errorOf([&] { t.FieldValue(QStringLiteral("NOSUCH")); }),
             QStringLiteral("Field 'NOSUCH' not found"));
}

void TestCursor::postRefusesRowChangedElsewhere_data()
{
    QTest::addColumn<bool>("byOtherProgram");
    QTest::addRow("another window") << false;
    QTest::addRow("another program") << true;
}

void TestCursor::postRefusesRowChangedElsewhere()
{
    QFETCH(bool, byOtherProgram);
    Table t(cards);
    t.Open();
    t.InsertRecord(card(5));
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("111"));
    // Meanwhile the same card gets another name elsewhere.
    if (byOtherProgram) {
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Петров'")}));
    } else {
        Table other(cards);
        other.Open();
        other.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
        other.Post();
    }
    QCOMPARE(errorOf([&] { t.Post(); }), db::Error::changedElsewhere().text());
    // Nothing of this cursor's change was stored; the row is read again, the other's name kept.
    QCOMPARE(t.state(), Dataset::State::Browsing);
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));
    QCOMPARE(t.FieldByName(QStringLiteral("PHONE")).AsString(), QString());
    Table check(cards);
    check.Open();
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));
    QCOMPARE(check.FieldByName(QStringLiteral("PHONE")).AsString(), QString());
    // Typed again over the row as it is now, the change is stored.
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("111"));
    t.Post();
    check.Resync();
    QVERIFY(check.FindKey(5));
    QCOMPARE(check.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("111"));
}

void TestCursor::requireUnchanged()
{
    Table dialog(cards);
    dialog.Open();
    dialog.InsertRecord(card(5));
    const db::RowData opened = dialog.CurrentRow();
    dialog.RequireUnchanged(opened); // as read: passes
    {
        Table other(cards);
        other.Open();
        other.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("222"));
        other.Post();
    }
    QCOMPARE(errorOf([&] { dialog.RequireUnchanged(opened); }),
             db::Error::changedElsewhere().text());
    QCOMPARE(dialog.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("222"));
    const db::RowData again = dialog.CurrentRow();
    dialog.RequireUnchanged(again);
    Table remover(cards);
    remover.Open();
    remover.Delete();
    QCOMPARE(errorOf([&] { dialog.RequireUnchanged(again); }),
             db::Error::changedElsewhere().text());
}

void TestCursor::deleteTakesOnlyTheRowItStoodOn_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<bool>("deletes");
    QTest::addColumn<QList<int>>("left");
    // The card the user chose and confirmed is deleted when it is still there, whatever else
    // changed in it; gone, nothing is deleted: not the card that now follows its place.
    QTest::addRow("changed by another program")
        << 5
        << QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"PHONE\" = '222' WHERE \"NUMBER ID\" = 5")
        << true << QList<int>{3, 9};
    QTest::addRow("deleted by another program")
        << 5 << QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 5") << false
        << QList<int>{3, 9};
    QTest::addRow("all deleted by another program")
        << 5 << QStringLiteral("DELETE FROM \"PRESCARD.DB\"") << false << QList<int>{};
    // The last card stored goes, and the next card stored takes its rowid.
    QTest::addRow("deleted and another card added by another program")
        << 9
        << QStringLiteral(
               "DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 9;"
               "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (7, 'Новый')")
        << false << QList<int>{3, 5, 7};
}

void TestCursor::deleteTakesOnlyTheRowItStoodOn()
{
    QFETCH(int, chosen);
    QFETCH(QString, elsewhere);
    QFETCH(bool, deletes);
    QFETCH(QList<int>, left);
    Table t(cards);
    t.Open();
    for (int number : {3, 5, 9})
        t.InsertRecord(card(number));
    QVERIFY(t.FindKey(chosen));
    QVERIFY(alias_->writeAsAnotherProgram(elsewhere.split(QLatin1Char(';'))));
    const QString error = errorOf([&] { t.Delete(); });
    QCOMPARE(error, deletes ? QString() : db::Error::deletedElsewhere().text());
    Table check(cards);
    check.Open();
    QList<int> stored;
    for (bool more = check.RecordCount() > 0; more; more = (check.Next(), !check.Eof()))
        stored << check.FieldByName(QStringLiteral("NUMBER ID")).AsInteger();
    QCOMPARE(stored, left);
}

void TestCursor::deleteOfARowWithABlankKeyReadAgain()
{
    // A history row without an employee number, stored by this cursor and read again after
    // another program's write, is still the row chosen.
    const QString history = QStringLiteral("NASNACH.DB");
    Table t(history);
    t.Open();
    t.InsertRecord({1, QStringLiteral("01.01.2000")});
    t.InsertRecord({QVariant(), QStringLiteral("02.02.2002")});
    QVERIFY(alias_->writeAsAnotherProgram({QStringLiteral(
        "INSERT INTO \"NASNACH.DB\" (\"NUM\", \"DATA\") VALUES (2, '03.03.2003')")}));
    QCOMPARE(errorOf([&] { t.Delete(); }), QString());
    Table check(history);
    check.Open();
    QCOMPARE(check.RecordCount(), 2);
    for (check.First(); !check.Eof(); check.Next())
        QVERIFY(!check.Fields(0).IsNull());
}

void TestCursor::textCutAtWholeCharacters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString clef = QString::fromUcs4(U"\U0001D11E"); // outside the Basic Multilingual Plane
    const QString a24 = QString(24, QLatin1Char('a'));
    QTest::addRow("last character outside the BMP") << a24 + clef << a24 + clef;
    QTest::addRow("cut after a character outside the BMP") << a24 + clef + "bc" << a24 + clef;
    QTest::addRow("25 such characters") << clef.repeated(30) << clef.repeated(25);
    QTest::addRow("plain text") << QString(30, QLatin1Char('x')) << QString(25, QLatin1Char('x'));
}

void TestCursor::textCutAtWholeCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Table t(cards);
    t.Open();
    QVariantList values = card(1);
    values[13] = typed; // NAME holds 25 characters
    t.InsertRecord(values);
    Table check(cards);
    check.Open();
    const QString read = check.FieldByName(QStringLiteral("NAME")).AsString();
    QCOMPARE(read, stored);
    QVERIFY(!read.contains(QChar::ReplacementCharacter));
    QVERIFY(!read.back().isHighSurrogate());
}

void TestCursor::insertRecordStandsOnWhatItWrote()
{
    Table t(cards);
    t.Open();
    QVariantList values = card(3);
    values[13] = QString(30, QLatin1Char('z'));
    while (values.size() < 22)
        values << QString();
    values[21] = QStringLiteral(" 12 ");
    t.InsertRecord(values);
    // The cursor holds the values as they were stored: cut, converted, and its rowid.
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QString(25, QLatin1Char('z')));
    QCOMPARE(t.FieldByName(QStringLiteral("TENGHT")).AsInteger(), 12);
    QVERIFY(t.FieldByName(QStringLiteral("FOTO")).IsNull());
    Table check(cards);
    check.Open();
    QCOMPARE(check.CurrentRow().rowid, t.CurrentRow().rowid);
    QCOMPARE(check.CurrentRow().values.size(), t.CurrentRow().values.size());
    for (int i = 0; i < check.FieldCount(); ++i)
        QCOMPARE(check.Fields(i).AsString(), t.Fields(i).AsString());
    // And a Post right after it finds the row as it was written.
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("5"));
    t.Post();
}

// A cursor's single write (a Post, an InsertRecord, a Delete) is a transaction of its own: on the
// server the write's one statement, with no BEGIN, savepoint or COMMIT sent around it. A refused
// one stores nothing and leaves the next write free to go through; inside a larger transaction it
// is that transaction's, undone with it.
void TestCursor::singleWriteIsATransactionOfItsOwn()
{
    if (alias_->onServer())
        db::postgres::Connection::countRequests();
    const auto database = db::Database::forAlias(QStringLiteral("s"));
    Table t(cards);
    t.Open();
    // The first of each prepares its statement.
    t.InsertRecord(card(5));
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("1"));
    t.Post();
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("2"));
    const qint64 post = trips([&] { t.Post(); });
    const qint64 insert = trips([&] { t.InsertRecord(card(7)); });
    t.InsertRecord(card(8));
    QVERIFY(t.FindKey(8));
    const qint64 deletion = trips([&] { t.Delete(); });
    if (alias_->onServer()) {
        QCOMPARE(post, 1);
        QCOMPARE(insert, 1);
        // The deletion itself, then the reads that put the cursor on the card after it.
        QCOMPARE(deletion, 6);
    }
    // A duplicate key is refused whole, and the connection goes on writing.
    QVERIFY(!errorOf([&] { t.InsertRecord(card(5)); }).isEmpty());
    t.InsertRecord(card(9));
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("3"));
    t.Post();
    {
        db::Transaction larger(*database);
        t.InsertRecord(card(11));
        // not committed: rolled back as it ends
    }
    Table check(cards);
    check.Open();
    QList<int> numbers;
    for (; !check.Eof(); check.Next())
        numbers << check.FieldByName(QStringLiteral("NUMBER ID")).AsInteger();
    QCOMPARE(numbers, (QList<int>{5, 7, 9}));
    QVERIFY(check.FindKey(5));
    QCOMPARE(check.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("2"));
    QVERIFY(check.FindKey(9));
    QCOMPARE(check.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("3"));
}

void TestCursor::rolledBackWriteIsReadAgain()
{
    auto database = db::Database::forAlias(QStringLiteral("s"));
    Table viewer(cards);
    Table writer(cards);
    viewer.Open();
    writer.Open();
    writer.InsertRecord(card(1));
    writer.InsertRecord(card(2));
    Mirror mirror(viewer);
    {
        db::Transaction transaction(*database);
        QVERIFY(writer.FindKey(1));
        writer.Delete();
        QCOMPARE(viewer.RecordCount(), 1);
        QVERIFY(!errorOf([&] { writer.InsertRecord(card(2)); }).isEmpty()); // a duplicate
    } // rolled back: the deleted card is there again
    QCOMPARE(mirror.resets(), 1);
    QCOMPARE(viewer.RecordCount(), 2);
    QCOMPARE(viewer.RowsAt(0, 2).size(), std::size_t(2));
    QVERIFY(viewer.FindKey(1));
}

void TestCursor::skippedRowsOfEverySpan_data()
{
    using db::Place;
    using db::Span;
    QTest::addColumn<Span>("span");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QVariant>("range"); // invalid: none
    QTest::addColumn<bool>("forward");
    struct Case {
        const char* name;
        Span span;
        bool keyed;
        QVariant range;
    };
    const Case cases[] = {
        {"by identity", Span{}, false, {}},
        {"by identity, from a row",
         Span{Span::Keys::Any, Place{std::nullopt, 20}, true, {}},
         false,
         {}},
        {"every row, keyed", Span{}, true, {}},
        {"blank keys", Span::blank(), true, {}},
        {"blank keys from a row",
         Span{Span::Keys::Blank, Place{std::nullopt, 15}, false, {}},
         true,
         {}},
        {"keys", Span::given(), true, {}},
        {"after a key's place", Span{Span::Keys::Any, Place{3, 0}, false, {}}, true, {}},
        {"from a key's place", Span{Span::Keys::Any, Place{3, 30}, true, {}}, true, {}},
        {"before a key's place", Span{Span::Keys::Any, {}, false, Place{4, 40}}, true, {}},
        {"between two places",
         Span{Span::Keys::Given, Place{1, 10}, false, Place{5, 50}},
         true,
         {}},
        {"one key", Span{}, true, QVariant(2)},
        {"one key from a row", Span{Span::Keys::Any, Place{std::nullopt, 25}, true, {}}, true,
         QVariant(2)},
        {"blank key range", Span{}, true, QVariant(QMetaType(QMetaType::Int))},
    };
    for (const Case& c : cases) {
        for (const bool forward : {true, false})
            QTest::addRow("%s, %s", c.name, forward ? "forward" : "backward")
                << c.span << c.keyed << c.range << forward;
    }
}

void TestCursor::skippedRowsOfEverySpan()
{
    // Rows skipped before those read are stepped over as the engine likes best; the rows read
    // are those of the span in its order, wherever they start.
    QFETCH(db::Span, span);
    QFETCH(bool, keyed);
    QFETCH(QVariant, range);
    QFETCH(bool, forward);
    const QString name = QStringLiteral("NASNACH.DB");
    auto database = db::Database::forAlias(QStringLiteral("s"));
    {
        Table history(name);
        history.Open();
        db::Transaction transaction(*database);
        for (int i = 0; i < 60; ++i) {
            const QVariant key = i % 5 == 0 ? QVariant() : QVariant((i * 7) % 6);
            history.InsertRecord({key, QStringLiteral("%1").arg(i)});
        }
        transaction.commit();
    }
    const db::TableDef* table = db::findTable(name);
    db::RowSet rows{name, table->fields, keyed ? table->keyField : -1, std::nullopt, false, name};
    if (range.isValid())
        rows.range = range;
    db::Engine& engine = database->engine();

    // What the span holds, from every row in the set's order.
    struct At {
        QVariant key;
        qint64 rowid;
    };
    const auto placeOf = [&](const db::RowData& row) {
        return At{keyed ? row.values.value(table->keyField) : QVariant(), row.rowid};
    };
    const auto compare = [&](const At& at, const db::Place& place) {
        if (place.key) {
            const int byKey = db::compareKeys(at.key, *place.key);
            if (byKey != 0)
                return byKey;
        }
        return at.rowid < place.rowid ? -1 : (at.rowid > place.rowid ? 1 : 0);
    };
    QList<qint64> expected;
    const auto all = engine.readRows(rows, db::Span{}, db::Direction::Forward, 1000);
    for (const db::RowData& row : all) {
        const At at = placeOf(row);
        const bool blank = db::isBlankKey(at.key);
        if ((span.keys == db::Span::Keys::Blank && (!keyed || !blank)) ||
            (span.keys == db::Span::Keys::Given && (!keyed || blank)))
            continue;
        // A place with a key leaves out the rows without one.
        if ((span.from && span.from->key && blank) || (span.before && span.before->key && blank))
            continue;
        if (span.from && compare(at, *span.from) < (span.fromIncluded ? 0 : 1))
            continue;
        if (span.before && compare(at, *span.before) >= 0)
            continue;
        expected << row.rowid;
    }
    if (!forward)
        std::reverse(expected.begin(), expected.end());
    QVERIFY(expected.size() >= 4);

    const db::Direction direction = forward ? db::Direction::Forward : db::Direction::Backward;
    const auto size = static_cast<qint64>(expected.size());
    for (const qint64 skip :
         {qint64(0), qint64(1), qint64(3), size - 2, size - 1, size, size + 5}) {
        QList<qint64> read;
        for (const db::RowData& row : engine.readRows(rows, span, direction, 3, skip))
            read << row.rowid;
        QCOMPARE(read, expected.mid(std::min(skip, size), 3));
    }
}

QTEST_GUILESS_MAIN(TestCursor)
#include "test_cursor.moc"
