// What the journal of changes and the search index cost a card's Add and Edit, each and
// together, on a card file of N cards (default 1000000):
//   kartoteka-bench-journal [N] [directory] [rounds]
// The directory (default kartoteka-bench-journal-N in the temporary folder) keeps the file
// between runs; one that holds N cards is reused. On the same file the two sets of triggers are
// taken away and put back, so that four variants take turns, round by round, in an order that
// rotates: neither, the journal only, the index only, both. Each round adds a hundred cards as
// the card dialog's Add does (one insertion, its own transaction), replaces each of them as its
// Edit does (the card opened, then written over in one transaction) and removes them again,
// untimed, under the same variant, so that the file stays as it was. Prints, for each variant,
// the median Add and Edit, the medians of the rounds' ratios against neither, the pages each
// commit adds to the write-ahead log, the log's checkpoints and the processor time of a write.
#include "BenchAlias.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/sqlite/SqliteEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <vector>

namespace
{

constexpr int cardsPerRound = 100;

QVariantList card(int number, const QString& address)
{
    QVariantList v(52);
    v[0] = number;
    for (int code = 1; code <= 12; ++code)
        v[code] = 1 + number % 5;
    v[9] = 1 + number % 2;
    v[10] = 1 + number % 2;
    v[13] = number % 3 ? QStringLiteral("Иванов") : QStringLiteral("Сидорова");
    v[14] = QStringLiteral("Иван Петрович");
    v[15] = QStringLiteral("%1.%2.19%3")
                .arg(1 + number % 28, 2, 10, QLatin1Char('0'))
                .arg(1 + number % 12, 2, 10, QLatin1Char('0'))
                .arg(40 + number % 59);
    v[16] = QStringLiteral("г. Миравск");
    v[17] = QStringLiteral("01.07.1975");
    v[18] = QStringLiteral("б/п");
    v[19] = QStringLiteral("АВ %1").arg(number);
    v[20] = QStringLiteral("01.07.1975");
    v[21] = 1 + number % 39;
    v[24] = QStringLiteral("Речной порт, матрос");
    v[37] = QStringLiteral("II-АБ %1").arg(number);
    v[40] = address;
    v[41] = QStringLiteral("2-%1").arg(number % 100000);
    return v;
}

QString addressOf(int number)
{
    return QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300);
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (const double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// The write-ahead log's pages after each commit, with the checkpoint SQLite's own hook makes
// at a thousand pages.
struct WalCounter {
    int lastPages = 0;
    qint64 pages = 0;
    qint64 commits = 0;
    qint64 checkpoints = 0;

    static int hook(void* self, sqlite3* handle, const char* name, int pages)
    {
        auto* counter = static_cast<WalCounter*>(self);
        counter->pages += pages > counter->lastPages ? pages - counter->lastPages : pages;
        counter->lastPages = pages;
        ++counter->commits;
        if (pages >= 1000) {
            int log = 0;
            int done = 0;
            sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
            ++counter->checkpoints;
            if (log == done)
                counter->lastPages = 0; // the next writer starts the log again
        }
        return SQLITE_OK;
    }
};

sqlite3* handleOf(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver()->handle();
    return *static_cast<sqlite3* const*>(handle.constData());
}

void run(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery q(connection);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(sql));
        std::exit(1);
    }
}

// One set of triggers, taken away and put back by their SQL.
struct Triggers {
    QStringList names;
    QStringList sql;
    bool on = true;

    void set(const QSqlDatabase& connection, bool wanted)
    {
        if (wanted == on)
            return;
        for (qsizetype i = 0; i < names.size(); ++i)
            run(connection, wanted ? sql[i] : QStringLiteral("DROP TRIGGER \"%1\"").arg(names[i]));
        on = wanted;
    }
};

Triggers triggersLike(const QSqlDatabase& connection, const QString& pattern)
{
    Triggers out;
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                             "name LIKE ? ESCAPE '\\' ORDER BY name"));
    q.addBindValue(pattern);
    q.exec();
    while (q.next()) {
        out.names << q.value(0).toString();
        out.sql << q.value(1).toString();
    }
    return out;
}

struct Variant {
    const char* name;
    bool journal;
    bool index;
    std::vector<double> adds = {};
    std::vector<double> edits = {};
    std::vector<double> addRatios = {};  // against neither, round by round
    std::vector<double> editRatios = {}; // against neither, round by round
    qint64 pages = 0;
    qint64 commits = 0;
    qint64 checkpoints = 0;
    double cpu = 0;
};

struct Round {
    double add = 0;
    double edit = 0;
};

