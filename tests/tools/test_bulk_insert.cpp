// The import path of the table engine: rows given as UTF-8 text end as the same stored values,
// and the same refusals, as rows given to add() (the cursor's conversions), whichever way
// addUtf8() takes for a value; and nothing stays of a job that is not committed.
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Schema.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace
{

const db::TableDef& cards()
{
    return *db::findTable(QStringLiteral("PRESCARD.DB"));
}

// The fields that the data rows replace (0, 1, 13 and 21) hold valid values here, so a case's
// outcome comes from its one replaced text. The other 48 are empty, which stands for no value.
QList<QByteArray> baseCard()
{
    QList<QByteArray> values(52);
    values[0] = "7";
    values[1] = "3";
    values[13] = "Иванов";
    values[21] = "12";
    return values;
}

// Every stored value of the alias's cards: as SQLite quotes it in the file (so the kind shows
// too), or on the server as the engine reads it back with its type.
QStringList stored(const QString& alias)
{
    QStringList rows;
    if (TempAlias::onServer()) {
        auto engine = db::Database::makeEngine(alias, db::EngineOptions::Mode::ReadOnly);
        engine->connect();
        const db::RowSet set{QStringLiteral("PRESCARD.DB"), cards().fields, -1, std::nullopt, false,
                             QStringLiteral("PRESCARD.DB")};
        QString failure;
        engine->scanRows(
            set,
            [&](const db::RowData& row) {
                QStringList values;
                // The type name in front keeps the number 7 and the text "7" apart, which a plain
                // toString() would not.
                for (const QVariant& value : row.values)
                    values << (value.isNull() ? QStringLiteral("NULL")
                                              : QString::fromLatin1(value.typeName()) +
                                                    QLatin1Char(':') + value.toString());
                rows << values.join(u'|');
                return true;
            },
            &failure);
        return rows;
    }
    const QString file =
        db::Database::aliasDirectory(alias) + QLatin1Char('/') + db::Database::fileName();
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        c.setDatabaseName(file);
        c.open();
        QStringList columns;
        // quote() gives 7 for a number, '7' for a text and NULL for a null.
        for (const db::FieldDef& field : cards().fields)
            columns << QStringLiteral("quote(%1)").arg(db::quoted(field.name));
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT %1 FROM \"PRESCARD.DB\" ORDER BY rowid")
                   .arg(columns.join(u", ")));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i)
                values << q.value(i).toString();
            rows << values.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

} // namespace

class TestBulkInsert : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each of its data rows, so no case sees the
    // rows of another.
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void utf8RowsAsConvertedRows_data();
    void utf8RowsAsConvertedRows();
    void duplicateKeyNamedAlike();
    void uncommittedJobLeavesNothing();
    void fixedEntriesRecognised();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestBulkInsert::utf8RowsAsConvertedRows_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("text");
    const auto add = [](const char* tag, int field, const QByteArray& text) {
        QTest::newRow(tag) << field << text;
    };
    const QByteArray letters25 = QStringLiteral("Щ").repeated(25).toUtf8(); // 50 bytes
    add("short text", 13, "Иванов");
    add("25 letters in 50 bytes", 13, letters25);
    // Thirty of these letters are 60 bytes in UTF-8: the cut has to count letters, not bytes, and
    // must not split one.
    add("30 letters cut to 25", 13, QStringLiteral("Ж").repeated(30).toUtf8());
    add("30 Latin letters cut", 13, QByteArray(30, 'x'));
    add("invalid UTF-8", 13, "\xff\xfe\x41");
    add("blank text", 13, "");
    add("spaces only", 13, "   ");
    add("code", 1, "12");
    add("code with blanks", 1, " 12 ");
    add("code with plus", 1, "+5");
    add("leading zeros", 1, "007");
    // The cases stand on both sides of each limit: -32768 to 32767 for the 16-bit field,
    // 2147483647 for the 32-bit key.
    add("16-bit lowest", 1, "-32768");
    add("16-bit too big", 1, "32768");
    add("16-bit too small", 1, "-32769");
    add("not a number", 1, "12a");
    add("fraction", 1, "1.5");
    add("blank code", 1, "");
    add("key largest", 0, "2147483647");
    add("key too big", 0, "2147483648");
    add("key negative", 0, "-1");
    add("key blank", 0, "");
    add("key text", 0, "abc");
    // Nine digits fit a 32-bit number whatever they are, ten need not: 1234567890 does, 9999999999
    // does not.
    add("ten digits", 21, "1234567890");
    add("nine digits", 21, "999999999");
    add("negative zeros", 21, "-000000001");
}

