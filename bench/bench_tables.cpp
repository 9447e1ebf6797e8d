// Figures of the table engine on a card table of N cards (default 100000):
//   kartoteka-bench [N] [directory] [--engines=sqlite,socket,tcp] [--rounds=R] [--watched]
// --watched: each server engine is taken twice in each round, the second time ("socket
// watched") with its statements under a statement watch as the program's windows watch them
// (one that never cancels), so that the figures show what watching costs.
// Each engine named (by default the card file alone; socket and tcp: a PostgreSQL server the
// bench starts itself, over its Unix socket and over 127.0.0.1) gets the same cards, leave and
// appointments. The figures are then taken in rounds, the engines in turn within each round,
// so that a busy machine slows them alike; each is the median over the rounds (R, default 5,
// after one that warms the caches). Prints one "name [engine]: value unit" line per figure
// and engine, then each server figure's ratio to the card file's with its goal.
#include "BenchAlias.h"
#include "BenchServer.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/StatementWatch.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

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

QVariantList leaveRow(int number)
{
    return {number * 2,
            1,
            QStringLiteral("2025"),
            QStringLiteral("01.07.2025"),
            QStringLiteral("28.07.2025"),
            QStringLiteral("Приказ № %1").arg(number)};
}

QVariantList appointmentRow(int number)
{
    return {number * 2, QStringLiteral("01.03.2020"), QStringLiteral("Цех № 3"),
            2,          QStringLiteral("5 разряд"),   QStringLiteral("Приказ № %1").arg(number)};
}

constexpr quint32 seed = 20261222;

// The card file's cards, leave and appointments, built through the cursors in batches of one
// transaction each, as a data load would be.
void buildFile(const QString& alias, int cards)
{
    QRandomGenerator random(seed);
    auto database = db::Database::forAlias(alias);
    db::Table cardsTable(QStringLiteral("PRESCARD.DB"), nullptr, alias);
    db::Table leave(QStringLiteral("OTPUSK.DB"), nullptr, alias);
    db::Table appointments(QStringLiteral("NASNACH.DB"), nullptr, alias);
    cardsTable.SetActive(true);
    leave.SetActive(true);
    appointments.SetActive(true);
    constexpr int batch = 5000;
    for (int first = 1; first <= cards; first += batch) {
        db::Transaction transaction(*database);
        for (int number = first; number < first + batch && number <= cards; ++number) {
            cardsTable.InsertRecord(card(number * 2, random));
            for (int i = 0, n = static_cast<int>(random.bounded(1, 4)); i < n; ++i) {
                leave.InsertRecord(leaveRow(number));
                appointments.InsertRecord(appointmentRow(number));
            }
        }
        transaction.commit();
    }
}

// The same rows on the server, each table through COPY: the cards' random values are drawn
// again in the same order for each table.
void buildServer(const BenchServer& server, const QString& database, int cards)
{
    enum class Of { Cards, Leave, Appointments };
    for (const auto& [table, of] :
         {std::pair{"PRESCARD.DB", Of::Cards}, std::pair{"OTPUSK.DB", Of::Leave},
          std::pair{"NASNACH.DB", Of::Appointments}}) {
        QRandomGenerator random(seed);
        int number = 0;
        int pending = 0;
        const Of kind = of;
        server.copyRows(database, QString::fromLatin1(table), [&](QVariantList& values) {
            while (pending == 0) {
                if (++number > cards)
                    return false;
                QVariantList cardValues = card(number * 2, random);
                const int n = static_cast<int>(random.bounded(1, 4));
                if (kind == Of::Cards) {
                    values = std::move(cardValues);
                    return true;
                }
                pending = n;
            }
            --pending;
            values = kind == Of::Leave ? leaveRow(number) : appointmentRow(number);
            return true;
        });
    }
}

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The figures, in the order they are printed, each with the goal of a server's figure against
// the card file's (0: none) or a goal of its own in milliseconds.
struct FigureDef {
    const char* name;
    double ratioGoal;
    double msGoal;
};
const FigureDef figures[] = {
    {"open PRESCARD.DB", 0, 0},
    {"first count of the cards (a grid's)", 0, 100},
    {"Last", 0, 0},
    {"FindKey (each, of 1000)", 2, 0},
    {"64-row page, paging on (each, of 20)", 2, 0},
    {"random MoveTo (each, of 100)", 3, 0},
    {"Post of a changed card (each, of 50)", 2, 0},
    {"search %ИВАН%, men, count and first 64 rows", 1, 0},
    {"InsertRecord (each, of 50)", 0, 0},
};
enum FigureId { Open, Count, Last, FindKey, Page, MoveTo, Post, Search, Insert, FigureCount };

