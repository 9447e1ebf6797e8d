// The reports on a small seeded database, their grid, print to PDF, and the save of a table
// as a workbook and as CSV, read back by a real reader.
#include "controls/SaveAsTable.h"
#include "controls/TableExport.h"
#include "db/Csv.h"
#include "db/Database.h"
#include "db/DateText.h"
#include "print/ProgramPrinter.h"
#include "report/ReportPrint.h"
#include "report/Reports.h"
#include "report/TReportForm.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>
#include <sys/stat.h>

using report::ReportKind;
using report::ReportParameters;
using report::ReportRow;

// Runs the reports on a freshly seeded temporary database and checks their rows, their order and
// their output as workbook, CSV, PDF and on screen. Nearly every expected value follows from the
// records that seed() inserts, so a change there moves counts and group titles in many tests at
// once. Report rows are compared through brief(), which flattens them to strings, while saved
// files are read back by openpyxl, the CSV reader or pdftotext. The metatype declarations let the
// data-driven test carry a report kind and its parameters in QVariant columns between
// reports_data() and reports().
Q_DECLARE_METATYPE(ReportKind)
Q_DECLARE_METATYPE(ReportParameters)

namespace
{

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// The binds fill the question marks in order. The inserts that name no columns therefore have to
// list their values in the table's own column order and give one for each column.
void exec(db::Database& database, const char* sql, const QVariantList& binds)
{
    database.execOnce(QString::fromUtf8(sql), binds);
}

// An invalid QVariant stands for a field left empty, as opposed to one holding an empty text or
// zero.
const QVariant blank{};

// Cards: number, family name, birthday, enterprise, post, passport, address, photograph,
// total service, military group, rank, fitness.
struct Card {
    // The leave and appointment rows in seed() refer to a card by this number in their first
    // value.
    int number;
    const char* name;
    // Kept as text just as a user might type it, so the seed can hold several separators,
    // two-digit years and texts that are no date at all.
    QVariant birthday;
    // Codes of PREDPR.DB and POST.DB. A code may deliberately have no record there, as post 9 of
    // card 4 does, and the staff list then shows "(код 9 без записи)".
    QVariant factory, post;
    // In these three text fields an empty string means no value: seed() turns it into a blank
    // before the insert.
    const char* pasport;
    const char* adress;
    const char* foto;
    QVariant service;
    // Any one of these is enough to put a card in the military registration report: card 1 has
    // just the group, card 2 just the rank and card 3 just the fitness code.
    QVariant group, zvanie, godnost;
};

// Fills the lookup tables first and then the cards, leave and appointments. The rows are chosen so
// that each report meets ordinary data together with gaps, codes without a record and dates that
// do not read. Before adding or changing a row, go through the expected lists in reports_data()
// and the totals in printedReport() and reportWindow().
void seed(db::Database& database)
{
    exec(database, "INSERT INTO \"PREDPR.DB\" VALUES (?, ?)", {1, u("Миравское пароходство")});
    exec(database, "INSERT INTO \"PREDPR.DB\" VALUES (?, ?)", {2, u("Толвинское пароходство")});
    exec(database, "INSERT INTO \"POST.DB\" VALUES (?, ?)", {1, u("Матрос")});
    exec(database, "INSERT INTO \"POST.DB\" VALUES (?, ?)", {2, u("Капитан")});
    exec(database, "INSERT INTO \"VID.DB\" VALUES (?, ?)", {1, u("Очередной")});
    exec(database, "INSERT INTO \"ZVANIE.DB\" VALUES (?, ?)", {1, u("Рядовой")});
    exec(database, "INSERT INTO \"GODNOST.DB\" VALUES (?, ?)", {1, u("Годен")});
    // Card 4 has a birthday in words and card 6 an impossible one, so both land in the
    // unrecognised group. Card 5 has nearly everything blank, card 2 lacks just its photograph,
    // and card 3 has fitness code 5, which GODNOST.DB does not hold. Card 7's name looks like a
    // spreadsheet formula, for the save tests. Card 8, born on 5 January, is there for the
    // birthday period that crosses the new year.
    const Card cards[] = {
        {1, "Иванов", u("15.03.1975"), 1, 1, "I-АБ 1", "ул. Речная", "/f/1.bmp", 25, u("РА"), blank,
         blank},
        {2, "Петров", u("3/3/87"), 1, 2, "I-АБ 2", "ул. Речная", "", 12, blank, 1, blank},
        {3, "Сидорова", u("20-03-05"), 2, 1, "I-АБ 3", "ул. Речная", "/f/3.bmp", blank, blank,
         blank, 5},
        {4, "Бобров", u("весной 1980"), 2, 9, "I-АБ 4", "ул. Речная", "/f/4.bmp", blank, blank,
         blank, blank},
        {5, "Волков", blank, blank, blank, "", "", "/f/5.bmp", blank, blank, blank, blank},
        {6, "Кузнецов", u("31.02.1990"), 2, 2, "I-АБ 6", "ул. Речная", "/f/6.bmp", blank, blank,
         blank, blank},
        {7, "=HYPERLINK(\"http://x\")", u("01.04.1950"), 1, 1, "I-АБ 7", "ул. Речная", "/f/7.bmp",
         blank, blank, blank, blank},
        {8, "Андреев", u("05.01.60"), 1, 1, "I-АБ 8", "ул. Речная", "/f/8.bmp", blank, blank, blank,
         blank},
    };
    for (const Card& c : cards) {
        // Maps an empty C string to a blank, so that the missing data report sees card 5 without
        // passport and address and card 2 without a photograph.
        const auto text = [](const char* t) { return *t ? QVariant(u(t)) : QVariant(); };
        // The columns are named because the table has more of them than the seed fills. The
        // thirteen binds must keep the order of this list; NAME takes the family name and SURNAME
        // the given name with the patronymic.
        exec(database,
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\", \"SURNAME\", \"BIRTHDAY\", "
             "\"FACTORY\", \"POST\", \"PASPORT\", \"ADRESS\", \"FOTO\", \"TOTAL TENGHT\", "
             "\"GROUP\", \"ZVANIE\", \"GODNOST\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {c.number, u(c.name), u("Имя Отчество"), c.birthday, c.factory, c.post,
              text(c.pasport), text(c.adress), text(c.foto), c.service, c.group, c.zvanie,
              c.godnost});
    }
    // The values are card number, kind of leave, year, first day, last day and order. Card 1 gets
    // one leave inside 2025 and one in 2024, card 2 one without a last day, and card 3 one whose
    // dates are words.
    const char* leaveSql = "INSERT INTO \"OTPUSK.DB\" VALUES (?, ?, ?, ?, ?, ?)";
    exec(database, leaveSql, {1, 1, u("2024"), u("01.07.2025"), u("28.07.2025"), u("Приказ")});
    exec(database, leaveSql, {1, 1, u("2023"), u("01.12.2024"), u("10.12.2024"), u("Приказ")});
    exec(database, leaveSql, {2, 7, blank, u("15.06.25"), blank, blank});
    exec(database, leaveSql, {3, 1, blank, u("летом"), u("потом"), blank});
    // The second leave table. The leave report lists its rows together with those of OTPUSK.DB,
    // which is why card 2 has two leaves in 2025.
    exec(database, "INSERT INTO \"OTPUSK1.DB\" VALUES (?, ?, ?, ?, ?, ?)",
         {2, 1, blank, u("01/08/2025"), u("05/08/2025"), blank});
    const char* appointmentSql = "INSERT INTO \"NASNACH.DB\" VALUES (?, ?, ?, ?, ?, ?)";
    exec(database, appointmentSql, {1, u("10.02.2025"), u("Флот"), 2, u("5"), u("Приказ 1")});
    // Year first is not a form the date reader accepts, so this appointment goes to the
    // unrecognised group although its date would fall within 2025.
    exec(database, appointmentSql, {2, u("2025-05-01"), u("Порт"), 1, blank, blank});
    exec(database, appointmentSql, {3, u("01.01.2024"), u("Порт"), 9, blank, blank});
}

