// The table engine: the alias, the declared tables, cursors, conversions, keys, following
// cursors, in-place edits, queries and what other cursors and programs see.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Table.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using db::Table;

namespace
{

// The list comes in by value, so the caller's own values stay as they were. The position must
// already exist, since indexing does not grow the list: with(cardValues(6), 1, 40000) is card 6
// with 40000 in position 1.
QVariantList with(QVariantList values, int i, const QVariant& value)
{
    values[i] = value;
    return values;
}

// Gives 15 values, positions 0 to 14, so the name lands in field 13 and the surname in field 14.
// The card has 52 fields; those from 15 on are left out and stay blank when the row is inserted.
QVariantList cardValues(int number, const QString& name = QStringLiteral("Иванов"))
{
    // NUMBER ID, 12 codes, NAME, SURNAME.
    return {number, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, name, QStringLiteral("Иван Иванович")};
}

// A connection of its own on the alias's file, as a second program would have.
class OtherProgram
{
public:
    // The running count gives each object its own connection name. Qt replaces a connection added
    // under a name already in use, so two objects sharing a name would disturb each other.
    explicit OtherProgram(const QString& file) : name_(QStringLiteral("other-%1").arg(++count_))
    {
        // The handle is local, so no copy of it outlives the constructor. Later calls fetch the
        // connection by name, which lets the destructor remove it without Qt finding it still in
        // use.
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        c.setDatabaseName(file);
        // Wait at most 100 ms for a lock held elsewhere, so that a conflict ends as a failed
        // statement and does not stall the test.
        c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        c.open();
    }
    // Queries and handles obtained from connection() must be gone by now. The tests declare them
    // after the OtherProgram object, so they are destroyed before it.
    ~OtherProgram() { QSqlDatabase::removeDatabase(name_); }
    // Returns false when the statement fails. Rows it produces are dropped with the local query; a
    // test that needs them makes its own QSqlQuery on connection(). The connection stays open
    // between calls, so a BEGIN in one call holds until a later COMMIT or ROLLBACK.
    bool exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        return q.exec(sql);
    }
    QSqlDatabase connection() const { return QSqlDatabase::database(name_); }

private:
    // Shared by the objects of this class and only ever counted up, so a name is not used again
    // after its connection is removed.
    static inline int count_ = 0;
    QString name_;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table of rows for the
// slot of the same name, which then runs once per row and reads its values with QFETCH. The
// helpers above supply card rows and a second connection.
class TestDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row, so one row's cards are
    // not there for the next. Tests count on it when they expect a RecordCount of 0 or insert the
    // same number again.
    void init() { alias_ = std::make_unique<TempAlias>(); }
    // Runs after the test function has returned, when its local tables are already destroyed.
    // Their pending changes, which are stored on destruction, therefore still have an alias to go
    // to.
    void cleanup() { alias_.reset(); }

    void createsEveryTableWithItsLayout();
    void fixedReferenceContents();
    void aliasFromSettingsFile();
    void unopenableAliasLeavesTablesClosed();
    void danglingLinkIsNotFollowed();
    void unknownTable();

    void insertConvertsValues_data();
    void insertConvertsValues();
    void insertRefusesBadValues_data();
    void insertRefusesBadValues();
    void blankKeyRefusedOnlyWhereUnique();
    void sixteenBitReferenceNumbers_data();
    void sixteenBitReferenceNumbers();
    void duplicateKeyAddsNothing();
    void insertStandsOnNewRow();

    void findKey();
    void findKeyStoresPendingChange();
    void navigationInKeyOrder();
    void deleteMovesToFollowingRow();
    void replaceRecord_data();
    void replaceRecord();
    void fieldAccess();
    void displaySettingsDiscardedOnClose();
    void indexFieldNames();

    void editInPlace();
    void editInPlaceRefusesDuplicateAndBlankKey();
    void pendingChangeStoredWhenCursorGoes();

    void detailFollowsMaster();
    void twoCursorsSeeEachOthersRows();
    void cursorSeesOtherProgramsCommits();
    void lockedByOtherProgramFailsClearly();
    void fileGoneRefusesWrites_data();
    void fileGoneRefusesWrites();
    void copyPutOverTheFileRefusesWrites_data();
    void copyPutOverTheFileRefusesWrites();
    void failedCommitStoresNothing();

    void queryFiltersAndSnapshots();
    void queryReadInSteps();
    void queryLikePatterns_data();
    void queryLikePatterns();
    void queryKeepsDisplaySettings();

private:
    // Set from init() to cleanup(), so a test may use it without checking for null.
    std::unique_ptr<TempAlias> alias_;
};

// Opens each declared table once and then pins field counts, positions and exact spellings. The
// odd spellings are part of the layout: other tests and error texts refer to fields by these names
// and numbers.
void TestDb::createsEveryTableWithItsLayout()
{
    if (TempAlias::onServer())
        QSKIP("what this tests exists on the embedded file only");
    const QStringList names{"PRESCARD.DB", "PERSCARD.DB", "NATION.DB",  "TUNION.DB", "EDUCATE.DB",
                            "NAME_ED.DB",  "SPETIAL.DB",  "QUALIF.DB",  "KIND.DB",   "POST.DB",
                            "POL.DB",      "PREDPR.DB",   "GODNOST.DB", "ZVANIE.DB", "VID.DB",
                            "OTPUSK.DB",   "OTPUSK1.DB",  "NASNACH.DB"};
    for (const QString& name : names) {
        Table t(name);
        t.SetActive(true);
        QVERIFY2(t.Active(), qPrintable(name));
    }
    QVERIFY(QFile::exists(alias_->databaseFile()));

    Table card(QStringLiteral("PRESCARD.DB"));
    card.SetActive(true);
    QCOMPARE(card.FieldCount(), 52);
    // A sample of positions across the card. Inserted values are matched to fields by position
    // alone, so a field added or moved in the middle would shift what follows it, and these pairs
    // would no longer fit.
    const QList<QPair<int, QString>> cardNames{
        {0, "NUMBER ID"},  {1, "NATIONALITY"},  {13, "NAME"},      {22, "TOTAL TENGHT"},
        {28, "FAM_NAME2"}, {29, "FAM_SURNAME"}, {30, "FAM_YEAR2"}, {42, "CASE UVOLN"},
        {50, "DOPSVED"},   {51, "FOTO"}};
    for (const auto& [i, name] : cardNames)
        QCOMPARE(card.Fields(i).FieldName(), name);

    Table subsidiary(QStringLiteral("PERSCARD.DB"));
    subsidiary.SetActive(true);
    QCOMPARE(subsidiary.FieldCount(), 52);
    QCOMPARE(subsidiary.Fields(0).FieldName(), QStringLiteral("NUMBER ID1"));
    QCOMPARE(subsidiary.Fields(29).FieldName(), QStringLiteral("FAM_SURNAME21"));
    QCOMPARE(subsidiary.Fields(51).FieldName(), QStringLiteral("FOTO1"));
    // The names of the second card differ from the first, but position by position the kind and
    // size must agree, so that a value which fits a field of one card fits the same field of the
    // other.
    for (int i = 0; i < 52; ++i) {
        QCOMPARE(subsidiary.Fields(i).Kind(), card.Fields(i).Kind());
        QCOMPARE(subsidiary.Fields(i).Size(), card.Fields(i).Size());
    }

    Table leave(QStringLiteral("OTPUSK.DB"));
    leave.SetActive(true);
    QCOMPARE(leave.Fields(3).FieldName(), QStringLiteral("DATAn.o."));
    QCOMPARE(leave.Fields(4).FieldName(), QStringLiteral("DATAo.o."));
    Table appointments(QStringLiteral("NASNACH.DB"));
    appointments.SetActive(true);
    QCOMPARE(appointments.Fields(3).FieldName(), QStringLiteral("PORFFESSIYA"));

    // Every committed write must survive a crash: WAL with full synchronous commits.
    OtherProgram other(alias_->databaseFile());
    // The journal mode is recorded in the database file, so a separate connection can read it. The
    // synchronous setting belongs to each connection and cannot be seen from this one, so only the
    // mode is compared.
    QSqlQuery mode(other.connection());
    QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
}

