// Several workstations on one PostgreSQL server (one the bench starts itself, BenchServer.h),
// on a card index of N cards (default 10000):
//   kartoteka-bench-live [N] [--route=socket|tcp]
// Prints:
// - the notice latency: a data grid of this process shows the cards while another connection,
//   as another workstation's program, changes a card on its first page, 200 times; from the
//   moment the change is sent until the grid's model tells it, median and 95th percentile
//   (goal: under 10 ms at the 95th), and how many changes the grid did not tell within two
//   seconds;
// - an edit storm: eight workstation processes (this program with --storm-worker) each store
//   500 in-place changes of a counter on 20 cards (find the card, add one, post; a change
//   refused because another workstation changed the card first is counted and tried again);
//   the changes stored a second, the refusals, and whether the counters' sum lost none.
#include "BenchAlias.h"
#include "BenchServer.h"
#include "controls/DataGrid.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int Workers = 8;
constexpr int EditsEach = 500;
constexpr int StormCards = 20;
const QString counterField = QStringLiteral("UNBROKEN_REC");

QVariantList benchCard(int number)
{
    QVariantList v(52);
    v[0] = number;
    for (int code = 1; code <= 12; ++code)
        v[code] = 1;
    v[13] = QStringLiteral("Иванов");
    v[14] = QStringLiteral("Иван Петрович");
    v[15] = QStringLiteral("01.02.1970");
    v[23] = 0; // UNBROKEN_REC: the storm's counter
    v[37] = QStringLiteral("II-АБ %1").arg(number);
    v[40] = QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300);
    return v;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    return values[at];
}

