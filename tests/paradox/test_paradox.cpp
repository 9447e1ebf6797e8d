// The Paradox table reader on real table files: every field kind against known values, blank
// values, formatted memos, code pages, Paradox 3.0, a table without its memo file, an encrypted
// table, and damaged copies, which must end in an error and never in a crash or an endless loop.
#include "paradox/Reader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using paradox::FieldType;

namespace
{

// KARTOTEKA_TEST_DATA must be a macro that expands to a string literal, because it is joined to
// "/paradox/" at compile time. The name is added with its case as given, which matters on file
// systems that tell FILMS.DB from films.db.
QString dataPath(const QString& name)
{
    return QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/") + name;
}

// A file that can't be opened ends the whole run through qFatal, so callers can cut and patch the
// bytes without handling a failed open.
QByteArray contents(const QString& name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(name));
    return file.readAll();
}

// What one pass over a table gave. The rows are copies in the order the reader delivered them, so
// a test can index them after the buffers or the TableFile are gone.
struct Read {
    paradox::Header header;
    std::vector<paradox::Row> rows;
    QStringList warnings;
};

// Reads a table held in memory, which lets a test damage it first. An empty mb stands for a table
// without memo contents. The name matters although no file is opened: errors and warnings are
// expected to start with it. If either step throws, the rows gathered so far are lost with the
// result.
Read readBuffers(const QByteArray& db, const QByteArray& mb, const QString& name,
                 paradox::ReadOptions options = {})
{
    Read out;
    out.header = paradox::readHeader(db, name, options);
    paradox::readRows(
        db, mb, out.header, options,
        [&](const paradox::Row& row) {
            // True asks for the next row; false would end the reading, as stopsWhenAsked() shows.
            out.rows.push_back(row);
            return true;
        },
        &out.warnings);
    return out;
}

// Reads a table from disk. Only the table's path is given, so the memo values that tests compare
// depend on TableFile finding the memo file by itself.
Read readFile(const QString& name, paradox::ReadOptions options = {})
{
    Read out;
    // The options go in twice, here and to readRows() below, so that the header and the rows are
    // read under the same settings.
    paradox::TableFile file(dataPath(name), options);
    out.header = file.header();
    file.readRows(
        options,
        [&](const paradox::Row& row) {
            out.rows.push_back(row);
            return true;
        },
        &out.warnings);
    return out;
}

// The field's type goes along with the value, since valueText() takes both to form the text. A row
// the reader did not deliver makes at() throw instead of reading past the end of the vector.
QString text(const Read& read, std::size_t row, std::size_t field)
{
    return paradox::valueText(read.rows.at(row).at(field), read.header.fields.at(field).type);
}

// Runs a step and gives the text of the paradox::Error it threw. An empty result means there was
// none, which then fails the caller's check for a word in the message. Other exceptions pass
// through and fail the test.
QString errorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const paradox::Error& error) {
        return error.text();
    }
    return {};
}