// One round of every figure on one engine; the random keys and places are the round's, the
// same for every engine. The cards added take new numbers, `turn` apart for each engine's
// turn (two routes reach the same server database).
void round(const BenchEngine& engine, int cards, int round, int turn, int* missing,
           std::vector<std::vector<double>>& out)
{
    QElapsedTimer timer;
    QRandomGenerator random(static_cast<quint32>(1000 + round));
    {
        timer.start();
        db::Table table(QStringLiteral("PRESCARD.DB"), nullptr, engine.alias);
        table.SetActive(true);
        out[Open].push_back(msSince(timer));
        const qint64 rows = table.RowCount();
        out[Count].push_back(msSince(timer));
        if (rows < cards)
            ++*missing;
        table.Last();
        out[Last].push_back(msSince(timer));

        for (int i = 0; i < 1000; ++i) {
            if (!table.FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2))
                ++*missing;
        }
        out[FindKey].push_back(msSince(timer) / 1000);

        const qint64 start = random.bounded(cards - 64 * 21);
        table.MoveTo(start);
        timer.restart();
        for (int k = 1; k <= 20; ++k) {
            if (table.RowsAt(start + 64 * k, 64).size() != 64)
                ++*missing;
        }
        out[Page].push_back(msSince(timer) / 20);
    }
    {
        // A cursor just opened and counted, as a grid's is before the user jumps.
        db::Table table(QStringLiteral("PRESCARD.DB"), nullptr, engine.alias);
        table.SetActive(true);
        table.RowCount();
        timer.restart();
        for (int i = 0; i < 100; ++i) {
            if (!table.MoveTo(random.bounded(cards)))
                ++*missing;
        }
        out[MoveTo].push_back(msSince(timer) / 100);

        double posting = 0;
        for (int i = 0; i < 50; ++i) {
            if (!table.FindKey(static_cast<int>(random.bounded(1, cards + 1)) * 2))
                ++*missing;
            table.SetFieldValue(QStringLiteral("ADRESS"),
                                QStringLiteral("г. Миравск, ул. Новая, д. %1").arg(round * 50 + i));
            timer.restart();
            table.Post();
            posting += msSince(timer);
        }
        out[Post].push_back(posting / 50);

        timer.restart();
        for (int i = 0; i < 50; ++i)
            table.InsertRecord(card(2 * cards + 2 * (turn * 50 + i) + 1, random));
        out[Insert].push_back(msSince(timer) / 50);
    }
    {
        // The search dialog's query: the men whose family name holds ИВАН in any case.
        timer.restart();
        db::Query query(nullptr, engine.alias);
        query.SetTable(QStringLiteral("PRESCARD.DB"));
        query.SetColumns({QStringLiteral("NUMBER ID"),
                          QStringLiteral("NATIONALITY"),
                          QStringLiteral("TRADE_UNION"),
                          QStringLiteral("EDUCATION"),
                          QStringLiteral("NAME_ED"),
                          QStringLiteral("SPETIALITY_DIP"),
                          QStringLiteral("QUALIFICATIO_DIP"),
                          QStringLiteral("KIND_TEACH"),
                          QStringLiteral("POST"),
                          QStringLiteral("POL"),
                          QStringLiteral("FACTORY"),
                          QStringLiteral("NAME"),
                          QStringLiteral("SURNAME"),
                          QStringLiteral("BIRTHDAY"),
                          QStringLiteral("PLACEOFBIRTH"),
                          QStringLiteral("DATA"),
                          QStringLiteral("PARTY"),
                          QStringLiteral("DIPLOM"),
                          QStringLiteral("DATA_DIP"),
                          QStringLiteral("TENGHT")});
        using Op = db::Condition::Op;
        query.SetConditions({{QStringLiteral("NUMBER ID"), Op::Greater, 0},
                             {QStringLiteral("POL"), Op::Equal, 1},
                             {QStringLiteral("NAME"), Op::Like, QStringLiteral("%ИВАН%")}});
        query.SetActive(true);
        const qint64 found = query.RecordCount();
        if (found == 0 ||
            static_cast<qint64>(query.RowsAt(0, 64).size()) != std::min<qint64>(found, 64))
            ++*missing;
        out[Search].push_back(msSince(timer));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool watched = arguments.removeAll(QStringLiteral("--watched")) > 0;
    std::vector<BenchEngine> engines = benchEngines(arguments);
    const QString watchedName = QStringLiteral(" watched");
    if (watched) {
        for (std::size_t i = engines.size(); i-- > 0;) {
            if (!engines[i].server)
                continue;
            BenchEngine again = engines[i];
            again.name += watchedName;
            engines.insert(engines.begin() + std::ptrdiff_t(i) + 1, again);
        }
    }
    int rounds = 5;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1String("--rounds="))) {
            rounds = std::max(1, arguments.takeAt(i).mid(9).toInt());
            break;
        }
    }
    const int cards = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    QTemporaryDir temporary;
    const QString directory =
        arguments.size() > 2 ? arguments.at(2) : temporary.path() + QStringLiteral("/s");
    const QString configRoot = temporary.path() + QStringLiteral("/config");
    useAlias(configRoot, directory);

    std::optional<BenchServer> server;
    const QString database = QStringLiteral("kartoteka_bench");
    if (anyServer(engines)) {
        server.emplace();
        server->createDatabase(database);
        const QString aliases = configRoot + QStringLiteral("/kartoteka/aliases.ini");
        for (const BenchEngine& engine : engines) {
            if (!engine.server)
                continue;
            const QString failure = db::writeAliasServer(aliases, engine.alias,
                                                         server->settings(database, engine.route));
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(failure));
                return 1;
            }
        }
    }

    QElapsedTimer timer;
    timer.start();
    bool serverBuilt = false;
    for (const BenchEngine& engine : engines) {
        if (!engine.server) {
            buildFile(engine.alias, cards);
            std::printf("create [%s]: %.3f ms\n", qPrintable(engine.name), msSince(timer));
        } else if (!serverBuilt) {
            buildServer(*server, database, cards);
            std::printf("create [server, COPY]: %.3f ms\n", msSince(timer));
            serverBuilt = true;
        }
    }
    db::Database::closeAll();
    // Each engine's connection is opened before the rounds, not in the first one.
    for (const BenchEngine& engine : engines)
        db::Database::forAlias(engine.alias);

    std::map<QString, std::vector<std::vector<double>>> taken;
    for (const BenchEngine& engine : engines)
        taken[engine.name].resize(FigureCount);
    int missing = 0;
    int turn = 0;
    for (int r = 0; r <= rounds; ++r) {
        for (const BenchEngine& engine : engines) {
            std::vector<std::vector<double>> once(FigureCount);
            if (engine.name.endsWith(watchedName))
                db::setStatementWatch([](qint64) { return false; });
            round(engine, cards, r, turn++, &missing, once);
            db::setStatementWatch({});
            // The first round warms the caches and is not counted.
            if (r == 0)
                continue;
            for (int f = 0; f < FigureCount; ++f)
                taken[engine.name][f].push_back(once[f].front());
        }
    }

    const QString base = engines.front().name;
    std::printf("cards: %d; medians of %d rounds, engines in turn\n", cards, rounds);
    for (int f = 0; f < FigureCount; ++f) {
        for (const BenchEngine& engine : engines) {
            const double ms = median(taken[engine.name][f]);
            std::printf("%s [%s]: %.3f ms", figures[f].name, qPrintable(engine.name), ms);
            if (figures[f].msGoal > 0)
                std::printf(" (goal %.0f ms: %s)", figures[f].msGoal,
                            ms <= figures[f].msGoal ? "met" : "NOT met");
            std::printf("\n");
        }
        for (const BenchEngine& engine : engines) {
            if (engine.name == base)
                continue;
            const double ratio = median(taken[engine.name][f]) / median(taken[base][f]);
            std::printf("%s, %s/%s: %.2fx", figures[f].name, qPrintable(engine.name),
                        qPrintable(base), ratio);
            if (figures[f].ratioGoal > 0)
                std::printf(" (goal %.1fx: %s)", figures[f].ratioGoal,
                            ratio <= figures[f].ratioGoal ? "met" : "NOT met");
            std::printf("\n");
        }
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    print("peak memory", static_cast<double>(usage.ru_maxrss) / 1024.0, "MiB");
    if (missing > 0)
        std::printf("%d keys, rows or pages not found\n", missing);
    db::Database::closeAll();
    return missing == 0 ? 0 : 1;
}
