// One of several workstations editing the same few cards in place at once, as a grid does
// (a field changed, then stored while the card is as this program read it). Run on the alias
// "s" of its environment:
//   storm_worker EDITS CARDS FIRST
// waits for a line on standard input, then makes EDITS edits, each adding one to the field
// TENGHT of card FIRST, FIRST+1, ... in turn among cards 1 to CARDS. Says what became of each
// edit as soon as it knows, one line each: "stored N" or "refused N MESSAGE".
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        std::fputs("usage: storm_worker EDITS CARDS FIRST\n", stderr);
        return 2;
    }
    const int edits = args[0].toInt();
    const int cards = args[1].toInt();
    const int first = args[2].toInt();
    std::string go;
    std::getline(std::cin, go);
    try {
        db::Table table(QStringLiteral("PRESCARD.DB"));
        table.Open();
        say(QStringLiteral("ready"));
        for (int edit = 0; edit < edits; ++edit) {
            const int number = 1 + (first - 1 + edit) % cards;
            try {
                if (!table.FindKey(number)) {
                    say(QStringLiteral("refused %1 no such card").arg(number));
                    continue;
                }
                db::Field& counter = table.FieldByName(QStringLiteral("TENGHT"));
                counter.SetAsInteger(counter.AsInteger() + 1);
                table.Post();
                say(QStringLiteral("stored %1").arg(number));
            } catch (const db::Error& error) {
                // A refused edit is dropped, as the officer's grid drops it when told.
                table.Cancel();
                say(QStringLiteral("refused %1 %2").arg(number).arg(error.text()));
            }
        }
    } catch (const db::Error& error) {
        say(QStringLiteral("error %1").arg(error.text()));
        return 1;
    }
    return 0;
}
