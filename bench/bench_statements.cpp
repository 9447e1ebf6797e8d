// The requests each user action sends to a PostgreSQL server, each a round trip over the
// network, on a card index of N cards (default 100000):
//   kartoteka-bench-statements [N]
// The bench starts a server of its own (see BenchServer.h), fills it through COPY and runs the
// program's own windows on it, offscreen: start-up, showing each window, the card dialog's Add,
// an Edit from the selection window, a search "%ИВАН%" and turning to its cards. Prints per
// action the round trips until its window is drawn (and the prepares among them), what they cost
// at 0.5 ms each on a department's network (goal: no action above 50 ms, 100 round trips), what
// the action took here over the Unix socket, and the round trips sent while idle after it.
#include "BenchAlias.h"
#include "BenchServer.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/Windows.h"
#include "card/TEditForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/WindowRef.h"
#include "db/Database.h"
#include "db/postgres/Connection.h"
#include "search/TTabbedNotebookDlg.h"
#include "support/ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <optional>

namespace
{

const char* const familyNames[] = {"Иванов",   "ИВАНОВ",  "Иваненко", "Петров",    "Сидорова",
                                   "Кузнецов", "Смирнов", "ПОПОВ",    "Иванищева", "Соколов"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",    "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Мария Николаевна", "Анна Андреевна"};

QVariantList benchCard(int number, QRandomGenerator& random)
{
    QVariantList v(52);
    v[0] = number;
    for (int code = 1; code <= 12; ++code)
        v[code] = static_cast<int>(random.bounded(1, 6));
    v[9] = static_cast<int>(random.bounded(1, 3));  // POL
    v[10] = static_cast<int>(random.bounded(1, 3)); // FACTORY
    v[13] = QString::fromUtf8(familyNames[random.bounded(10)]);
    v[14] = QString::fromUtf8(givenNames[random.bounded(6)]);
    v[15] = QStringLiteral("01.02.1970");
    v[16] = QStringLiteral("г. Миравск");
    v[19] = QStringLiteral("АВ %1").arg(number);
    v[24] = QStringLiteral("Речной порт, матрос");
    v[37] = QStringLiteral("II-АБ %1").arg(number);
    v[40] = QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300);
    v[41] = QStringLiteral("2-%1").arg(number % 100000);
    return v;
}

// Lets the program go on with what it does while idle after an action (reading on in steps,
// learning a grid's positions), for about a tenth of a second.
void settle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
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

int overBudget = 0;
// With the server's statements logged, each action is named in the log before it.
std::function<void(const QString&)> markLog;

// Runs the action and prints what it sent. A box the action opens is answered with OK and
// named, unless the action answers its own (`answers`).
void measure(const QString& action, const std::function<void()>& run, bool answers = false)
{
    using db::postgres::Connection;
    if (markLog)
        markLog(action);
    const Connection::Requests before = Connection::requestsSent();
    QElapsedTimer timer;
    timer.start();
    double ms = 0;
    Connection::Requests done;
    {
        std::optional<ModalAnswer> answer;
        if (!answers)
            answer.emplace(QStringLiteral("OK"), 3);
        run();
        // What the action itself sends: until its window is drawn.
        QCoreApplication::processEvents();
        ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        done = Connection::requestsSent();
        settle();
        for (const ModalAnswer::Seen& box : answer ? answer->seen() : QList<ModalAnswer::Seen>())
            std::printf("  (%s showed «%s»)\n", qPrintable(action), qPrintable(box.text));
    }
    const Connection::Requests after = Connection::requestsSent();
    const qint64 trips = done.roundTrips - before.roundTrips;
    const bool within = trips <= 100;
    if (!within)
        ++overBudget;
    std::printf("%s: %lld round trips (%lld PREPARE, %lld DEALLOCATE), %.1f ms at 0.5 ms each "
                "(goal 50 ms: %s); %.1f ms here over the socket; then %lld more while idle "
                "(about 0.1 s)\n",
                qPrintable(action), static_cast<long long>(trips),
                static_cast<long long>(done.prepares - before.prepares),
                static_cast<long long>(done.deallocates - before.deallocates),
                static_cast<double>(trips) * 0.5, within ? "met" : "NOT met", ms,
                static_cast<long long>(after.roundTrips - done.roundTrips));
    std::fflush(stdout);
}

// Types the text into the edit key by key, as a user would.
void type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir temporary;
    const QString configRoot = temporary.path() + QStringLiteral("/config");
    useAlias(configRoot, temporary.path() + QStringLiteral("/unused"));

    BenchServer server;
    const QString database = QStringLiteral("kartoteka_bench");
    server.createDatabase(database);
    const QString failure = db::writeAliasServer(
        configRoot + QStringLiteral("/kartoteka/aliases.ini"), QStringLiteral("s"),
        server.settings(database, BenchServer::Route::Socket));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QRandomGenerator random(20261222);
    int number = 0;
    server.copyRows(database, QStringLiteral("PRESCARD.DB"), [&](QVariantList& values) {
        if (++number > cards)
            return false;
        values = benchCard(number * 2, random);
        return true;
    });
    // Two leave and two appointment rows a card.
    for (const char* table : {"OTPUSK.DB", "NASNACH.DB"}) {
        const bool leave = qstrcmp(table, "OTPUSK.DB") == 0;
        qint64 row = 0;
        server.copyRows(database, QString::fromLatin1(table), [&](QVariantList& values) {
            if (row >= 2LL * cards)
                return false;
            const int owner = static_cast<int>(row++ / 2 + 1) * 2;
            values = leave ? QVariantList{owner,
                                          1,
                                          QStringLiteral("2025"),
                                          QStringLiteral("01.07.2025"),
                                          QStringLiteral("28.07.2025"),
                                          QStringLiteral("Приказ № %1").arg(owner)}
                           : QVariantList{owner,
                                          QStringLiteral("01.03.2020"),
                                          QStringLiteral("Цех № 3"),
                                          2,
                                          QStringLiteral("5 разряд"),
                                          QStringLiteral("Приказ № %1").arg(owner)};
            return true;
        });
    }
    std::printf("cards: %d on the server, two leave and two appointment rows each\n", cards);

