// Figures of card printing and of start-up on a card table of N cards (default 1000000):
//   kartoteka-bench-print [N] [directory] [card.pdf]
// builds the tables in `directory` (a temporary one by default; an existing database there is
// used as it is), then prints the card of a person with photograph, family and twenty rows of
// leave and of appointments to a PDF file as a print run does, and that person's form T-2,
// and times the program's start-up against a bare Qt window and a bare window with a menu bar
// (kartoteka-bench-bare beside this program), in turn, as whole processes.
// With the program's windows built, it also times the card dialog storing a card far down the
// table (Edit) and adding one at the end (Add).
// Prints one "name: value unit" line per figure.
//   kartoteka-bench-print --start-up
// starts as the program does on the alias "s" and ends after the main window's first paint.
#include "BenchAlias.h"
#include "FirstPaint.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "app/Windows.h"
#include "card/TTabbedNotebookDlg1.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "print/CardPrint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

const char* const familyNames[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                   "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",     "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Николай Андреевич", "Андрей Николаевич"};

QString t(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QVariantList card(int number, QRandomGenerator& random, const QString& photo)
{
    QVariantList values;
    values << number;
    for (int code = 1; code <= 12; ++code)
        values << static_cast<int>(random.bounded(1, 4));
    values << t(familyNames[random.bounded(10)]) << t(givenNames[random.bounded(6)])
           << QStringLiteral("%1.%2.19%3")
                  .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(40, 99))
           << t("г. Миравск") << t("01.07.1975") << t("б/п") << t("ДТ-4471") << t("01.07.1975")
           << QString::number(random.bounded(1, 40)) << QString::number(random.bounded(1, 40))
           << QString::number(random.bounded(1, 40)) << t("Речной порт, матрос");
    // Four family members.
    values << t("Иванова") << t("Мария Петровна") << t("12.04.1952") << t("Иванов")
           << t("Сергей Иванович") << t("03.09.1975") << t("Иванова") << t("Ольга Ивановна")
           << t("21.11.1978") << t("Иванов") << t("Пётр Иванович") << t("30.01.1981");
    values << QStringLiteral("II-АБ %1").arg(number) << t("12.03.1995")
           << t("ОВД Центрального района")
           << QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300)
           << QStringLiteral("2-%1").arg(number % 100000) << QString() << QString() << t("1")
           << t("А") << t("солдаты") << t("837037") << t("Центральный РВК") << QString()
           << t("Награждён почётной грамотой пароходства") << photo;
    return values;
}

