// The cursor as a grid uses it: its state, the row at a position, the row notices, storing a
// change only over the row as it was read, and the faults mended in positioning and cutting.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using db::Dataset;
using db::Table;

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

} // namespace

class TestCursor : public QObject
{
    Q_OBJECT
private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void positionsFollowWrites_data();
    void positionsFollowWrites();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestCursor::positionsFollowWrites_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("blankKeys");
    QTest::addRow("card table, unique key") << cards << false;
    QTest::addRow("history table, repeated and blank keys") << QStringLiteral("NASNACH.DB") << true;
}

void TestCursor::positionsFollowWrites()
{
    QFETCH(QString, table);
    QFETCH(bool, blankKeys);
    const bool isCards = table == cards;
    Table viewer(table);
    Table writer(table);
    viewer.Open();
    writer.Open();
    Mirror mirror(viewer);
    QRandomGenerator random(42);
    const auto values = [&](int key) {
        QVariant k = key;
        if (blankKeys && key % 7 == 0)
            k = QVariant();
        return isCards ? card(key) : QVariantList{k, QStringLiteral("01.01.2000")};
    };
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

QTEST_GUILESS_MAIN(TestCursor)
#include "test_cursor.moc"