void TestDb::fixedReferenceContents()
{
    // The first pass works on a new file, the second on the file the first one left behind. The
    // exact count of 2 for POL.DB would show rows filled in twice.
    for (int opening = 0; opening < 2; ++opening) {
        Table pol(QStringLiteral("POL.DB"));
        pol.SetActive(true);
        QCOMPARE(pol.RecordCount(), 2);
        QVERIFY(pol.FindKey(1));
        QCOMPARE(pol.Fields(1).AsString(), QStringLiteral("мужской"));
        QVERIFY(pol.FindKey(2));
        QCOMPARE(pol.Fields(1).AsString(), QStringLiteral("женский"));
        for (const char* name : {"KIND.DB", "TUNION.DB"}) {
            Table t(QString::fromLatin1(name));
            t.SetActive(true);
            QVERIFY(t.RecordCount() > 0);
        }
        Table nation(QStringLiteral("NATION.DB"));
        nation.SetActive(true);
        QVERIFY(nation.IsEmpty());
        // A second opening of the same file adds nothing.
        db::Database::closeAll();
    }
}

// The directory is not made by this test: opening the table has to create it, and the inserted
// card has to end up in a database there and not in the alias's former place.
void TestDb::aliasFromSettingsFile()
{
    const QString directory = alias_->root() + QStringLiteral("/elsewhere/cards");
    alias_->pointAliasAt(directory);
    QCOMPARE(db::Database::aliasDirectory(QStringLiteral("s")), directory);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(7));
    QVERIFY(QFile::exists(directory + QLatin1Char('/') + db::Database::fileName()));
}

// A failed opening must leave the table closed and say which path was at fault. The operations
// after it are then refused with the same text as on a table never opened, whether they read, move
// or write.
void TestDb::unopenableAliasLeavesTablesClosed()
{
    // The alias names a path below a plain file: no directory can be made there.
    const QString blocker = alias_->root() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    alias_->pointAliasAt(blocker + QStringLiteral("/s"));

    Table t(QStringLiteral("PRESCARD.DB"));
    // errorOf runs the call and gives the text of the error it raised, or an empty string if it
    // raised none. Tests compare that text directly, so the wording of the messages is fixed by
    // them.
    const QString opening = errorOf([&] { t.SetActive(true); });
    QVERIFY2(opening.contains(blocker), qPrintable(opening));
    QVERIFY(!t.Active());
    const QString closed = QStringLiteral("Cannot perform this operation on a closed dataset");
    QCOMPARE(errorOf([&] { t.FindKey(1); }), closed);
    QCOMPARE(errorOf([&] { t.InsertRecord(cardValues(1)); }), closed);
    QCOMPARE(errorOf([&] { t.First(); }), closed);
    QCOMPARE(errorOf([&] { t.Delete(); }), closed);
    QCOMPARE(errorOf([&] { t.FieldByName(QStringLiteral("NAME")); }), closed);
}

void TestDb::danglingLinkIsNotFollowed()
{
    // kartoteka.sqlite names a file that does not exist: the database is not made there.
    const QString directory = alias_->root() + QStringLiteral("/linked");
    QVERIFY(QDir().mkpath(directory));
    const QString target = alias_->root() + QStringLiteral("/elsewhere.sqlite");
    const QString link = directory + QLatin1Char('/') + db::Database::fileName();
    // The link can be made although its target does not exist. SQLite would create the missing
    // target when opening through the link, so the engine has to look at the link before it opens
    // anything.
    QVERIFY(QFile::link(target, link));
    alias_->pointAliasAt(directory);
    Table t(QStringLiteral("PRESCARD.DB"));
    const QString opening = errorOf([&] { t.SetActive(true); });
    QVERIFY2(opening.contains(link) && opening.contains(QLatin1String("symbolic link")),
             qPrintable(opening));
    QVERIFY(!t.Active());
    QVERIFY(!QFileInfo::exists(target));
    // A link to an existing database is that database.
    alias_->pointAliasAt(alias_->root() + QStringLiteral("/real"));
    Table real(QStringLiteral("PRESCARD.DB"));
    real.SetActive(true);
    real.InsertRecord(cardValues(5));
    // Table and database are both closed before the link is changed. The next opening then has to
    // go by the path anew and cannot reuse a connection already held on the real file.
    real.SetActive(false);
    db::Database::closeAll();
    // Removing the link leaves its target alone. The new link of the same name points at the
    // database that holds card 5, so finding that card proves the link was followed.
    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(alias_->root() + QStringLiteral("/real/kartoteka.sqlite"), link));
    alias_->pointAliasAt(directory);
    Table again(QStringLiteral("PRESCARD.DB"));
    again.SetActive(true);
    QVERIFY(again.FindKey(5));
}

void TestDb::unknownTable()
{
    Table t(QStringLiteral("NOSUCH.DB"));
    QCOMPARE(errorOf([&] { t.SetActive(true); }),
             QStringLiteral("Table 'NOSUCH.DB' does not exist in the database 's'"));
    QVERIFY(!t.Active());
    // Asking for the definition of an unknown table fails with the same text as opening it, so a
    // caller can meet this error without ever activating the table.
    QCOMPARE(errorOf([&] { t.Def(); }), errorOf([&] { t.SetActive(true); }));
}

void TestDb::insertConvertsValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QString>("asString");
    // Compared only where the field holds numbers. In the rows for text fields the 0 is a filler
    // that is never looked at.
    QTest::addColumn<int>("asInteger");
    QTest::addColumn<bool>("blank");

    // Thirty characters, checked on the next line, against a field of 25. The cut counts
    // characters, not UTF-8 bytes: Cyrillic letters take two bytes each, so a cut at 25 bytes
    // would keep about half as much.
    const QString thirty = QStringLiteral("Салтыков-Щедрин-Константиновск");
    QCOMPARE(thirty.size(), 30);
    QTest::newRow("family name cut to 25")
        << 13 << QVariant(thirty) << thirty.left(25) << 0 << false;
    QTest::newRow("birthday cut to 10") << 15 << QVariant(QStringLiteral("01.02.1960 г."))
                                        << QStringLiteral("01.02.1960") << 0 << false;
    QTest::newRow("empty text is blank text")
        << 16 << QVariant(QString()) << QString() << 0 << true;
    QTest::newRow("empty text is blank number")
        << 21 << QVariant(QString()) << QString() << 0 << true;
    QTest::newRow("whole number from text")
        << 21 << QVariant(QStringLiteral("17")) << QStringLiteral("17") << 17 << false;
    // Blanks around the digits are dropped before the conversion, so the stored value reads back
    // as 8 with no trace of them.
    QTest::newRow("blanks around a number")
        << 22 << QVariant(QStringLiteral(" 8 ")) << QStringLiteral("8") << 8 << false;
    QTest::newRow("negative number")
        << 23 << QVariant(QStringLiteral("-3")) << QStringLiteral("-3") << -3 << false;
    QTest::newRow("code as number") << 8 << QVariant(12) << QStringLiteral("12") << 12 << false;
    // Zero is a value, not a blank. AsInteger gives 0 for both, so only IsNull and the text tell
    // them apart: "0" here, an empty string for a blank field.
    QTest::newRow("code zero") << 3 << QVariant(0) << QStringLiteral("0") << 0 << false;
    // The largest number a 16-bit field takes. The refusing side of the same limit is tested in
    // insertRefusesBadValues with 40000.
    QTest::newRow("16-bit code at its limit")
        << 1 << QVariant(32767) << QStringLiteral("32767") << 32767 << false;
    QTest::newRow("null is blank") << 51 << QVariant() << QString() << 0 << true;
}