// Reads a whole table from buffers; an error is fine, anything else is the test's failure.
void readOrRefuse(const QByteArray& db, const QByteArray& mb)
{
    try {
        readBuffers(db, mb, QStringLiteral("DAMAGED.DB"));
    } catch (const paradox::Error& error) {
        // The error must name the table. A failed check returns only from this helper, so the
        // calling loop goes on with its next copy while the test is already marked as failed.
        QVERIFY(error.text().startsWith(QLatin1String("DAMAGED.DB: ")));
    }
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name without it. The tests share no members; each one reads its
// own copy of the files.
class TestParadox : public QObject
{
    Q_OBJECT

private slots:
    void fieldKinds_data();
    void fieldKinds();
    void blankValuesAreNull();
    void memoAndGraphicFromMemoFile();
    void formattedMemoKeepsItsPlainText();
    void formattedMemoNotUnderstoodIsWarned_data();
    void formattedMemoNotUnderstoodIsWarned();
    void paradox3WithoutCodePage();
    void headerCodePageOverridden();
    void tableWithoutMemoFile();
    void encryptedTableRefused();
    void stopsWhenAsked();
    void brokenChainNamesTheBlock();
    void truncatedCopiesNeverCrash();
    void bitFlippedCopiesNeverCrash();
};

// Rows and fields count from zero. The type travels as an int and is compared as one in
// fieldKinds(). An empty expected text stands for a blank value.
void TestParadox::fieldKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // The expected text is built from a plain literal, which QString decodes as UTF-8; that is how
    // the "ô" in the code page 437 row comes through.
    const auto add = [](const char* tag, const char* file, int row, int field, FieldType type,
                        const QString& expected) {
        QTest::newRow(tag) << QString::fromLatin1(file) << row << field << int(type) << expected;
    };
    add("autoincrement", "long.db", 1, 0, FieldType::AutoIncrement, "2");
    add("long", "long.db", 2, 1, FieldType::Long, ""); // blank in the third row
    add("long value", "long.db", 0, 1, FieldType::Long, "1");
    add("short", "FILMS.DB", 0, 2, FieldType::Short, "15");
    add("number", "FILMS.DB", 0, 5, FieldType::Number, "1934");
    add("currency", "FILMS.DB", 35, 7, FieldType::Currency, "2.5");
    add("alpha", "FILMS.DB", 0, 1, FieldType::Alpha, "It Happened One Night");
    add("date", "date4.db", 0, 0, FieldType::Date, "01.01.2018");
    add("date later", "date4.db", 1, 0, FieldType::Date, "01.02.2018");
    add("logical true", "logical.db", 0, 0, FieldType::Logical, "true");
    add("logical false", "logical.db", 1, 0, FieldType::Logical, "false");
    add("time", "time.db", 2, 0, FieldType::Time, "03:00:03");
    add("timestamp", "timestamp.db", 1, 0, FieldType::Timestamp, "01.02.2020 01:00:01");
    // Field 0 prints two decimals even for zero ("0.00") and field 1 prints none ("-1"), so the
    // number of decimals must come from the field and not from the value.
    add("bcd two decimals", "bcd.db", 0, 0, FieldType::Bcd, "1.23");
    add("bcd negative", "bcd.db", 1, 0, FieldType::Bcd, "-1.23");
    add("bcd zero", "bcd.db", 2, 0, FieldType::Bcd, "0.00");
    add("bcd whole negative", "bcd.db", 1, 1, FieldType::Bcd, "-1");
    add("alpha 437", "MEMBRE.DB", 2, 11, FieldType::Alpha, "22 rue Raymond Patenôtre");
    // These 12 characters fit into the 240-byte leader kept in the record, unlike the long value
    // of the same table in memoAndGraphicFromMemoFile().
    add("memo in leader", "memo.db", 1, 1, FieldType::Memo, "01234567890\n");
    add("date 1996", "CUSTOMER.DB", 0, 9, FieldType::Date, "02.02.1996");
    add("formatted memo", "fmemo.db", 0, 1, FieldType::FormattedMemo, "123");
}

// The type is compared before the text, so that a field taken for another kind is reported as such
// and not as an odd value.
void TestParadox::fieldKinds()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, field);
    QFETCH(int, type);
    QFETCH(QString, expected);
    const Read read = readFile(file);
    QCOMPARE(int(read.header.fields.at(field).type), type);
    QCOMPARE(text(read, row, field), expected);
}

// The texts in fieldKinds() can't tell a null from an empty string, so the values themselves are
// asked here.
void TestParadox::blankValuesAreNull()
{
    const Read longs = readFile(QStringLiteral("long.db"));
    // Guards the unchecked indexing below: a failed QCOMPARE leaves the test before rows[2] is
    // touched.
    QCOMPARE(longs.rows.size(), std::size_t(3));
    QVERIFY(longs.rows[2][1].isNull());
    // Field 0 of the same row still reads 3, so the blank belongs to its field and not to the
    // whole row.
    QCOMPARE(longs.rows[2][0].toInt(), 3);
    const Read times = readFile(QStringLiteral("time.db"));
    QVERIFY(times.rows[1][0].isNull());
    const Read stamps = readFile(QStringLiteral("timestamp.db"));
    QVERIFY(stamps.rows[0][0].isNull());
    // A short of value 0 is no blank.
    const Read members = readFile(QStringLiteral("MEMBRE.DB"));
    // Pins down which column is meant, so that the zero below is not found in some other field.
    QCOMPARE(members.header.fields[5].name, QStringLiteral("Sexe"));
    QVERIFY(!members.rows[0][5].isNull());
    QCOMPARE(members.rows[0][5].toInt(), 0);
}

