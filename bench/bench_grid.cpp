// Figures of the data grid on a card table of N cards (default 10000):
//   kartoteka-bench-grid [N] [directory]
// A directory that already holds a database of N cards is used as it is. With
// KARTOTEKA_BENCH_ENGINE=socket or tcp the cards are on a PostgreSQL server the bench starts
// (BenchServer.h), reached over its Unix socket or over 127.0.0.1. Prints one
// "name: value unit" line per figure: opening the grid on the table, showing its first page
// (and the two together: opening to first rows shown), the count that follows the first paint,
// the positions learned while idle after it, jumping to the last row (Ctrl+End), 100 page-downs,
// 100 jumps to random rows, and the peak memory of the run after the table was built.
#include "BenchAlias.h"
#include "BenchServer.h"
#include "controls/CursorModel.h"
#include "controls/DataGrid.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{

// Builds the card table when the directory lacks one with the wanted row count, then drives a grid
// on it with synthetic key events and times each step. One random generator and one stopwatch
// serve the whole run: reading the stopwatch through msSince also restarts it, so a figure begins
// at the previous reading unless main restarts it. Building comes first and is followed by closing
// the database and resetting the memory peak, which keeps it out of the later figures. The exit
// status tells whether table and grid agreed on the current row.
const char* const familyNames[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                   "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",     "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Николай Андреевич", "Андрей Николаевич"};

// The list is positional, 42 values for one card, with empty strings as blanks. Draws come from
// the caller's generator, so the order of calls decides what each card holds.
QVariantList card(int number, QRandomGenerator& random)
{
    QVariantList values;
    values << number;
    for (int code = 1; code <= 12; ++code)
        values << static_cast<int>(random.bounded(1, 6));
    values << QString::fromUtf8(familyNames[random.bounded(10)])
           << QString::fromUtf8(givenNames[random.bounded(6)]) << QStringLiteral("01.02.1970")
           << QStringLiteral("г. Миравск") << QStringLiteral("01.07.1975") << QString()
           << QStringLiteral("АВ %1").arg(number) << QStringLiteral("01.07.1975") << 12 << 20 << 8
           << QStringLiteral("Речной порт, матрос");
    for (int i = 0; i < 12; ++i)
        values << QString();
    values << QStringLiteral("II-АБ %1").arg(number) << QStringLiteral("12.03.1995")
           << QStringLiteral("ОВД Центрального района")
           << QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300)
           << QStringLiteral("2-%1").arg(number % 100000);
    return values;
}

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    // Flushed line by line, so that figures appear as they are taken even when the output goes to
    // a pipe.
    std::fflush(stdout);
}

double msSince(QElapsedTimer& timer)
{
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// Peak resident memory since the last reset, from the kernel's own count.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives the figure in kB after a six-character label: "VmHWM:  20480 kB"
        // becomes 20480 / 1024 = 20 MiB. -1 stands for a figure that could not be read.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty; of seven
// values the one at index 3 is returned.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void resetPeak()
{
    // Writing 5 here makes the kernel lower VmHWM to the present resident size. Where the file
    // cannot be opened, the peak still includes building the table.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and the key has been handled when press returns.
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &up);
}