// Inserts a row that is blank but for its key and the field under test, then reads it through a
// second cursor, so that what is compared is the stored value and not what the inserting cursor
// still holds.
void TestDb::insertConvertsValues()
{
    QFETCH(int, field);
    QFETCH(QVariant, given);
    QFETCH(QString, asString);
    QFETCH(int, asInteger);
    QFETCH(bool, blank);

    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    // 52 null values, one per field, so any field number from the data rows can be set. The key in
    // position 0 must be filled, or the insert would be refused before the tested value mattered.
    QVariantList values(52);
    values[0] = 100;
    values[field] = given;
    t.InsertRecord(values);

    Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    // The key was given as the number 100 and is looked up as text: FindKey converts its argument
    // to the kind of the key field first.
    QVERIFY(reader.FindKey(QStringLiteral("100")));
    QCOMPARE(reader.Fields(field).AsString(), asString);
    QCOMPARE(reader.Fields(field).Text(), asString);
    QCOMPARE(reader.Fields(field).IsNull(), blank);
    // AsInteger on a text field raises an error when the text is not a whole number, as
    // fieldAccess shows, so text fields are left out here.
    if (reader.Fields(field).Def().isNumber())
        QCOMPARE(reader.Fields(field).AsInteger(), asInteger);
}

void TestDb::insertRefusesBadValues_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("error");

    QTest::newRow("personnel number 12a")
        << with(cardValues(0), 0, QStringLiteral("12a"))
        << QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'");
    // cardValues gives 15 values and TENGHT is field 21, so seven blanks are added to reach 22
    // values before position 21 may be set.
    QVariantList service = cardValues(5);
    while (service.size() < 22)
        service << QString();
    service[21] = QStringLiteral("5 лет");
    QTest::newRow("service in words")
        << service << QStringLiteral("'5 лет' is not a valid integer value for field 'TENGHT'");
    // 99999999999 is well formed but larger than 2147483647. It must be refused with the same
    // message as text that is no number, not wrapped round to some other personnel number.
    QTest::newRow("number beyond 32 bits")
        << with(cardValues(0), 0, QStringLiteral("99999999999"))
        << QStringLiteral("'99999999999' is not a valid integer value for field 'NUMBER ID'");
    // 40000 fits in 32 bits but not in the field's 16. This error differs from the one for
    // unreadable numbers and names the allowed range.
    QTest::newRow("16-bit code out of range")
        << with(cardValues(6), 1, 40000)
        << QStringLiteral("40000 is not a valid value for field 'NATIONALITY'. The allowed range "
                          "is -32768 to 32767");
    QTest::newRow("blank personnel number")
        << with(cardValues(0), 0, QString())
        << QStringLiteral("Field 'NUMBER ID' must have a value");
    // Three blanks count as no value at all, so the message is the one for a missing key and not
    // the one for an invalid integer.
    QTest::newRow("blank-only personnel number")
        << with(cardValues(0), 0, QStringLiteral("   "))
        << QStringLiteral("Field 'NUMBER ID' must have a value");
}

// Besides the text of the error, the count of 0 matters: one bad value refuses the whole row, and
// none of its good values are stored.
void TestDb::insertRefusesBadValues()
{
    QFETCH(QVariantList, values);
    QFETCH(QString, error);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    QCOMPARE(errorOf([&] { t.InsertRecord(values); }), error);
    QCOMPARE(t.RecordCount(), 0);
}

// A blank key is refused where the key has to be unique, as in POST.DB. The history tables allow
// repeated keys and take blank ones too, so three rows go in for only two different keys, one of
// them blank.
void TestDb::blankKeyRefusedOnlyWhereUnique()
{
    Table post(QStringLiteral("POST.DB"));
    post.SetActive(true);
    QCOMPARE(errorOf([&] {
                 post.InsertRecord({QString(), QStringLiteral("Матрос")});
             }),
             QStringLiteral("Field 'NUM' must have a value"));
    QCOMPARE(post.RecordCount(), 0);

    // History rows may carry a blank personnel number, and several rows per person.
    for (const char* name : {"OTPUSK.DB", "OTPUSK1.DB", "NASNACH.DB"}) {
        Table history(QString::fromLatin1(name));
        history.SetActive(true);
        history.InsertRecord({QString(), 1});
        history.InsertRecord({QStringLiteral("5"), 1});
        history.InsertRecord({QStringLiteral("5"), 2});
        QCOMPARE(history.RecordCount(), 3);
    }
}

void TestDb::sixteenBitReferenceNumbers_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("numberField");
    // The field name is given with each table because the two spell it differently, NUM and Num,
    // and the error quotes it as declared.
    QTest::newRow("nationality") << "NATION.DB"
                                 << "NUM";
    QTest::newRow("trade union") << "TUNION.DB"
                                 << "Num";
}

// The card keeps these two codes in 16 bits: an entry numbered beyond them is refused by the
// table itself, whether given as text or as a number, while the largest 16-bit number goes in.
void TestDb::sixteenBitReferenceNumbers()
{
    QFETCH(QString, table);
    QFETCH(QString, numberField);
    Table t(table);
    t.SetActive(true);
    // TUNION.DB comes with entries of its own while NATION.DB starts empty, so the count is
    // compared with the one found here and not with 0.
    const qint64 before = t.RecordCount();
    const QString refused = QStringLiteral("40000 is not a valid value for field '%1'. The "
                                           "allowed range is -32768 to 32767")
                                .arg(numberField);
    QCOMPARE(errorOf([&] {
                 t.InsertRecord({QStringLiteral("40000"), QStringLiteral("x")});
             }),
             refused);
    QCOMPARE(errorOf([&] { t.InsertRecord({40000, QStringLiteral("x")}); }), refused);
    QCOMPARE(t.RecordCount(), before);

    // The insert leaves the cursor on the new row, so the next line reads back the stored number
    // without a search.
    t.InsertRecord({QStringLiteral("32767"), QStringLiteral("последняя")});
    QCOMPARE(t.Fields(0).AsInteger(), 32767);
}

// A second row with the same key is refused and the first stays as it was, neither overwritten nor
// doubled. Only the start of the message is compared, so the rest of its wording is left open.
void TestDb::duplicateKeyAddsNothing()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(10, QStringLiteral("Первый")));
    const QString error =
        errorOf([&] { t.InsertRecord(cardValues(10, QStringLiteral("Второй"))); });
    QVERIFY2(error.startsWith(QStringLiteral("Key violation")), qPrintable(error));
    QCOMPARE(t.RecordCount(), 1);
    QVERIFY(t.FindKey(10));
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Первый"));

    Table nation(QStringLiteral("NATION.DB"));
    nation.SetActive(true);
    nation.InsertRecord({1, QStringLiteral("русский")});
    // The text "1" and the number 1 are the same key: the value is converted before keys are
    // compared, so giving it as text is no way round the check.
    QVERIFY(errorOf([&] {
                nation.InsertRecord({QStringLiteral("1"), QStringLiteral("х")});
            }).startsWith(QStringLiteral("Key violation")));
    QCOMPARE(nation.RecordCount(), 1);
}

// Added as 30, 10, 20, the rows are walked by key. The cursor stands on 20, the last one added,
// and Next goes to 30, although 30 was the first to be inserted.
void TestDb::insertStandsOnNewRow()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    for (int n : {30, 10, 20})
        t.InsertRecord(cardValues(n));
    QCOMPARE(t.Fields(0).AsInteger(), 20);
    t.Next();
    QCOMPARE(t.Fields(0).AsInteger(), 30);
    t.First();
    QCOMPARE(t.Fields(0).AsInteger(), 10);
    // Fields after the last value given stay blank.
    QVERIFY(t.FieldByName(QStringLiteral("FOTO")).IsNull());
    QCOMPARE(t.FieldByName(QStringLiteral("TENGHT")).AsInteger(), 0);
}