void TestParadox::memoAndGraphicFromMemoFile()
{
    const Read memo = readFile(QStringLiteral("memo.db"));
    // Size, start and end are checked together: a value cut off at its leader fails the size, and
    // one continued from the wrong place fails the end.
    const QString long_ = memo.rows[0][1].toString();
    QCOMPARE(long_.size(), 555); // beyond its 240-byte leader
    QVERIFY(long_.startsWith(QLatin1String("012345678900123456789")));
    QVERIFY(long_.endsWith(QLatin1String("7890\n")));

    const Read graphic = readFile(QStringLiteral("graphic240.db"));
    const QByteArray picture = graphic.rows[0][1].toByteArray();
    // A Windows bitmap begins with "BM", so this shows that the prefix was taken off the front;
    // the size below shows that nothing else went with it.
    QVERIFY(picture.startsWith("BM"));
    QCOMPARE(picture.size(), 20078); // the picture without its 8-byte prefix

    const Read customers = readFile(QStringLiteral("CUSTOMER.DB"));
    QCOMPARE(customers.rows.size(), std::size_t(20));
    QVERIFY(customers.rows[3][8].toString().contains(QLatin1String("The PARADOX File Structure")));
    QVERIFY(customers.warnings.isEmpty());
}

void TestParadox::formattedMemoKeepsItsPlainText()
{
    // 726 bytes in the memo file: the text's 560 bytes, five lines, between the formatting.
    const Read read = readFile(QStringLiteral("fmemo.db"));
    QCOMPARE(read.rows.size(), std::size_t(2));
    QVERIFY2(read.warnings.isEmpty(), qPrintable(read.warnings.join(u'\n')));
    // Eleven characters ten times make 110, the line end makes 112, and five such lines make the
    // 560 characters compared below.
    const QString expected =
        (QStringLiteral("01234567890").repeated(10) + QStringLiteral("\r\n")).repeated(5);
    QCOMPARE(read.rows[1][1].toString().size(), 560);
    QCOMPARE(read.rows[1][1].toString(), expected);
    QCOMPARE(read.rows[1][0].toInt(), 2);
}

void TestParadox::formattedMemoNotUnderstoodIsWarned_data()
{
    // The first value's bytes lie at 0x1150 of the memo file: the lead's mark (7), then the
    // text's length (4: "123" and its zero byte).
    QTest::addColumn<int>("at");
    // Each QByteArray that holds a zero byte needs its explicit length, as a plain literal would
    // end at that byte. The rich text row is 16 bytes long and so covers both the mark at 0x1150
    // and the length at 0x1154.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("another lead mark") << 0x1150 << QByteArray("\x08", 1);
    QTest::addRow("rich text") << 0x1150 << QByteArray("{\\rtf1\\ansi 123}");
    // The length is stored low byte first, so FF 00 makes it 255, far more than the value holds.
    // The next rows miss the right length of 4 by just one on either side.
    QTest::addRow("text past the value") << 0x1154 << QByteArray("\xff\x00", 2);
    QTest::addRow("length short of the text's end") << 0x1154 << QByteArray("\x03", 1);
    QTest::addRow("length past the text's end") << 0x1154 << QByteArray("\x05", 1);
    QTest::addRow("no length") << 0x1154 << QByteArray("\x00", 1);
}

void TestParadox::formattedMemoNotUnderstoodIsWarned()
{
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QByteArray mb = contents(QStringLiteral("fmemo.mb"));
    // As many bytes are replaced as are put in, so the file keeps its size and the second value
    // stays where the table's record points.
    mb.replace(at, bytes.size(), bytes);
    const Read read = readBuffers(contents(QStringLiteral("fmemo.db")), mb, "FMEMO.DB");
    QCOMPARE(read.rows.size(), std::size_t(2));
    QVERIFY(read.rows[0][1].isNull());
    QCOMPARE(read.rows[0][0].toInt(), 1);
    // The other value is still read.
    QVERIFY(read.rows[1][1].toString().startsWith(QLatin1String("01234567890012")));
    // The whole list is compared, so a second warning for the same value would fail too. Offset
    // 0x1150 is 4432, which lies in block 1 when blocks of 4096 bytes are counted from zero.
    QCOMPARE(read.warnings,
             QStringList{QStringLiteral("FMEMO.DB: поле FMEMO: значение форматированного "
                                        "мемо-поля (блок 1) не удалось разобрать; такие значения "
                                        "поля читаются пустыми")});
}