// A report's rows in short: a record as the value of `key`, a group's or the total's line as
// "G:" or "T:" and its text.
QStringList brief(const report::ReportResult& result, int key)
{
    QStringList rows;
    for (const ReportRow& row : result.rows) {
        switch (row.kind) {
        case ReportRow::Kind::Record:
            // The key is a column index that differs by report: 2 is the personnel number in the
            // staff list, 5 the first day in the leave report. A blank value becomes an empty
            // string, as in the two last rows of the birthdays into the next year.
            rows << row.values.value(key).toString();
            break;
        case ReportRow::Kind::Group:
            // A group's title and the total's text stand in column 0 whatever the key is, and the
            // prefix keeps them from being mistaken for a record's value.
            rows << QStringLiteral("G:") + row.values.value(0).toString();
            break;
        case ReportRow::Kind::Total:
            rows << QStringLiteral("T:") + row.values.value(0).toString();
            break;
        }
    }
    return rows;
}

// Fixes the year and period to 2025 so the expected rows do not depend on the day the tests run.
// The callback is applied last and so can override any of these defaults, as the leave case for
// 2020 does.
ReportParameters params(const std::function<void(ReportParameters&)>& set)
{
    ReportParameters p;
    p.year = 2025;
    p.from = QDate(2025, 1, 1);
    p.to = QDate(2025, 12, 31);
    set(p);
    return p;
}

