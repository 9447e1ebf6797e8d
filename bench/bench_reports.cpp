// Figures of the reports and of a table saved as a workbook, on N cards (default 1000000):
//   kartoteka-bench-reports [N] [directory]
// The directory keeps the database between runs; one that already holds N cards is reused.
// Prints one "name: value unit" line per figure: each report (median of 3 runs), and the save
// of 100,000 cards of a grid over the card table as .xlsx with its peak memory (a process of
// its own: kartoteka-bench-reports --xlsx directory).
#include "BenchAlias.h"
#include "controls/DataGrid.h"
#include "controls/SaveAsTable.h"
#include "controls/TableExport.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "report/Reports.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

const char* const familyNames[] = {"Иванов", "Петров",  "Сидорова", "Кузнецов", "Смирнов",
                                   "Попов",  "Соколов", "Новиков",  "Морозов",  "Волков"};

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    // Flushed at once, because the workbook process writes to this same stdout: with stdout in a
    // file or pipe, figures still in the buffer would come out after the child's.
    std::fflush(stdout);
}

// The table name is pasted between double quotes, not bound as a value, so pass only fixed names
// such as PRESCARD.DB. A query that yields no row counts as 0.
qint64 count(db::Database& database, const char* table)
{
    const auto rows = database.engine().select(
        QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(table)), {});
    return rows->next() ? rows->value(0).toLongLong() : 0;
}

// Cards with every kind of date typed, codes of 40 posts and 2 enterprises, one in ten on
// military registration, and two leave rows and one appointment per hundred cards.
void fill(const std::shared_ptr<db::Database>& database, int cards)
{
    // The seed is fixed, so two fills with the same number of cards draw the same values and their
    // figures can be compared. Adding, dropping or reordering a draw below changes the values of
    // the cards that follow.
    QRandomGenerator random(20270101);
    {
        db::BulkInsert posts(database, *db::findTable(QStringLiteral("POST.DB")));
        // fill also runs on a directory that holds another number of cards, so the old entries go
        // before codes 1 to 40 are added again.
        posts.removeExistingRows();
        for (int n = 1; n <= 40; ++n)
            posts.add({n, QStringLiteral("Должность %1").arg(n)});
        posts.commit();
        db::BulkInsert factories(database, *db::findTable(QStringLiteral("PREDPR.DB")));
        factories.removeExistingRows();
        factories.add({1, QStringLiteral("Миравское речное пароходство")});
        factories.add({2, QStringLiteral("Толвинское речное  пароходство")});
        factories.commit();
    }
    db::BulkInsert bulk(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
    bulk.removeExistingRows();
    for (int number = 1; number <= cards; ++number) {
        // One value per field, placed by the field's position in the table. Positions not set
        // below stay invalid variants.
        QVariantList v(52);
        v[0] = number;
        // The upper bound is exclusive, so codes run from 1 to 41 while only 40 posts are filled:
        // about one card in 41 gets a code that has no entry.
        v[8] = static_cast<int>(random.bounded(1, 42)); // a few codes without an entry
        v[10] = static_cast<int>(random.bounded(1, 3));
        v[13] = QString::fromUtf8(familyNames[random.bounded(10)]);
        v[14] = QStringLiteral("Иван Петрович");
        const int day = random.bounded(1, 29), month = random.bounded(1, 13);
        // Two digits, 40 to 99. The forms that show four digits put the 19 in front themselves.
        const int year = random.bounded(40, 100);
        // Neighbouring cards get different spellings. For day 5, month 3, year 57: card 4 gets
        // 05.03.1957, card 1 gets 5/3/57, card 2 gets 5-3-1957 and card 7 gets 5.3.57.
        switch (number % 4) {
        case 0:
            v[15] = QStringLiteral("%1.%2.19%3")
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(month, 2, 10, QLatin1Char('0'))
                        .arg(year);
            break;
        case 1:
            v[15] = QStringLiteral("%1/%2/%3").arg(day).arg(month).arg(year);
            break;
        case 2:
            v[15] = QStringLiteral("%1-%2-19%3").arg(day).arg(month).arg(year);
            break;
        default:
            // As 100 is a multiple of 4, a number ending in 03 always lands in this branch, so
            // exactly the cards 3, 103, 203 and so on, one in a hundred, hold a word in place of a
            // date.
            v[15] = number % 100 == 3 ? QStringLiteral("весной")
                                      : QStringLiteral("%1.%2.%3").arg(day).arg(month).arg(year);
        }
        v[22] = static_cast<int>(random.bounded(1, 41));
        v[37] = QStringLiteral("II-АБ %1").arg(number);
        v[40] = QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300);
        // Cards 3, 6, 9 and so on get an empty string, the others a path made from their number;
        // no picture is written here.
        v[51] = number % 3 == 0 ? QString() : QStringLiteral("/фото/%1.bmp").arg(number);
        if (number % 10 == 0)
            v[44] = QStringLiteral("РА");
        bulk.add(v);
    }
    bulk.commit();
    db::BulkInsert leave(database, *db::findTable(QStringLiteral("OTPUSK.DB")));
    db::BulkInsert appointments(database, *db::findTable(QStringLiteral("NASNACH.DB")));
    // Cards 1, 51, 101 and so on get one leave and one appointment each, so 1000000 cards give
    // 20000 rows in either table.
    for (int number = 1; number <= cards; number += 50) {
        leave.add({number, 1, QStringLiteral("2024"), QStringLiteral("01.07.2025"),
                   QStringLiteral("28.07.2025"), QString()});
        appointments.add({number, QStringLiteral("10.02.2025"), QStringLiteral("Флот"), 2,
                          QString(), QString()});
    }
    leave.commit();
    appointments.commit();
}