// One round of a variant: the cards numbered from `first` added, replaced and removed.
Round runRound(db::Table& cards, Variant& variant, WalCounter& wal, int first)
{
    std::vector<double> adds;
    std::vector<double> edits;
    QElapsedTimer timer;
    const WalCounter before = wal;
    const double cpuStart = cpuMs();
    for (int n = first; n < first + cardsPerRound; ++n) {
        const QVariantList values = card(n, addressOf(n));
        timer.start();
        cards.InsertRecord(values);
        adds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    for (int n = first; n < first + cardsPerRound; ++n) {
        cards.FindKey(n);
        const db::RowData opened = cards.CurrentRow();
        const QVariantList values = card(n, QStringLiteral("г. Миравск, пр. Мира, д. %1").arg(n));
        timer.start();
        cards.ReplaceRecord(opened, values);
        edits.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    variant.cpu += cpuMs() - cpuStart;
    variant.pages += wal.pages - before.pages;
    variant.commits += wal.commits - before.commits;
    variant.checkpoints += wal.checkpoints - before.checkpoints;
    for (int n = first; n < first + cardsPerRound; ++n) {
        cards.FindKey(n);
        cards.Delete();
    }
    variant.adds.insert(variant.adds.end(), adds.begin(), adds.end());
    variant.edits.insert(variant.edits.end(), edits.begin(), edits.end());
    return {median(adds), median(edits)};
}

qint64 count(const QSqlDatabase& connection, const QString& condition)
{
    QSqlQuery q(connection);
    q.exec(QStringLiteral("SELECT count(*) FROM \"PRESCARD.DB\" WHERE ") + condition);
    return q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 8;
    QTemporaryDir temporary;
    const QString directory =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QDir::tempPath() + QStringLiteral("/kartoteka-bench-journal-%1").arg(total);
    useAlias(temporary.path() + QStringLiteral("/config"), directory);

    // Opening puts back whatever triggers an interrupted run left away: the journal's as they
    // are, the index by building it again from the cards.
    auto database = db::Database::forAlias(QStringLiteral("s"));
    const QSqlDatabase connection =
        dynamic_cast<db::sqlite::SqliteEngine&>(database->engine()).connection();
    if (count(connection, QStringLiteral("\"NUMBER ID\" BETWEEN 1 AND %1").arg(total)) != total ||
        count(connection, QStringLiteral("1")) != total) {
        QElapsedTimer timer;
        timer.start();
        db::BulkInsert bulk(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
        bulk.removeExistingRows();
        for (int n = 1; n <= total; ++n)
            bulk.add(card(n, addressOf(n)));
        bulk.commit();
        std::printf("filled %d cards in %.1f s\n", total, double(timer.elapsed()) / 1e3);
    }
    std::printf("cards: %d in %s, %d rounds of %d cards\n", total, qPrintable(database->filePath()),
                rounds, cardsPerRound);

    Triggers journal = triggersLike(connection, QStringLiteral("% journal %"));
    Triggers index = triggersLike(connection, QStringLiteral("kartoteka\\_search\\_%"));
    if (journal.names.isEmpty() || index.names.isEmpty()) {
        std::fprintf(stderr, "the file has no journal or no search index\n");
        return 1;
    }
    WalCounter wal;
    sqlite3_wal_hook(handleOf(connection), &WalCounter::hook, &wal);

    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    std::array<Variant, 4> variants{Variant{"neither", false, false},
                                    Variant{"journal", true, false}, Variant{"index", false, true},
                                    Variant{"both", true, true}};
    for (int round = 0; round < rounds; ++round) {
        std::array<Round, 4> figures;
        for (int turn = 0; turn < 4; ++turn) {
            const int v = (round + turn) % 4;
            Variant& variant = variants[v];
            journal.set(connection, variant.journal);
            index.set(connection, variant.index);
            figures[v] = runRound(cards, variant, wal, total + 1 + v * cardsPerRound);
        }
        for (int v = 1; v < 4; ++v) {
            variants[v].addRatios.push_back(figures[v].add / figures[0].add);
            variants[v].editRatios.push_back(figures[v].edit / figures[0].edit);
        }
    }
    journal.set(connection, true);
    index.set(connection, true);

    std::printf("%-8s %8s %8s %8s %8s %6s %6s %6s %6s %7s %6s %7s\n", "variant", "add ms",
                "edit ms", "add avg", "edit avg", "add x", "edit x", "avg x", "avg x", "pages/w",
                "ckpts", "cpu/w");
    const Variant& neither = variants[0];
    for (const Variant& v : variants) {
        const double writes = double(v.adds.size() + v.edits.size());
        std::printf("%-8s %8.3f %8.3f %8.3f %8.3f %6.2f %6.2f %6.2f %6.2f %7.1f %6lld %7.3f\n",
                    v.name, median(v.adds), median(v.edits), mean(v.adds), mean(v.edits),
                    v.addRatios.empty() ? 1.0 : median(v.addRatios),
                    v.editRatios.empty() ? 1.0 : median(v.editRatios),
                    mean(v.adds) / mean(neither.adds), mean(v.edits) / mean(neither.edits),
                    double(v.pages) / double(std::max<qint64>(1, v.commits)),
                    static_cast<long long>(v.checkpoints), v.cpu / writes);
    }
    std::printf("ms: median of one write; avg: its mean, the log's checkpoints and the index's "
                "merges included;\nx: against neither (the medians of the rounds' ratios, then "
                "the means' ratios); pages/w: pages a commit adds to the write-ahead log;\n"
                "ckpts: checkpoints of the log; cpu/w: processor time of one write in ms\n");
    std::printf("goal: add and edit ratio <= 1.30 for the journal and for the index\n");
    return 0;
}