// Runs python3 with a script on a file and gives what it printed as JSON.
QJsonDocument python(const QString& script, const QString& file)
{
    QProcess process;
    // Passes the script's error output on to the test's own, so a Python traceback shows in the
    // log and does not mix with the JSON on standard output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's Python, which has the Debian package's openpyxl.
    const QString system = QStringLiteral("/usr/bin/python3");
    process.start(QFile::exists(system) ? system : QStringLiteral("python3"),
                  {QStringLiteral("-c"), script, file});
    // A process that did not start, one still running after 60 seconds and a script that failed
    // all give an empty document. Callers see that as an empty object.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

// Each cell of the first sheet as [value as text, type], the header's boldness, the frozen
// cell and the column widths, as openpyxl reads them.
const char* const readWorkbook = R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
cells = [[[None if c.value is None else str(c.value), c.data_type] for c in row]
         for row in sheet.iter_rows()]
bold = [c.font.bold for c in sheet[1]]
widths = [sheet.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
          for i in range(sheet.max_column)]
print(json.dumps({"cells": cells, "bold": bold, "frozen": sheet.freeze_panes, "widths": widths}))
)";

// Gives each record as one string with its fields joined by a bar, which keeps the expected values
// short. This works as long as no test value contains a bar itself. A file that cannot be opened
// gives an empty list, so the comparison of sizes fails.
QStringList csvRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    csv::Reader reader(file);
    QStringList records;
    QStringList fields;
    while (reader.next(fields))
        records << fields.join(QLatin1Char('|'));
    return records;
}

// Rows given by the test, counting how often they were asked for.
class FixedRows : public controls::TableRows
{
public:
    FixedRows(QList<controls::TableColumn> columns, std::vector<QVariantList> rows)
        : columns_(std::move(columns)), rows_(std::move(rows))
    {
    }
    QList<controls::TableColumn> columns() const override { return columns_; }
    qint64 rowCount() override { return static_cast<qint64>(rows_.size()); }
    void read(qint64 from, int count, std::vector<QVariantList>& rows) override
    {
        // Appends to the caller's list without clearing it and stops at the last row. With 8 rows,
        // a request for 5 from row 6 adds rows 6 and 7.
        for (qint64 i = from; i < from + count && i < rowCount(); ++i)
            rows.push_back(rows_[static_cast<std::size_t>(i)]);
    }

private:
    QList<controls::TableColumn> columns_;
    std::vector<QVariantList> rows_;
};

// The permission bits of a file.
int fileMode(const QString& path)
{
    struct stat info {
    };
    // The name is encoded the way Qt encodes it for the file system, since one of the saved files
    // has a Cyrillic name. The -1 for a failed call cannot equal a real mode, so a missing file
    // fails the comparison with 0600.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type but keeps the set-user, set-group and sticky bits, so a
    // comparison with 0600 also rules those out.
    return static_cast<int>(info.st_mode & 07777);
}

// Hidden and system entries are listed too, so a temporary file left behind by a save is noticed
// even when its name starts with a dot.
QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a
// data-driven one. Tests may therefore add cards or leave files in the alias folder without
// affecting the next.
class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The alias has to exist before the database is looked up by its name.
        alias_ = std::make_unique<TempAlias>();
        database_ = db::Database::forAlias(QStringLiteral("s"));
        seed(*database_);
    }
    void cleanup()
    {
        // Reverse order of init(): the test drops its hold on the database before the temporary
        // alias goes.
        database_.reset();
        alias_.reset();
    }

    void datesAsTyped_data();
    void datesAsTyped();
    void reports_data();
    void reports();
    void sortingKeepsGroups();
    void cancelledReport();
    void workbookReadBack();
    void csvReadBack();
    void saveLeavesNoFile();
    void printedReport();
    void reportWindow();

private:
    // For tests that expect a finished report. It returns a value, so QVERIFY, which expands to a
    // plain return, cannot be used here. An empty result ends the whole test program through
    // qFatal() instead.
    report::ReportResult run(ReportKind kind, const ReportParameters& p)
    {
        auto result = report::runReport(*database_, kind, p);
        if (!result)
            qFatal("report cancelled");
        return *result;
    }

    std::unique_ptr<TempAlias> alias_;
    std::shared_ptr<db::Database> database_;
};

