// A second program for the race and kill tests: writes cards through the table engine and says
// on standard output what the engine acknowledged, one line each, as soon as it did.
//   race_worker open                   opens the card table (creating the database if need be)
//   race_worker burst FIRST COUNT TAG  adds cards FIRST, FIRST+1, ... with TAG as the family name
// Both wait for a line on standard input first, so that several can be started at one moment.
// A burst that finds the database locked for longer than the engine waits (the other program
// writing without a pause on a slow disk) says "busy" and tries again, as its user would.
#include "db/Error.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

namespace
{

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A full card: every field filled, so that writes touch several pages.
QVariantList card(int number, const QString& tag)
{
    QVariantList values{number, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, tag};
    while (values.size() < 51) {
        const int field = int(values.size());
        const bool service = field >= 21 && field <= 23; // the three whole-number fields
        values << (service ? QVariant(field)
                           : QVariant(QStringLiteral("%1 поле %2").arg(tag).arg(field)));
    }
    values << QStringLiteral("/home/ok/фото/%1.bmp").arg(number);
    return values;
}

template <typename Step> void patiently(const QString& what, const Step& step)
{
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return;
        } catch (const db::Error& error) {
            if (attempt == 20 || !error.text().contains(QLatin1String("locked by another program")))
                throw;
            say(QStringLiteral("busy %1").arg(what));
        }
    }
}

int burst(int first, int count, const QString& tag)
{
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    patiently(QStringLiteral("open"), [&] { cards.SetActive(true); });
    say(QStringLiteral("ready"));
    for (int number = first; number < first + count; ++number) {
        try {
            patiently(QString::number(number), [&] { cards.InsertRecord(card(number, tag)); });
            say(QStringLiteral("stored %1").arg(number));
        } catch (const db::Error& error) {
            say(QStringLiteral("refused %1 %2").arg(number).arg(error.text()));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::string go;
    std::getline(std::cin, go);
    try {
        if (args.value(0) == QLatin1String("open") && args.size() == 1) {
            db::Table cards(QStringLiteral("PRESCARD.DB"));
            cards.SetActive(true);
            say(QStringLiteral("opened"));
            return 0;
        }
        if (args.value(0) == QLatin1String("burst") && args.size() == 4)
            return burst(args[1].toInt(), args[2].toInt(), args[3]);
    } catch (const db::Error& error) {
        say(QStringLiteral("error %1").arg(error.text()));
        return 1;
    }
    std::fputs("usage: race_worker open | burst FIRST COUNT TAG\n", stderr);
    return 2;
}
