// Figures of the table engine on a card table of N cards (default 100000):
//   kartoteka-bench [N] [directory]
// Prints one "name: value unit" line per figure.
#include "BenchAlias.h"
#include "db/Database.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace
{

// The literals hold UTF-8 bytes, so card() reads them through QString::fromUtf8. Its bounds, 10
// here and 6 for the given names, are written as numbers: an array made shorter without lowering
// its bound would be read past the end.
const char* const familyNames[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                   "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",     "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Николай Андреевич", "Андрей Николаевич"};

// Values go by position, 42 in all, so adding or dropping one shifts those after it. The number is
// at index 0, twelve codes from 1 to 5 follow at 1 to 12 (the upper bound of bounded() is
// excluded), and the family name lands at 13. The number of random draws matters too: one more
// here changes every later card made from the same seed.
QVariantList card(int number, QRandomGenerator& random)
{
    QVariantList values;
    values << number;
    for (int code = 1; code <= 12; ++code)
        values << static_cast<int>(random.bounded(1, 6));
    values << QString::fromUtf8(familyNames[random.bounded(10)])
           << QString::fromUtf8(givenNames[random.bounded(6)])
           << QStringLiteral("%1.%2.19%3")
                  .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(40, 99))
           << QStringLiteral("г. Миравск") << QStringLiteral("01.07.1975") << QString()
           << QStringLiteral("АВ %1").arg(number) << QStringLiteral("01.07.1975")
           << QString::number(random.bounded(1, 40)) << QString::number(random.bounded(1, 40))
           << QString::number(random.bounded(1, 40)) << QStringLiteral("Речной порт, матрос");
    // Twelve null strings fill indexes 25 to 36, so that the next value lands at 37.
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
}

// Restarts the timer as it reads it, so each figure covers the time since the previous call.
// Whatever stands between two calls is counted in the later figure, including the printing of the
// earlier one.
double msSince(QElapsedTimer& timer)
{
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir temporary;
    const QString directory = benchDirectory(temporary, argc, argv);

    // A fixed seed gives the same cards and the same keys to look up on each run with the same N,
    // so figures of two runs can be compared.
    QRandomGenerator random(20261222);
    QElapsedTimer timer;
    timer.start();
    {
        // The handle and the three tables live in this block only, so they are gone before
        // closeAll() below.
        auto database = db::Database::forAlias(QStringLiteral("s"));
        db::Table cardsTable(QStringLiteral("PRESCARD.DB"));
        db::Table leave(QStringLiteral("OTPUSK.DB"));
        db::Table appointments(QStringLiteral("NASNACH.DB"));
        cardsTable.SetActive(true);
        leave.SetActive(true);
        appointments.SetActive(true);
        // Built in batches of one transaction each, as a data load would be.
        constexpr int batch = 5000;
        // With 12000 cards the batches start at 1, 5001 and 10001; the second condition of the
        // inner loop ends the last one at 12000.
        for (int first = 1; first <= cards; first += batch) {
            db::Transaction transaction(*database);
            for (int number = first; number < first + batch && number <= cards; ++number) {
                // Cards get even numbers only: 2, 4 and so on up to 2 * cards. The lookups and the
                // later insertions rely on this.
                cardsTable.InsertRecord(card(number * 2, random));
                // n is drawn once, when the loop starts: each card gets one to three leave rows
                // and as many appointments.
                for (int i = 0, n = static_cast<int>(random.bounded(1, 4)); i < n; ++i) {
                    leave.InsertRecord({number * 2, 1, QStringLiteral("2025"),
                                        QStringLiteral("01.07.2025"), QStringLiteral("28.07.2025"),
                                        QStringLiteral("Приказ № %1").arg(number)});
                    appointments.InsertRecord(
                        {number * 2, QStringLiteral("01.03.2020"), QStringLiteral("Цех № 3"), 2,
                         QStringLiteral("5 разряд"), QStringLiteral("Приказ № %1").arg(number)});
                }
            }
            transaction.commit();
        }
    }
    // Closed before the figure is taken, so "create" includes the closing and the next figure
    // starts with opening the database again.
    db::Database::closeAll();
    print("create", msSince(timer), "ms");

    db::Table table(QStringLiteral("PRESCARD.DB"));
    table.SetActive(true);
    print("open PRESCARD.DB", msSince(timer), "ms");

    table.Last();
    print("Last", msSince(timer), "ms");

    int found = 0;
    // Draws 1 to cards and doubles it, so each key asked for is one that was inserted, and found
    // should reach 1000.
    for (int i = 0; i < 1000; ++i)
        found += table.FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2) ? 1 : 0;
    print("1000 FindKey", msSince(timer), "ms");

    for (int i = 0; i < 1000; ++i)
        table.Next();
    print("1000 Next", msSince(timer), "ms");

    // Odd numbers above the largest card cannot clash with existing keys: with 100000 cards they
    // run from 200003 to 202001.
    for (int i = 1; i <= 1000; ++i)
        table.InsertRecord(card(2 * cards + 2 * i + 1, random));
    print("1000 InsertRecord", msSince(timer), "ms");

    // The same inside one transaction: the cost of the insertion itself, without a commit's
    // wait for the disk.
    {
        db::Transaction transaction(*db::Database::forAlias(QStringLiteral("s")));
        // Goes on where the loop above ended, from 202003 to 204001 with 100000 cards, so no key
        // is used twice.
        for (int i = 1; i <= 1000; ++i)
            table.InsertRecord(card(2 * cards + 2 * (1000 + i) + 1, random));
        transaction.commit();
    }
    print("1000 InsertRecord in one transaction", msSince(timer), "ms");

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the division. It is the peak of the whole process, the
    // creation of the tables included.
    print("peak memory", static_cast<double>(usage.ru_maxrss) / 1024.0, "MiB");
    std::printf("cards: %d (found %d of 1000 keys)\n", cards, found);
    // A single missed key makes the exit code 1, so a script can tell a wrong run from a slow one.
    return found == 1000 ? 0 : 1;
}