// An invalid QDate in the second column means that the text must be refused. The rows for 29 and
// 30 fix the border of two-digit years: 01.01.29 reads as 2029 and 01.01.30 as 1930.
void TestReports::datesAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addRow("points, four digits") << u("15.03.1975") << QDate(1975, 3, 15);
    QTest::addRow("one-digit day and month") << u("3.3.1987") << QDate(1987, 3, 3);
    QTest::addRow("slashes, two digits, 87") << u("3/3/87") << QDate(1987, 3, 3);
    QTest::addRow("hyphens, 05 is 2005") << u("20-03-05") << QDate(2005, 3, 20);
    QTest::addRow("29 is 2029") << u("01.01.29") << QDate(2029, 1, 1);
    QTest::addRow("30 is 1930") << u("01.01.30") << QDate(1930, 1, 1);
    QTest::addRow("blanks around") << u(" 01.02.2003 ") << QDate(2003, 2, 1);
    QTest::addRow("leap day") << u("29.02.2024") << QDate(2024, 2, 29);
    QTest::addRow("no 29 February") << u("29.02.2023") << QDate();
    QTest::addRow("31 February") << u("31.02.1990") << QDate();
    QTest::addRow("month 13") << u("01.13.1990") << QDate();
    QTest::addRow("mixed separators") << u("01.02/1990") << QDate();
    QTest::addRow("three-digit year") << u("01.02.199") << QDate();
    QTest::addRow("year first") << u("2025-05-01") << QDate();
    QTest::addRow("words") << u("весной 1980") << QDate();
    QTest::addRow("trailing text") << u("01.02.1990г") << QDate();
    QTest::addRow("empty") << QString() << QDate();
}

void TestReports::datesAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const auto parsed = db::parseDateText(text);
    // A refused text becomes an invalid date through value_or(), and two such dates compare equal,
    // so one comparison serves both outcomes.
    QCOMPARE(parsed.value_or(QDate()), date);
}

// Each row gives a report, its parameters, the column that brief() shows and the exact lines
// expected, so order and group titles are checked along with the contents.
void TestReports::reports_data()
{
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<ReportParameters>("parameters");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("rows");
    const QString unrecognised = report::unrecognisedDateGroup();

    // Groups follow enterprise and then post, and cards within a group follow the family name:
    // "=HYPERLINK", Андреев, Иванов gives 7, 8, 1. A post code without a record starts with a
    // bracket and comes before the named posts, while card 5, with neither enterprise nor post,
    // comes last.
    QTest::addRow("staff, every enterprise")
        << ReportKind::Staff << params([](auto&) {}) << 2
        << QStringList{u("G:Миравское пароходство — Капитан, человек: 1"),
                       u("2"),
                       u("G:Миравское пароходство — Матрос, человек: 3"),
                       u("7"), // the formula-like name sorts first
                       u("8"),
                       u("1"),
                       u("G:Толвинское пароходство — (код 9 без записи), человек: 1"),
                       u("4"),
                       u("G:Толвинское пароходство — Капитан, человек: 1"),
                       u("6"),
                       u("G:Толвинское пароходство — Матрос, человек: 1"),
                       u("3"),
                       u("G:(предприятие не указано) — (должность не указана), человек: 1"),
                       u("5"),
                       u("T:Всего: человек: 8")};
    QTest::addRow("staff, one enterprise")
        << ReportKind::Staff << params([](auto& p) { p.factory = 2; }) << 2
        << QStringList{u("G:Толвинское пароходство — (код 9 без записи), человек: 1"),
                       u("4"),
                       u("G:Толвинское пароходство — Капитан, человек: 1"),
                       u("6"),
                       u("G:Толвинское пароходство — Матрос, человек: 1"),
                       u("3"),
                       u("T:Всего: человек: 3")};
    QTest::addRow("staff, an enterprise without cards")
        << ReportKind::Staff << params([](auto& p) { p.factory = 3; }) << 2
        << QStringList{u("T:Всего: человек: 0")};
    // Blank birthdays are not listed; those that do not read are, last.
    QTest::addRow("birthdays in March")
        << ReportKind::Birthdays << params([](auto& p) { p.month = 3; }) << 0
        << QStringList{u("2"), u("1"), u("3"), u("G:") + unrecognised + u(" (записей: 2)"),
                       u("4"), u("6")};
    QTest::addRow("birthdays in a month without any")
        << ReportKind::Birthdays << params([](auto& p) { p.month = 6; }) << 0
        << QStringList{u("G:") + unrecognised + u(" (записей: 2)"), u("4"), u("6")};
    // The 30 days from 10 March take in 15 March, 20 March and 1 April. Card 2, born on 3 March,
    // is already past. The cards whose birthday does not read are listed whatever the period.
    QTest::addRow("birthdays in the next 30 days") << ReportKind::Birthdays << params([](auto& p) {
        p.nextDays = 30;
        p.today = QDate(2025, 3, 10);
    }) << 0 << QStringList{u("1"), u("3"), u("7"), u("G:") + unrecognised + u(" (записей: 2)"),
                           u("4"), u("6")};
    // From 20 December 2025 the period reaches into January 2026, so card 8, born on 05.01.60, is
    // shown with the age it turns in that year: 2026 - 1960 = 66, not 65. Column 5 is the age,
    // which stays blank for the two unreadable birthdays.
    QTest::addRow("birthdays into the next year") << ReportKind::Birthdays << params([](auto& p) {
        p.nextDays = 30;
        p.today = QDate(2025, 12, 20);
    }) << 5 << QStringList{u("66"), u("G:") + unrecognised + u(" (записей: 2)"), u(""), u("")};
    // In 2025 card 1 turns 50 and card 3 turns 20, and both are listed; 65 and 75, the ages of
    // cards 8 and 7, do not count as round. For total service 25 counts and 12 does not, so card 1
    // appears in both groups.
    QTest::addRow("anniversaries in 2025")
        << ReportKind::Anniversaries << params([](auto&) {}) << 0
        << QStringList{u("G:Круглые даты возраста, человек: 2"),
                       u("1"),
                       u("3"),
                       u("G:Круглый общий стаж, человек: 1"),
                       u("1"),
                       u("G:") + unrecognised + u(" (записей: 2)"),
                       u("4"),
                       u("6")};
    QTest::addRow("military registration")
        << ReportKind::Military << params([](auto&) {}) << 0 << QStringList{u("1"), u("2"), u("3")};
    // Days are counted with both ends: 1 to 28 July is 28. Card 2 has two leaves but 5 days,
    // because the one without a last day adds none to the sum. Card 1's leave of December 2024
    // lies outside the period.
    QTest::addRow("leave in 2025")
        << ReportKind::Leave << params([](auto&) {}) << 5
        << QStringList{u("G:Иванов Имя Отчество, таб. № 1: отпусков 1, дней 28"),
                       u("01.07.2025"),
                       u("G:Петров Имя Отчество, таб. № 2: отпусков 2, дней 5"),
                       u("15.06.25"),
                       u("01/08/2025"),
                       u("G:") + unrecognised + u(" (записей: 1)"),
                       u("летом")};
    QTest::addRow("leave in a period without any") << ReportKind::Leave << params([](auto& p) {
        p.from = QDate(2020, 1, 1);
        p.to = QDate(2020, 12, 31);
    }) << 5 << QStringList{u("G:") + unrecognised + u(" (записей: 1)"), u("летом")};
    QTest::addRow("appointments in 2025")
        << ReportKind::Appointments << params([](auto&) {}) << 0
        << QStringList{u("1"), u("G:") + unrecognised + u(" (записей: 1)"), u("2")};
    // One line per card, in order of family name: cards 4, 5, 2 and 3. A code without a record
    // counts as missing data. Card 6 is not listed, as its birthday is filled in even though it
    // does not read.
    QTest::addRow("cards with missing data")
        << ReportKind::MissingData << params([](auto&) {}) << 3
        << QStringList{u("записи для кода 9 (должность)"), u("паспорта, адреса, даты рождения"),
                       u("фотографии"), u("записи для кода 5 (годность)")};
}

