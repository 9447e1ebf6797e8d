// What the journal of changes costs a card's Add and Edit: the same single-card writes timed
// with the journal's triggers and, on the same file, without them.
// kartoteka-bench-journal [CARDS]
#include "BenchAlias.h"
#include "db/Database.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{

QVariantList card(int number)
{
    return {number,
            1,
            2,
            3,
            4,
            5,
            6,
            7,
            8,
            1,
            1,
            2,
            3,
            QStringLiteral("Иван"),
            QStringLiteral("Иванов"),
            QStringLiteral("01.02.1970"),
            QStringLiteral("Архангельск"),
            QStringLiteral("01.03.1995")};
}

struct Figures {
    double addMs = 0;
    double editMs = 0;
    double cpuMs = 0; // the process's processor time for all of them, waits for the disk aside
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Median time of one Add and of one Edit over `cards` cards numbered from `first`.
Figures timeWrites(db::Table& cards, int first, int count)
{
    std::vector<double> adds;
    std::vector<double> edits;
    QElapsedTimer timer;
    const double cpuStart = cpuMs();
    for (int n = first; n < first + count; ++n) {
        timer.start();
        cards.InsertRecord(card(n));
        adds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    for (int n = first; n < first + count; ++n) {
        cards.FindKey(n);
        timer.start();
        cards.SetFieldValue(QStringLiteral("SURNAME"), QStringLiteral("Петров"));
        cards.Post();
        edits.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double cpu = cpuMs() - cpuStart;
    return {median(adds), median(edits), cpu};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    QTemporaryDir temporary;
    const QString directory = benchDirectory(temporary, argc, argv);
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    // Alternating rounds, so that the file's growth and the disk's mood fall on both.
    Figures with;
    Figures without;
    const auto triggers = [&](bool on) {
        if (on) {
            // Opening puts the triggers back.
            cards.Close();
            db::Database::closeAll();
            cards.Open();
        } else {
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("off"));
            c.setDatabaseName(directory + QStringLiteral("/kartoteka.sqlite"));
            c.open();
            QSqlQuery q(c);
            q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                                  "name LIKE '% journal %'"));
            QStringList names;
            while (q.next())
                names << q.value(0).toString();
            q.finish();
            for (const QString& name : names)
                q.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(name));
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("off"));
    };
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        const int base = 1 + round * 2 * count;
        triggers(true);
        const Figures a = timeWrites(cards, base, count);
        triggers(false);
        const Figures b = timeWrites(cards, base + count, count);
        with.addMs += a.addMs / rounds;
        with.editMs += a.editMs / rounds;
        without.addMs += b.addMs / rounds;
        without.editMs += b.editMs / rounds;
        with.cpuMs += a.cpuMs;
        without.cpuMs += b.cpuMs;
    }
    std::printf("journal cost over %d cards x %d rounds (median of each round, averaged)\n", count,
                rounds);
    std::printf("  add:  %.3f ms with journal, %.3f ms without, ratio %.2f (goal <= 1.30)\n",
                with.addMs, without.addMs, with.addMs / without.addMs);
    std::printf("  edit: %.3f ms with journal, %.3f ms without, ratio %.2f (goal <= 1.30)\n",
                with.editMs, without.editMs, with.editMs / without.editMs);
    std::printf("  processor time of all adds and edits: %.1f ms with journal, %.1f ms "
                "without, ratio %.2f\n",
                with.cpuMs, without.cpuMs, with.cpuMs / without.cpuMs);
    return 0;
}
