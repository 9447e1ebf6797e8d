// What the journal of changes costs a card's Add and Edit on a PostgreSQL server of the
// bench's own (BenchServer.h), over its Unix socket or over 127.0.0.1: the same single-card
// writes timed with the journal's triggers and, on the same database, with them disabled,
// in alternating rounds.
//   kartoteka-bench-journal-server [CARDS] [socket|tcp]
#include "BenchServer.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

// Cards differ only in their number, so a pass with the journal and a pass without it write rows
// of practically the same content.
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

// Takes a copy because nth_element reorders it. With an even count the result is the upper of the
// two middle values: for 300 times, index 150, the 151st smallest. The vector must not be empty;
// main keeps the count at 10 or more.
double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double addMs = 0;
    double editMs = 0;
};

// Median time of one Add and of one Edit over `count` cards numbered from `first`.
Figures timeWrites(db::Table& cards, int first, int count)
{
    std::vector<double> adds;
    std::vector<double> edits;
    QElapsedTimer timer;
    for (int n = first; n < first + count; ++n) {
        timer.start();
        cards.InsertRecord(card(n));
        adds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Edits start once all the adds are done and go over the same numbers, so each FindKey looks
    // for a card this call has inserted.
    for (int n = first; n < first + count; ++n) {
        cards.FindKey(n);
        // Started after FindKey, so the edit's time covers setting the field and Post but not the
        // search for the card.
        timer.start();
        // This surname differs from every text card() writes, so the edit really changes the row.
        cards.SetFieldValue(QStringLiteral("SURNAME"), QStringLiteral("Петров"));
        cards.Post();
        edits.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return {median(adds), median(edits)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and so becomes 10 cards; the route is taken from the
    // second argument only.
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    const bool tcp = argc > 2 && qstrcmp(argv[2], "tcp") == 0;
    QTemporaryDir temporary;
    const QString config = temporary.path() + QStringLiteral("/config");
    QDir().mkpath(config + QStringLiteral("/kartoteka"));
    // Set before the table is opened, so that aliases come from the temporary folder and not from
    // the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    BenchServer server;
    const QString database = QStringLiteral("journal");
    server.createDatabase(database);
    const QString failure = db::writeAliasServer(
        config + QStringLiteral("/kartoteka/aliases.ini"), QStringLiteral("s"),
        server.settings(database, tcp ? BenchServer::Route::Tcp : BenchServer::Route::Socket));
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }

    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    const auto journal = [&](bool on) {
        QStringList statements;
        // Only inserts and updates are timed, so only their two triggers are switched.
        for (const char* what : {"insert", "update"})
            statements << QStringLiteral("ALTER TABLE \"PRESCARD.DB\" %1 TRIGGER \"PRESCARD.DB "
                                         "journal %2\"")
                              .arg(on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"),
                                   QLatin1String(what));
        server.run(database, statements);
    };
    Figures with;
    Figures without;
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        // Each round takes 2 * count new numbers, since no card is deleted between passes. With
        // 300 cards, round 0 uses 1 to 300 with the journal and 301 to 600 without, and round 1
        // begins at 601.
        const int base = 1 + round * 2 * count;
        journal(true);
        const Figures a = timeWrites(cards, base, count);
        journal(false);
        const Figures b = timeWrites(cards, base + count, count);
        with.addMs += a.addMs / rounds;
        with.editMs += a.editMs / rounds;
        without.addMs += b.addMs / rounds;
        without.editMs += b.editMs / rounds;
    }
    journal(true);
    std::printf("journal cost on the server over %s, %d cards x %d rounds (median of each "
                "round, averaged)\n",
                tcp ? "127.0.0.1" : "its Unix socket", count, rounds);
    std::printf("  add:  %.3f ms with journal, %.3f ms without, ratio %.2f (goal <= 1.30)\n",
                with.addMs, without.addMs, with.addMs / without.addMs);
    std::printf("  edit: %.3f ms with journal, %.3f ms without, ratio %.2f (goal <= 1.30)\n",
                with.editMs, without.editMs, with.editMs / without.editMs);
    // The table and the connections are closed while the server object still exists; it is
    // destroyed only when main returns.
    cards.Close();
    db::Database::closeAll();
    return 0;
}