void TestReports::reports()
{
    QFETCH(ReportKind, kind);
    QFETCH(ReportParameters, parameters);
    QFETCH(int, key);
    QFETCH(QStringList, rows);
    const report::ReportResult result = run(kind, parameters);
    QCOMPARE(brief(result, key), rows);
    QCOMPARE(result.title, report::reportTitle(kind));
}

void TestReports::sortingKeepsGroups()
{
    report::ReportResult result = run(ReportKind::Staff, params([](auto&) {}));
    const QStringList before = brief(result, 2);
    // The cards 7, 8, 1 of the second group become 8, 7, 1, while the group lines and the other
    // groups keep their places.
    result.sortBy(2, Qt::DescendingOrder); // by number, within each group
    QStringList expected = before;
    expected[3] = u("8");
    expected[4] = u("7");
    expected[5] = u("1");
    QCOMPARE(brief(result, 2), expected);

    // Dates in their order, a date that does not read after them, whichever the order.
    report::ReportResult leave = run(ReportKind::Leave, params([](auto&) {}));
    leave.sortBy(5, Qt::DescendingOrder);
    QCOMPARE(brief(leave, 5).mid(3, 2), (QStringList{u("01/08/2025"), u("15.06.25")}));
}

void TestReports::cancelledReport()
{
    // The progress is asked every few thousand rows: enough cards to ask it once.
    for (int n = 100; n < 5200; ++n)
        exec(*database_, "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\") VALUES (?)", {n});
    // The callback answers false at its first call, so a count of exactly 1 shows both that the
    // report asked and that it stopped asking once refused.
    int asked = 0;
    const auto result = report::runReport(*database_, ReportKind::Staff, params([](auto&) {}),
                                          [&](qint64) { return ++asked < 1; });
    QVERIFY(!result);
    QCOMPARE(asked, 1);
}

