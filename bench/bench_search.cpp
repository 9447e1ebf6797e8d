// Figures of the search and view dialog and of start-up on a card table of N cards
// (default 1000000):
//   kartoteka-bench-search [N] [directory]
// The directory keeps the database between runs; one that already holds N cards is reused.
// Prints one "name: value unit" line per figure:
// - the dialog's search ("%ИВАН%" in the family name, men only, letter case ignored) until its
//   count and first rows are shown, against the sqlite3 shell's case-sensitive SELECT DISTINCT
//   of the same columns and conditions on the same file, and their ratio; the same for a rare
//   family name ("%ТИЖУКЕНКО%", one card);
// - start-up of the program's twenty windows on N cards against an empty database (each a
//   process of its own: kartoteka-bench-search --startup directory), and their ratio;
// - showing the dialog again after OK, when its activation runs the query again: drawn, its
//   first rows shown, every row read, and the longest wait for input between the steps.
// With KARTOTEKA_BENCH_ENGINE=socket or tcp the cards are on a PostgreSQL server the bench
// starts (BenchServer.h), over its Unix socket or over 127.0.0.1; the dialog's figures are then
// the server's, and those against the sqlite3 shell and of start-up are left out.
#include "BenchAlias.h"
#include "BenchServer.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/Windows.h"
#include "controls/ProgramFont.h"
#include "controls/Translations.h"
#include "controls/WindowRef.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "search/TTabbedNotebookDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Family names as old and new cards hold them: some typed in capitals.
const char* const familyNames[] = {"Иванов",   "ИВАНОВ",  "Иваненко", "Петров",    "Сидорова",
                                   "Кузнецов", "Смирнов", "ПОПОВ",    "Иванищева", "Соколов",
                                   "Новиков",  "Морозов", "Волков",   "Лебедева",  "Козлов",
                                   "Егоров",   "Павлов",  "Семёнов",  "Голубев",   "Виноградов"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",    "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Мария Николаевна", "Анна Андреевна"};

const char* const searchSql =
    "PRAGMA case_sensitive_like = ON; "
    "SELECT DISTINCT \"NUMBER ID\", \"NATIONALITY\", \"TRADE_UNION\", \"EDUCATION\", \"NAME_ED\", "
    "\"SPETIALITY_DIP\", \"QUALIFICATIO_DIP\", \"KIND_TEACH\", \"POST\", \"POL\", \"FACTORY\", "
    "\"NAME\", \"SURNAME\", \"BIRTHDAY\", \"PLACEOFBIRTH\", \"DATA\", \"PARTY\", \"DIPLOM\", "
    "\"DATA_DIP\", \"TENGHT\" FROM \"PRESCARD.DB\" "
    "WHERE \"NUMBER ID\" > 0 AND \"POL\" = 1 AND \"NAME\" LIKE '%ИВАН%';";

constexpr int Runs = 5;

QVariantList card(int number, QRandomGenerator& random)
{
    QVariantList v(52);
    v[0] = number;
    for (int code = 1; code <= 12; ++code)
        v[code] = static_cast<int>(random.bounded(1, 6));
    v[9] = static_cast<int>(random.bounded(1, 3));  // POL
    v[10] = static_cast<int>(random.bounded(1, 3)); // FACTORY
    v[13] = QString::fromUtf8(familyNames[random.bounded(20)]);
    v[14] = QString::fromUtf8(givenNames[random.bounded(6)]);
    v[15] = QStringLiteral("%1.%2.19%3")
                .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'))
                .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                .arg(random.bounded(40, 99));
    v[16] = QStringLiteral("г. Миравск");
    v[17] = QStringLiteral("01.07.1975");
    v[18] = QStringLiteral("б/п");
    v[19] = QStringLiteral("АВ %1").arg(number);
    v[20] = QStringLiteral("01.07.1975");
    v[21] = static_cast<int>(random.bounded(1, 40));
    v[22] = static_cast<int>(random.bounded(1, 40));
    v[23] = static_cast<int>(random.bounded(1, 40));
    v[24] = QStringLiteral("Речной порт, матрос");
    v[37] = QStringLiteral("II-АБ %1").arg(number);
    v[40] = QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300);
    v[41] = QStringLiteral("2-%1").arg(number % 100000);
    return v;
}

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Points the alias "s" at `directory` and forgets the database it named before.
void switchAlias(const QString& configRoot, const QString& directory)
{
    useAlias(configRoot, directory);
    db::Database::closeAll();
}

qint64 cardCount()
{
    db::Query count;
    count.SetTable(QStringLiteral("PRESCARD.DB"));
    count.SetColumns({QStringLiteral("NUMBER ID")});
    count.Open();
    return count.RecordCount();
}

