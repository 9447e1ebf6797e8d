// kartoteka-db run as a user runs it: imports of Paradox tables and CSV files into a temporary
// alias, the export round trip, backup, check, the command line and its manual page.
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "support/JournalFilterCases.h"
#include "support/LiveChild.h"
#include "support/ParadoxWriter.h"
#include "support/TempAlias.h"
#include "support/TestServer.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using paradox::FieldType;

namespace
{

using Run = ToolRun;

// The child process inherits this process's environment, so the XDG variables that TempAlias set
// lead the tool to the test's own alias and database.
Run kartotekaDb(const QStringList& args)
{
    return runTool(QStringLiteral(KARTOTEKA_DB_TOOL), args);
}

// Whether the process has a handler of its own for the signal (the caught set in /proc).
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // SigCgt is a hexadecimal mask in which bit n-1 stands for signal n. SIGINT is 2: a mask
        // of 4002 shifted right by 1 gives 2001, whose lowest bit is set, so the signal is caught.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// The layout of a known table as a legacy file has it: numbers long or short, text alpha.
std::vector<ParadoxWriter::Field> legacyFields(const char* table)
{
    // Built from the program's own table definition, so a file written with it matches the table
    // field by field; tests that need a difference change the returned list before they write.
    std::vector<ParadoxWriter::Field> out;
    for (const db::FieldDef& field : db::findTable(QString::fromLatin1(table))->fields) {
        const FieldType type = field.kind == db::FieldKind::Text    ? FieldType::Alpha
                               : field.kind == db::FieldKind::Int16 ? FieldType::Short
                                                                    : FieldType::Long;
        // A Paradox alpha field holds at most 255 characters, so a longer text field is declared
        // with 255.
        out.push_back({QString::fromUtf8(field.name), type, std::min(field.size, 255)});
    }
    return out;
}

// One row in the 52-field card layout, used for PRESCARD.DB and PERSCARD.DB alike. Values not set
// here are invalid QVariants and reach the database as nulls; a test that needs an odd value
// changes the returned list by position.
std::vector<QVariant> card(int number, const QString& name, const QString& surname = {})
{
    std::vector<QVariant> values(52);
    values[0] = number;
    values[1] = 3;     // NATIONALITY
    values[9] = 2;     // POL
    values[13] = name; // NAME
    values[14] = surname;
    values[21] = 12; // TENGHT
    return values;
}

// The rows of a table of the alias's file (or of `file`), in key order, fields joined by |.
QStringList rowsOf(const QString& file, const char* table)
{
    // Reads the SQLite file directly, without the program's engine, so it also serves files that
    // no alias names: a backup, or the database that a restore kept aside.
    QStringList rows;
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        c.setDatabaseName(file);
        c.open();
        const db::TableDef* def = db::findTable(QString::fromLatin1(table));
        QSqlQuery q(c);
        // Ordering by the first field and then by rowid makes the list repeatable even where
        // several rows share a key, as in the histories.
        q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2, rowid")
                   .arg(db::quoted(def->name), db::quoted(def->fields[0].name)));
        while (q.next()) {
            QStringList values;
            // A null is written out as <null>, so that it cannot pass for an empty text in a
            // comparison.
            for (std::size_t i = 0; i < def->fields.size(); ++i)
                values << (q.isNull(int(i)) ? QStringLiteral("<null>")
                                            : q.value(int(i)).toString());
            rows << values.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return rows;
}

// The rows of a table of an alias's database, read through its engine (a file or a server), in
// key order, fields joined by |; none when the database cannot be opened.
QStringList storedRows(const QString& alias, const char* table)
{
    const db::TableDef* def = db::findTable(QString::fromLatin1(table));
    QStringList rows;
    try {
        // An engine of its own for each call, so what it reads is what has been committed by now,
        // whether by the tool's process or by another connection.
        auto engine = db::Database::makeEngine(alias, db::EngineOptions::Mode::ReadOnly);
        engine->connect();
        const QString name = QString::fromUtf8(def->name);
        const db::RowSet set{name, def->fields, def->keyField, std::nullopt, false, name};
        QString failure;
        // After a failure the rows read so far are still returned, with a warning; the test then
        // fails on its own comparison of a list that came out too short.
        const bool whole = engine->scanRows(
            set,
            [&](const db::RowData& row) {
                QStringList values;
                for (const QVariant& value : row.values)
                    values << (value.isNull() ? QStringLiteral("<null>") : value.toString());
                rows << values.join(u'|');
                return true;
            },
            &failure);
        if (!whole)
            qWarning("%s: %s", table, qPrintable(failure));
    } catch (const db::Error& error) {
        qWarning("%s: %s", table, qPrintable(error.text()));
    }
    return rows;
}

// A CSV file of `count` card rows whose every text is as long as its field allows: about 2 KiB
// stored a card.
void writeFullCards(const QString& path, int count)
{
    const db::TableDef& def = *db::findTable(QStringLiteral("PRESCARD.DB"));
    QFile file(path);
    // On a failure QVERIFY leaves this helper alone, and the calling test goes on with its next
    // step.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QStringList names;
    for (const db::FieldDef& field : def.fields)
        names << QString::fromUtf8(field.name);
    file.write(names.join(u',').toUtf8() + '\n');
    for (int number = 1; number <= count; ++number) {
        QByteArrayList values;
        // values.isEmpty() holds for the first field of a row alone: the key runs from 1 to
        // `count`, and any other number field gets 1. A text field is filled with as many x as its
        // size.
        for (const db::FieldDef& field : def.fields)
            values << (field.isNumber() ? QByteArray::number(values.isEmpty() ? number : 1)
                                        : QByteArray(field.size, 'x'));
        file.write(values.join(',') + '\n');
    }
}

// The permission bits alone, without the file type, so that they compare directly with an octal
// mode such as 0600. A path that cannot be examined gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Ends a test of what only the embedded engine has when the test runs on the server.
#define SQLITE_ONLY(why)                                                                           \
    do {                                                                                           \
        if (TempAlias::onServer())                                                                 \
            QSKIP(why);                                                                            \
    } while (false)

} // namespace

// Each test works from outside the tool: it prepares files in legacy_ or changes the database as
// another program, runs the tool as a child process, and then checks the exit code, the words
// printed and the stored rows. In the cases here 0 means done, 1 refused or failed, wholly or in
// part, 2 a wrong command line and 130 an interrupted run.
class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The alias comes first, because the folder for the source files lies in its temporary
        // directory.
        alias_ = std::make_unique<TempAlias>();
        legacy_ = alias_->root() + QStringLiteral("/legacy");
        QDir().mkpath(legacy_);
    }
    // Destroying the alias also removes the temporary directory, and with it every file a test
    // made under root().
    void cleanup() { alias_.reset(); }

    void importsEveryKnownTableOfADirectory();
    void refusedRowsAreReportedAndSkipped();
    void tableWithRowsRefusedUnlessReplace();
    void layoutDifferenceRefusesTheTable();
    void damagedFileImportsNothingOfItsTable();
    void dryRunWritesNothing();
    void singleTableFromAnyFile();
    void codePageOverride();
    void showParadoxPrintsAnyTableAsCsv();
    void csvRoundTripGivesIdenticalRows();
    void csvFormulaCellsStayText();
    void copyToAnotherAliasBothWays();
    void copyReadsOneSnapshot();
    void csvRefusedLinesAndHeader();
    void exportOfADamagedTableIsRefused_data();
    void exportOfADamagedTableIsRefused();
    void exportNeverOverwritesAFile();
    void failedExportLeavesNoFile();
    void csvAddsToATableWithRows();
    void interruptedImportKeepsNothingOfItsTable();
    void fullDiskImportsNothingOfItsTable();
    void backupIsAPrivateConsistentCopy();
    void unfinishedBackupLeavesNoFile();
    void restorePutsABackupBackWhileTheProgramRuns();
    void restoreRefusesWhatIsNoBackup_data();
    void restoreRefusesWhatIsNoBackup();
    void checkReportsFaults();
    void searchIndexGoesWithTheCardsOnly();
    void journalPrintsFilteredEntriesAndPrunes();
    void commandLine_data();
    void commandLine();
    void aliasAsArgumentOrOption();
    void setAliasReadsBackAndAnUnreadableAliasIsRefused();
    void manPageNamesEveryCommand();

private:
    // headerCodePage is what the file says of itself, textCodePage what its text is given in;
    // codePageOverride() sets the two apart on purpose.
    QString writePrescard(const QString& fileName, const std::vector<std::vector<QVariant>>& rows,
                          int headerCodePage = 1251, int textCodePage = 0)
    {
        const QString path = legacy_ + QLatin1Char('/') + fileName;
        ParadoxWriter writer(path, legacyFields("PRESCARD.DB"), headerCodePage, textCodePage);
        for (const auto& row : rows)
            writer.add(row);
        // Closed before the path is handed out, so that the tool, another process, finds the file
        // complete.
        writer.close();
        return path;
    }

    // The rows of a table of the alias "s".
    static QStringList stored(const char* table) { return storedRows(QStringLiteral("s"), table); }

    std::unique_ptr<TempAlias> alias_;
    // Folder of the Paradox files that a test imports, inside the temporary directory of alias_.
    QString legacy_;
};

