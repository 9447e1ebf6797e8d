// The engines this program is built with, chosen by the alias's `driver` setting.
#include "Database.h"
#include "Engine.h"
#include "postgres/Connection.h"
#include "postgres/PostgresEngine.h"
#include "sqlite/SqliteEngine.h"

#include <QDir>
#include <algorithm>

namespace db
{

std::unique_ptr<Engine> Engine::make(const EngineOptions& options)
{
    const QString& driver = options.settings.driver;
    // An empty driver means SQLite, so this test stands before namesServer is asked.
    if (driver.isEmpty() || driver.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return std::make_unique<sqlite::SqliteEngine>(options);
    if (postgres::namesServer(options.settings))
        return std::make_unique<postgres::PostgresEngine>(options);
    throw Error(QStringLiteral("Псевдоним «%1» в %2 называет драйвер «%3», которого в этой "
                               "версии программы нет")
                    .arg(options.alias, QDir::toNativeSeparators(Database::aliasFile()), driver));
}

std::vector<CommittedChange> Engine::committedChanges()
{
    std::vector<CommittedChange> changes;
    for (const QString& table : committedElsewhere())
        changes.push_back({table, std::nullopt});
    return changes;
}

std::vector<Place> Engine::placesEvery(const RowSet& rows, const Span& span, qint64 step, int count)
{
    // With a range or result set, or without an order field, a place is the rowid alone.
    const bool keyed = rows.orderField >= 0 && !rows.range && !rows.result;
    std::vector<Place> places;
    Span onwards = span;
    while (static_cast<int>(places.size()) < count) {
        // Skipping step - 1 rows and reading one moves on by step rows: with 256, 255 are passed
        // over and the 256th is kept. A step of 0 acts as 1.
        const std::vector<RowData> found =
            readRows(rows, onwards, Direction::Forward, 1, std::max<qint64>(step - 1, 0));
        // Running out of rows gives fewer places than count, which learnSpread takes as the end.
        if (found.empty())
            break;
        const RowData& row = found.front();
        places.push_back(
            Place{keyed ? std::optional<QVariant>(row.values.value(rows.orderField)) : std::nullopt,
                  row.rowid});
        // The false leaves out the row just kept, which would otherwise be counted again;
        // span.before still bounds the walk.
        onwards = Span{span.keys, places.back(), false, span.before};
    }
    return places;
}

QString Database::fileName()
{
    return sqlite::databaseFileName();
}

} // namespace db