// A photograph of 240 x 300 pixels: at the card's 300 to the inch it fills the room the
// card leaves for it, beside the lines from 100 to 400.
QString makePhoto(const QString& directory)
{
    const QString path = directory + QStringLiteral("/photo.bmp");
    if (QFileInfo::exists(path))
        return path;
    QImage image(240, 300, QImage::Format_RGB32);
    image.fill(QColor(210, 210, 200));
    QPainter painter(&image);
    painter.setBrush(QColor(60, 60, 90));
    painter.drawEllipse(60, 36, 120, 152);
    painter.drawRect(32, 192, 176, 108);
    painter.end();
    image.save(path, "BMP");
    return path;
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

void build(int cards, const QString& photo)
{
    QRandomGenerator random(20261222);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    {
        db::BulkInsert existing(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
        if (existing.existingRows() > 0)
            return;
    }
    const struct {
        const char* table;
        const char* entries[3];
    } references[] = {
        {"NATION.DB", {"русский", "украинец", "белорус"}},
        {"EDUCATE.DB", {"высшее", "среднее специальное", "среднее"}},
        {"NAME_ED.DB", {"Речное училище", "Институт водного транспорта", "Школа № 2"}},
        {"SPETIAL.DB", {"судовождение", "судовые машины", "электрооборудование"}},
        {"QUALIF.DB", {"техник-судоводитель", "инженер-механик", "электромеханик"}},
        {"POST.DB", {"матрос", "моторист", "капитан"}},
        {"PREDPR.DB", {"Речной порт", "Судоремонтный завод", "Пароходство"}},
        {"GODNOST.DB", {"годен", "ограниченно годен", "не годен"}},
        {"ZVANIE.DB", {"рядовой", "сержант", "лейтенант"}},
        {"VID.DB", {"очередной", "учебный", "без содержания"}},
    };
    for (const auto& ref : references) {
        db::BulkInsert insert(database, *db::findTable(QString::fromLatin1(ref.table)));
        for (int i = 0; i < 3; ++i)
            insert.add({i + 1, t(ref.entries[i])});
        insert.commit();
    }
    db::BulkInsert cardRows(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
    db::BulkInsert leave(database, *db::findTable(QStringLiteral("OTPUSK1.DB")));
    db::BulkInsert appointments(database, *db::findTable(QStringLiteral("NASNACH.DB")));
    db::BulkInsert recordedLeave(database, *db::findTable(QStringLiteral("OTPUSK.DB")));
    for (int number = 1; number <= cards; ++number) {
        cardRows.add(card(number, random, number == cards / 2 ? photo : QString()));
        // Every person has a leave and an appointment; the printed one has twenty of each,
        // its leave recorded in the leave window's table as well.
        const int rows = number == cards / 2 ? 20 : 1;
        for (int i = 0; i < rows; ++i) {
            const QVariantList leaveRow = {number,
                                           i % 3 + 1,
                                           QStringLiteral("%1-%2").arg(2000 + i).arg(2001 + i),
                                           QStringLiteral("01.07.%1").arg(2001 + i),
                                           QStringLiteral("28.07.%1").arg(2001 + i),
                                           QStringLiteral("Приказ № %1-к").arg(number % 1000 + i)};
            leave.add(leaveRow);
            if (rows > 1)
                recordedLeave.add(leaveRow);
            appointments.add({number, QStringLiteral("01.03.%1").arg(2000 + i),
                              t("Цех № 3, участок погрузки"), i % 3 + 1,
                              QStringLiteral("%1 разряд").arg(3 + i),
                              QStringLiteral("Приказ № %1").arg(number % 700 + i)});
        }
    }
    cardRows.commit();
    leave.commit();
    appointments.commit();
    recordedLeave.commit();
}

// One print run without its dialogs: find the card, load its photograph, draw the pages and
// write the PDF file.
double printRun(print::CardPrint& card, const QString& number, const QString& pdf,
                print::Variant variant = print::Variant::Full)
{
    QElapsedTimer timer;
    timer.start();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QString error;
    if (!card.findCard(number) ||
        (variant != print::Variant::FormT2 && card.loadPhoto(&error) != print::PhotoLoad::Loaded) ||
        !card.print(printer, variant)) {
        std::fprintf(stderr, "print run failed %s\n", qPrintable(error));
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Wall time of one whole process, in milliseconds.
double runProcess(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        std::fprintf(stderr, "%s did not end cleanly\n", qPrintable(program));
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int startUp(int argc, char** argv)
{
    // As main() does.
    QApplication application(argc, argv);
    app::setUpApplication();
    app::Windows windows;
    new QuitAfterFirstPaint(windows.get<TForm1>());
    windows.get<TForm1>()->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--start-up")
        return startUp(argc, argv);

    QApplication application(argc, argv);
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir temporary;
    const QString directory = benchDirectory(temporary, argc, argv);
    QDir().mkpath(directory);

    QElapsedTimer timer;
    timer.start();
    build(cards, makePhoto(directory));
    figure("tables ready", static_cast<double>(timer.nsecsElapsed()) / 1e6, "ms");

    {
        print::CardPrint card;
        card.open(); // the print window's handles are open while it is shown
        const QString number = QString::number(cards / 2);
        const QString pdf = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                     : temporary.path() + QStringLiteral("/card.pdf");
        figure("print run to PDF, first", printRun(card, number, pdf), "ms");
        std::vector<double> runs;
        for (int i = 0; i < 9; ++i)
            runs.push_back(printRun(card, number, pdf));
        figure("print run to PDF, median of 9", median(runs), "ms");
        figure("PDF size", static_cast<double>(QFileInfo(pdf).size()) / 1024.0, "KiB");
        // The form T-2 of the same person: every table of the card, both leave tables.
        const QString form = temporary.path() + QStringLiteral("/t2.pdf");
        figure("form T-2 to PDF, first", printRun(card, number, form, print::Variant::FormT2),
               "ms");
        runs.clear();
        for (int i = 0; i < 9; ++i)
            runs.push_back(printRun(card, number, form, print::Variant::FormT2));
        figure("form T-2 to PDF, median of 9", median(runs), "ms");
        figure("form T-2 PDF size", static_cast<double>(QFileInfo(form).size()) / 1024.0, "KiB");
        card.close();
    }
    {
        // The twenty windows as at start-up, so that every cursor on the cards that a window
        // holds hears of each write. Each Edit stores a card not opened before; the cards
        // added are removed again, so that the tables stay as built.
        app::Windows windows;
        auto* dialog = windows.get<TTabbedNotebookDlg1>();
        const auto msSince = [&] { return static_cast<double>(timer.nsecsElapsed()) / 1e6; };
        std::vector<double> edits;
        for (int i = 0; i < 5; ++i) {
            if (!dialog->openForEditing(QString::number(cards - 10 - i)))
                std::fprintf(stderr, "card %d not found\n", cards - 10 - i);
            timer.restart();
            dialog->EditBtn()->click();
            edits.push_back(msSince());
        }
        figure("card dialog, Edit stores a card near the end, median of 5", median(edits), "ms");
        // Adds of cards at the end, removed again so that the tables stay as built.
        const auto addFive = [&](int first) {
            std::vector<double> adds;
            for (int i = first; i < first + 5; ++i) {
                dialog->prepareForAdding();
                const auto type = [&](const char* edit, const QString& text) {
                    dialog->findChild<QLineEdit*>(QLatin1String(edit))->setText(text);
                };
                type("TabNumEdit", QString::number(cards + i));
                type("NameEdit", t("Новиков"));
                type("SurnameEdit", t("Иван Петрович"));
                type("PasportEdit", QStringLiteral("АВ 1"));
                type("AddressEdit", t("г. Миравск"));
                timer.restart();
                dialog->AddBtn()->click();
                adds.push_back(msSince());
            }
            db::Table added(QStringLiteral("PRESCARD.DB"));
            added.Open();
            for (int i = first; i < first + 5; ++i) {
                if (added.FindKey(cards + i))
                    added.Delete();
            }
            return median(adds);
        };
        const double indexedAdd = addFive(1);
        figure("card dialog, Add of a card at the end, median of 5", indexedAdd, "ms");
        // The same with the search index's triggers taken away for the time being: what
        // keeping the index costs an Add. The cards added then are gone again before the
        // triggers come back, so the index still agrees with the cards.
        QStringList triggers;
        QStringList names;
        {
            const auto rows = db::Database::forAlias(QStringLiteral("s"))
                                  ->engine()
                                  .select(QStringLiteral("SELECT name, sql FROM sqlite_master "
                                                         "WHERE type = 'trigger' AND name LIKE "
                                                         "'kartoteka_search%'"),
                                          {});
            while (rows->next()) {
                names << rows->value(0).toString();
                triggers << rows->value(1).toString();
            }
        }
        for (const QString& name : names)
            db::Database::forAlias(QStringLiteral("s"))
                ->exec(QStringLiteral("DROP TRIGGER ") + name);
        const double plainAdd = addFive(11);
        for (const QString& trigger : triggers)
            db::Database::forAlias(QStringLiteral("s"))->exec(trigger);
        figure("card dialog, Add of a card at the end without the search index, median of 5",
               plainAdd, "ms");
        figure("search index's cost of an Add (goal 1.3)", indexedAdd / plainAdd, "x");
    }
    db::Database::closeAll();

    // Whole processes in turn, so that all three see the same machine: the program, a bare
    // window, and a bare window with a menu bar of text (the floor of any window that draws
    // text: the font database, the style's menu pictures, text layout).
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QFileInfo(self).absolutePath() + QStringLiteral("/kartoteka-bench-bare");
    const QStringList startUpArguments{QStringLiteral("--start-up")};
    const QStringList menuArguments{QStringLiteral("--menu")};
    runProcess(self, startUpArguments); // warm the file cache
    runProcess(bare, {});
    runProcess(bare, menuArguments);
    std::vector<double> program, window, menu, ratios, menuRatios, floorRatios;
    for (int i = 0; i < 15; ++i) {
        program.push_back(runProcess(self, startUpArguments));
        window.push_back(runProcess(bare, {}));
        menu.push_back(runProcess(bare, menuArguments));
        ratios.push_back(program.back() / window.back());
        menuRatios.push_back(program.back() / menu.back());
        floorRatios.push_back(menu.back() / window.back());
    }
    figure("start-up, median of 15", median(program), "ms");
    figure("bare Qt window, median of 15", median(window), "ms");
    figure("bare Qt window with a menu bar, median of 15", median(menu), "ms");
    figure("start-up / bare window, median of triples", median(ratios), "x");
    figure("start-up / bare window with a menu bar, median of triples", median(menuRatios), "x");
    figure("bare window with a menu bar / bare window, median of triples", median(floorRatios),
           "x");
    std::printf("cards: %d\n", cards);
    return 0;
}