void TestTool::importsEveryKnownTableOfADirectory()
{
    // Key 7 stands before key 3 in the file, while the checks below expect key order: card 3 is
    // cards[0] and card 7 is cards[1].
    writePrescard(QStringLiteral("PRESCARD.DB"),
                  {card(7, QStringLiteral("Иванов"), QStringLiteral("Иван Петрович")),
                   card(3, QStringLiteral("Петрова"))});
    {
        // The file names pol.db and Otpusk.DB differ in case from the table names and must still
        // be matched. The writers are not closed by hand: they finish their files as this block
        // ends, so the tool may run only after it.
        ParadoxWriter pol(legacy_ + QStringLiteral("/pol.db"), legacyFields("POL.DB"));
        pol.add({1, QStringLiteral("муж.")});
        pol.add({2, QStringLiteral("жен.")});
        pol.add({3, QStringLiteral("не указан")});
        ParadoxWriter leave(legacy_ + QStringLiteral("/Otpusk.DB"), legacyFields("OTPUSK.DB"));
        leave.add({7, 1, QStringLiteral("2024"), QStringLiteral("01.07.2024"),
                   QStringLiteral("28.07.2024"), QStringLiteral("Приказ № 5")});
        leave.add({7, 2, QStringLiteral("2025"), QVariant(), QVariant(), QVariant()});
    }
    // A real Paradox table that the program does not know. It has to be named as skipped, and it
    // must not turn the exit code into a failure.
    QFile::copy(QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/FILMS.DB"),
                legacy_ + QStringLiteral("/FILMS.DB"));
    // A prepared database already has its fixed entries, so the import has to replace those of
    // POL.DB although --replace is not given.
    kartotekaDb({QStringLiteral("init")});

    const Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(
                 QLatin1String("PRESCARD.DB (") + legacy_ +
                 QStringLiteral("/PRESCARD.DB): прочитано 2, импортировано 2, отклонено 0")),
             qPrintable(describe(run)));
    QVERIFY2(run.out.contains(QStringLiteral("FILMS.DB: пропущен")), qPrintable(run.out));
    const QStringList cards = stored("PRESCARD.DB");
    QCOMPARE(cards.size(), 2);
    // The third field was never set in card(): it must come through as a null, not as an empty
    // text or 0.
    QVERIFY2(cards[0].startsWith(QLatin1String("3|3|<null>|")), qPrintable(cards[0]));
    QVERIFY(cards[1].contains(QStringLiteral("|Иванов|Иван Петрович|")));
    // The new database's entries of POL.DB are replaced by the file's.
    QCOMPARE(stored("POL.DB"), (QStringList{QStringLiteral("1|муж."), QStringLiteral("2|жен."),
                                            QStringLiteral("3|не указан")}));
    QCOMPARE(stored("OTPUSK.DB"),
             (QStringList{QStringLiteral("7|1|2024|01.07.2024|28.07.2024|Приказ № 5"),
                          QStringLiteral("7|2|2025|<null>|<null>|<null>")}));
    // Tables without a file keep their fixed entries.
    QCOMPARE(stored("KIND.DB").size(), 4);
}

// Of five records two are stored. Record 1 has its name cut, which is no refusal; record 2 repeats
// key 1; record 3 has no key; record 4 has a number out of range; record 5 is sound. That makes 5
// read, 2 imported and 3 refused.
void TestTool::refusedRowsAreReportedAndSkipped()
{
    std::vector<QVariant> blankKey = card(0, QStringLiteral("Без номера"));
    blankKey[0] = QVariant();
    std::vector<QVariant> outOfRange = card(9, QStringLiteral("Сидоров"));
    outOfRange[1] = 40000; // NATIONALITY is 16-bit here, a long in the file
    const QString longName = QStringLiteral("Константинопольский-Заозёрный"); // 29 letters
    auto fields = legacyFields("PRESCARD.DB");
    // A short ends at 32767, so the file could not carry 40000 at all without this wider field;
    // the refusal then has to come from the table's own range.
    fields[1].type = FieldType::Long;
    {
        // The block ends before the tool runs, so that the writer has finished the file.
        ParadoxWriter writer(legacy_ + QStringLiteral("/PRESCARD.DB"), fields);
        for (const auto& row : {card(1, longName), card(1, QStringLiteral("Дубль")), blankKey,
                                outOfRange, card(2, QStringLiteral("Орлов"))})
            writer.add(row);
    }
    const Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_});
    // A refused row makes the exit code 1 even though the sound rows are stored and stay.
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(QStringLiteral("прочитано 5, импортировано 2, отклонено 3")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(
                 QRegularExpression(QStringLiteral("запись 2: Key violation.*NUMBER ID = 1"))),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("запись 3: Field 'NUMBER ID' must have a value")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("запись 4: 40000 is not a valid value for field "
                                             "'NATIONALITY'")),
             qPrintable(run.out));
    const QStringList cards = stored("PRESCARD.DB");
    QCOMPARE(cards.size(), 2);
    // The 29 letters of the name end after the 25th, the bars around them showing that nothing
    // else is left in the field.
    QVERIFY2(cards[0].contains(QLatin1String("|") + longName.left(25) + QLatin1String("|")),
             qPrintable(cards[0]));
}

// Without --replace, rows already in the table refuse the whole file even when no key clashes: the
// table holds key 1, the second file 5 and 6. With it, the old row goes and the two new ones stay.
void TestTool::tableWithRowsRefusedUnlessReplace()
{
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(1, QStringLiteral("Первый"))});
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_}).code, 0);
    // The same file name again, with other rows: the second import must be judged by what the
    // table holds, not by the file it came from.
    writePrescard(QStringLiteral("PRESCARD.DB"),
                  {card(5, QStringLiteral("Пятый")), card(6, QStringLiteral("Шестой"))});
    Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("отклонено: в таблице уже есть записи (1)")),
             qPrintable(run.out));
    QCOMPARE(stored("PRESCARD.DB").size(), 1);
    run = kartotekaDb({QStringLiteral("import-paradox"), legacy_, QStringLiteral("--replace")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    const QStringList cards = stored("PRESCARD.DB");
    QCOMPARE(cards.size(), 2);
    // A first row with key 5 shows that card 1 is gone and was not merely joined by the others.
    QVERIFY(cards[0].startsWith(QLatin1String("5|")));
}

void TestTool::layoutDifferenceRefusesTheTable()
{
    auto fields = legacyFields("PRESCARD.DB");
    // Index 29 is the thirtieth field, and the message below counts from 1: "поле 30".
    fields[29].name = QStringLiteral("FAM_SURNAME2"); // the card table has it without the digit
    {
        ParadoxWriter writer(legacy_ + QStringLiteral("/PRESCARD.DB"), fields);
        writer.add(card(1, QStringLiteral("Иванов")));
        auto short_ = legacyFields("NATION.DB");
        // NATION.DB has two fields; without the last one the message has to name field 2 as
        // missing.
        short_.pop_back();
        ParadoxWriter nation(legacy_ + QStringLiteral("/NATION.DB"), short_);
        nation.add({1});
        // A table with the right layout in the same folder: the two refused ones must not keep it
        // from being imported, though the exit code is 1 for the run as a whole.
        ParadoxWriter post(legacy_ + QStringLiteral("/POST.DB"), legacyFields("POST.DB"));
        post.add({1, QStringLiteral("матрос")});
    }
    const Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_});
    QCOMPARE(run.code, 1);
    // The message has to name the position and both spellings, so that a user can find the field
    // in the file.
    QVERIFY2(run.out.contains(QLatin1String("PRESCARD.DB (") + legacy_ +
                              QStringLiteral("/PRESCARD.DB): отклонено: поля файла не совпадают с "
                                             "полями таблицы: поле 30 в файле — FAM_SURNAME2, а "
                                             "в таблице — FAM_SURNAME")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("в файле нет поля 2 NATION")), qPrintable(run.out));
    QVERIFY(stored("PRESCARD.DB").isEmpty());
    QCOMPARE(stored("POST.DB"), QStringList{QStringLiteral("1|матрос")});
}

void TestTool::damagedFileImportsNothingOfItsTable()
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= 40; ++i) // several blocks
        rows.push_back(card(i, QStringLiteral("Карточка %1").arg(i)));
    const QString path = writePrescard(QStringLiteral("PRESCARD.DB"), rows);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The blocks before the cut still read well. Their rows must be undone too, so that no part of
    // a table passes for the whole.
    QVERIFY(file.resize(file.size() - 3000)); // the last block cut short
    file.close();
    const Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_});
    QCOMPARE(run.code, 1);
    // Any block number will do: which block the cut falls into depends on how the writer filled
    // them.
    QVERIFY2(run.out.contains(QRegularExpression(
                 QStringLiteral("PRESCARD.DB: файл таблицы повреждён в блоке \\d+"))),
             qPrintable(run.out));
    QVERIFY(stored("PRESCARD.DB").isEmpty());
}

// A dry run has to judge the rows as a real import does, down to a key repeated within the file,
// and report the same counts and exit code, while neither the database file nor a row comes into
// being.
void TestTool::dryRunWritesNothing()
{
    writePrescard(QStringLiteral("PRESCARD.DB"),
                  {card(1, QStringLiteral("Иванов")), card(1, QStringLiteral("Дубль"))});
    // On an alias without a database, not even the database is made.
    Run run = kartotekaDb({QStringLiteral("import-paradox"), legacy_, QStringLiteral("--dry-run")});
    // The refused duplicate counts here as in a real run: 2 read, 1 to be imported, 1 refused,
    // hence exit code 1.
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("Пробный прогон: ничего не записывается.")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("прочитано 2, будет импортировано 1, отклонено 1")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("запись 2: Key violation")), qPrintable(run.out));
    // On a file the missing database itself is the proof. On the server TempAlias has made the
    // database beforehand, so there the empty table has to do.
    if (!TempAlias::onServer())
        QVERIFY(!QFileInfo::exists(alias_->databaseFile()));
    else
        QVERIFY(stored("PRESCARD.DB").isEmpty());
    // On an existing database, its rows stay as they are.
    kartotekaDb({QStringLiteral("init")});
    // The second run meets a database that exists; the one acceptable row must not end up in it
    // either.
    run = kartotekaDb({QStringLiteral("import-paradox"), legacy_, QStringLiteral("--dry-run")});
    QCOMPARE(run.code, 1);
    QVERIFY(stored("PRESCARD.DB").isEmpty());
}

void TestTool::singleTableFromAnyFile()
{
    // With --table the file's name plays no part, and the table may be named in small letters:
    // filial.db goes into PERSCARD.DB.
    const QString file = alias_->root() + QStringLiteral("/filial.db");
    {
        ParadoxWriter writer(file, legacyFields("PERSCARD.DB"));
        writer.add(card(11, QStringLiteral("Филиалов")));
    }
    const Run run = kartotekaDb({QStringLiteral("import-paradox"), QStringLiteral("--table"),
                                 QStringLiteral("perscard.db"), file});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    const QStringList rows = stored("PERSCARD.DB");
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(QStringLiteral("|Филиалов|")), qPrintable(rows[0]));
    // A card table of the main layout is no subsidiary table.
    const QString wrong = writePrescard(QStringLiteral("main.db"), {card(1, QStringLiteral("А"))});
    // --replace is given so that the row imported above cannot be the cause of the refusal: what
    // is left is the layout, and --replace does not override that.
    const Run refused =
        kartotekaDb({QStringLiteral("import-paradox"), QStringLiteral("--table"),
                     QStringLiteral("PERSCARD.DB"), wrong, QStringLiteral("--replace")});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.out.contains(
                 QStringLiteral("поле 1 в файле — NUMBER ID, а в таблице — NUMBER ID1")),
             qPrintable(refused.out));
}