// FindKey has three outcomes: found, which moves the cursor; not found, a blank key included,
// which returns false; and a key that cannot be converted, which raises an error. In the last two
// the cursor stays on its row, so the caller can go on from there.
void TestDb::findKey()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    for (int n : {5, 15, 25})
        t.InsertRecord(cardValues(n));
    QVERIFY(t.FindKey(QStringLiteral("15")));
    QCOMPARE(t.Fields(0).AsInteger(), 15);
    QVERIFY(!t.FindKey(QStringLiteral("16")));
    QCOMPARE(t.Fields(0).AsInteger(), 15); // stays where it was
    QVERIFY(!t.FindKey(QString()));
    QCOMPARE(t.Fields(0).AsInteger(), 15);
    QVERIFY(t.FindKey(25));
    QCOMPARE(t.Fields(0).AsInteger(), 25);
    QCOMPARE(errorOf([&] { t.FindKey(QStringLiteral("12a")); }),
             QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'"));
    QCOMPARE(t.Fields(0).AsInteger(), 25);

    Table history(QStringLiteral("NASNACH.DB"));
    history.SetActive(true);
    // Two rows share key 7, with a row of key 3 added between them. The search must stop on the
    // earlier of the two, so the order of adding decides within one key.
    history.InsertRecord({7, QStringLiteral("первое")});
    history.InsertRecord({3, QStringLiteral("другое")});
    history.InsertRecord({7, QStringLiteral("второе")});
    QVERIFY(history.FindKey(QStringLiteral("7")));
    QCOMPARE(history.Fields(1).AsString(), QStringLiteral("первое")); // the first row of 7
}

void TestDb::findKeyStoresPendingChange()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(1));
    t.InsertRecord(cardValues(2));
    QVERIFY(t.FindKey(1));
    // Setting a field only starts a change held by this cursor, and Modified reports it. FindKey
    // has to store it before moving, since the cursor is about to leave the row the change belongs
    // to.
    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Изменён"));
    QVERIFY(t.Modified());
    QVERIFY(t.FindKey(2));
    QVERIFY(!t.Modified());
    Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    QVERIFY(reader.FindKey(1));
    // The field is asked for as "name" although it is declared as NAME: names are matched without
    // regard to case.
    QCOMPARE(reader.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Изменён"));
}

// On an empty table Eof and Bof are both true and Next is harmless. With rows, Eof becomes true
// only when Next is called on the last row, and Bof when Prior is called on the first; the cursor
// itself stays on that row.
void TestDb::navigationInKeyOrder()
{
    Table t(QStringLiteral("OTPUSK.DB"));
    t.SetActive(true);
    QVERIFY(t.Eof());
    QVERIFY(t.Bof());
    t.Next();
    QVERIFY(t.Eof());
    // Blank keys come first, rows of one key in the order they were added.
    t.InsertRecord({2, 1, QStringLiteral("a")});
    t.InsertRecord({QString(), 1, QStringLiteral("b")});
    t.InsertRecord({1, 1, QStringLiteral("c")});
    t.InsertRecord({2, 1, QStringLiteral("d")});
    t.InsertRecord({QString(), 1, QStringLiteral("e")});
    QStringList forward;
    // The keys added are 2, blank, 1, 2, blank for a to e. Ordered by key, and by time of adding
    // within a key, that gives the blanks b and e, then c, then a and d.
    for (t.First(); !t.Eof(); t.Next())
        forward << t.Fields(2).AsString();
    QCOMPARE(forward, QStringList({"b", "e", "c", "a", "d"}));
    QCOMPARE(t.Fields(2).AsString(), QStringLiteral("d")); // Eof leaves it on the last row
    QStringList backward;
    for (t.Last(); !t.Bof(); t.Prior())
        backward << t.Fields(2).AsString();
    QCOMPARE(backward, QStringList({"d", "a", "c", "e", "b"}));
    t.Last();
    // Standing on the last row is not yet the end. If Last set Eof by itself, a loop that tests
    // Eof before reading would skip the last row.
    QVERIFY(!t.Eof());
    t.Next();
    QVERIFY(t.Eof());
}

// After a delete the cursor goes to the following row, or to the new last row if there is none:
// from 1, 2, 3 with 2 deleted it stands on 3, and with 3 deleted on 1. Deleting from an empty
// table is an error.
void TestDb::deleteMovesToFollowingRow()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    QCOMPARE(errorOf([&] { t.Delete(); }),
             QStringLiteral("Cannot perform this operation on an empty dataset"));
    for (int n : {1, 2, 3})
        t.InsertRecord(cardValues(n));
    QVERIFY(t.FindKey(2));
    t.Delete();
    QCOMPARE(t.Fields(0).AsInteger(), 3);
    t.Delete();
    QCOMPARE(t.Fields(0).AsInteger(), 1); // the new last row
    t.Delete();
    QVERIFY(t.IsEmpty());
    // With no current row the fields can still be read, as 0 and as empty text, without raising an
    // error. A window may therefore go on showing its fields after the last row is gone.
    QCOMPARE(t.Fields(0).AsInteger(), 0);
    QCOMPARE(t.Fields(13).AsString(), QString());
    QCOMPARE(errorOf([&] { t.Delete(); }),
             QStringLiteral("Cannot perform this operation on an empty dataset"));
}

void TestDb::replaceRecord_data()
{
    QTest::addColumn<int>("number");         // the number the replacing card carries
    QTest::addColumn<bool>("changedBefore"); // another window stored a change to card 1 first
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("cards");
    QTest::addColumn<QString>("firstName"); // card 1's name afterwards
    const QString changed = db::Error::changedElsewhere().text();
    QTest::addRow("the card opened") << 1 << false << true << QString() << 2 << "Петров";
    // Another card's number gives false without an error, while a card changed meanwhile raises
    // one. A caller has to handle both ways of not being stored.
    QTest::addRow("another card's number") << 2 << false << false << QString() << 2 << "Иванов";
    // With a free number the old card is not removed: card 3 is added, card 1 keeps its name and
    // the count rises from 2 to 3. The result is still true, since the given values were stored.
    QTest::addRow("a number nobody has") << 3 << false << true << QString() << 3 << "Иванов";
    QTest::addRow("changed since it was opened") << 1 << true << false << changed << 2 << "Сидоров";
}

// The card dialog's Edit as one table operation: the card opened for editing is replaced only
// while it is as it was read, and never by a card taking another card's number.
void TestDb::replaceRecord()
{
    QFETCH(int, number);
    QFETCH(bool, changedBefore);
    QFETCH(bool, replaced);
    QFETCH(QString, error);
    QFETCH(int, cards);
    QFETCH(QString, firstName);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(1));
    t.InsertRecord(cardValues(2));
    QVERIFY(t.FindKey(1));
    // The row as read now, which ReplaceRecord later compares with what is stored. A change made
    // in between by any cursor makes the two differ, and the replacement is then refused.
    const db::RowData opened = t.CurrentRow();
    if (changedBefore) {
        Table other(QStringLiteral("PRESCARD.DB"));
        other.SetActive(true);
        QVERIFY(other.FindKey(1));
        // Field 13 is NAME. The change goes through a cursor of its own and is posted at once, so
        // it is in the database before the replacement is tried, while opened still holds the
        // former name.
        other.Fields(13).SetAsString(QStringLiteral("Сидоров"));
        other.Post();
    }
    // Starts as false so that a call ending in an error, which never assigns it, also counts as
    // not replaced.
    bool done = false;
    QCOMPARE(errorOf([&] {
                 done = t.ReplaceRecord(opened, cardValues(number, QStringLiteral("Петров")));
             }),
             error);
    QCOMPARE(done, replaced);
    if (replaced) {
        QCOMPARE(t.Fields(0).AsInteger(), number); // the cursor stands on the new card
        QCOMPARE(t.Fields(13).AsString(), QStringLiteral("Петров"));
    }
    Table check(QStringLiteral("PRESCARD.DB"));
    check.SetActive(true);
    QCOMPARE(check.RecordCount(), qint64(cards));
    QVERIFY(check.FindKey(1));
    QCOMPARE(check.Fields(13).AsString(), firstName);
    // Card 2 must come through untouched in all four cases, above all in the one where the
    // replacing card carries its number.
    QVERIFY(check.FindKey(2));
    QCOMPARE(check.Fields(13).AsString(), QStringLiteral("Иванов"));
}