void TestParadox::paradox3WithoutCodePage()
{
    const Read films = readFile(QStringLiteral("FILMS.DB"));
    QCOMPARE(films.header.versionText(), QStringLiteral("3.0"));
    // Zero stands for a header that names no code page; the texts must still be readable without
    // an override.
    QCOMPARE(films.header.codePage, 0);
    QCOMPARE(films.rows.size(), std::size_t(36));
    QCOMPARE(films.header.fields.size(), std::size_t(9));
    QCOMPARE(films.header.fields[0].name, QStringLiteral("Film #"));
    QCOMPARE(text(films, 35, 1), QStringLiteral("Taxi Driver"));
}

void TestParadox::headerCodePageOverridden()
{
    // The header names code page 936, but the text is 1251.
    const QString refused = errorOf([] { readFile(QStringLiteral("NOTE1251.DB")); });
    QVERIFY2(refused.contains(QLatin1String("936")) &&
                 refused.contains(QLatin1String("--codepage")),
             qPrintable(refused));
    // The override changes how the texts are decoded, not what the header reports: codePage below
    // is still 936.
    const Read notes = readFile(QStringLiteral("NOTE1251.DB"), {1251});
    QCOMPARE(notes.header.codePage, 936);
    QCOMPARE(notes.rows.size(), std::size_t(2));
    QCOMPARE(notes.rows[1][1].toString(),
             QStringLiteral("Удивительное устройство USB-флешки Kingston DataTraveler"));
    QCOMPARE(notes.rows[1][0].toInt(), 2);
    // Read as 866 the same bytes give other letters.
    const Read wrong = readFile(QStringLiteral("NOTE1251.DB"), {866});
    QVERIFY(wrong.rows[1][1].toString() != notes.rows[1][1].toString());
}

void TestParadox::tableWithoutMemoFile()
{
    const Read members = readFile(QStringLiteral("MEMBRE.DB"));
    QCOMPARE(members.rows.size(), std::size_t(6));
    QCOMPARE(members.header.fields.size(), std::size_t(92));
    QCOMPARE(text(members, 0, 3), QStringLiteral("LEMAITRE"));
    // One warning for each field that needs the memo file, however many rows it has.
    QStringList needing;
    // The expected warnings are worked out from the header, so the test needs no list of field
    // names of its own.
    for (const auto& field : members.header.fields) {
        if (paradox::isBlobType(field.type))
            needing << field.name;
    }
    // Without this check, a table with no such field and no warnings would pass for the wrong
    // reason.
    QVERIFY(!needing.isEmpty());
    // One warning for each row would give six times as many. With the counts equal, the loop below
    // only has to find each field's name. The colon in its pattern keeps a short name from
    // matching a longer one that begins with it.
    QCOMPARE(members.warnings.size(), needing.size());
    for (const QString& name : needing)
        QVERIFY(!members.warnings.filter(QStringLiteral("поле %1:").arg(name)).isEmpty());
}

void TestParadox::encryptedTableRefused()
{
    // The refusal may come from the constructor or from readRows(); errorOf() catches both, as
    // readFile() runs them in one step.
    const QString message = errorOf([] { readFile(QStringLiteral("encrypted.db")); });
    QVERIFY2(message.startsWith(QLatin1String("encrypted.db: ")) &&
                 message.contains(QStringLiteral("зашифрована")),
             qPrintable(message));
}

void TestParadox::stopsWhenAsked()
{
    paradox::TableFile films(dataPath(QStringLiteral("FILMS.DB")));
    int seen = 0;
    // The callback returns false on the fifth row. That row has been delivered and counts, so the
    // result is 5 and not 4. The null pointer means that no warnings are collected.
    const qint64 read = films.readRows(
        {}, [&](const paradox::Row&) { return ++seen < 5; }, nullptr);
    QCOMPARE(read, 5);
    QCOMPARE(seen, 5);
}

