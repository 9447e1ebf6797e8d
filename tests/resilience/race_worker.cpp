// A second program for the race and kill tests: writes cards through the table engine and says
// on standard output what the engine acknowledged, one line each, as soon as it did.
//   race_worker open                   opens the card table (creating the database if need be)
//   race_worker burst FIRST COUNT TAG  adds cards FIRST, FIRST+1, ... with TAG as the family name
//   race_worker replace NUMBER COUNT   replaces card NUMBER (adding it first as tag "v0") by the
//                                      cards of tags v1 ... vCOUNT, as the card dialog's Edit does
// Both wait for a line on standard input first, so that several can be started at one moment.
// A burst that finds the database locked for longer than the engine waits (the other program
// writing without a pause on a slow disk) says "busy" and tries again, as its user would.
#include "RaceCard.h"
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
            patiently(QString::number(number), [&] { cards.InsertRecord(raceCard(number, tag)); });
            say(QStringLiteral("stored %1").arg(number));
        } catch (const db::Error& error) {
            say(QStringLiteral("refused %1 %2").arg(number).arg(error.text()));
        }
    }
    return 0;
}

// Each round is one transaction of several statements (the old card removed, the new one
// added), acknowledged as "stored I" once it committed.
int replace(int number, int count)
{
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    patiently(QStringLiteral("open"), [&] { cards.SetActive(true); });
    patiently(QStringLiteral("first"), [&] {
        if (!cards.FindKey(number))
            cards.InsertRecord(raceCard(number, QStringLiteral("v0")));
    });
    say(QStringLiteral("ready"));
    for (int round = 1; round <= count; ++round) {
        patiently(QString::number(round), [&] {
            if (!cards.FindKey(number) ||
                !cards.ReplaceRecord(cards.CurrentRow(),
                                     raceCard(number, QStringLiteral("v%1").arg(round))))
                throw db::Error(QStringLiteral("card %1 is gone").arg(number));
        });
        say(QStringLiteral("stored %1").arg(round));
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
        if (args.value(0) == QLatin1String("replace") && args.size() == 3)
            return replace(args[1].toInt(), args[2].toInt());
    } catch (const db::Error& error) {
        say(QStringLiteral("error %1").arg(error.text()));
        return 1;
    }
    std::fputs("usage: race_worker open | burst FIRST COUNT TAG | replace NUMBER COUNT\n", stderr);
    return 2;
}