// Fields are found by name without regard to case, yet FieldName gives the declared spelling. An
// unknown name, or a position past the last field, is an error and not an empty field. Reading
// text as a number fails in the same words as storing bad text does.
void TestDb::fieldAccess()
{
    Table t(QStringLiteral("TUNION.DB"));
    t.SetActive(true);
    QCOMPARE(t.FieldByName(QStringLiteral("NUM")).Index(), 0);
    QCOMPARE(t.FieldByName(QStringLiteral("tradeunion")).FieldName(), QStringLiteral("TradeUnion"));
    QCOMPARE(errorOf([&] { t.FieldByName(QStringLiteral("NOSUCH")); }),
             QStringLiteral("Field 'NOSUCH' not found"));
    QVERIFY(!errorOf([&] { t.Fields(2); }).isEmpty());
    // A text field read as a whole number.
    Table post(QStringLiteral("POST.DB"));
    post.SetActive(true);
    post.InsertRecord({1, QStringLiteral("Капитан")});
    QCOMPARE(errorOf([&] { post.Fields(1).AsInteger(); }),
             QStringLiteral("'Капитан' is not a valid integer value for field 'POST'"));
}

// Labels, widths and visibility live only as long as the table stays open: closing and opening it
// brings back the field's own name, its default width and visible columns. A query behaves
// differently, see queryKeepsDisplaySettings.
void TestDb::displaySettingsDiscardedOnClose()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    QSignalSpy display(&t, &db::Dataset::displayChanged);
    db::Field& number = t.FieldByName(QStringLiteral("NUMBER ID"));
    QCOMPARE(number.DisplayLabel(), QStringLiteral("NUMBER ID"));
    const int defaultWidth = number.DisplayWidth();
    number.SetDisplayLabel(QStringLiteral("Табельный номер"));
    number.SetDisplayWidth(15);
    t.FieldByName(QStringLiteral("FOTO")).SetVisible(false);
    // Three settings were changed, a label, a width and a visibility, and each announced itself
    // exactly once. A view that follows the signal redraws once per change.
    QCOMPARE(display.count(), 3);
    QCOMPARE(t.Fields(0).DisplayLabel(), QStringLiteral("Табельный номер"));
    QCOMPARE(t.Fields(0).DisplayWidth(), 15);
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).DisplayWidth(), 25);

    t.SetActive(false);
    t.SetActive(true);
    // Read through the table again and not through number, which was obtained during the earlier
    // opening.
    QCOMPARE(t.Fields(0).DisplayLabel(), QStringLiteral("NUMBER ID"));
    QCOMPARE(t.Fields(0).DisplayWidth(), defaultWidth);
    QVERIFY(t.FieldByName(QStringLiteral("FOTO")).Visible());
}

// Only a field with an index can order a table, and the index may be chosen before opening. NAME
// exists but has no index, NOPE does not exist, and the two errors differ. A refused choice leaves
// the former one in force.
void TestDb::indexFieldNames()
{
    Table num(QStringLiteral("NATION.DB"));
    num.SetIndexFieldNames(QStringLiteral("NUM"));
    Table tu(QStringLiteral("TUNION.DB"));
    tu.SetIndexFieldNames(QStringLiteral("Num"));
    Table card(QStringLiteral("PRESCARD.DB"));
    card.SetIndexFieldNames(QStringLiteral("NUMBER ID"));
    for (Table* t : {&num, &tu, &card}) {
        t->SetActive(true);
        QCOMPARE(t->ActiveIndexField(), 0);
    }
    QCOMPARE(errorOf([&] { card.SetIndexFieldNames(QStringLiteral("NAME")); }),
             QStringLiteral("No index for fields 'NAME'"));
    QCOMPARE(errorOf([&] { card.SetIndexFieldNames(QStringLiteral("NOPE")); }),
             QStringLiteral("Field 'NOPE' not found"));
    QCOMPARE(card.IndexFieldNames(), QStringLiteral("NUMBER ID"));
}

// Follows one change through its possible ends: refused when the field is set, stored when the
// cursor moves on, dropped by Cancel, stored when the table closes. A second cursor reads the
// results from the database.
void TestDb::editInPlace()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    for (int n : {1, 2})
        t.InsertRecord(cardValues(n));
    t.First();
    QCOMPARE(
        errorOf([&] { t.FieldByName(QStringLiteral("TENGHT")).SetAsString(QStringLiteral("x")); }),
        QStringLiteral("'x' is not a valid integer value for field 'TENGHT'"));
    t.FieldByName(QStringLiteral("TENGHT")).SetAsString(QStringLiteral("12"));
    // 60 characters go in and 50 come back: a field set in place is cut to its size just as an
    // inserted value is.
    t.FieldByName(QStringLiteral("SURNAME")).SetAsString(QString(60, QLatin1Char('a')));
    QCOMPARE(t.FieldByName(QStringLiteral("TENGHT")).AsInteger(), 12);
    t.Next(); // leaving the row stores it
    Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    // A table just opened stands on its first row, card 1, which is the row t has left. No search
    // is needed before reading.
    QCOMPARE(reader.FieldByName(QStringLiteral("TENGHT")).AsInteger(), 12);
    QCOMPARE(reader.FieldByName(QStringLiteral("SURNAME")).AsString().size(), 50);

    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Отменено"));
    t.Cancel();
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Иванов"));
    QVERIFY(!t.Modified());

    // A pending change is stored when the table closes, not dropped.
    t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("2-34-56"));
    t.SetActive(false);
    QVERIFY(reader.FindKey(2));
    QCOMPARE(reader.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("2-34-56"));
}

// A wrong key is accepted into the field and refused only by Post. The failed Post leaves the row
// in editing, so the key can be set again, tried again and at last given up with Cancel.
void TestDb::editInPlaceRefusesDuplicateAndBlankKey()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    for (int n : {1, 2})
        t.InsertRecord(cardValues(n));
    QVERIFY(t.FindKey(2));
    t.Fields(0).SetAsString(QStringLiteral("1"));
    QVERIFY(errorOf([&] { t.Post(); }).startsWith(QStringLiteral("Key violation")));
    t.Fields(0).SetAsString(QString());
    QCOMPARE(errorOf([&] { t.Post(); }), QStringLiteral("Field 'NUMBER ID' must have a value"));
    // Without this the blank key would still be pending. Cancel brings back card 2 as stored, and
    // the new reader then finds both cards under their old numbers.
    t.Cancel();
    Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    QCOMPARE(reader.RecordCount(), 2);
    QVERIFY(reader.FindKey(2));
}

// The windows go with their cursors when the program ends: a change typed into a grid and
// not stored yet, a new row typed into, are stored then; an untouched new row is not.
void TestDb::pendingChangeStoredWhenCursorGoes()
{
    {
        Table t(QStringLiteral("PRESCARD.DB"));
        t.SetActive(true);
        t.InsertRecord(cardValues(1));
        // Neither Post nor Next follows. The cursor goes at the closing brace and must store the
        // change from there, while the database is still open.
        t.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("2-34-56"));
    }
    {
        Table t(QStringLiteral("PRESCARD.DB"));
        t.SetActive(true);
        // Append starts a new row that exists only in this cursor. Typing the number makes it
        // worth storing; the untouched one in the next block has to vanish without an error,
        // although its key is blank. Hence the count of 2 and not 3.
        t.Append();
        t.Fields(0).SetAsString(QStringLiteral("2"));
    }
    {
        Table t(QStringLiteral("PRESCARD.DB"));
        t.SetActive(true);
        t.Append();
    }
    Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    QCOMPARE(reader.RecordCount(), 2);
    QVERIFY(reader.FindKey(1));
    QCOMPARE(reader.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("2-34-56"));
    QVERIFY(reader.FindKey(2));
}