// The first rows of another table's rows.
class FirstRows : public controls::TableRows
{
public:
    // Takes over the wrapped rows and owns them from here on; count is an upper limit, not a
    // promise.
    FirstRows(std::unique_ptr<controls::TableRows> rows, qint64 count)
        : rows_(std::move(rows)), count_(count)
    {
    }
    QList<controls::TableColumn> columns() const override { return rows_->columns(); }
    // A shorter table keeps its own count: of 30000 cards all 30000 are saved, not 100000.
    qint64 rowCount() override { return std::min(count_, rows_->rowCount()); }
    void read(qint64 from, int count, std::vector<QVariantList>& rows) override
    {
        // The range is passed on unclipped, so the limit holds only for a reader that stays within
        // rowCount().
        rows_->read(from, count, rows);
    }

private:
    std::unique_ptr<controls::TableRows> rows_;
    qint64 count_;
};

// The memory this process holds now and has held at most, in MiB.
std::pair<double, double> residentMiB()
{
    // This file exists on Linux; where it cannot be opened, both figures stay 0.
    QFile status(QStringLiteral("/proc/self/status"));
    double now = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return {now, peak};
}

// 100,000 cards of a grid over the card table (every field a column) saved as a workbook, in
// a process of its own, so that its peak memory is the save's.
int saveWorkbook(const QString& directory)
{
    QTemporaryDir temporary;
    // main branches off to this function before it calls benchDirectory, so the alias has to be
    // set up here, ahead of opening the table.
    useAlias(temporary.path() + QStringLiteral("/config"), directory);
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    controls::DataGrid grid;
    grid.setDataSource(&cards);
    FirstRows rows(controls::rowsOfGrid(&grid), 100000);
    // Read with the table open and the grid attached, so their memory counts as the baseline and
    // not as the save's.
    const auto [before, peakBefore] = residentMiB();
    QElapsedTimer timer;
    timer.start();
    const auto saved = controls::saveTable(rows, temporary.path() + QStringLiteral("/t.xlsx"),
                                           controls::TableFormat::Xlsx);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (saved.result != controls::SaveOutcome::Result::Saved) {
        std::fprintf(stderr, "%s\n", qPrintable(saved.error));
        return 1;
    }
    const auto [after, peak] = residentMiB();
    figure("xlsx_rows", static_cast<double>(saved.rows), "rows");
    figure("xlsx_columns", static_cast<double>(rows.columns().size()), "columns");
    figure("xlsx_save_ms", ms, "ms");
    figure("xlsx_file_mib",
           static_cast<double>(QFileInfo(temporary.path() + QStringLiteral("/t.xlsx")).size()) /
               (1 << 20),
           "MiB");
    figure("xlsx_resident_before_mib", before, "MiB");
    figure("xlsx_process_peak_mib", peak, "MiB");
    figure("xlsx_peak_over_before_mib", peak - before, "MiB");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Tested before the card count is read, since atoi would turn the option into 0.
    if (argc > 2 && QByteArray(argv[1]) == "--xlsx")
        return saveWorkbook(QString::fromLocal8Bit(argv[2]));
    const int cards = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir temporary;
    const QString directory = benchDirectory(temporary, argc, argv);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    // Only the number of cards decides on reuse. After a change to what fill writes, a kept
    // directory still has the old rows until it is emptied or another N is given.
    if (count(*database, "PRESCARD.DB") != cards)
        fill(database, cards);
    figure("cards", cards, "cards");

    // Fixed dates keep the results independent of the day of the run. The leave and appointment
    // dates that fill writes lie within this period.
    report::ReportParameters p;
    p.month = 3;
    p.year = 2025;
    p.today = QDate(2025, 3, 10);
    p.from = QDate(2025, 1, 1);
    p.to = QDate(2025, 12, 31);
    const struct {
        const char* name;
        report::ReportKind kind;
        int nextDays;
        int factory;
    } runs[] = {
        {"staff_all_ms", report::ReportKind::Staff, 0, 0},
        {"staff_one_enterprise_ms", report::ReportKind::Staff, 0, 2},
        {"birthdays_month_ms", report::ReportKind::Birthdays, 0, 0},
        {"birthdays_30_days_ms", report::ReportKind::Birthdays, 30, 0},
        {"anniversaries_ms", report::ReportKind::Anniversaries, 0, 0},
        {"military_ms", report::ReportKind::Military, 0, 0},
        {"leave_ms", report::ReportKind::Leave, 0, 0},
        {"appointments_ms", report::ReportKind::Appointments, 0, 0},
        {"missing_data_ms", report::ReportKind::MissingData, 0, 0},
    };
    // KARTOTEKA_BENCH_ONLY=name runs that report alone (for a profiler).
    const QByteArray only = qgetenv("KARTOTEKA_BENCH_ONLY");
    for (const auto& run : runs) {
        if (!only.isEmpty() && only != run.name)
            continue;
        // p is shared by all runs, so both fields are set each time; otherwise the 30 days of the
        // second birthday run would carry over to the anniversaries.
        p.nextDays = run.nextDays;
        p.factory = run.factory;
        std::vector<double> times;
        qint64 records = 0;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto result = report::runReport(*database, run.kind, p);
            // The time is taken before the records are counted and before the result is destroyed,
            // so neither is part of the figure.
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            records = result->records();
        }
        std::sort(times.begin(), times.end());
        // The middle of three sorted times is the median: 120, 80 and 95 ms give 95. A slow first
        // run on a cold cache thus does not set the figure.
        std::printf("%s: %.3f ms (%lld records)\n", run.name, times[1],
                    static_cast<long long>(records));
        std::fflush(stdout);
    }
    // A name that matches no report also ends here, with no report run and no workbook saved.
    if (!only.isEmpty())
        return 0;
    // This process gives up its own reference first, then closes the databases, before the child
    // opens the same directory.
    database.reset();
    db::Database::closeAll();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--xlsx"), directory});
    // No time limit, as the default of 30 seconds could end the wait during a long save. The
    // temporary directory is removed only when main returns, so it outlasts the child.
    child.waitForFinished(-1);
    return child.exitCode();
}