void TestTool::codePageOverride()
{
    // Text in 1251 under a header that names 866: read right only with --codepage 1251.
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(1, QStringLiteral("Жуков"))}, 866, 1251);
    // The override has to win over the header: the bytes are 1251, the header says 866.
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_, QStringLiteral("--codepage"),
                          QStringLiteral("1251")})
                 .code,
             0);
    // value(0) gives an empty text when no row was stored, so the check below fails with a message
    // instead of reading past the list's end.
    const QString row = stored("PRESCARD.DB").value(0);
    QVERIFY2(row.contains(QStringLiteral("|Жуков|")), qPrintable(row));

    // The real file whose header names 936: refused without the option, read right with it.
    const QString notes = QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/NOTE1251.DB");
    // Without the option the file is refused with the code page named; guessing would store or
    // show garbled text.
    Run run = kartotekaDb({QStringLiteral("show-paradox"), notes});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("кодовой странице 936")), qPrintable(run.err));
    // Besides a separate argument the option takes its value after an equals sign, and the page
    // may carry the prefix cp.
    run = kartotekaDb({QStringLiteral("show-paradox"), notes, QStringLiteral("--codepage=cp1251")});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.contains(
        QStringLiteral("2,Удивительное устройство USB-флешки Kingston DataTraveler\r\n")));
    // 936 is not a value the option accepts, so this is a wrong command line, exit code 2, unlike
    // the unreadable file above with 1.
    QCOMPARE(kartotekaDb({QStringLiteral("show-paradox"), notes, QStringLiteral("--codepage"),
                          QStringLiteral("936")})
                 .code,
             2);
}

void TestTool::showParadoxPrintsAnyTableAsCsv()
{
    SQLITE_ONLY("show-paradox reads no database");
    Run run = kartotekaDb(
        {QStringLiteral("show-paradox"), QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/FILMS.DB")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    // Rows end in CR LF, as the split expects; the header line counts among the 37.
    const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 37);
    QCOMPARE(lines[0], QStringLiteral("Film #,Film Title,# in Stock,Actors,Category,Year,Rating,"
                                      "Rental Fee,# of Copies"));
    // Commas inside a value put it in quotes, and whole numbers appear without a decimal part: 15
    // and 2.
    QCOMPARE(lines[1], QStringLiteral("A1001,It Happened One Night,15,\"C.Gable,C.Colbert\","
                                      "Classics,1934,G,2,20"));
    run = kartotekaDb(
        {QStringLiteral("show-paradox"), QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/MEMBRE.DB")});
    QCOMPARE(run.code, 0);
    // A missing memo file is reported on standard error, and the table's other fields are still
    // printed, so the exit code stays 0.
    QCOMPARE(run.err.count(QStringLiteral("нет файла мемо-полей (.MB)")), 2);
    // A formatted memo shows its text, the formatting dropped.
    run = kartotekaDb(
        {QStringLiteral("show-paradox"), QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/fmemo.db")});
    // Standard error must be empty as well: formatting that is dropped is no loss worth a message.
    QVERIFY2(run.code == 0 && run.err.isEmpty(), qPrintable(describe(run)));
    QVERIFY2(run.out.startsWith(QStringLiteral("Id,FMEMO\r\n1,123\r\n2,\"01234567890012")),
             qPrintable(run.out));
    run = kartotekaDb({QStringLiteral("show-paradox"),
                       QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/encrypted.db")});
    // An encrypted table is refused with its reason rather than printed as noise.
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("таблица зашифрована")), qPrintable(run.err));
    // Output that cannot be written (a full disk) is a failure, whatever was read.
    QProcess full;
    // Each write to /dev/full fails as on a full disk. runTool() always collects standard output
    // itself, so this run needs a QProcess of its own.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(
        QStringLiteral(KARTOTEKA_DB_TOOL),
        {QStringLiteral("show-paradox"), QStringLiteral(KARTOTEKA_TEST_DATA "/paradox/FILMS.DB")});
    QVERIFY(full.waitForFinished(60000));
    const QString err = QString::fromUtf8(full.readAllStandardError());
    // The file was read without trouble, so the exit code can come only from the failed output.
    QVERIFY2(full.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("не удаётся записать на стандартный вывод")),
             qPrintable(err));
}

void TestTool::csvRoundTripGivesIdenticalRows()
{
    // Besides commas, quotes, blanks at both ends, a line feed and a tab, the text has \N and \.,
    // which PostgreSQL's text COPY format reads as a null and as the end of the data. All must
    // come back as plain characters.
    std::vector<QVariant> tricky = card(4, QStringLiteral("О'Коннор, \"младший\""),
                                        QStringLiteral("  строка\nвторая\tстрока \\N \\. "));
    // A CR LF inside a value must not be taken for the end of the row, nor turned into a bare line
    // feed.
    tricky[50] = QStringLiteral("запятая, кавычка \" и\r\nперевод строки");
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(2, QStringLiteral("Иванов")), tricky});
    {
        ParadoxWriter nasn(legacy_ + QStringLiteral("/NASNACH.DB"), legacyFields("NASNACH.DB"));
        nasn.add({4, QStringLiteral("01.03.2020"), QStringLiteral("Цех № 3"), 2, QVariant(),
                  QStringLiteral("Приказ")});
    }
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_}).code, 0);
    // KIND.DB takes the case of a table with fixed entries: the alias "copy" already has the same
    // keys when the file arrives, and the import is accepted all the same, without --replace.
    for (const char* table : {"PRESCARD.DB", "NASNACH.DB", "KIND.DB"}) {
        const QString csv =
            alias_->root() + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".csv");
        Run run = kartotekaDb({QStringLiteral("export-csv"), QLatin1String(table), csv});
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        // Personal records: the file may be read by its owner alone.
        QCOMPARE(modeOf(csv), 0600);
        // TempAlias points only "s" at the server, so in a server run this import takes the rows
        // from the server into a file database.
        run = kartotekaDb({QStringLiteral("import-csv"), QLatin1String(table), csv,
                           QStringLiteral("--alias"), QStringLiteral("copy")});
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        // Both sides are read by the same function, so nulls and empty texts would show as a
        // difference too.
        QCOMPARE(storedRows(QStringLiteral("copy"), table), stored(table));
    }
    // To standard output the same rows, without a file name or with "-".
    for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("-")}}) {
        // Both ways of asking for standard output have to give the same bytes, the empty TARIF
        // included: a null is nothing at all between two commas.
        const Run out = kartotekaDb(
            QStringList{QStringLiteral("export-csv"), QStringLiteral("NASNACH.DB")} + extra);
        QCOMPARE(out.out, QStringLiteral("NUM,DATA,OTDEL,PORFFESSIYA,TARIF,OSNOVANIE\r\n"
                                         "4,01.03.2020,Цех № 3,2,,Приказ\r\n"));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
}

void TestTool::csvFormulaCellsStayText()
{
    // Each character a spreadsheet starts a formula with, and the apostrophe that guards them.
    const QStringList texts = {QStringLiteral("=HYPERLINK(\"http://x\")"),
                               QStringLiteral("+7 900 000"),
                               QStringLiteral("-минус"),
                               QStringLiteral("@SUM(A1)"),
                               QStringLiteral("\tтабуляция"),
                               QStringLiteral("\rвозврат"),
                               QStringLiteral("'в кавычке'"),
                               QStringLiteral("''два"),
                               QStringLiteral("обычный = текст")};
    // The rows are put in with plain SQL, so that the export is judged apart from what an import
    // would do to such texts.
    QStringList inserts;
    // The first text gets key -5, the others 1 to 8. The rows thus come out in the order of the
    // list, and one of them tests that a negative number is not guarded like a text starting with
    // a minus.
    for (int i = 0; i < texts.size(); ++i)
        inserts << QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (%1, '%2')")
                       .arg(i == 0 ? -5 : i)
                       .arg(QString(texts[i]).replace(u'\'', QStringLiteral("''")));
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    QVERIFY(alias_->writeAsAnotherProgram(inserts));
    const QString csv = alias_->root() + QStringLiteral("/nation.csv");
    Run run = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("NATION.DB"), csv});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    // Opened without the Text flag: the cells below are compared with their CR LF and lone CR as
    // written.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The apostrophe inside the quotes; a negative number stays a number.
    for (const char* cell :
         {"\r\n-5,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n", "\r\n1,\"'+7 900 000\"\r\n",
          "\r\n2,\"'-минус\"\r\n", "\r\n3,\"'@SUM(A1)\"\r\n", "\r\n4,\"'\tтабуляция\"\r\n",
          "\r\n5,\"'\rвозврат\"\r\n", "\r\n6,\"''в кавычке'\"\r\n", "\r\n7,\"'''два\"\r\n",
          "\r\n8,обычный = текст\r\n"})
        QVERIFY2(text.contains(cell), text.constData());
    // The import takes off one apostrophe, which is why the export adds one to a text that already
    // starts with one: 'в кавычке' goes out as ''в кавычке' and comes back as it was.
    run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv,
                       QStringLiteral("--alias"), QStringLiteral("copy")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    const QStringList copied = storedRows(QStringLiteral("copy"), "NATION.DB");
    // Counted first, so that two lists empty for the same reason cannot pass as equal.
    QCOMPARE(copied.size(), texts.size());
    QCOMPARE(copied, stored("NATION.DB"));
}