void fill(int cards)
{
    QRandomGenerator random(20261222);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    db::BulkInsert bulk(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
    bulk.removeExistingRows();
    for (int number = 1; number <= cards; ++number)
        bulk.add(card(number, random));
    bulk.commit();
}

// One start-up as the program makes it: the twenty windows, the main window shown, until the
// message loop has nothing more to do.
int startUp()
{
    app::setUpApplication();
    app::Windows windows;
    windows.get<TForm1>()->show();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

double timeProcess(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double ms = msSince(timer);
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return ms;
}

template <typename T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return found;
}

void processEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes when a window is first drawn.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* window, const QElapsedTimer& clock) : clock_(clock)
    {
        window->installEventFilter(this);
    }
    double firstPaintMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && firstPaintMs < 0)
            firstPaintMs = msSince(clock_);
        return false;
    }

private:
    const QElapsedTimer& clock_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.value(1) == QStringLiteral("--startup")) {
        QTemporaryDir config;
        switchAlias(config.path(), arguments.value(2));
        return startUp();
    }

    const int cards = arguments.size() > 1 ? arguments.at(1).toInt() : 1000000;
    QTemporaryDir temporary;
    const QString directory =
        arguments.size() > 2 ? arguments.at(2) : temporary.path() + QStringLiteral("/s");
    const QString emptyDirectory = temporary.path() + QStringLiteral("/empty");
    switchAlias(temporary.path() + QStringLiteral("/config"), emptyDirectory);
    db::Database::forAlias(QStringLiteral("s"));
    switchAlias(temporary.path() + QStringLiteral("/config"), directory);
    const auto server = serveAliasFromEnvironment(temporary.path() + QStringLiteral("/config"));

    QElapsedTimer timer;
    timer.start();
    if (cardCount() != cards) {
        fill(cards);
        if (server)
            server->analyze(benchDatabase);
        figure("fill", msSince(timer), "ms");
    }
    const QString file = db::Database::forAlias(QStringLiteral("s"))->filePath();
    std::printf("cards: %d in %s\n", cards, qPrintable(file));

    // The search, typed as a user types it.
    controls::useProgramFont();
    QWidget mainWindow; // the window the dialog is shown from
    mainWindow.resize(200, 50);
    controls::showWindow(&mainWindow);
    TTabbedNotebookDlg dialog;
    controls::showWindow(&dialog);
    processEventsUntil([&] { return dialog.isVisible(); });
    child<QLineEdit>(&dialog, "NameEdit")->setText(QStringLiteral("%ИВАН%"));
    child<QCheckBox>(&dialog, "NameCheckBox")->setChecked(true);
    child<QRadioButton>(&dialog, "PolMenRadio")->setChecked(true);
    auto* notebook = child<QTabWidget>(&dialog, "TabbedNotebook1");
    auto* query = child<db::Query>(&dialog, "SQuery");
    QString count;
    std::vector<double> ours;
    for (int run = 0; run <= Runs; ++run) {
        notebook->setCurrentIndex(0);
        QCoreApplication::processEvents();
        timer.restart();
        child<QAbstractButton>(&dialog, "QueryBtn")->click();
        count = child<QLabel>(&dialog, "Status")->text();
        // The user turns to the cards: the grid reads and draws its first rows.
        notebook->setCurrentIndex(1);
        dialog.grab();
        if (run > 0) // the first run warms the file cache
            ours.push_back(msSince(timer));
    }
    std::vector<double> shell;
    QByteArray shellRows;
    const QStringList shellArguments{QStringLiteral("-readonly"), file,
                                     QString::fromUtf8(searchSql)};
    for (int run = 0; run <= Runs && !server; ++run) {
        const double ms = timeProcess(QStringLiteral("sqlite3"), shellArguments, &shellRows);
        if (run > 0)
            shell.push_back(ms);
    }
    if (server)
        std::printf("search found:%s\n", qPrintable(count.section(QLatin1Char(':'), 1)));
    else
        std::printf("search found:%s (the shell, letter case kept: %lld rows)\n",
                    qPrintable(count.section(QLatin1Char(':'), 1)),
                    static_cast<long long>(shellRows.count('\n')));
    const double oursMs = median(ours);
    figure("search, count and first rows shown (median)", oursMs, "ms");
    if (!server) {
        const double shellMs = median(shell);
        figure("sqlite3 shell, case-sensitive SELECT DISTINCT (median)", shellMs, "ms");
        figure("search ratio (goal 0.5)", oursMs / shellMs, "x");
    }

    // OK closes STable; showing the dialog again runs the query again.
    std::vector<double> shown;
    std::vector<double> rowsAgain;
    std::vector<double> allAgain;
    std::vector<double> longestStep;
    for (int run = 0; run <= Runs; ++run) {
        notebook->setCurrentIndex(1);
        child<QAbstractButton>(&dialog, "OKBtn")->click();
        controls::showWindow(&mainWindow);
        processEventsUntil([&] { return QApplication::activeWindow() == &mainWindow; });
        double ranAgainMs = -1;
        const auto connection =
            QObject::connect(query, &db::Dataset::activeChanged, [&](bool active) {
                if (active)
                    ranAgainMs = msSince(timer);
            });
        PaintWatch watch(&dialog, timer);
        timer.restart();
        controls::showWindow(&dialog);
        processEventsUntil([&] { return ranAgainMs >= 0; });
        dialog.grab();
        const double againMs = msSince(timer);
        QObject::disconnect(connection);
        // The rest of the rows come in steps, the dialog taking input in between.
        QElapsedTimer stepClock;
        stepClock.start();
        double lastStepMs = 0;
        double longestMs = 0;
        const auto steps = QObject::connect(query, &db::Dataset::rowsAppended, [&] {
            const double nowMs = msSince(stepClock);
            longestMs = std::max(longestMs, nowMs - lastStepMs);
            lastStepMs = nowMs;
        });
        processEventsUntil([&] { return query->AllRead(); });
        QObject::disconnect(steps);
        const double allMs = againMs + msSince(stepClock);
        if (watch.firstPaintMs < 0 || watch.firstPaintMs > ranAgainMs) {
            std::fprintf(stderr, "the query ran before the dialog was drawn\n");
            return 1;
        }
        const double paintedMs = watch.firstPaintMs;
        if (run > 0) {
            shown.push_back(paintedMs);
            rowsAgain.push_back(againMs);
            allAgain.push_back(allMs);
            longestStep.push_back(longestMs);
        }
    }
    figure("dialog shown again after OK, drawn (median)", median(shown), "ms");
    figure("dialog shown again after OK, first rows read again and drawn (median)",
           median(rowsAgain), "ms");
    figure("dialog shown again after OK, every row read again (median)", median(allAgain), "ms");
    figure("dialog shown again after OK, longest step between rows coming (median)",
           median(longestStep), "ms");

    // A rare family name, one card's: the search index finds its candidates at once.
    {
        db::Table card(QStringLiteral("PRESCARD.DB"));
        card.Open();
        const QString rare = QStringLiteral("Тижукенко");
        if (card.FindKey(cards / 2 + 1) &&
            card.FieldByName(QStringLiteral("NAME")).AsString() != rare) {
            card.FieldByName(QStringLiteral("NAME")).SetAsString(rare);
            card.FieldByName(QStringLiteral("POL")).SetAsString(QStringLiteral("1"));
            card.Post();
        }
    }
    child<QLineEdit>(&dialog, "NameEdit")->setText(QStringLiteral("%ТИЖУКЕНКО%"));
    std::vector<double> oursRare;
    for (int run = 0; run <= Runs; ++run) {
        notebook->setCurrentIndex(0);
        QCoreApplication::processEvents();
        timer.restart();
        child<QAbstractButton>(&dialog, "QueryBtn")->click();
        count = child<QLabel>(&dialog, "Status")->text();
        notebook->setCurrentIndex(1);
        dialog.grab();
        if (run > 0)
            oursRare.push_back(msSince(timer));
    }
    const QStringList rareArguments{QStringLiteral("-readonly"), file,
                                    QString::fromUtf8(searchSql).replace(
                                        QStringLiteral("%ИВАН%"), QStringLiteral("%ТИЖУКЕНКО%"))};
    std::vector<double> shellRare;
    for (int run = 0; run <= Runs && !server; ++run) {
        const double ms = timeProcess(QStringLiteral("sqlite3"), rareArguments, &shellRows);
        if (run > 0)
            shellRare.push_back(ms);
    }
    if (server)
        std::printf("rare name found:%s\n", qPrintable(count.section(QLatin1Char(':'), 1)));
    else
        std::printf("rare name found:%s (the shell: %lld rows)\n",
                    qPrintable(count.section(QLatin1Char(':'), 1)),
                    static_cast<long long>(shellRows.count('\n')));
    figure("rare name search, count and first rows shown (median)", median(oursRare), "ms");
    dialog.hide();
    db::Database::closeAll();
    if (server)
        return 0;
    figure("sqlite3 shell, the same case-sensitive (median)", median(shellRare), "ms");
    figure("rare name search ratio (goal 0.05)", median(oursRare) / median(shellRare), "x");

    // Start-up, each a process of its own, in turns.
    std::vector<double> full;
    std::vector<double> empty;
    const QString self = QCoreApplication::applicationFilePath();
    for (int run = 0; run <= Runs; ++run) {
        const double withCards =
            timeProcess(self, {QStringLiteral("--startup"), directory}, nullptr);
        const double withoutCards =
            timeProcess(self, {QStringLiteral("--startup"), emptyDirectory}, nullptr);
        if (run > 0) {
            full.push_back(withCards);
            empty.push_back(withoutCards);
        }
    }
    figure("start-up with the cards (median)", median(full), "ms");
    figure("start-up with an empty database (median)", median(empty), "ms");
    figure("start-up ratio (goal 1.3)", median(full) / median(empty), "x");
    return 0;
}