    if (qEnvironmentVariableIsSet("KARTOTEKA_BENCH_LOG_STATEMENTS")) {
        markLog = [&](const QString& action) {
            server.run(database, {QStringLiteral("SELECT 'action: %1'").arg(action)});
        };
    }
    db::postgres::Connection::countRequests();
    app::setUpApplication();
    std::unique_ptr<app::Windows> windows;
    measure(QStringLiteral("start-up: the windows made, the main window shown"), [&] {
        windows = std::make_unique<app::Windows>();
        controls::showWindow(windows->get<TForm1>());
    });

    for (QWidget* window : windows->inCreationOrder()) {
        if (window == windows->get<TForm1>())
            continue;
        measure(QStringLiteral("showing %1").arg(window->objectName()),
                [&] { controls::showWindow(window); });
        window->hide();
        settle();
    }

    // The card dialog's Add, as the main window's Add shows it: a new card typed in.
    auto* dialog = windows->get<TTabbedNotebookDlg1>();
    const int added = cards * 2 + 1;
    dialog->prepareForAdding();
    controls::showWindow(dialog);
    settle();
    type(child<QLineEdit>(dialog, "NameEdit"), QStringLiteral("Тижукенко"));
    type(child<QLineEdit>(dialog, "SurnameEdit"), QStringLiteral("Пётр Ильич"));
    type(child<QLineEdit>(dialog, "TabNumEdit"), QString::number(added));
    type(child<QLineEdit>(dialog, "PasportEdit"), QStringLiteral("II-ЖД 123456"));
    type(child<QLineEdit>(dialog, "AddressEdit"), QStringLiteral("ул. Речная, 5"));
    measure(QStringLiteral("card dialog: Add of a new card"),
            [&] { QTest::mouseClick(dialog->AddBtn(), Qt::LeftButton); });
    dialog->hide();
    settle();

    // An Edit from the selection window: the number typed, Edit opens the card dialog, the
    // phone changed, the dialog's Edit stores it, Esc closes the dialog. Once with the window
    // open a while (its grid has learned where its rows stand), once at once after it opened.
    auto* selection = windows->get<TEditForm>();
    const auto editFromSelection = [&](const QString& action, bool learned, const QString& phone) {
        // Closed, the window opens its cards again when it is activated.
        controls::showWindow(selection);
        selection->activateWindow();
        QCoreApplication::processEvents();
        if (learned)
            settle();
        const int edited = (cards / 2) * 2;
        type(child<QLineEdit>(selection, "NumEdit"), QString::number(edited));
        using db::postgres::Connection;
        const Connection::Requests before = Connection::requestsSent();
        Connection::Requests opened;
        Connection::Requests stored;
        double storing = 0;
        ModalAnswer run([&](QWidget*) {
            settle();
            opened = Connection::requestsSent();
            type(child<QLineEdit>(dialog, "PhonEdit"), phone);
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(dialog->EditBtn(), Qt::LeftButton);
            storing = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            settle();
            stored = Connection::requestsSent();
            QTest::keyClick(child<QLineEdit>(dialog, "NameEdit"), Qt::Key_Escape);
        });
        measure(
            action,
            [&] {
                QTest::mouseClick(child<QAbstractButton>(selection, "EditBtn"), Qt::LeftButton);
            },
            true);
        std::printf("  of which: opening the card %lld, the dialog's Edit storing it %lld round "
                    "trips (%.1f ms)\n",
                    static_cast<long long>(opened.roundTrips - before.roundTrips),
                    static_cast<long long>(stored.roundTrips - opened.roundTrips), storing);
        child<QAbstractButton>(selection, "CloseBtn")->click();
        settle();
    };
    editFromSelection(
        QStringLiteral("selection window: Edit of a card, the phone changed and stored"), true,
        QStringLiteral("77-88"));
    editFromSelection(
        QStringLiteral(
            "selection window just opened: Edit of a card, the phone changed and stored"),
        false, QStringLiteral("77-89"));

    // A search: the men whose family name holds ИВАН, then their cards shown.
    auto* search = windows->get<TTabbedNotebookDlg>();
    controls::showWindow(search);
    settle();
    child<QLineEdit>(search, "NameEdit")->setText(QStringLiteral("%ИВАН%"));
    child<QCheckBox>(search, "NameCheckBox")->setChecked(true);
    child<QRadioButton>(search, "PolMenRadio")->setChecked(true);
    auto* notebook = child<QTabWidget>(search, "TabbedNotebook1");
    notebook->setCurrentIndex(0);
    settle();
    measure(QStringLiteral("search dialog: Search for %ИВАН%, men"),
            [&] { child<QAbstractButton>(search, "QueryBtn")->click(); });
    measure(QStringLiteral("search dialog: turning to the cards found"), [&] {
        notebook->setCurrentIndex(1);
        search->grab();
    });
    search->hide();
    settle();

    windows.reset();
    db::Database::closeAll();
    std::printf("%d actions above 100 round trips\n", overBudget);
    return 0;
}
