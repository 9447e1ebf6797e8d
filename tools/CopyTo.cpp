// copy-to: every table of the alias's database, as one moment left them, into another alias's
// empty database: a card file onto a server, or a server's cards into a file to take along.
#include "Import.h"
#include "db/Database.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Schema.h"

namespace tool
{

namespace
{

db::RowSet rowsOf(const db::TableDef& def)
{
    const QString name = QString::fromUtf8(def.name);
    return db::RowSet{name, def.fields, def.keyField, std::nullopt, false, name};
}

// The tables of the target that hold rows other than a new database's fixed entries, with
// their numbers of rows: "PRESCARD.DB: 12".
QStringList heldTables(db::Engine& engine)
{
    QStringList held;
    for (const db::TableDef& def : db::allTables()) {
        const qint64 rows = engine.countRows(rowsOf(def), db::Span{});
        const auto fixed = db::Database::fixedContents(QString::fromUtf8(def.name));
        if (rows > 0 && rows != fixed.size())
            held << QStringLiteral("%1: %2").arg(QString::fromUtf8(def.name)).arg(rows);
    }
    return held;
}

} // namespace

int copyTo(const QString& target, const Options& options)
{
    if (target == options.alias) {
        say(QStringLiteral("kartoteka-db: копировать базу данных псевдонима «%1» в неё же "
                           "нельзя; укажите другой псевдоним")
                .arg(target));
        return Refused;
    }
    // The source only read, on a connection of its own that no writer waits for.
    auto source = db::Database::makeEngine(options.alias, db::EngineOptions::Mode::ReadOnly);
    try {
        source->connect();
    } catch (const db::EngineError& error) {
        say(error.kind() == db::ErrorKind::NoDatabase
                ? QStringLiteral("kartoteka-db: у псевдонима «%1» нет базы данных (%2)")
                      .arg(options.alias, source->location())
                : QStringLiteral("kartoteka-db: ") + error.text());
        return Refused;
    }
    // The target as the program opens it: a new file is made with its tables, a server's
    // database must have been made by init.
    const std::shared_ptr<db::Database> to = db::Database::forAlias(target);
    const QString from = source->location();
    const QString into = to->engine().location();
    if (from == into) {
        say(QStringLiteral("kartoteka-db: псевдонимы «%1» и «%2» называют одну базу данных %3")
                .arg(options.alias, target, from));
        return Refused;
    }
    // The whole copy is one transaction of the target: it is there whole or not at all.
    db::Transaction whole(*to);
    if (const QStringList held = heldTables(to->engine()); !held.isEmpty()) {
        say(QStringLiteral("kartoteka-db: в базе данных %1 (псевдоним «%2») уже есть записи; "
                           "копия делается только в пустую базу данных, ничего не записано:")
                .arg(into, target));
        for (const QString& table : held)
            say(QStringLiteral("  ") + table);
        return Refused;
    }
    source->beginSnapshot();
    qint64 copied = 0;
    for (const db::TableDef& def : db::allTables()) {
        QString unread;
        const TableResult result = importTable(
            to, def, from, options, QStringLiteral("запись"), WhenHolding::Refuse, [&](Sink& sink) {
                qint64 place = 0;
                bool stopped = false;
                const bool read = source->scanRows(
                    rowsOf(def),
                    [&](const db::RowData& row) {
                        if (interrupted()) {
                            stopped = true;
                            return false;
                        }
                        sink.add(++place, row.values);
                        return true;
                    },
                    &unread);
                if (stopped)
                    throw Interrupt();
                if (!read)
                    throw db::Error(QStringLiteral("таблица %1 прочитана не вся: %2")
                                        .arg(QString::fromUtf8(def.name), unread));
            });
        // A row the target refused would leave the copy short of it: nothing is kept then.
        if (!report(result, options)) {
            source->endSnapshot();
            print(QStringLiteral("%1 -> %2: %3")
                      .arg(from, into,
                           result.interrupted ? QStringLiteral("прервано; ничего не "
                                                               "скопировано")
                                              : QStringLiteral("ничего не скопировано")));
            return result.interrupted ? Interrupted : Refused;
        }
        copied += result.imported;
    }
    source->endSnapshot();
    if (!to->inTransaction()) {
        say(QStringLiteral("kartoteka-db: %1 -> %2: ничего не скопировано").arg(from, into));
        return Refused;
    }
    whole.commit();
    print(QStringLiteral("%1 -> %2: скопировано записей: %3").arg(from, into).arg(copied));
    return Done;
}

} // namespace tool
