// Another officer's program for the card dialog's conflict tests, on the alias "s" of its
// environment. Says on standard output what it did, one line each, as soon as it did.
//   card_officer hold NUMBER PHONE   opens card NUMBER for editing and replaces it with PHONE
//                                    as its phone, as the card dialog's Edit does, but holds
//                                    the card (its writing transaction begun, the card checked
//                                    and locked) from "holding" until a line comes on standard
//                                    input; then "stored".
#include "db/Database.h"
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

int hold(int number, const QString& phone)
{
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    if (!cards.FindKey(number)) {
        say(QStringLiteral("error no card %1").arg(number));
        return 1;
    }
    const db::RowData opened = cards.CurrentRow();
    QVariantList values = opened.values;
    values[cards.FieldByName(QStringLiteral("PHONE")).Index()] = phone;
    db::Transaction transaction(*cards.database());
    cards.RequireUnchanged(opened);
    say(QStringLiteral("holding"));
    std::string line;
    std::getline(std::cin, line);
    if (!cards.ReplaceRecord(opened, values)) {
        say(QStringLiteral("error another card"));
        return 1;
    }
    transaction.commit();
    say(QStringLiteral("stored"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QLatin1String("hold") && args.size() == 3)
            return hold(args[1].toInt(), args[2]);
    } catch (const db::Error& error) {
        say(QStringLiteral("error %1").arg(error.text()));
        return 1;
    }
    std::fputs("usage: card_officer hold NUMBER PHONE\n", stderr);
    return 2;
}