void TestReports::workbookReadBack()
{
    const report::ReportResult staff = run(ReportKind::Staff, params([](auto&) {}));
    const QString file = alias_->root() + QStringLiteral("/Штатный список.xlsx");
    const auto rows = staff.tableRows();
    QCOMPARE(controls::saveTable(*rows, file, controls::TableFormat::Xlsx).result,
             controls::SaveOutcome::Result::Saved);
    QCOMPARE(fileMode(file), 0600);

    const QJsonObject book = python(QString::fromUtf8(readWorkbook), file).object();
    QVERIFY2(!book.isEmpty(), "openpyxl did not read the workbook");
    const QJsonArray cells = book.value(u("cells")).toArray();
    // The sheet has one row more than the report, the header. Row n of the report is therefore row
    // n + 1 here, with group and total lines counted as rows.
    QCOMPARE(cells.size(), qsizetype(staff.rows.size() + 1));
    const auto cell = [&](int row, int column) {
        const QJsonArray c = cells[row].toArray()[column].toArray();
        // Joins the value with openpyxl's type letter: s for text, n for a number, d for a date. A
        // formula would come back as f, so the "s" expected for card 7's name proves it was stored
        // as text.
        return c[0].toString() + u(" ") + c[1].toString();
    };
    QCOMPARE(cell(0, 0), u("Предприятие s"));
    QCOMPARE(cell(0, 2), u("Табельный номер s"));
    QCOMPARE(book.value(u("bold")).toArray().first().toBool(), true);
    QCOMPARE(book.value(u("frozen")).toString(), u("A2"));
    // Widths as the grid's, in characters (the reader adds the cell padding).
    const QJsonArray widths = book.value(u("widths")).toArray();
    QVERIFY(qAbs(widths[0].toDouble() - 30) < 1);
    QVERIFY(qAbs(widths[2].toDouble() - 15) < 1);
    // A group's title, a number as a number, a text that looks like a formula as text.
    QCOMPARE(cell(1, 0), u("Миравское пароходство — Капитан, человек: 1 s"));
    QCOMPARE(cell(2, 2), u("2 n"));
    QCOMPARE(cell(4, 3), u("=HYPERLINK(\"http://x\") s"));

    // Dates as dates where they read; a text that is no date stays text.
    const report::ReportResult birthdays =
        run(ReportKind::Birthdays, params([](auto& p) { p.month = 3; }));
    const QString second = alias_->root() + QStringLiteral("/birthdays.xlsx");
    const auto birthdayRows = birthdays.tableRows();
    QCOMPARE(controls::saveTable(*birthdayRows, second, controls::TableFormat::Xlsx).result,
             controls::SaveOutcome::Result::Saved);
    const QJsonArray dates =
        python(QString::fromUtf8(readWorkbook), second).object().value(u("cells")).toArray();
    const auto dateCell = [&](int row, int column) {
        const QJsonArray c = dates[row].toArray()[column].toArray();
        return c[0].toString() + u(" ") + c[1].toString();
    };
    QCOMPARE(dateCell(1, 3), u("1987-03-03 00:00:00 d"));
    // The age within the report year: 2025 - 1987 = 38, written as a number.
    QCOMPARE(dateCell(1, 5), u("38 n"));
    // Row 5 comes after the header, the three March birthdays and the group line.
    QCOMPARE(dateCell(5, 3), u("весной 1980 s"));
}

void TestReports::csvReadBack()
{
    const report::ReportResult staff = run(ReportKind::Staff, params([](auto&) {}));
    const QString file = alias_->root() + QStringLiteral("/staff.csv");
    const auto rows = staff.tableRows();
    QCOMPARE(controls::saveTable(*rows, file, controls::TableFormat::Csv).result,
             controls::SaveOutcome::Result::Saved);
    QCOMPARE(fileMode(file), 0600);
    const QStringList records = csvRecords(file);
    QCOMPARE(records.size(), qsizetype(staff.rows.size() + 1));
    QCOMPARE(records[0], u("Предприятие|Должность|Табельный номер|Фамилия|Имя Отчество"));
    // Record 0 is the header and record 1 the group's title, so record 2 is the first card.
    // Enterprise and post are repeated in each card's own line.
    QCOMPARE(records[2], u("Миравское пароходство|Капитан|2|Петров|Имя Отчество"));
    // A spreadsheet would run the name as a formula: it gets its apostrophe.
    QCOMPARE(records[4],
             u("Миравское пароходство|Матрос|7|'=HYPERLINK(\"http://x\")|Имя Отчество"));

    // Every character that starts a formula, and an apostrophe; numbers stay numbers.
    FixedRows formulas({{u("Текст"), 10, controls::TableColumn::Kind::Text},
                        {u("Число"), 6, controls::TableColumn::Kind::Number}},
                       {{u("=1+2"), -5},
                        {u("+1"), 0},
                        {u("-1"), blank},
                        {u("@SUM(A1)"), 1},
                        {u("\tx"), 2},
                        {u("\rx"), 3},
                        {u("'x"), 4},
                        {u("a=b"), 5}});
    const QString second = alias_->root() + QStringLiteral("/formulas.csv");
    QCOMPARE(controls::saveTable(formulas, second, controls::TableFormat::Csv).result,
             controls::SaveOutcome::Result::Saved);
    // The apostrophe depends on the column's kind and on the first character. The number -5 stays
    // bare while the text "-1" becomes "'-1". A text that already starts with an apostrophe gets a
    // second one, and "a=b" is left alone because its sign is not at the start. A blank number
    // becomes an empty field.
    QCOMPARE(csvRecords(second),
             (QStringList{u("Текст|Число"), u("'=1+2|-5"), u("'+1|0"), u("'-1|"), u("'@SUM(A1)|1"),
                          u("'\tx|2"), u("'\rx|3"), u("''x|4"), u("a=b|5")}));
}