// The whole database into another alias's empty one, and back again into a third: from the
// server to a file and from a file to a server, when the test runs on the server.
void TestTool::copyToAnotherAliasBothWays()
{
    // Tab, line feed, carriage return, \N and \. are the characters that PostgreSQL's text COPY
    // format uses for its own purposes, so they show whether a copy to or from the server escapes
    // them.
    std::vector<QVariant> tricky =
        card(4, QStringLiteral("Табуляция\tи \\N"), QStringLiteral("строка\nвторая \\. \r"));
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(2, QStringLiteral("Иванов")), tricky});
    {
        ParadoxWriter nasn(legacy_ + QStringLiteral("/NASNACH.DB"), legacyFields("NASNACH.DB"));
        nasn.add({4, QStringLiteral("01.03.2020"), QStringLiteral("Цех № 3"), 2, QVariant(),
                  QStringLiteral("Приказ")});
        nasn.add({4, QStringLiteral("01.03.2020"), QStringLiteral("Цех № 3"), 2, QVariant(),
                  QStringLiteral("Приказ")}); // the same row twice: both are copied
        // A third entry beyond the fixed two: the target's own fixed entries have to give way to
        // the source's rows.
        ParadoxWriter pol(legacy_ + QStringLiteral("/POL.DB"), legacyFields("POL.DB"));
        pol.add({1, QStringLiteral("муж.")});
        pol.add({2, QStringLiteral("жен.")});
        pol.add({3, QStringLiteral("не указан")});
    }
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_}).code, 0);
    // Compares all of the program's tables, also those that the test never filled, and stops at
    // the first difference. The source is read anew on each call, so it has to be in the state
    // expected at that moment.
    const auto sameAsSource = [&](const QString& alias) {
        for (const db::TableDef& def : db::allTables()) {
            if (storedRows(alias, def.name) != stored(def.name)) {
                qWarning("%s differs", def.name);
                return false;
            }
        }
        return true;
    };

    // The 13 rows are 2 cards, 2 of NASNACH.DB, 3 of POL.DB and 6 fixed entries that a new
    // database has in other tables, 4 of them in KIND.DB.
    Run run = kartotekaDb({QStringLiteral("copy-to"), QStringLiteral("copy")});
    QVERIFY2(run.code == 0 && run.out.contains(QStringLiteral("скопировано записей: 13")),
             qPrintable(describe(run)));
    QVERIFY(sameAsSource(QStringLiteral("copy")));
    QCOMPARE(storedRows(QStringLiteral("copy"), "NASNACH.DB").size(), 2);

    // A target that holds rows is refused, naming them; it stays as it was.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (9)")}));
    // The source has gained card 9 by now and the target has not: the message must count the
    // target's rows, so it says 2 and not 3.
    run = kartotekaDb({QStringLiteral("copy-to"), QStringLiteral("copy")});
    QVERIFY2(run.code == 1 && run.err.contains(QStringLiteral("уже есть записи")) &&
                 run.err.contains(QStringLiteral("\n  PRESCARD.DB: 2\n")) &&
                 run.err.contains(QStringLiteral("\n  NASNACH.DB: 2\n")),
             qPrintable(describe(run)));
    // Still 2: card 9 did not slip into the target before the refusal.
    QCOMPARE(storedRows(QStringLiteral("copy"), "PRESCARD.DB").size(), 2);
    // Source and target are the same alias here, which has to be refused before anything is read
    // or written.
    run = kartotekaDb({QStringLiteral("copy-to"), QStringLiteral("s")});
    QVERIFY2(run.code == 1 && run.err.contains(QStringLiteral("в неё же")),
             qPrintable(describe(run)));

    // From the copy (a file) into a third database: on a server when the test runs there.
    std::unique_ptr<TestServer> server;
    // In a server run "back" needs a database and a layout of its own, made by init. In a file run
    // it has no entry in the alias file, and the copy makes its database itself.
    if (TempAlias::onServer()) {
        server = std::make_unique<TestServer>();
        server->writeAlias(alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini"),
                           QStringLiteral("back"));
        QCOMPARE(kartotekaDb({QStringLiteral("init"), QStringLiteral("--alias=back")}).code, 0);
    }
    // --alias names the source and the argument the target, so the rows now come from the copy and
    // not from "s".
    run = kartotekaDb({QStringLiteral("copy-to"), QStringLiteral("back"), QStringLiteral("--alias"),
                       QStringLiteral("copy")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 9")}));
    // With card 9 deleted, "s" is again what it was when "copy" was made, so "back", two copies
    // away, can be compared with it.
    QVERIFY(sameAsSource(QStringLiteral("back")));
    // Closes what this process has open before `server`, destroyed as the function ends, drops the
    // database behind "back".
    db::Database::closeAll();
}

// What copy-to reads: every table as one moment left them, whatever is committed meanwhile.
void TestTool::copyReadsOneSnapshot()
{
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (1, 'русский')")}));
    // An engine held by the test itself, because the snapshot belongs to one connection and has to
    // last over several reads.
    auto engine = db::Database::makeEngine(QStringLiteral("s"), db::EngineOptions::Mode::ReadOnly);
    engine->connect();
    const db::TableDef& nation = *db::findTable(QStringLiteral("NATION.DB"));
    const db::TableDef& post = *db::findTable(QStringLiteral("POST.DB"));
    // Counts over the whole table: the RowSet has no filter value and the Span no bounds.
    const auto count = [&](const db::TableDef& def) {
        const QString name = QString::fromUtf8(def.name);
        return engine->countRows(
            db::RowSet{name, def.fields, def.keyField, std::nullopt, false, name}, db::Span{});
    };
    engine->beginSnapshot();
    // NATION.DB is read once before the other program commits, POST.DB is not: together they cover
    // both ways in which a later commit could show.
    QCOMPARE(count(nation), 1);
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (2, 'татарин')"),
         QStringLiteral("INSERT INTO \"POST.DB\" VALUES (1, 'матрос')")}));
    // Neither the table read already nor one not read yet shows the later commit.
    QCOMPARE(count(nation), 1);
    QCOMPARE(count(post), 0);
    engine->endSnapshot();
    // The same engine sees both commits once the snapshot is over, so the counts above were held
    // back by the snapshot and not by a write that failed.
    QCOMPARE(count(nation), 2);
    QCOMPARE(count(post), 1);
}

void TestTool::csvRefusedLinesAndHeader()
{
    const QString csv = alias_->root() + QStringLiteral("/nation.csv");
    // Replaces the whole file each time, and closes it on return, before the tool reads it. A
    // QVERIFY that fails here leaves the lambda, not the test.
    const auto write = [&](const QByteArray& text) {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("\xEF\xBB\xBFNUM,NATION\n1,\"русский,\nс переводом строки\"\n12a,татарин\n\n2\n3,якут\n");
    Run run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("прочитано 4, импортировано 2, отклонено 2")),
             qPrintable(run.out));
    QVERIFY2(
        run.out.contains(QStringLiteral("строка 4: '12a' is not a valid integer value for field "
                                        "'NUM'")),
        qPrintable(run.out));
    QVERIFY2(
        run.out.contains(QStringLiteral("строка 6: значений в строке: 1, а полей в таблице: 2")),
        qPrintable(run.out));
    QCOMPARE(stored("NATION.DB"), (QStringList{QStringLiteral("1|русский,\nс переводом строки"),
                                               QStringLiteral("3|якут")}));

    // A wrong column name refuses the file before a row is looked at, so that values cannot land
    // in the wrong column; the message gives the position and both names.
    write("NUM,NAZIONALITY\n1,x\n");
    run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv,
                       QStringLiteral("--replace")});
    QCOMPARE(run.code, 1);
    QVERIFY2(
        run.err.contains(QStringLiteral("в столбце 2 стоит «NAZIONALITY», а должно быть NATION")),
        qPrintable(run.err));
    write("NUM,NATION\n1,\"never closed\n");
    run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv,
                       QStringLiteral("--replace")});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("в кавычках, начатое в строке 2, не закрыто")),
             qPrintable(run.out));
    QCOMPARE(stored("NATION.DB").size(), 2); // the failed import undone
    // A file in Windows-1251, as a spreadsheet saves it, is refused whole, not stored garbled.
    write("NUM,NATION\n5,mari\n6,\xF0\xF3\xF1\xF1\xEA\xE8\xE9\n");
    run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv,
                       QStringLiteral("--replace")});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("отклонено: в строке 3 текст не в кодировке UTF-8")),
             qPrintable(run.out));
    QCOMPARE(stored("NATION.DB").size(), 2);
}

void TestTool::exportOfADamagedTableIsRefused_data()
{
    // Chooses the page to damage: the first leaf page of the table, or one from its middle.
    QTest::addColumn<bool>("firstRows");
    QTest::addRow("damaged in the middle: the first rows still read") << false;
    QTest::addRow("damaged at its first rows: not one row reads") << true;
}

void TestTool::exportOfADamagedTableIsRefused()
{
    SQLITE_ONLY("damaged pages are those of the card file");
    QFETCH(bool, firstRows);
    const QString csv = alias_->root() + QStringLiteral("/cards.csv");
    {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("NUM,NATION\n");
        // Enough rows to spread the table over more than four leaf pages, which is checked below,
        // so that the first and the middle page are different ones.
        for (int number = 1; number <= 2000; ++number)
            file.write(QByteArray::number(number) + ",национальность " +
                       QByteArray::number(number) + '\n');
    }
    QCOMPARE(kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv}).code, 0);
    // One page of the table holds garbage.
    const QString database = alias_->databaseFile();
    int page = 0;
    int pageSize = 0;
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pages"));
        c.setDatabaseName(database);
        QVERIFY(c.open());
        QSqlQuery q(c);
        // dbstat is SQLite's virtual table of the pages in use; ordering by path gives the leaves
        // in the order of the tree. It is there only in an SQLite built with it, so a missing one
        // fails here.
        QVERIFY(q.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'NATION.DB' AND "
                                      "pagetype = 'leaf' ORDER BY path")));
        QList<int> leaves;
        while (q.next())
            leaves << q.value(0).toInt();
        QVERIFY(leaves.size() > 4);
        page = firstRows ? leaves.front() : leaves[leaves.size() / 2];
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        pageSize = q.value(0).toInt();
    }
    // The connection is closed before the file is changed behind SQLite's back, so that no page
    // held in memory hides or overwrites the damage.
    QSqlDatabase::removeDatabase(QStringLiteral("pages"));
    {
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite counts its pages from 1: page 5 of a file with pages of 4096 bytes starts at byte
        // 16384.
        QVERIFY(file.seek(qint64(page - 1) * pageSize));
        // Exactly one page is overwritten. The header and the schema stay whole, so the database
        // opens and the damage is met while the rows are being read.
        file.write(QByteArray(pageSize, '\xA5'));
    }
    const QString exported = alias_->root() + QStringLiteral("/nation.csv");
    Run run = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("NATION.DB"), exported});
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(QStringLiteral("is damaged")), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(exported)); // a part of a table is no export
    // On standard output the first rows may already be out when the damage is met and cannot be
    // taken back, so the exit code and the missing closing count have to tell that the export is
    // not whole.
    run = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("NATION.DB")});
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(!run.err.contains(QStringLiteral("экспортировано записей")), qPrintable(run.err));
}