// Paints what the grid shows now, as the screen would.
void paint(QWidget& window)
{
    // repaint draws immediately instead of queueing; processEvents then runs what is still
    // pending, so that work counts towards this step and not the next.
    window.repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTemporaryDir temporary;
    const QString directory = benchDirectory(temporary, argc, argv);
    const auto server = serveAliasFromEnvironment(temporary.path() + QStringLiteral("/config"));

    QRandomGenerator random(20261222);
    QElapsedTimer timer;
    timer.start();
    {
        auto database = db::Database::forAlias(QStringLiteral("s"));
        db::Table existing(QStringLiteral("PRESCARD.DB"));
        existing.Open();
        const qint64 present = existing.RecordCount();
        existing.Close();
        if (present != cards) {
            db::BulkInsert bulk(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
            bulk.removeExistingRows();
            for (int number = 1; number <= cards; ++number)
                bulk.add(card(number * 2, random));
            bulk.commit();
            if (server)
                server->analyze(benchDatabase);
            print("create", msSince(timer), "ms");
        }
    }
    db::Database::closeAll();
    malloc_trim(0);
    resetPeak();
    timer.restart();

    QWidget window;
    window.resize(800, 600);
    auto* grid = new controls::DataGrid(&window);
    grid->setGeometry(0, 0, 800, 600);
    db::Table table(QStringLiteral("PRESCARD.DB"));
    table.Open();
    grid->setDataSource(&table);
    window.show();
    grid->setFocus();
    paint(window);
    print("first opening and first page", msSince(timer), "ms");

    // The machine may be busy with other work: each step is taken several times and the
    // median is the figure.
    std::vector<double> open;
    std::vector<double> firstPage;
    std::vector<double> shown;
    std::vector<double> counted;
    for (int i = 0; i < 7; ++i) {
        table.Close();
        paint(window);
        timer.restart();
        table.Open();
        open.push_back(msSince(timer));
        window.repaint(); // the first rows on the screen
        firstPage.push_back(msSince(timer));
        shown.push_back(open.back() + firstPage.back());
        QApplication::processEvents(); // what follows the first paint: the count
        counted.push_back(msSince(timer));
    }
    print("open (median of 7)", median(open), "ms");
    print("first page (median of 7)", median(firstPage), "ms");
    print("opening to first rows shown (median of 7)", median(shown), "ms");
    print("count after the first paint (median of 7)", median(counted), "ms");

    // While the user looks at the first rows, the grid learns where rows spread over the
    // table stand; the steps below start once it is done, as they would after a moment.
    timer.restart();
    while (grid->cursorModel()->learningPositions())
        QApplication::processEvents();
    print("positions learned while idle, after the count", msSince(timer), "ms");

    std::vector<double> last;
    bool atLast = true;
    for (int i = 0; i < 7; ++i) {
        press(grid, Qt::Key_Home, Qt::ControlModifier);
        paint(window);
        timer.restart();
        press(grid, Qt::Key_End, Qt::ControlModifier);
        paint(window);
        last.push_back(msSince(timer));
        atLast = atLast && table.Fields(0).AsInteger() == cards * 2 &&
                 grid->currentIndex().row() == cards - 1;
    }
    print("jump to last row, Ctrl+End (median of 7)", median(last), "ms");

    press(grid, Qt::Key_Home, Qt::ControlModifier);
    paint(window);
    timer.restart();
    for (int i = 0; i < 100; ++i) {
        press(grid, Qt::Key_PageDown);
        paint(window);
    }
    print("100 page-downs", msSince(timer), "ms");

    for (int i = 0; i < 100; ++i) {
        const int row = static_cast<int>(random.bounded(cards));
        grid->setCurrentIndex(grid->model()->index(row, 0));
        paint(window);
    }
    print("100 random jumps", msSince(timer), "ms");
    const int rowAtEnd = grid->currentIndex().row();
    const bool agrees = table.Fields(0).AsInteger() == (rowAtEnd + 1) * 2;

    for (int i = 0; i < 100; ++i)
        table.FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2);
    paint(window);
    print("100 FindKey with the grid open", msSince(timer), "ms");

    print("peak memory, one grid", peakMiB(), "MiB");

    // The program keeps a grid on the card table in several windows at once (selection,
    // deletion, browser, search result, transfer): five more, each at its own place.
    std::vector<std::unique_ptr<db::Table>> tables;
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < 5; ++i) {
        tables.push_back(std::make_unique<db::Table>(QStringLiteral("PRESCARD.DB")));
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(800, 600);
        auto* other = new controls::DataGrid(windows.back().get());
        other->setGeometry(0, 0, 800, 600);
        tables.back()->Open();
        other->setDataSource(tables.back().get());
        windows.back()->show();
        tables.back()->FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2);
        paint(*windows.back());
        for (int j = 0; j < 20; ++j) {
            press(other, Qt::Key_PageDown);
            paint(*windows.back());
        }
    }
    for (int i = 0; i < 1000; ++i)
        table.FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2);
    print("peak memory, six grids open", peakMiB(), "MiB");
    std::printf("cards: %d\n", cards);
    return atLast && agrees ? 0 : 1;
}