void TestReports::saveLeavesNoFile()
{
    const QString directory = alias_->root() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(directory));
    std::vector<QVariantList> many;
    // Enough rows that a save reports progress more than once, which the cancelled saves below
    // need.
    for (int i = 0; i < 5000; ++i)
        many.push_back({i, u("строка")});
    FixedRows rows({{u("N"), 6, controls::TableColumn::Kind::Number},
                    {u("Текст"), 10, controls::TableColumn::Kind::Text}},
                   many);
    for (const auto format : {controls::TableFormat::Xlsx, controls::TableFormat::Csv}) {
        // Cancelled after the first block: nothing left, not even the part written.
        int asked = 0;
        // The callback agrees at its first call and refuses at the second, so the save is stopped
        // when part of the rows has already been handled.
        const auto cancelled =
            controls::saveTable(rows, directory + QStringLiteral("/a.out"), format,
                                [&](qint64, qint64) { return ++asked < 2; });
        QCOMPARE(cancelled.result, controls::SaveOutcome::Result::Cancelled);
        QCOMPARE(filesIn(directory), QStringList());

        // A file the user agreed to replace stays as it was when the save is cancelled, and
        // is replaced by a private one when it is done.
        const QString existing = directory + QStringLiteral("/b.out");
        {
            // The inner block closes the file, so that "old" is on disk before the save looks at
            // it.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old");
            // Readable by others on purpose: the 0600 found after the save then cannot come from
            // the replaced file's own permissions.
            file.setPermissions(file.permissions() | QFileDevice::ReadOther);
        }
        asked = 0;
        QCOMPARE(
            controls::saveTable(rows, existing, format, [&](qint64, qint64) { return ++asked < 2; })
                .result,
            controls::SaveOutcome::Result::Cancelled);
        QFile old(existing);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(controls::saveTable(rows, existing, format).result,
                 controls::SaveOutcome::Result::Saved);
        QCOMPARE(fileMode(existing), 0600);
        QCOMPARE(filesIn(directory), QStringList{u("b.out")});
        // Empties the folder again, because the next format's first check expects no files in it.
        QVERIFY(QFile::remove(existing));
    }
    // A folder that is not there, and a folder given as the file: a clear failure, no file.
    const auto missing = controls::saveTable(rows, directory + QStringLiteral("/no/such.xlsx"),
                                             controls::TableFormat::Xlsx);
    QCOMPARE(missing.result, controls::SaveOutcome::Result::Failed);
    QVERIFY(!missing.error.isEmpty());
    const auto folder = controls::saveTable(rows, directory, controls::TableFormat::Csv);
    QCOMPARE(folder.result, controls::SaveOutcome::Result::Failed);
    QVERIFY(folder.error.contains(u("это папка")));
    QCOMPARE(filesIn(directory), QStringList());
}

void TestReports::printedReport()
{
    // Enough cards for several pages.
    for (int n = 100; n < 400; ++n)
        exec(*database_,
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\", \"FACTORY\") "
             "VALUES (?, ?, ?)",
             {n, u("Фамилия%1").arg(n), 1});
    const report::ReportResult staff = run(ReportKind::Staff, params([](auto&) {}));
    const QString pdf = alias_->root() + QStringLiteral("/staff.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The date is passed in rather than taken from the clock, so the first page can be checked for
    // 01.03.2025.
    QVERIFY(report::printReport(staff, printer, QDate(2025, 3, 1)));

    QProcess process;
    // The layout option keeps the cells of a printed row on one line of text, and the dash sends
    // the text to standard output. The test needs pdftotext on the path.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, u("-")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    // pdftotext ends each page with a form feed, so the empty piece after the last one has to be
    // skipped or the page count would be one too high.
    const QStringList pages = QString::fromUtf8(process.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    // The column titles must be repeated on each page, and the page count printed there must match
    // the number of pages really found.
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages[i].contains(u("Фамилия")) && pages[i].contains(u("Должность")),
                 qPrintable(pages[i]));
        QVERIFY(pages[i].contains(u("Страница %1 из %2").arg(i + 1).arg(pages.size())));
    }
    QVERIFY(pages[0].contains(report::reportTitle(ReportKind::Staff)));
    QVERIFY(pages[0].contains(u("Предприятие: все")));
    QVERIFY(pages[0].contains(u("Дата: 01.03.2025")));
    // Every card printed once, the total on the last page.
    QString all = pages.join(QString());
    for (int n = 100; n < 400; ++n)
        QVERIFY2(all.contains(u("Фамилия%1").arg(n)), qPrintable(QString::number(n)));
    // The 8 seeded cards and the 300 added here.
    QVERIFY(pages.last().contains(u("Всего: человек: 308")));
}