// An export makes a new file or writes into a pipe. A file that exists, whatever it holds, is
// refused and keeps its content.
void TestTool::exportNeverOverwritesAFile()
{
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(1, QStringLiteral("Иванов"))});
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_}).code, 0);
    const QString earlier = alias_->root() + QStringLiteral("/earlier.csv");
    {
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("другие данные\n");
    }
    // Neither a file there before nor the database itself (a slip of the pen) is emptied.
    QStringList targets{earlier};
    // Only the embedded engine has a database file that could be named as the target by mistake.
    if (!TempAlias::onServer())
        targets << alias_->databaseFile();
    for (const QString& target : targets) {
        const Run run =
            kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("POL.DB"), target});
        QVERIFY2(run.code == 1, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(QStringLiteral("уже существует")), qPrintable(run.err));
    }
    // The message alone would not show whether the file had been emptied before it was refused.
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("другие данные\n"));
    // Reading the card back shows that the database named as a target is unharmed.
    QCOMPARE(stored("PRESCARD.DB").size(), 1);
    // A pipe is written to as it is, its mode kept.
    const QString pipe = alias_->root() + QStringLiteral("/pipe");
    // mkfifo() takes the umask off the mode it is given, so chmod() sets 0644 for certain; the
    // comparison at the end needs the exact mode.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ::chmod(QFile::encodeName(pipe).constData(), 0644);
    // Its reading end is open first, so that neither side waits for the other; it holds the
    // few rows whole.
    const int reading = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the reading end opens although nobody writes yet; were no reader there, the
    // tool's own open for writing could wait.
    QVERIFY(reading >= 0);
    const Run run = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("POL.DB"), pipe});
    QByteArray rows(4096, '\0');
    // The tool has ended by now, so one read fetches all that lies in the pipe. read() gives -1 on
    // a failure, which the max() turns into an empty text that the comparison then rejects.
    rows.truncate(std::max<qsizetype>(0, ::read(reading, rows.data(), rows.size())));
    ::close(reading);
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QCOMPARE(rows, QByteArray("NUM,POL\r\n1,мужской\r\n2,женский\r\n"));
    // A file that the export creates gets 0600; a pipe belongs to whoever made it, so its mode
    // must not be touched.
    QCOMPARE(modeOf(pipe), 0644);
    QVERIFY(QFileInfo(pipe).exists());
}

void TestTool::failedExportLeavesNoFile()
{
    const QString csv = alias_->root() + QStringLiteral("/nation.csv");
    {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("NUM,NATION\n");
        // About 190 KB of rows, roughly three times the limit set below, so the export is sure to
        // hit it after part of the rows is written.
        for (int number = 1; number <= 5000; ++number)
            file.write(QByteArray::number(number) + ",национальность " +
                       QByteArray::number(number) + '\n');
    }
    QCOMPARE(kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("NATION.DB"), csv}).code, 0);
    const QString exported = alias_->root() + QStringLiteral("/exported.csv");
    // The disk fills up (a limit on the size of a file written) after the first rows.
    QProcess process;
    // Runs in the child between fork and exec, so the limit holds for the tool and not for the
    // test. Only async-signal-safe calls belong here.
    process.setChildProcessModifier([] {
        // By default SIGXFSZ kills a process that writes past the limit. Ignored, which lasts
        // across exec, it lets the write fail with an error, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 << 10 is 65536 bytes, for both the soft and the hard limit.
        const rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(KARTOTEKA_DB_TOOL),
                  {QStringLiteral("export-csv"), QStringLiteral("NATION.DB"), exported});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("не удаётся записать ") + exported), qPrintable(err));
    // The rows written before the failure must be removed with the file, as they would look like a
    // complete export.
    QVERIFY(!QFileInfo::exists(exported));
    if (TempAlias::onServer())
        return;
    // A database file that cannot be opened.
    QFile database(alias_->databaseFile());
    // Truncated and filled with text: the file exists and can be read, but is no database. The
    // failure now comes before the first row, and no empty export file may be left either.
    QVERIFY(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write(QByteArray("Личные карточки\n").repeated(400));
    database.close();
    const Run run =
        kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("NATION.DB"), exported});
    QVERIFY2(run.code == 1 && run.err.contains(QStringLiteral("is damaged")),
             qPrintable(describe(run)));
    QVERIFY(!QFileInfo::exists(exported));
}

void TestTool::csvAddsToATableWithRows()
{
    const QString csv = alias_->root() + QStringLiteral("/rows.csv");
    // Writes the text to the one shared file and imports it. If the file cannot be written, Run{}
    // comes back with code -1, which none of the checks accepts.
    const auto import = [&](const char* table, const QByteArray& text) {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Run{};
        file.write(text);
        file.close();
        return kartotekaDb({QStringLiteral("import-csv"), QLatin1String(table), csv});
    };
    QCOMPARE(import("NATION.DB", "NUM,NATION\n1,русский\n2,татарин\n").code, 0);

    // New keys are added to the rows there; a key repeated inside the file is refused alone.
    Run run = import("NATION.DB", "NUM,NATION\n3,якут\n4,чуваш\n3,дубль\n");
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(QStringLiteral("прочитано 3, импортировано 2, отклонено 1")) &&
                 run.out.contains(QStringLiteral("строка 4: Key violation")),
             qPrintable(run.out));
    const QStringList four{QStringLiteral("1|русский"), QStringLiteral("2|татарин"),
                           QStringLiteral("3|якут"), QStringLiteral("4|чуваш")};
    QCOMPARE(stored("NATION.DB"), four);

    // A key the table holds refuses the whole file, naming every such line; nothing is added.
    run = import("NATION.DB", "NUM,NATION\n5,коми\n2,татарин\n6,мари\n04,чуваш\n");
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(QStringLiteral("NATION.DB (") + csv +
                              QStringLiteral("): отклонено: ключи этих строк уже есть в таблице; "
                                             "ничего не записано")) &&
                 run.out.contains(QStringLiteral("\n  строка 3: NUM = 2\n  строка 5: NUM = 4\n")),
             qPrintable(run.out));
    QCOMPARE(stored("NATION.DB"), four);

    // In a history, where an employee has many rows, only a row equal to one there clashes.
    const QByteArray header = "NUM,OTPUSK,PERIOD,DATAn.o.,DATAo.o.,OSNOVANIE\n";
    QCOMPARE(import("OTPUSK.DB", header + "7,1,2024,01.07.2024,28.07.2024,Приказ\n").code, 0);
    run = import("OTPUSK.DB", header + "7,2,2025,,,\n8,1,2025,,,\n");
    // Employee 7 already has a row, and a second one with other values is welcome.
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    const QStringList history = stored("OTPUSK.DB");
    QCOMPARE(history.size(), 3);
    run = import("OTPUSK.DB", header + "7,3,2026,,,\n8,1,2025,,,\n");
    QVERIFY2(run.code == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(QStringLiteral("отклонено: такие же записи, как эти строки, уже есть "
                                             "в таблице")) &&
                 run.out.contains(QStringLiteral("\n  строка 3: NUM = 8\n")),
             qPrintable(run.out));
    QCOMPARE(stored("OTPUSK.DB"), history);
    // With --replace the file's rows are all there is.
    run = kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("OTPUSK.DB"), csv,
                       QStringLiteral("--replace")});
    // The shared file still holds the text refused just above, so the same two rows that clashed
    // are now the table's whole content.
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QCOMPARE(stored("OTPUSK.DB"), (QStringList{QStringLiteral("7|3|2026|<null>|<null>|<null>"),
                                               QStringLiteral("8|1|2025|<null>|<null>|<null>")}));
}

void TestTool::interruptedImportKeepsNothingOfItsTable()
{
    // The rows come through a pipe the test holds open, so the import is still reading when
    // Ctrl-C arrives, however fast the machine: the outcome is always the interrupted one.
    const QString pipe = alias_->root() + QStringLiteral("/leave.csv");
    // A pipe stands in for the file, so the test decides how much the import gets to read and when
    // the end comes.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    // Read and write, so that opening the pipe does not wait for the tool to open it.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_CLOEXEC);
    // O_CLOEXEC matters: a child that inherited this descriptor would itself hold the pipe open
    // for writing and would never meet the end of the file.
    QVERIFY(writer >= 0);
    // True only when the whole text went in. The header and 100 rows make about 5 KB, far less
    // than a Linux pipe holds by default, so the writes do not block although nobody reads yet.
    const auto put = [writer](const QByteArray& text) {
        return ::write(writer, text.constData(), size_t(text.size())) == text.size();
    };
    QVERIFY(put("NUM,OTPUSK,PERIOD,DATAn.o.,DATAo.o.,OSNOVANIE\n"));
    for (int i = 0; i < 100; ++i)
        QVERIFY(
            put(QStringLiteral("%1,1,2025,01.07.2025,28.07.2025,Приказ № %1\n").arg(i).toUtf8()));
    QProcess process;
    process.start(QStringLiteral(KARTOTEKA_DB_TOOL),
                  {QStringLiteral("import-csv"), QStringLiteral("OTPUSK.DB"), pipe});
    QVERIFY(process.waitForStarted());
    // Until the tool has installed its handler, the signal would simply kill it, and the test
    // would see a crash instead of an orderly interruption.
    QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), SIGINT), 60000);
    signalLiveChild(process, SIGINT);
    // One more row wakes a reader waiting in the pipe; the end of the file comes after it.
    QVERIFY(put("100,1,2025,01.07.2025,28.07.2025,Приказ\n"));
    ::close(writer);
    QVERIFY(process.waitForFinished(60000));
    // The tool has to end by itself after undoing its work; death by the signal would show as
    // CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus 2, the number of SIGINT, as shells report an interrupted command.
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                .contains(QStringLiteral("прервано; из этой таблицы ничего не импортировано")));
    // The rows read before the signal were accepted one by one, yet none may stay.
    QCOMPARE(stored("OTPUSK.DB").size(), 0);
}