void TestParadox::brokenChainNamesTheBlock()
{
    const QByteArray films = contents(QStringLiteral("FILMS.DB"));
    // Taken from the intact table, so that the block positions hold for each damaged copy.
    const paradox::Header header = paradox::readHeader(films, QStringLiteral("FILMS.DB"));
    // Blocks count from 1 and follow the header directly: block 1 starts at headerSize, block 3 at
    // headerSize + 2 * blockSize. Each begins with the two-byte number of the next block, low byte
    // first.
    const auto blockAt = [&](int block) {
        return header.headerSize + (block - 1) * header.blockSize;
    };

    QByteArray loop = films;
    loop[blockAt(2)] = 1; // block 2 leads back to block 1
    loop[blockAt(2) + 1] = 0;
    QString message = errorOf([&] { readBuffers(loop, {}, QStringLiteral("FILMS.DB")); });
    QVERIFY2(message.contains(QStringLiteral("в блоке 1:")), qPrintable(message));

    // Leaves 100 bytes of block 3, so the block begins inside the file but is not whole. Blocks 1
    // and 2 are intact, and the error must name the third.
    const QByteArray cut = films.left(blockAt(3) + 100);
    message = errorOf([&] { readBuffers(cut, {}, QStringLiteral("FILMS.DB")); });
    QVERIFY2(message.startsWith(QLatin1String("FILMS.DB: ")) &&
                 message.contains(QStringLiteral("в блоке 3:")),
             qPrintable(message));

    QByteArray beyond = films;
    // Only the low byte changes, so the link is at least 240 whatever its high byte holds.
    beyond[blockAt(1)] = char(0xF0); // the first block leads to a block far past the end
    message = errorOf([&] { readBuffers(beyond, {}, QStringLiteral("FILMS.DB")); });
    QVERIFY2(message.contains(QStringLiteral("за концом файла")), qPrintable(message));

    // Cuts the memo file 104 bytes into its second 4096 bytes. The table itself is whole, so the
    // error must speak of the memo file.
    QByteArray memoCut = contents(QStringLiteral("memo.mb")).left(4200);
    message =
        errorOf([&] { readBuffers(contents(QStringLiteral("memo.db")), memoCut, "MEMO.DB"); });
    QVERIFY2(message.contains(QStringLiteral("файла мемо-полей")), qPrintable(message));
}

void TestParadox::truncatedCopiesNeverCrash()
{
    // Every seventh length is tried, from the empty buffer on, so the cuts fall at shifting places
    // inside headers, records and block links. No memo contents are passed here; the loop below
    // cuts those on their own against a whole table.
    for (const char* name : {"FILMS.DB", "CUSTOMER.DB", "memo.db", "MEMBRE.DB"}) {
        const QByteArray db = contents(QString::fromLatin1(name));
        for (qsizetype size = 0; size < db.size(); size += 7)
            readOrRefuse(db.left(size), {});
    }
    const QByteArray db = contents(QStringLiteral("CUSTOMER.DB"));
    const QByteArray mb = contents(QStringLiteral("CUSTOMER.MB"));
    for (qsizetype size = 0; size < mb.size(); size += 61)
        readOrRefuse(db, mb.left(size));
}

void TestParadox::bitFlippedCopiesNeverCrash()
{
    // A fixed seed gives the same flips on each run, so a failure can be repeated.
    QRandomGenerator random(1996);
    const std::pair<const char*, const char*> tables[] = {
        {"FILMS.DB", nullptr},  {"CUSTOMER.DB", "CUSTOMER.MB"},
        {"bcd.db", nullptr},    {"graphic240.db", "graphic240.mb"},
        {"long.db", nullptr},   {"timestamp.db", nullptr},
        {"MEMBRE.DB", nullptr}, {"fmemo.db", "fmemo.mb"},
    };
    for (const auto& [dbName, mbName] : tables) {
        const QByteArray db = contents(QString::fromLatin1(dbName));
        const QByteArray mb = mbName ? contents(QString::fromLatin1(mbName)) : QByteArray();
        for (int round = 0; round < 400; ++round) {
            // Each round starts from intact copies, so the damage does not add up: at most four
            // bits differ in the table and four in the memo file.
            QByteArray badDb = db;
            QByteArray badMb = mb;
            for (int flips = 0; flips < 4; ++flips) {
                // Mostly the header and the first blocks, where lengths and links live.
                const qsizetype limit = std::min<qsizetype>(db.size(), 4096 + 2048);
                // XOR with a single set bit flips just that bit, the top one included. Two flips
                // can hit the same bit and undo each other, which does no harm here.
                badDb[random.bounded(limit)] ^= char(1 << random.bounded(8));
                if (!badMb.isEmpty())
                    badMb[random.bounded(std::min<qsizetype>(badMb.size(), 8192))] ^=
                        char(1 << random.bounded(8));
            }
            readOrRefuse(badDb, badMb);
        }
    }
}

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestParadox)
#include "test_paradox.moc"