// A detail shows just the rows whose key equals the named field of the master's current row, and
// it follows each move of the master without being asked. A code with no entry gives an empty
// detail whose fields read as blank.
void TestDb::detailFollowsMaster()
{
    Table nation(QStringLiteral("NATION.DB"));
    nation.SetActive(true);
    nation.InsertRecord({1, QStringLiteral("русский")});
    nation.InsertRecord({2, QStringLiteral("украинец")});

    Table card(QStringLiteral("PRESCARD.DB"));
    card.SetActive(true);
    card.InsertRecord({10, 2});
    card.InsertRecord({20, 1});
    card.InsertRecord({30, 9}); // a code without entry

    Table detail(QStringLiteral("NATION.DB"));
    detail.SetIndexFieldNames(QStringLiteral("NUM"));
    // The detail is declared after its master and so destroyed before it. It is linked before it
    // is opened, so its first set of rows is already limited to the master's current card.
    detail.SetMasterSource(&card);
    detail.SetMasterFields(QStringLiteral("NATIONALITY"));
    detail.SetActive(true);
    QVERIFY(detail.IsEmpty()); // card 30, just added, is current
    card.FindKey(10);
    QCOMPARE(detail.Fields(1).AsString(), QStringLiteral("украинец"));
    QCOMPARE(detail.RecordCount(), 1);
    // The moves pass through the codes in turn: card 10 has code 2, card 20 code 1 and card 30
    // code 9, which no entry carries.
    card.Next();
    QCOMPARE(detail.Fields(1).AsString(), QStringLiteral("русский"));
    card.Last();
    QVERIFY(detail.IsEmpty());
    QCOMPARE(detail.Fields(1).AsString(), QString());
    // A detail that closes and opens again follows the master's current row at once.
    card.First();
    detail.SetActive(false);
    detail.SetActive(true);
    QCOMPARE(detail.Fields(1).AsString(), QStringLiteral("украинец"));

    // A history detail shows the person's rows only, in the order added.
    Table people(QStringLiteral("PRESCARD.DB"));
    people.SetActive(true);
    Table leave(QStringLiteral("OTPUSK1.DB"));
    leave.SetActive(true);
    leave.InsertRecord({20, 1, QStringLiteral("2024")});
    leave.InsertRecord({10, 1, QStringLiteral("2023")});
    leave.InsertRecord({20, 2, QStringLiteral("2025")});
    Table own(QStringLiteral("OTPUSK1.DB"));
    // No index is chosen here, so the link goes by the table's own key, the personnel number in
    // position 0. Of the rows added for 20, 10 and 20, the detail for card 20 shows the first and
    // the last.
    own.SetMasterSource(&people);
    own.SetMasterFields(QStringLiteral("NUMBER ID"));
    own.SetActive(true);
    people.FindKey(20);
    QStringList periods;
    for (own.First(); !own.Eof(); own.Next())
        periods << own.Fields(2).AsString();
    QCOMPARE(periods, QStringList({"2024", "2025"}));
}

// Both cursors work in one program and tell each other of what they store. The other cursor keeps
// its row by key while the row exists, goes to the following one when it is deleted, to the last
// when nothing follows, and takes up the first row added to an empty table.
void TestDb::twoCursorsSeeEachOthersRows()
{
    Table a(QStringLiteral("PRESCARD.DB"));
    Table b(QStringLiteral("PRESCARD.DB"));
    a.SetActive(true);
    b.SetActive(true);
    // Counted as at least one signal per insert, not exactly one, so further notices for the same
    // change are allowed.
    QSignalSpy bContent(&b, &db::Dataset::contentChanged);
    for (int n : {1, 2, 3})
        a.InsertRecord(cardValues(n));
    QVERIFY(bContent.count() >= 3);
    QCOMPARE(b.RecordCount(), 3);
    QVERIFY(b.FindKey(2));

    // A change stored by a is read again by b, which keeps its row.
    QVERIFY(a.FindKey(2));
    a.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
    a.Post();
    QCOMPARE(b.Fields(0).AsInteger(), 2);
    QCOMPARE(b.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));

    // b's row deleted by a: b goes on to the row that follows it.
    a.Delete();
    QCOMPARE(b.Fields(0).AsInteger(), 3);
    QVERIFY(a.FindKey(3));
    a.Delete();
    QCOMPARE(b.Fields(0).AsInteger(), 1);
    a.Delete();
    QVERIFY(b.IsEmpty());
    a.InsertRecord(cardValues(9));
    QCOMPARE(b.Fields(0).AsInteger(), 9);
}

// The rows are changed by SQL from outside, past the cursor's own methods. Searching for card 5
// and going to the first row must both read the file as it is now, even though t was opened before
// and last stood on card 1.
void TestDb::cursorSeesOtherProgramsCommits()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(1));
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral(
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (5, 'Сидоров')"),
         QStringLiteral(
             "UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Кузнецов' WHERE \"NUMBER ID\" = 1")}));
    QVERIFY(t.FindKey(5));
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Сидоров"));
    t.First();
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Кузнецов"));
    QCOMPARE(t.RecordCount(), 2);
}

void TestDb::lockedByOtherProgramFailsClearly()
{
    if (TempAlias::onServer())
        QSKIP("what this tests exists on the embedded file only");
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    OtherProgram other(alias_->databaseFile());
    // BEGIN IMMEDIATE takes the write lock at once and not at the first write. The lock, and the
    // uncommitted card 77, stay until the ROLLBACK below, so the insert tried meanwhile has to
    // fail.
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(other.exec(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (77)")));
    const QString error = errorOf([&] { t.InsertRecord(cardValues(2)); });
    QVERIFY2(error.contains(QStringLiteral("locked by another program")), qPrintable(error));
    // A program that opens the database meanwhile reads it without waiting for that lock.
    db::Database::closeAll();
    Table reader(QStringLiteral("PRESCARD.DB"));
    // In WAL mode readers do not wait for a writer. The opening must therefore not try to write
    // anything itself, and the count below is 0, since card 77 was never committed.
    QCOMPARE(errorOf([&] { reader.SetActive(true); }), QString());
    QCOMPARE(reader.RecordCount(), 0);
    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    // The cursor whose insert failed is used again, although closeAll came in between. The refused
    // insert left nothing behind, so the count is 1 and the same number goes in now.
    t.InsertRecord(cardValues(2));
    QCOMPARE(t.RecordCount(), 1);
}

void TestDb::fileGoneRefusesWrites_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    // The copy has the same contents under the same path but is a different file. It is not enough
    // to check that the path exists; it must still lead to the file that was opened.
    QTest::newRow("replaced by a copy") << true;
}

// Written after its file left the directory, a card would go to a file nobody opens again.
void TestDb::fileGoneRefusesWrites()
{
    if (TempAlias::onServer())
        QSKIP("what this tests exists on the embedded file only");
    QFETCH(bool, replaced);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(1));
    const QString file = alias_->databaseFile();
    const QString moved = alias_->root() + QStringLiteral("/moved.sqlite");
    // An open file stays open when it is renamed, so writes would still succeed and go to
    // moved.sqlite. The engine has to compare the path with what it holds before each write.
    QVERIFY(QFile::rename(file, moved));
    if (replaced)
        QVERIFY(QFile::copy(moved, file));

    // Matches on the fixed middle of the message and leaves out the file's path. The same text is
    // expected of an insert, a delete, a posted change and the start of a transaction.
    const auto refused = [](const QString& error) {
        return error.contains(QStringLiteral("was removed or replaced while the program was "
                                             "running; nothing is written to it"));
    };
    QString error = errorOf([&] { t.InsertRecord(cardValues(2)); });
    QVERIFY2(refused(error), qPrintable(error));
    error = errorOf([&] { t.Delete(); });
    QVERIFY2(refused(error), qPrintable(error));
    t.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
    error = errorOf([&] { t.Post(); });
    QVERIFY2(refused(error), qPrintable(error));
    // The transaction is refused on construction, before any work is done in it, and not only at
    // its commit.
    error = errorOf([&] { db::Transaction transaction(*t.database()); });
    QVERIFY2(refused(error), qPrintable(error));
    // The refused change is still pending; Cancel drops it so that the stored name shows again.
    // Reading goes on working on the open file, only writing is refused.
    t.Cancel();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Иванов"));
}

void TestDb::copyPutOverTheFileRefusesWrites_data()
{
    QTest::addColumn<bool>("rawCopy"); // the backup: the file itself, else a backup made by SQLite
    QTest::addColumn<QString>("checkpoint"); // by another program, after the writes since
    QTest::addColumn<bool>("copied");
    for (const bool rawCopy : {false, true}) {
        // One string carries two things: the text before a comma is the checkpoint mode, and a
        // comma means that another program writes afterwards. With two kinds of backup and copied
        // or kept, this makes 2 x 4 x 2 = 16 rows.
        for (const char* checkpoint : {"", "PASSIVE", "TRUNCATE", "PASSIVE, then a write"}) {
            for (const bool copied : {true, false})
                QTest::addRow("%s, checkpoint %s, %s", rawCopy ? "file copied" : "backup",
                              *checkpoint ? checkpoint : "none", copied ? "copied over" : "kept")
                    << rawCopy << QString::fromLatin1(checkpoint) << copied;
        }
    }
}