void TestTool::fullDiskImportsNothingOfItsTable()
{
    SQLITE_ONLY("the server, not the tool, writes the server's disk");
    // More cards than the page cache holds, so that SQLite writes some of them out before the
    // commit, onto a disk that fills up meanwhile (a limit on the size of any file written).
    const QString csv = alias_->root() + QStringLiteral("/cards.csv");
    // 20000 cards of about 2 KiB come to some 40 MB, five times the limit of 8 MiB below.
    writeFullCards(csv, 20000);
    // The database is made before the limit applies, so the failure can only fall on the import.
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    QProcess process;
    process.setChildProcessModifier([] {
        // Without this the first write past the limit would kill the tool; ignored, the signal
        // leaves a failed write for the tool to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 8 << 20 is 8388608 bytes, and it counts for each file separately, the database as well
        // as its write-ahead log.
        const rlimit limit{8 << 20, 8 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(KARTOTEKA_DB_TOOL),
                  {QStringLiteral("import-csv"), QStringLiteral("PRESCARD.DB"), csv});
    QVERIFY(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // A crash would also leave the table empty, so the orderly end is checked apart from the rows.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The report has to open with the refused table; the reason after the colon is left open, as
    // its wording is SQLite's.
    QVERIFY2(
        out.startsWith(QStringLiteral("PRESCARD.DB (") + csv + QStringLiteral("): отклонено: ")),
        qPrintable(out));
    QCOMPARE(stored("PRESCARD.DB").size(), 0);
}

void TestTool::backupIsAPrivateConsistentCopy()
{
    SQLITE_ONLY("the server's backup is pg_dump's (test_tool_server)");
    writePrescard(QStringLiteral("PRESCARD.DB"), {card(1, QStringLiteral("Иванов"))});
    QCOMPARE(kartotekaDb({QStringLiteral("import-paradox"), legacy_}).code, 0);
    const QString copy = alias_->root() + QStringLiteral("/copy.sqlite");
    Run run;
    {
        // The program is in the middle of a write: the copy neither waits for it nor holds it.
        auto program = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy"));
        program.setDatabaseName(alias_->databaseFile());
        QVERIFY(program.open());
        QSqlQuery write(program);
        // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until COMMIT, so the
        // whole backup runs while a write is open.
        QVERIFY(write.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(
            write.exec(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (2)")));
        run = kartotekaDb({QStringLiteral("backup"), copy});
        // The commit has to succeed after the backup: the copy must not have left a lock that
        // stands in the writer's way.
        QVERIFY(write.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("busy"));
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    // The database has both cards after the commit; the copy, compared next, has just the one that
    // was committed while it was being made.
    QCOMPARE(stored("PRESCARD.DB").size(), 2);
    QCOMPARE(rowsOf(copy, "PRESCARD.DB").size(), 1); // as committed when the copy began
    QCOMPARE(modeOf(copy), 0600);
    // The copy's row must be the first of the database in all its fields, not merely one row of
    // some kind.
    QCOMPARE(rowsOf(copy, "PRESCARD.DB"), stored("PRESCARD.DB").mid(0, 1));
    // An existing file is never overwritten.
    run = kartotekaDb({QStringLiteral("backup"), copy});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("уже существует")), qPrintable(run.err));
}

// A backup put back while the program holds the database: checked first, what it replaces
// kept, and the program reads the restored rows and goes on writing.
void TestTool::restorePutsABackupBackWhileTheProgramRuns()
{
    SQLITE_ONLY("restore puts back a copy of the card file");
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    // This process plays the running program: it keeps the table open through the backup and the
    // restore.
    db::Table program(QStringLiteral("NATION.DB"));
    program.SetActive(true);
    program.InsertRecord({1, QStringLiteral("в копии")});
    const QString backup = alias_->root() + QStringLiteral("/backup.sqlite");
    QCOMPARE(kartotekaDb({QStringLiteral("backup"), backup}).code, 0);
    // Made after the backup, so this row tells the two states apart: it must vanish from the
    // database and be found in the file kept aside.
    program.InsertRecord({2, QStringLiteral("после копии")});
    // What the kept file has to hold later: rows 1 and 2.
    const QStringList before = stored("NATION.DB");

    const Run run = kartotekaDb({QStringLiteral("restore"), backup});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QCOMPARE(stored("NATION.DB"), QStringList{QStringLiteral("1|в копии")});
    const QStringList kept =
        QDir(alias_->aliasDirectory())
            .entryList({QStringLiteral("kartoteka.sqlite.before-restore-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The rest of the name is a stamp of eight digits, a hyphen and six digits, which keeps one
    // restore's file from taking the place of another's.
    static const QRegularExpression stamp(
        QStringLiteral("^kartoteka\\.sqlite\\.before-restore-\\d{8}-\\d{6}$"));
    QVERIFY2(stamp.match(kept[0]).hasMatch(), qPrintable(kept[0]));
    const QString keptFile = alias_->aliasDirectory() + QLatin1Char('/') + kept[0];
    // The kept file holds the same personal records as the database, so it too is for its owner
    // alone.
    QCOMPARE(modeOf(keptFile), 0600);
    QCOMPARE(rowsOf(keptFile, "NATION.DB"), before);
    // The path has to be printed: it is how a user learns where the replaced rows are.
    QVERIFY2(run.out.contains(keptFile), qPrintable(run.out));

    // The program sees the restore as another program's commit, and writes on.
    program.database()->checkExternalChanges();
    // Row 2 came after the backup. Finding it would mean that the program still answers from what
    // it had read before the restore.
    QVERIFY(!program.FindKey(2));
    program.InsertRecord({3, QStringLiteral("после восстановления")});
    // Rows 1 and 3: the new one went into the restored database, not into the file that was
    // replaced.
    QCOMPARE(stored("NATION.DB").size(), 2);
    // The table and the alias are closed before the check, so that it examines a database this
    // process no longer holds.
    program.SetActive(false);
    db::Database::closeAll();
    QCOMPARE(kartotekaDb({QStringLiteral("check")}).code, 0);
}

void TestTool::restoreRefusesWhatIsNoBackup_data()
{
    // `kind` chooses what restoreRefusesWhatIsNoBackup() puts in place of a backup; `why` is a
    // piece of the message expected for it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::addRow("not a database") << "garbage"
                                    << "целостности";
    QTest::addRow("another layout") << "layout"
                                    << "таблицы нет";
    QTest::addRow("the database itself") << "itself"
                                         << "это и есть файл базы данных";
    // No branch of the test makes a file for this kind, so the path simply does not exist.
    QTest::addRow("no such file") << "missing"
                                  << "нет";
}

void TestTool::restoreRefusesWhatIsNoBackup()
{
    SQLITE_ONLY("restore puts back a copy of the card file");
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    // A row in the database, so that a restore that went ahead in spite of the refusal would show.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"NATION.DB\" VALUES (1, 'на месте')")}));
    QString file = alias_->root() + QStringLiteral("/file.sqlite");
    if (kind == QLatin1String("garbage")) {
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'x'));
    } else if (kind == QLatin1String("layout")) {
        {
            // A sound SQLite file with a table of another kind: it gets past the check of the
            // file's integrity and has to be stopped by the check of the layout.
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            c.setDatabaseName(file);
            QVERIFY(c.open());
            QVERIFY(QSqlQuery(c).exec(QStringLiteral("CREATE TABLE films (title TEXT)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    } else if (kind == QLatin1String("itself")) {
        // The path of the live database. Replacing it with itself would mean reading from the very
        // file that is being written.
        file = alias_->databaseFile();
    }
    const QStringList before = stored("NATION.DB");
    const Run run = kartotekaDb({QStringLiteral("restore"), file});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(why), qPrintable(run.err));
    QCOMPARE(stored("NATION.DB"), before);
    // A refusal must come before the first step of the restore: there is not even a copy of the
    // database kept aside.
    QVERIFY(QDir(alias_->aliasDirectory())
                .entryList({QStringLiteral("*before-restore*")}, QDir::Files)
                .isEmpty());
}

void TestTool::unfinishedBackupLeavesNoFile()
{
    SQLITE_ONLY("the server's backup is pg_dump's (test_tool_server)");
    const QString csv = alias_->root() + QStringLiteral("/cards.csv");
    // Some 40 MB of cards, so that the copy cannot fit under the limit of 1 MiB below.
    writeFullCards(csv, 20000);
    QCOMPARE(kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("PRESCARD.DB"), csv}).code,
             0);
    const QString copy = alias_->root() + QStringLiteral("/copy.sqlite");
    {
        // The disk fills up (a limit on the size of a file written) after the first pages.
        QProcess full;
        full.setChildProcessModifier([] {
            // Turns the fatal signal for too large a file into a write that fails, which the tool
            // then has to clean up after.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1 << 20, 1 << 20};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        full.start(QStringLiteral(KARTOTEKA_DB_TOOL), {QStringLiteral("backup"), copy});
        QVERIFY(full.waitForFinished(60000));
        const QString err = QString::fromUtf8(full.readAllStandardError());
        QVERIFY2(full.exitCode() == 1 && err.contains(QStringLiteral("резервная копия не сделана")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(copy));
        // SQLite may keep a rollback journal beside a file it writes; it has to go together with
        // the unfinished copy.
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
    }
    // Ctrl-C comes while the copy is under way: the copy file is made and the copy has begun
    // to read the database, and waits to open its write-ahead log on a lease the test holds on
    // that file. The kernel holds any other program's open of a leased file until the holder
    // lets go, and shows the holder that one is waiting, so the signal arrives at this point
    // however fast or slow the machine is.
    const QString wal = alias_->databaseFile() + QStringLiteral("-wal");
    // The lease needs a file to stand on, and there may be no log when no connection has the
    // database open.
    if (!QFileInfo::exists(wal)) {
        QFile empty(wal); // an empty log: nothing to replay, as after a checkpoint
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    const int leased = ::open(QFile::encodeName(wal).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(leased >= 0);
    // The default action of SIGIO ends a process, so without this the notice would kill the test
    // itself. The old handler is kept and put back by letGo().
    const auto oldNotice = std::signal(SIGIO, SIG_IGN); // the kernel's notice of the waiting open
    // Linux grants a write lease only while no other descriptor has the file open; `empty` above
    // is closed by the end of its block for that reason.
    QVERIFY2(::fcntl(leased, F_SETLEASE, F_WRLCK) == 0, std::strerror(errno));
    bool held = true;
    // Called both by the test and by the scope guard: exchange() makes the second call do nothing,
    // so the descriptor is not closed twice.
    const auto letGo = [&] {
        if (!std::exchange(held, false))
            return;
        ::fcntl(leased, F_SETLEASE, F_UNLCK);
        ::close(leased);
        std::signal(SIGIO, oldNotice);
    };
    // A failed QVERIFY returns at once. The guard then still ends the lease, without which the
    // tool would hang in its open for as long as the kernel lets the lease delay it.
    const auto onFailure = qScopeGuard(letGo);
    QProcess process;
    process.start(QStringLiteral(KARTOTEKA_DB_TOOL), {QStringLiteral("backup"), copy});
    QVERIFY(process.waitForStarted());
    // A lease being broken reads as the type it is broken to: the tool's open is waiting.
    QTRY_VERIFY_WITH_TIMEOUT(::fcntl(leased, F_GETLEASE) == F_UNLCK, 60000);
    // Three things must hold before the signal is sent: the tool runs, it has its handler in
    // place, and the copy exists. Otherwise the test would interrupt something other than a copy
    // under way.
    QVERIFY(process.state() == QProcess::Running);
    QVERIFY(catchesSignal(process.processId(), SIGINT));
    QVERIFY(QFileInfo::exists(copy)); // the copy is begun
    signalLiveChild(process, SIGINT);
    // The lease goes after the signal was sent, so that the tool is already told to stop when its
    // open returns.
    letGo();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 128 plus SIGINT's 2, and with NormalExit: the tool removed its copy and ended by itself.
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(QString::fromUtf8(process.readAllStandardError())
                .contains(QStringLiteral("прервано; резервная копия не сделана")));
    // The copy existed a moment ago, as checked above, so its absence means that the tool removed
    // it.
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
}

void TestTool::checkReportsFaults()
{
    SQLITE_ONLY("these faults are those of the card file");
    Run run = kartotekaDb({QStringLiteral("check")});
    QCOMPARE(run.code, 1); // no database yet
    kartotekaDb({QStringLiteral("init")});
    run = kartotekaDb({QStringLiteral("check")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    QVERIFY(run.out.contains(QStringLiteral("неисправностей не найдено")));
    {
        // The harm is done through a separate connection with plain SQL, past the program's own
        // handling of its layout.
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("harm"));
        c.setDatabaseName(alias_->databaseFile());
        QVERIFY(c.open());
        QSqlQuery q(c);
        // Two independent faults, a missing table and a missing index, so the check has to go on
        // after the first and count 2.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"VID.DB\"")));
        QVERIFY(q.exec(QStringLiteral("DROP INDEX \"NATION.DB key\"")));
    }
    // The connection is removed before the tool looks at the file, so that nothing of the test
    // still holds it.
    QSqlDatabase::removeDatabase(QStringLiteral("harm"));
    run = kartotekaDb({QStringLiteral("check")});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("VID.DB: таблицы нет")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("NATION.DB: нет индекса по полю NUM")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("найдено неисправностей: 2")));
    // Checking mended nothing.
    QCOMPARE(kartotekaDb({QStringLiteral("check")}).code, 1);
    // A file that is no database at all: one fault, said plainly.
    QFile file(alias_->databaseFile());
    // ReadWrite keeps the rest of the file: just the first 100 bytes, which are SQLite's file
    // header, are replaced.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(100, 'x'));
    file.close();
    run = kartotekaDb({QStringLiteral("check")});
    QCOMPARE(run.code, 1);
    // The checks on tables and indexes make no sense here, so their faults must not be piled on
    // top: the count stays at 1.
    QVERIFY2(run.out.contains(QLatin1String("file is not a database")) &&
                 run.out.contains(QStringLiteral(": найдено неисправностей: 1")),
             qPrintable(run.out));
}

// The cards' search index is part of the file, not one of its tables: the table list and the
// export know only the program's tables, a backup carries it, and check compares it with the
// cards.
void TestTool::searchIndexGoesWithTheCardsOnly()
{
    SQLITE_ONLY("the card file's own search index");
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    Run run = kartotekaDb({QStringLiteral("tables")});
    QCOMPARE(run.code, 0);
    const QStringList listed = run.out.split(u'\n', Qt::SkipEmptyParts);
    // One line for each of the program's tables and nothing more, so the index would show in the
    // count even under another name.
    QCOMPARE(listed.size(), qsizetype(db::allTables().size()));
    QVERIFY2(!run.out.contains(QStringLiteral("kartoteka_search")), qPrintable(run.out));
    run = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("kartoteka_search"),
                       alias_->root() + QStringLiteral("/index.csv")});
    // Asking for the index by name must fail like any unknown table and leave no file behind.
    QVERIFY(run.code != 0);
    QVERIFY(!QFileInfo::exists(alias_->root() + QStringLiteral("/index.csv")));

    const QString copy = alias_->root() + QStringLiteral("/copy.sqlite");
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (3, "
                        "'Орлов')")}));
    run = kartotekaDb({QStringLiteral("backup"), copy});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        c.setDatabaseName(copy);
        QVERIFY(c.open());
        QSqlQuery q(c);
        // In the index, or among the cards written since it was last brought up to date.
        QVERIFY(q.exec(QStringLiteral(
            "SELECT rowid FROM kartoteka_search WHERE kartoteka_search MATCH '\"рлов\"' UNION "
            "ALL SELECT rowid FROM kartoteka_search_pending")));
        // The text searched for is Орлов without its first letter, so the index must find part of
        // a word. Either half of the UNION may supply the row, but it has to be card 3.
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));

    // Checked once before the harm, so that the fault found below can come only from the entry
    // added next.
    run = kartotekaDb({QStringLiteral("check")});
    QVERIFY2(run.code == 0, qPrintable(describe(run)));
    // An entry put into the index behind the cards' back.
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("INSERT INTO kartoteka_search(rowid, \"NAME\") VALUES (4, 'Соколов')")}));
    // The index now names a card 4 that does not exist; no table of the program has changed, so
    // only a comparison of the index with the cards can find this.
    run = kartotekaDb({QStringLiteral("check")});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.out.contains(QStringLiteral("указатель поиска")), qPrintable(run.out));
}