// The data names no expected result: what add() does with a row, a refusal's message included, is
// the measure for addUtf8().
void TestBulkInsert::utf8RowsAsConvertedRows()
{
    QFETCH(int, field);
    QFETCH(QByteArray, text);
    QList<QByteArray> row = baseCard();
    row[field] = text;

    // The same row by each way, one job after the other, each replacing what the other stored.
    QString viaAdd;
    QString viaUtf8;
    QStringList storedViaAdd;
    for (const bool converted : {true, false}) {
        db::BulkInsert insert(db::Database::forAlias(QStringLiteral("s")), cards());
        // Both turns store key 7, so without this the second one would be refused as a duplicate
        // of the first one's row.
        insert.removeExistingRows();
        QString& message = converted ? viaAdd : viaUtf8;
        message = errorOf([&] {
            if (converted) {
                QVariantList values;
                // An empty text is handed to add() as null, so addUtf8() must take an empty view
                // as no value too.
                for (const QByteArray& value : row)
                    values << (value.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(value)));
                insert.add(values);
            } else {
                // The views borrow the bytes of `row`, which therefore has to outlive the call.
                std::vector<QByteArrayView> values(row.begin(), row.end());
                insert.addUtf8(values);
            }
        });
        insert.commit();
        if (converted)
            storedViaAdd = stored(QStringLiteral("s"));
    }
    QCOMPARE(viaUtf8, viaAdd);
    QCOMPARE(stored(QStringLiteral("s")), storedViaAdd);
}

void TestBulkInsert::duplicateKeyNamedAlike()
{
    db::BulkInsert insert(db::Database::forAlias(QStringLiteral("s")), cards());
    const QList<QByteArray> row = baseCard();
    const std::vector<QByteArrayView> values(row.begin(), row.end());
    insert.addUtf8(values);
    const QString utf8 = errorOf([&] { insert.addUtf8(values); });
    // A row of the key alone is enough to clash, and it comes by the other way than the row stored
    // before it.
    const QString converted = errorOf([&] { insert.add({7}); });
    QCOMPARE(utf8,
             QStringLiteral("Key violation: PRESCARD.DB already has a row with NUMBER ID = 7"));
    QCOMPARE(converted, utf8);
    // The two refused rows are not counted, and they do not spoil the job: the commit below still
    // stores the first row.
    QCOMPARE(insert.added(), 1);
    insert.commit();
    QCOMPARE(stored(QStringLiteral("s")).size(), 1);
}

void TestBulkInsert::uncommittedJobLeavesNothing()
{
    {
        db::BulkInsert insert(db::Database::forAlias(QStringLiteral("s")), cards());
        // The job is destroyed at the end of this block without a commit, after two rows were
        // accepted.
        insert.add({1});
        insert.add({2});
    }
    QVERIFY(stored(QStringLiteral("s")).isEmpty());
    // The next job on the same connection starts clean.
    db::BulkInsert insert(db::Database::forAlias(QStringLiteral("s")), cards());
    QCOMPARE(insert.existingRows(), 0);
    insert.add({3});
    insert.commit();
    QCOMPARE(stored(QStringLiteral("s")).size(), 1);
}

void TestBulkInsert::fixedEntriesRecognised()
{
    auto database = db::Database::forAlias(QStringLiteral("s"));
    const db::TableDef& pol = *db::findTable(QStringLiteral("POL.DB"));
    {
        db::BulkInsert insert(database, pol);
        // A new database already holds the two fixed rows of POL.DB.
        QCOMPARE(insert.existingRows(), 2);
        QVERIFY(insert.holdsOnlyFixedEntries());
        insert.removeExistingRows();
        insert.add({1, QStringLiteral("мужской")});
        // The number of rows stays 2 and only a text differs, so holdsOnlyFixedEntries() cannot
        // answer by counting.
        insert.add({2, QStringLiteral("жен.")}); // no longer the fixed text
        insert.commit();
    }
    db::BulkInsert again(database, pol);
    QVERIFY(!again.holdsOnlyFixedEntries());
    db::BulkInsert nation(database, *db::findTable(QStringLiteral("NATION.DB")));
    QVERIFY(!nation.holdsOnlyFixedEntries()); // empty, and without fixed entries
}

QTEST_GUILESS_MAIN(TestBulkInsert)
#include "test_bulk_insert.moc"