// An older copy of the file put over it with cp while the program holds it: device and inode
// stay, and the program's log would mix the two files. The next write is refused, whether or
// not the log was copied into the file in between; without a copy, or with one that puts the
// same bytes back, nothing is refused.
void TestDb::copyPutOverTheFileRefusesWrites()
{
    if (TempAlias::onServer())
        QSKIP("what this tests exists on the embedded file only");
    QFETCH(bool, rawCopy);
    QFETCH(QString, checkpoint);
    QFETCH(bool, copied);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    // These three cards are in the backup. Cards 4 to 7 come after it, so a copy put back really
    // is older than the file.
    for (int number = 1; number <= 3; ++number)
        t.InsertRecord(cardValues(number));
    const QString file = alias_->databaseFile();
    const QString backup = alias_->root() + QStringLiteral("/backup.sqlite");
    OtherProgram other(file);
    if (rawCopy) {
        // Moves the whole log into the main file first. Recent commits may be in the log only, and
        // a plain copy of the main file would lack them.
        QVERIFY(other.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(QFile::copy(file, backup));
    } else {
        // VACUUM INTO writes a newly built database, so its bytes are not those of the main file
        // even where the rows agree. That is why this kind of backup is refused in every case
        // where it is copied over.
        QVERIFY(other.exec(QStringLiteral("VACUUM INTO '%1'").arg(backup)));
    }
    // Writes of this program and of another one after the backup.
    for (int number = 4; number <= 6; ++number)
        t.InsertRecord(cardValues(number));
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (1, 'другая программа')")}));
    // This program writes once more after the other one did. What it remembers of the file must
    // take in commits that were not its own, or the next check would mistake them for a
    // replacement.
    t.InsertRecord(cardValues(7));
    // "PASSIVE, then a write" gives PASSIVE here. A checkpoint copies log pages into the main
    // file, so from then on that file differs from a plain copy taken before.
    if (!checkpoint.isEmpty())
        QVERIFY(other.exec(
            QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(checkpoint.section(u',', 0, 0))));
    // Another copy of the program writes after a whole checkpoint, beginning the log anew,
    // and advances the sequence as every copy does.
    if (checkpoint.contains(u','))
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("BEGIN IMMEDIATE"),
             QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (2, 'ещё одна')"),
             QStringLiteral("PRAGMA user_version = 1000"), QStringLiteral("COMMIT")}));
    if (copied) {
        // Read completely before the target is opened, since O_TRUNC empties the file at once. The
        // file is not removed and made anew, which would give it another inode and be the case of
        // fileGoneRefusesWrites.
        QFile source(backup);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // As cp does it: the same file, emptied and written again.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    const QString error = errorOf([&] { t.InsertRecord(cardValues(8)); });
    // A copy of the file itself with nothing copied into the file since is the same bytes
    // again: nothing changed, nothing is lost.
    if (!copied || (rawCopy && checkpoint.isEmpty())) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // All eight cards must be there, those of the backup, those written after it and the one
        // just added, and the file must be sound as SQLite itself judges it.
        for (int number = 1; number <= 8; ++number)
            QVERIFY(t.FindKey(number));
        QSqlQuery check(other.connection());
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        return;
    }
    // The message has to tell the user what to do as well. Starting the program again is the way
    // out, because the refusal holds for as long as this one runs.
    QVERIFY2(error.contains(QStringLiteral("was replaced from outside")) &&
                 error.contains(QStringLiteral("Start the program again")),
             qPrintable(error));
    // And so is every write after it.
    QVERIFY(errorOf([&] { t.Delete(); }).contains(QStringLiteral("replaced from outside")));
    QVERIFY(errorOf([&] {
                db::Transaction transaction(*t.database());
            }).contains(QStringLiteral("replaced from outside")));
}

// A transaction whose commit fails (the disk is full) stores nothing, and the cursors and
// the writes after it go on from what the file holds.
void TestDb::failedCommitStoresNothing()
{
    if (TempAlias::onServer())
        QSKIP("what this tests exists on the embedded file only");
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    t.InsertRecord(cardValues(1));
    {
        // Within the transaction the cursor sees its own uncommitted card, so it counts 2 here.
        // After the failed commit it must go back to 1 without being reopened.
        db::Transaction transaction(*t.database());
        t.InsertRecord(cardValues(2));
        QCOMPARE(t.RecordCount(), 2);
        // No file may grow now, so the commit cannot write the new row out.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The signal is ignored first because its default action ends the process; ignored, it
        // lets the write fail with an error that SQLite can report. The old limit is kept in order
        // to be put back.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit full = old;
        // Only the soft limit is lowered, since a process may raise that again up to its hard
        // limit. A limit of one byte makes any write further into a file fail.
        full.rlim_cur = 1;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const QString error = errorOf([&] { transaction.commit(); });
        // Limit and handler are restored before the result is checked. QVERIFY2 returns from the
        // function on failure, and the rest of the run, its log output included, would otherwise
        // go on under the limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY2(!error.isEmpty(), "the failed commit was reported as done");
    }
    QCOMPARE(t.RecordCount(), 1);
    QVERIFY(!t.FindKey(2));
    t.InsertRecord(cardValues(3));

    // Read through a separate connection, so the numbers come from what was committed and not from
    // anything the program still holds: 1 from before, 3 from after, and no 2.
    OtherProgram other(alias_->databaseFile());
    QSqlQuery q(other.connection());
    QVERIFY(q.exec(QStringLiteral("SELECT \"NUMBER ID\" FROM \"PRESCARD.DB\" ORDER BY 1")));
    QList<int> stored;
    while (q.next())
        stored << q.value(0).toInt();
    // The extra parentheses keep the comma inside the braces from being taken as the end of a
    // macro argument.
    QCOMPARE(stored, (QList<int>{1, 3}));
}

void TestDb::queryFiltersAndSnapshots()
{
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    // POL is the value in position 9: 1, 2, 1 for the three cards. Position 10 differs as well, so
    // a filter that used the wrong column would give another count.
    t.InsertRecord({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, QStringLiteral("Иванов")});
    t.InsertRecord({2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, QStringLiteral("Иванова")});
    t.InsertRecord({3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, QStringLiteral("Петров")});

    db::Query q;
    q.SetTable(QStringLiteral("PRESCARD.DB"));
    q.SetColumns({QStringLiteral("NUMBER ID"), QStringLiteral("NAME"), QStringLiteral("POL")});
    // A row must meet all the conditions. Card 2 fails on POL and card 3 on the name, which leaves
    // card 1, although the pattern alone would also let Иванова through.
    q.SetConditions({{QStringLiteral("NUMBER ID"), db::Condition::Op::Greater, 0},
                     {QStringLiteral("POL"), db::Condition::Op::Equal, 1},
                     {QStringLiteral("NAME"), db::Condition::Op::Like, QStringLiteral("Иван%")}});
    QCOMPARE(errorOf([&] { q.RecordCount(); }),
             QStringLiteral("Cannot perform this operation on a closed dataset"));
    q.SetActive(true);
    QCOMPARE(q.FieldCount(), 3);
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Иванов"));
    // The rows of a query cannot be edited: setting a field is an error, and changes have to go
    // through a Table.
    QVERIFY(!errorOf([&] { q.Fields(1).SetAsString(QStringLiteral("x")); }).isEmpty());

    // The result is a snapshot until the query runs again.
    t.InsertRecord({4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, QStringLiteral("Иваненко")});
    QCOMPARE(q.RecordCount(), 1);
    q.SetActive(false);
    q.SetActive(true);
    // The second run finds cards 1 and 4. The snapshot is renewed by closing and opening, not by
    // the insert itself.
    QCOMPARE(q.RecordCount(), 2);

    // Distinct rows only.
    db::Query sexes;
    sexes.SetTable(QStringLiteral("PRESCARD.DB"));
    sexes.SetColumns({QStringLiteral("POL")});
    sexes.SetActive(true);
    // Four cards hold just two different values of POL. With only that column selected equal rows
    // fall together, so RecordCount counts distinct rows and not cards.
    QCOMPARE(sexes.RecordCount(), 2);

    // An unknown field in a condition comes to light when the query is opened, not when the
    // condition is set, and the query stays closed.
    db::Query bad;
    bad.SetTable(QStringLiteral("PRESCARD.DB"));
    bad.SetConditions({{QStringLiteral("NOSUCH"), db::Condition::Op::Equal, 1}});
    QCOMPARE(errorOf([&] { bad.SetActive(true); }), QStringLiteral("Field 'NOSUCH' not found"));
    QVERIFY(!bad.Active());
}