void TestTool::journalPrintsFilteredEntriesAndPrunes()
{
    SQLITE_ONLY("the card file's journal");
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    {
        // The rows are written past the program, with plain SQL: the journal has to be kept by the
        // database itself to have entries for them.
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        c.setDatabaseName(alias_->databaseFile());
        QVERIFY(c.open());
        QSqlQuery q(c);
        // The three inserts make entries 1 to 3: card 5, card 6 and a leave of employee 5. With
        // the guard dropped, entry 2 is then dated 1 March 2020 and entry 3 the last second of 2
        // March; entry 1 keeps the present time.
        for (const char* sql : {
                 "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"SURNAME\") VALUES (5, '=Иванов')",
                 "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"SURNAME\") VALUES (6, 'Петров')",
                 "INSERT INTO \"OTPUSK.DB\" (\"NUM\", \"OTPUSK\") VALUES (5, 24)",
                 // Older entries, written past the journal's guard as only the file's owner can.
                 "DROP TRIGGER \"JOURNAL kept on update\"",
                 "UPDATE \"JOURNAL\" SET \"TIME\" = '2020-03-01 09:00:00' WHERE \"KEY\" = 6",
                 "UPDATE \"JOURNAL\" SET \"TIME\" = '2020-03-02 23:59:59' WHERE \"ENTRY\" = 3",
             })
            QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The tool puts the guard back on opening.
    QCOMPARE(kartotekaDb({QStringLiteral("check")}).code, 1);
    // The first check only reports the missing guard and exits with 1; init puts it back, and the
    // check after it finds nothing to report.
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    QCOMPARE(kartotekaDb({QStringLiteral("check")}).code, 0);

    // Each case brings its filter arguments and the keys expected for them, on the three entries
    // prepared above.
    for (const JournalFilterCase& c : journalFilterCases()) {
        const Run run = kartotekaDb(QStringList{QStringLiteral("journal")} + c.args);
        QVERIFY2(run.code == 0, qPrintable(describe(run)));
        QVERIFY(run.out.startsWith(QStringLiteral("ENTRY,TIME,OFFICER,TABLE,ACTION,ROW,KEY,")));
        QCOMPARE(journalKeys(run), c.keys);
    }
    // Written by another program: no name. A text that starts like a formula stays text.
    const Run all = kartotekaDb({QStringLiteral("journal"), QStringLiteral("--number=5")});
    QVERIFY2(all.out.contains(QStringLiteral(",PRESCARD.DB,добавление,")), qPrintable(all.out));
    // The journal keeps the value inside a longer text, in quotes of its own, and CSV doubles
    // those. The equals sign therefore does not start the cell.
    QVERIFY(all.out.contains(QStringLiteral("\"\"=Иванов\"\"")));
    // A day that the calendar does not have is a wrong command line, not a filter that finds
    // nothing.
    QCOMPARE(kartotekaDb({QStringLiteral("journal"), QStringLiteral("--since"),
                          QStringLiteral("31.02.2020")})
                 .code,
             2);
    // Pruning goes by date alone. Combined with a filter it is refused, so that nobody takes it
    // for a way to remove one employee's entries.
    QCOMPARE(kartotekaDb({QStringLiteral("journal"), QStringLiteral("--prune-before=2021-01-01"),
                          QStringLiteral("--number=5")})
                 .code,
             2);

    // Entries 2 and 3 lie before the start of 3 March and go, the one of 23:59:59 on the day
    // before included; entry 1 stays.
    Run prune = kartotekaDb({QStringLiteral("journal"), QStringLiteral("--prune-before"),
                             QStringLiteral("03.03.2020")});
    QVERIFY2(prune.code == 0, qPrintable(describe(prune)));
    QVERIFY(prune.out.contains(QStringLiteral("удалено записей до 03.03.2020: 2")));
    const Run left = kartotekaDb({QStringLiteral("journal")});
    // The pruning is journalled itself: beside the entry of card 5 there is a new one for the
    // table JOURNAL, without a key.
    QCOMPARE(journalKeys(left), (QStringList{"5/PRESCARD.DB", "/JOURNAL"}));
    QVERIFY(left.out.contains(QStringLiteral(",очистка журнала,")));

    // The journal is none of the tables, exported by name only and never imported into.
    const Run tables = kartotekaDb({QStringLiteral("tables")});
    // One line per table, 18 in all, and the journal is not among them.
    QCOMPARE(tables.out.count(u'\n'), 18);
    QVERIFY(!tables.out.contains(QStringLiteral("JOURNAL")));
    const Run exported = kartotekaDb({QStringLiteral("export-csv"), QStringLiteral("journal")});
    QCOMPARE(exported.code, 0);
    // The header and the two entries left make three line ends.
    QCOMPARE(exported.out.count(QStringLiteral("\r\n")), 3);
    const QString file = alias_->root() + QStringLiteral("/journal.csv");
    QFile csvFile(file);
    QVERIFY(csvFile.open(QIODevice::WriteOnly));
    csvFile.write(exported.out.toUtf8());
    csvFile.close();
    const Run imported =
        kartotekaDb({QStringLiteral("import-csv"), QStringLiteral("JOURNAL"), file});
    // The file comes straight from the export, so its form is not the cause: the journal as a
    // target is refused.
    QCOMPARE(imported.code, 1);
    QVERIFY(imported.err.contains(QStringLiteral("нет таблицы JOURNAL")));
}

void TestTool::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // A piece of what the run has to print, in full only where the wording matters. Exit code 2
    // stands for a command line that is wrong in itself, 1 for a correct one whose table, file or
    // folder cannot be used, 0 for help and version.
    QTest::addColumn<QString>("says");
    const QString usage = QStringLiteral("Использование: kartoteka-db КОМАНДА");
    QTest::newRow("nothing") << QStringList{} << 2 << usage;
    QTest::newRow("unknown command")
        << QStringList{"frobnicate"} << 2 << QStringLiteral("неизвестная команда «frobnicate»");
    // The message has to name both the command and the option, because an option may be right for
    // another command, as in the case after this one.
    QTest::newRow("unknown option") << QStringList{"check", "--force"} << 2
                                    << QStringLiteral("у команды check нет параметра «--force»");
    QTest::newRow("option of another command")
        << QStringList{"export-csv", "POL.DB", "--dry-run"} << 2
        << QStringLiteral("у команды export-csv нет параметра «--dry-run»");
    QTest::newRow("missing argument")
        << QStringList{"backup"} << 2
        << QStringLiteral("неверное число аргументов\nИспользование: kartoteka-db backup ФАЙЛ\n");
    // A folder and --table ask for two different kinds of import, so neither is silently
    // preferred.
    QTest::newRow("dir and table") << QStringList{"import-paradox", "x", "--table", "POL.DB", "y"}
                                   << 2 << QStringLiteral("либо ПАПКУ, либо --table");
    // An alias becomes part of a path; a name with ../ in it would lead out of the folder where
    // the aliases live.
    QTest::newRow("bad alias") << QStringList{"init", "--alias", "../etc"} << 2
                               << QStringLiteral("«../etc» — не псевдоним");
    QTest::newRow("unknown table") << QStringList{"export-csv", "NOPE.DB"} << 1
                                   << QStringLiteral("в базе данных нет таблицы NOPE.DB");
    QTest::newRow("no directory") << QStringList{"import-paradox", "/nonexistent/dir"} << 1
                                  << QStringLiteral("папки /nonexistent/dir нет");
    QTest::newRow("no file") << QStringList{"import-csv", "POL.DB", "/nonexistent.csv"} << 1
                             << QStringLiteral("файла /nonexistent.csv нет");
    // /tmp exists as a folder, so the message has to say that, and not merely that the file could
    // not be made.
    QTest::newRow("export into a folder") << QStringList{"export-csv", "POL.DB", "/tmp"} << 1
                                          << QStringLiteral("не удаётся создать /tmp: это папка");
    QTest::newRow("alias and no command") << QStringList{"--alias", "other"} << 2 << usage;
    QTest::newRow("help") << QStringList{"--help"} << 0 << QStringLiteral("\nКоманды:\n  where ");
    QTest::newRow("command help") << QStringList{"import-paradox", "--help"} << 0
                                  << QStringLiteral("\n  --codepage НОМЕР ");
    QTest::newRow("help on a command") << QStringList{"help", "check"} << 0
                                       << QStringLiteral("Использование: kartoteka-db check\n");
    QTest::newRow("help on an unknown command")
        << QStringList{"help", "frobnicate"} << 2
        << QStringLiteral("неизвестная команда «frobnicate»");
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("kartoteka-db " KARTOTEKA_VERSION
                                               "\nCopyright (C) 2026-2027 разработчики kartoteka\n"
                                               "Лицензия GPLv3+: GNU GPL версии 3 или любой более");
}