// One workstation of the storm: its changes and refusals on the alias s.
int stormWorker(int seed)
{
    QRandomGenerator random(static_cast<quint32>(seed));
    db::Table table(QStringLiteral("PRESCARD.DB"));
    table.Open();
    int stored = 0;
    int refused = 0;
    int failed = 0;
    // A workstation that cannot store at all (the server gone) stops after as many refusals.
    while (stored < EditsEach && refused < 20 * EditsEach) {
        const int number = static_cast<int>(random.bounded(1, StormCards + 1)) * 2;
        try {
            if (!table.FindKey(number)) {
                ++failed;
                break;
            }
            const int value = table.FieldValue(counterField).toInt();
            table.SetFieldValue(counterField, value + 1);
            table.Post();
            ++stored;
        } catch (const db::Error&) {
            // Another workstation changed the card since it was read: refused, told, tried
            // again on the card as it now is.
            ++refused;
            if (table.Modified())
                table.Cancel();
        }
    }
    std::printf("stored %d refused %d failed %d\n", stored, refused, failed);
    return failed == 0 && stored == EditsEach ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == QLatin1String("--storm-worker"))
        return stormWorker(arguments.value(2).toInt());

    BenchServer::Route route = BenchServer::Route::Socket;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--route=tcp"))
            route = BenchServer::Route::Tcp;
        if (arguments[i].startsWith(QLatin1String("--route=")))
            arguments.removeAt(i--);
    }
    const int cards = arguments.size() > 1 ? arguments.at(1).toInt() : 10000;
    QTemporaryDir temporary;
    const QString configRoot = temporary.path() + QStringLiteral("/config");
    useAlias(configRoot, temporary.path() + QStringLiteral("/unused"));
    BenchServer server;
    server.createDatabase(benchDatabase);
    const db::AliasSettings settings = server.settings(benchDatabase, route);
    const QString failure = db::writeAliasServer(
        configRoot + QStringLiteral("/kartoteka/aliases.ini"), QStringLiteral("s"), settings);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    int number = 0;
    server.copyRows(benchDatabase, QStringLiteral("PRESCARD.DB"), [&](QVariantList& values) {
        if (++number > cards)
            return false;
        values = benchCard(number * 2);
        return true;
    });
    std::printf("cards: %d on the server, over %s\n", cards,
                route == BenchServer::Route::Tcp ? "127.0.0.1" : "its Unix socket");
    std::fflush(stdout);

    // The notice latency.
    {
        QWidget window;
        window.resize(800, 600);
        auto* grid = new controls::DataGrid(&window);
        grid->setGeometry(0, 0, 800, 600);
        db::Table table(QStringLiteral("PRESCARD.DB"));
        table.Open();
        grid->setDataSource(&table);
        window.show();
        window.repaint();
        QApplication::processEvents();

        db::postgres::Connection other(QStringLiteral("other"), settings);
        QAbstractItemModel* model = grid->model();
        std::vector<double> latencies;
        std::vector<double> sending; // of which: the other workstation's own statement
        int missed = 0;
        QElapsedTimer clock;
        for (int i = 0; i < 200; ++i) {
            QEventLoop wait;
            bool told = false;
            const auto tell = [&] {
                if (!told) {
                    told = true;
                    latencies.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
                }
                wait.quit();
            };
            const QList<QMetaObject::Connection> watching{
                QObject::connect(model, &QAbstractItemModel::dataChanged, &wait, tell),
                QObject::connect(model, &QAbstractItemModel::rowsInserted, &wait, tell),
                QObject::connect(model, &QAbstractItemModel::rowsRemoved, &wait, tell),
                QObject::connect(model, &QAbstractItemModel::modelReset, &wait, tell),
                QObject::connect(model, &QAbstractItemModel::layoutChanged, &wait, tell)};
            QTimer::singleShot(2000, &wait, &QEventLoop::quit);
            clock.start();
            // A card on the grid's first page, changed by the other workstation.
            other.run(QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"SURNAME\" = ? WHERE "
                                     "\"NUMBER ID\" = ?"),
                      {QStringLiteral("Изменено %1").arg(i), (i % 10 + 1) * 2});
            sending.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            if (!told)
                wait.exec();
            for (const auto& connection : watching)
                QObject::disconnect(connection);
            if (!told)
                ++missed;
            // A program that does not listen tells none: five in a row end the figure.
            if (missed == 5 && latencies.empty())
                break;
            window.repaint();
            QApplication::processEvents();
        }
        std::printf("notice latency, commit to the grid told (median of %zu): %.3f ms\n",
                    latencies.size(), percentile(latencies, 0.5));
        std::printf("  of which the other workstation's change until its commit returned "
                    "(median): %.3f ms\n",
                    percentile(sending, 0.5));
        const double p95 = percentile(latencies, 0.95);
        std::printf("notice latency, 95th percentile: %.3f ms (goal 10 ms: %s)\n", p95,
                    !latencies.empty() && missed == 0 && p95 < 10 ? "met" : "NOT met");
        std::printf("changes the grid did not tell within 2 s: %d of %zu\n", missed,
                    latencies.size() + missed);
        std::fflush(stdout);
    }
    db::Database::closeAll();

    // The edit storm.
    const qint64 sumBefore =
        db::postgres::Connection(QStringLiteral("sum"), settings)
            .value(QStringLiteral("SELECT sum(\"UNBROKEN_REC\") FROM \"PRESCARD.DB\" WHERE "
                                  "\"NUMBER ID\" <= ?"),
                   {StormCards * 2})
            .toLongLong();
    std::vector<std::unique_ptr<QProcess>> workers;
    QElapsedTimer storm;
    storm.start();
    for (int w = 0; w < Workers; ++w) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QApplication::applicationFilePath(),
                       {QStringLiteral("--storm-worker"), QString::number(1000 + w)});
        workers.push_back(std::move(process));
    }
    int stored = 0;
    int refused = 0;
    bool allDone = true;
    for (auto& process : workers) {
        process->waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
        const QStringList words = out.split(QLatin1Char(' '));
        stored += words.value(1).toInt();
        refused += words.value(3).toInt();
        allDone =
            allDone && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    const double seconds = static_cast<double>(storm.nsecsElapsed()) / 1e9;
    const qint64 sumAfter =
        db::postgres::Connection(QStringLiteral("sum"), settings)
            .value(QStringLiteral("SELECT sum(\"UNBROKEN_REC\") FROM \"PRESCARD.DB\" WHERE "
                                  "\"NUMBER ID\" <= ?"),
                   {StormCards * 2})
            .toLongLong();
    std::printf("edit storm: %d workstations, %d changes each on %d cards, in %.2f s\n", Workers,
                EditsEach, StormCards, seconds);
    std::printf("edit storm: %.0f changes stored a second (the workers' start-up included)\n",
                stored / seconds);
    std::printf("edit storm: %d refused as changed by another workstation, each tried again\n",
                refused);
    std::printf("edit storm: counters' sum grew by %lld for %d changes stored: %s\n",
                static_cast<long long>(sumAfter - sumBefore), stored,
                sumAfter - sumBefore == stored ? "none lost" : "CHANGES LOST");
    return allDone && sumAfter - sumBefore == stored ? 0 : 1;
}