void TestDb::queryReadInSteps()
{
    // A result made by its first step and grown by the others is numbered on from its last row
    // each time: the same rows in the same places as a result made at once, and its count.
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    // 3 and 26 share no factor, so n * 3 % 26 yields each number from 1 to 25 once but out of
    // order: 3, 6, 9 and on to 24, then 1. Every third card is a Петров, 8 in all, which leaves 17
    // matches.
    for (int n = 1; n <= 25; ++n)
        t.InsertRecord({n * 3 % 26, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,
                        n % 3 == 0 ? QStringLiteral("Петров") : QStringLiteral("Иванов")});
    // Reads the key of each row fetched so far. The 100 lies above any count in this test, and
    // RowsAt gives just the rows there are.
    const auto numbers = [](db::Query& query) {
        QList<int> found;
        for (const db::RowData& row : query.RowsAt(0, 100))
            found << row.values.value(0).toInt();
        return found;
    };
    // A step of 0 reads the whole result on opening. Any other step limits how much each reading
    // takes, and FetchMore then continues from where the last one stopped.
    const auto opened = [](db::Query& query, int step) {
        query.SetTable(QStringLiteral("PRESCARD.DB"));
        query.SetColumns({QStringLiteral("NUMBER ID"), QStringLiteral("NAME")});
        query.SetConditions(
            {{QStringLiteral("NUMBER ID"), db::Condition::Op::Greater, 0},
             {QStringLiteral("NAME"), db::Condition::Op::Like, QStringLiteral("%ИВАН%")}});
        query.SetStep(step);
        query.SetActive(true);
    };
    db::Query whole;
    opened(whole, 0);
    QCOMPARE(whole.RecordCount(), 17);
    db::Query stepped;
    opened(stepped, 4);
    QVERIFY(stepped.RecordCount() <= 4);
    int steps = 1;
    while (stepped.FetchMore()) {
        ++steps;
        // After each step the result so far must be exactly the beginning of the whole one: no row
        // missing, doubled or moved at the seam between two steps.
        QCOMPARE(numbers(stepped), numbers(whole).mid(0, stepped.RecordCount()));
    }
    // The step counts cards looked at, not matches found: 25 cards by 4 make 6 full steps and one
    // for the last card, 7 in all. Counted by the 17 matches it would have been 5.
    QCOMPARE(steps, 25 / 4 + 1);
    QCOMPARE(stepped.RecordCount(), 17);
    QCOMPARE(numbers(stepped), numbers(whole));
    // Run again, the result is made anew and counted again.
    t.InsertRecord({30, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, QStringLiteral("Иваненко")});
    // The rows of the first run must be dropped and not added to. Card 30 matches the pattern too,
    // so the count rises from 17 to 18, and it comes last by key.
    stepped.Reopen(4);
    while (stepped.FetchMore()) {
    }
    QCOMPARE(stepped.RecordCount(), 18);
    QCOMPARE(numbers(stepped).last(), 30);
}

void TestDb::queryLikePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");

    // The names that are not blank. The test stores one more card with an empty name, which even
    // the lone percent sign must not find.
    const QStringList all{"Иванов", "Петров", "Ван Дер", "a*b?[c]", "Ёлкин", "Елкин", "Smith"};
    QTest::newRow("any run") << "%ов" << QStringList{"Иванов", "Петров"};
    QTest::newRow("one character") << "Петр_в" << QStringList{"Петров"};
    // The underscore stands for one character, not one byte: Ё and Е each take two bytes in UTF-8.
    QTest::newRow("one character is one letter") << "_лкин" << QStringList{"Ёлкин", "Елкин"};
    QTest::newRow("Cyrillic case ignored") << "иванов" << QStringList{"Иванов"};
    QTest::newRow("capitals find small letters") << "%ИВАН%" << QStringList{"Иванов"};
    QTest::newRow("Latin case ignored") << "SMITH" << QStringList{"Smith"};
    QTest::newRow("ё is not е") << "ёлкин" << QStringList{"Ёлкин"};
    QTest::newRow("е is not ё") << "ЕЛКИН" << QStringList{"Елкин"};
    QTest::newRow("blanks match themselves") << "% %" << QStringList{"Ван Дер"};
    QTest::newRow("two blanks are not one") << "Ван  Дер" << QStringList{};
    QTest::newRow("a trailing blank counts") << "Ван Дер " << QStringList{};
    // Star, question mark and brackets stand for themselves. Case is ignored here as elsewhere, so
    // the capitals in the pattern still find the small letters.
    QTest::newRow("glob characters are plain") << "A*B?[C]" << QStringList{"a*b?[c]"};
    QTest::newRow("star is not a wildcard") << "a*" << QStringList{};
    QTest::newRow("brackets are not a set") << "[ИП]%" << QStringList{};
    QTest::newRow("text as typed, no wildcards added") << "Иван" << QStringList{};
    QTest::newRow("percent alone, blank names left out") << "%" << all;
}

void TestDb::queryLikePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    Table t(QStringLiteral("PRESCARD.DB"));
    t.SetActive(true);
    int n = 0;
    for (const char* name :
         {"Иванов", "Петров", "Ван Дер", "a*b?[c]", "Ёлкин", "Елкин", "Smith", ""}) {
        // 14 values reach just as far as NAME in position 13. The other fields stay null, and the
        // key in position 0 is counted up from 1.
        QVariantList v(14);
        v[0] = ++n;
        v[13] = QString::fromUtf8(name);
        t.InsertRecord(v);
    }
    db::Query q;
    q.SetTable(QStringLiteral("PRESCARD.DB"));
    q.SetColumns({QStringLiteral("NAME")});
    q.SetConditions({{QStringLiteral("NAME"), db::Condition::Op::Like, pattern}});
    q.SetActive(true);
    QStringList found;
    for (q.First(); !q.Eof(); q.Next())
        found << q.Fields(0).AsString();
    // Only which names are found is compared, not their order, so both lists are sorted the same
    // way first.
    found.sort();
    names.sort();
    QCOMPARE(found, names);
}

// Unlike a table, a query keeps labels and widths when it is closed and run again. That holds for
// settings made by column name before the first opening and for those made on a field while the
// query is open.
void TestDb::queryKeepsDisplaySettings()
{
    db::Query q;
    q.SetTable(QStringLiteral("PRESCARD.DB"));
    q.SetColumns({QStringLiteral("NUMBER ID"), QStringLiteral("NAME")});
    q.SetColumnDisplay(QStringLiteral("NUMBER ID"), {QStringLiteral("Табельный номер"), 15, true});
    q.SetActive(true);
    QCOMPARE(q.Fields(0).DisplayLabel(), QStringLiteral("Табельный номер"));
    QCOMPARE(q.Fields(0).DisplayWidth(), 15);
    q.Fields(1).SetDisplayLabel(QStringLiteral("Фамилия"));
    q.SetActive(false);
    q.SetActive(true);
    QCOMPARE(q.Fields(0).DisplayLabel(), QStringLiteral("Табельный номер"));
    QCOMPARE(q.Fields(1).DisplayLabel(), QStringLiteral("Фамилия"));
    // Changing only the label leaves the width alone: NAME still has its default of 25, the size
    // of the field.
    QCOMPARE(q.Fields(1).DisplayWidth(), 25);
}

// Runs the tests with an application object but no GUI, so no display is needed. The generated
// file included after it holds the meta-object code, which Q_OBJECT needs when its class is
// declared in a source file.
QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