void TestTool::commandLine()
{
    SQLITE_ONLY("the command line reads no database");
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run run = kartotekaDb(args);
    QVERIFY2(run.code == code, qPrintable(describe(run)));
    // Both outputs are searched together, so a case does not settle whether its text belongs on
    // standard output or on standard error.
    QVERIFY2((run.out + run.err).contains(says), qPrintable(describe(run)));
}

void TestTool::aliasAsArgumentOrOption()
{
    SQLITE_ONLY("aliases of folders");
    // `where` opens no database, so the ways of naming an alias can be compared before one exists.
    const Run positional = kartotekaDb({QStringLiteral("where"), QStringLiteral("other")});
    const Run option =
        kartotekaDb({QStringLiteral("where"), QStringLiteral("--alias"), QStringLiteral("other")});
    QCOMPARE(positional.code, 0);
    QCOMPARE(positional.out, option.out);
    // The option may also come before the command, as with most tools.
    const Run leading =
        kartotekaDb({QStringLiteral("--alias"), QStringLiteral("other"), QStringLiteral("where")});
    // Before the command the option must be skipped in looking for the command's name, both with a
    // separate value and with one after an equals sign.
    QVERIFY2(leading.code == 0, qPrintable(describe(leading)));
    QCOMPARE(leading.out, option.out);
    QCOMPARE(kartotekaDb({QStringLiteral("--alias=other"), QStringLiteral("where")}).out,
             option.out);
    QVERIFY(positional.out.contains(QLatin1String("/kartoteka/other")));
    QCOMPARE(kartotekaDb({QStringLiteral("init"), QStringLiteral("--alias=other")}).code, 0);
    QVERIFY(QFileInfo::exists(db::Database::aliasDirectory(QStringLiteral("other")) +
                              QStringLiteral("/kartoteka.sqlite")));
    // init on "other" must not touch "s": the alias given has to reach the command and not just
    // its output.
    QVERIFY(!QFileInfo::exists(alias_->databaseFile()));
    const Run tables = kartotekaDb({QStringLiteral("tables"), QStringLiteral("other")});
    // The two fixed entries of POL.DB, listed with a tab between the name and the count, show that
    // the database made for "other" is the one read.
    QVERIFY(tables.out.contains(QLatin1String("POL.DB\t2")));
}

void TestTool::setAliasReadsBackAndAnUnreadableAliasIsRefused()
{
    SQLITE_ONLY("aliases of folders");
    // Blanks, a comma, a semicolon and double quotes can mean something in an ini file, and the
    // Cyrillic letters test its encoding. The path must come back exactly as it was given.
    const QString directory = alias_->root() + QStringLiteral("/Отдел, кадров; \"№ 1\"");
    const Run set = kartotekaDb({QStringLiteral("set-alias"), directory});
    QVERIFY2(set.code == 0, qPrintable(describe(set)));
    const Run where = kartotekaDb({QStringLiteral("where")});
    // The path is the first line of the output; anything after it is left out of the comparison.
    QCOMPARE(where.out.section(QLatin1Char('\n'), 0, 0), directory);
    QCOMPARE(kartotekaDb({QStringLiteral("init")}).code, 0);
    // The database is really made in the folder with the odd name, so writing and resolving the
    // alias agree.
    QVERIFY(QFileInfo::exists(directory + QStringLiteral("/kartoteka.sqlite")));

    // A hand-edited path the file cannot hold as written: refused, nothing made elsewhere.
    const QString ini = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[s]\npath=/srv/kadry,2024\nsize=10\n");
    }
    const Run refused = kartotekaDb({QStringLiteral("init")});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(ini + QStringLiteral(", строка 2:")), qPrintable(refused.err));
    // Nor may the tool fall back on the alias's usual folder: a user would then work in an empty
    // database without noticing.
    QVERIFY(!QFileInfo::exists(db::Database::defaultAliasDirectory(QStringLiteral("s"))));
    // An unknown key is named, and the alias still works.
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same odd path, now written without the quotes it needs, and with a key that the
        // program does not know.
        file.write(QStringLiteral("[s]\npath=%1\nsize=10\n").arg(directory).toUtf8());
    }
    // The path above needs quotes; set-alias puts them back.
    QCOMPARE(kartotekaDb({QStringLiteral("where")}).code, 1);
    // set-alias has to manage on a file that other commands refuse, since it is the way to put the
    // entry right.
    QCOMPARE(kartotekaDb({QStringLiteral("set-alias"), directory}).code, 0);
    const Run tables = kartotekaDb({QStringLiteral("tables")});
    QVERIFY2(tables.code == 0, qPrintable(describe(tables)));
    // The line size=10 has survived set-alias: it is still there to be named, as a warning beside
    // an exit code of 0.
    QVERIFY2(tables.err.contains(QStringLiteral("«size»")), qPrintable(tables.err));
}

void TestTool::manPageNamesEveryCommand()
{
    SQLITE_ONLY("the manual reads no database");
    const Run help = kartotekaDb({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    // The part between the heading and the first blank line after it, so that options and other
    // sections of the help do not pass for commands.
    const QString commandsPart =
        help.out.section(QStringLiteral("Команды:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // A command's lines stand two blanks in, what it does further in.
    static const QRegularExpression commandLine(QStringLiteral("^  (\\S+)"),
                                                QRegularExpression::MultilineOption);
    QStringList commands;
    for (const auto& match : commandLine.globalMatch(commandsPart))
        commands << match.captured(1);
    // A command may have several lines in the help, one for each way of calling it.
    commands.removeDuplicates();
    // A guard for the test itself: if the help changed its form and nothing were found, the loop
    // below would check no command and still pass.
    QVERIFY(commands.size() >= 10);
    QVERIFY(commands.contains(QStringLiteral("import-paradox")));

    QFile page(QStringLiteral(KARTOTEKA_MAN_PAGE));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // troff writes a hyphen in a name as \-.
    const QString man =
        QString::fromUtf8(page.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));
    // The names come from the tool's own help, so a command added there without an entry in the
    // manual fails here.
    for (const QString& command : commands) {
        // Each command has its own entry: a bold line naming it.
        const QRegularExpression entry(
            QStringLiteral("^\\.B %1(\\s|$)").arg(QRegularExpression::escape(command)),
            QRegularExpression::MultilineOption);
        QVERIFY2(man.contains(entry),
                 qPrintable(QStringLiteral("the man page has no entry for ") + command));
    }
    // And the page itself is clean man(7) markup, in UTF-8 (-k reads its coding line).
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
        return;
    // Where groff is not installed the test has already returned, with the entries checked and the
    // markup not.
    QProcess groff;
    // -z suppresses the formatted page and -ww turns on all warnings, so whatever arrives is a
    // complaint about the markup.
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-k"), QStringLiteral("-Tutf8"), QStringLiteral("-man"),
                 QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral(KARTOTEKA_MAN_PAGE)});
    QVERIFY(groff.waitForFinished());
    // Checked besides the exit code, because groff can print warnings and still end with 0.
    QCOMPARE(QString::fromLocal8Bit(groff.readAllStandardError()), QString());
    QCOMPARE(groff.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"