void TestReports::reportWindow()
{
    // Declared before the window that is given a reference to it, and so destroyed after it.
    print::ProgramPrinter printer;
    TReportForm window(printer);
    QCOMPARE(window.objectName(), u("ReportForm"));
    QCOMPARE(window.windowTitle(), u("Списки и отчеты"));
    // isVisible() is true only when the parents are shown as well, so the window has to be shown
    // before the tests on which boxes a report offers.
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* reportCombo = window.findChild<QComboBox*>(u("ReportCombo"));
    QVERIFY(reportCombo);
    // Chosen by the kind stored with the entry rather than by position, so the order of the list
    // may change without breaking the test.
    reportCombo->setCurrentIndex(reportCombo->findData(static_cast<int>(ReportKind::Birthdays)));
    QVERIFY(window.findChild<QComboBox*>(u("MonthCombo"))->isVisible());
    QVERIFY(!window.findChild<QComboBox*>(u("FactoryCombo"))->isVisible());
    window.findChild<QComboBox*>(u("MonthCombo"))->setCurrentIndex(2);
    window.findChild<QSpinBox*>(u("YearSpin"))->setValue(2025);
    window.findChild<QAbstractButton*>(u("RunBtn"))->click();
    QCOMPARE(window.findChild<QLabel*>(u("CountLbl"))->text(), u("Количество записей: 5"));
    auto* grid = window.findChild<QTableView*>(u("ResultGrid"));
    // Five records and the title line of the unrecognised group: the label counts records only,
    // the grid shows the title line as a row too.
    QCOMPARE(grid->model()->rowCount(), 6);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), u("Петров"));
    // A click on a column title sorts by it.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    // Before the click the March birthdays stand in order of date, with Петров of the 3rd first;
    // by name Иванов comes first.
    QCOMPARE(grid->model()->index(0, 1).data().toString(), u("Иванов"));
    // The unrecognised group stays below the sorted rows. Its line also holds the number of
    // records, so only the first 18 characters, the length of the group's name, are compared.
    QCOMPARE(grid->model()->index(3, 0).data().toString().left(18),
             report::unrecognisedDateGroup());

    // The staff list with the enterprises of PREDPR.DB to choose from.
    reportCombo->setCurrentIndex(reportCombo->findData(static_cast<int>(ReportKind::Staff)));
    auto* factories = window.findChild<QComboBox*>(u("FactoryCombo"));
    QVERIFY(factories->isVisible());
    // The two seeded enterprises and one entry more.
    QCOMPARE(factories->count(), 3);
    factories->setCurrentIndex(factories->findData(2));
    window.findChild<QAbstractButton*>(u("RunBtn"))->click();
    // Cards 3, 4 and 6 belong to enterprise 2.
    QCOMPARE(window.findChild<QLabel*>(u("CountLbl"))->text(), u("Количество записей: 3"));
    QCOMPARE(window.result().parameters, u("Предприятие: Толвинское пароходство"));

    // Print: the print dialog, confirmed, prints on the program's printer, here the PDF file
    // the printer was set to.
    const QString pdf = alias_->root() + QStringLiteral("/window.pdf");
    // The output has to be set before the click, since the report is printed within it, once the
    // dialog is accepted.
    printer.device().setOutputFormat(QPrinter::PdfFormat);
    printer.device().setOutputFileName(pdf);
    // Set up before the click because the dialog is modal: click() comes back only after it has
    // been answered.
    ModalAnswer confirm([&](QWidget* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        QVERIFY(print);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window.findChild<QAbstractButton*>(u("PrintBtn"))->click();
    // Exactly one dialog was answered, so the report did not go to the printer without asking.
    QCOMPARE(confirm.count(), 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, u("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(report::reportTitle(ReportKind::Staff)), qPrintable(printed));
    QVERIFY(printed.contains(u("Толвинское пароходство")));
}

QTEST_MAIN(TestReports)
#include "test_reports.moc"
