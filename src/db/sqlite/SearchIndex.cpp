#include "SearchIndex.h"

#include "db/Error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <array>

namespace db::search_index
{

namespace
{

// The card table, its key and the indexed fields, as the schema names them.
const QString cards = QStringLiteral("\"PRESCARD.DB\"");
const QString key = QStringLiteral("\"NUMBER ID\"");
constexpr std::array<const char*, 4> fields{"NAME", "SURNAME", "BIRTHDAY", "ADRESS"};
// Cards filled in at a time while the index is built.
constexpr int fillStep = 50000;
// Cards written before the index is brought up to date.
constexpr int flushStep = 64;

QString fieldList(const QString& prefix)
{
    QStringList list;
    for (const char* field : fields)
        list << prefix + QLatin1Char('"') + QLatin1String(field) + QLatin1Char('"');
    return list.join(u", ");
}

void run(QSqlQuery& query)
{
    if (!query.exec())
        throw Error(query.lastError().databaseText().isEmpty() ? query.lastError().text()
                                                               : query.lastError().databaseText());
}

void run(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery query(connection);
    query.prepare(sql);
    run(query);
}

// Characters whose letter case the index folds exactly as the folded LIKE does: ASCII and
// the basic Cyrillic block (Ё and ё kept apart from Е and е by both). A run of the pattern is
// used only in pieces of these, so that every card the folded LIKE takes is a candidate.
bool foldedAlike(char32_t c)
{
    return c < 0x80 || (c >= 0x400 && c <= 0x45F);
}

// The list of cards written since the index was last brought up to date.
QString pending()
{
    return QStringLiteral("kartoteka_search_pending");
}

QString createStatement()
{
    // The index holds no sizes of the cards' fields (columnsize=0): nothing ranks the cards
    // found by them, and every write would otherwise change a row of sizes as well.
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%1_cards', "
                          "content_rowid='NUMBER ID', tokenize='trigram', columnsize=0)")
        .arg(tableName(), fieldList(QString()));
}

// Merges the index's parts into one, as a search reads it fastest and as a later write merges
// least: a new card's part is merged with the other new cards' parts long before any of them
// reaches the cards indexed at once.
void optimize(const QSqlDatabase& connection)
{
    run(connection, QStringLiteral("INSERT INTO %1(%1) VALUES ('optimize')").arg(tableName()));
}

} // namespace

QString tableName()
{
    return QStringLiteral("kartoteka_search");
}

bool present(const QSqlDatabase& connection)
{
    QSqlQuery query(connection);
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                 "(?, 'kartoteka_search_cards', 'kartoteka_search_insert', "
                                 "'kartoteka_search_delete', 'kartoteka_search_update', "
                                 "'kartoteka_search_pending', 'kartoteka_search_flush')"));
    query.addBindValue(tableName());
    return query.exec() && query.next() && query.value(0).toInt() == 7;
}

void build(const QSqlDatabase& connection, const Progress& progress)
{
    const QString index = tableName();
    // Left from an index that lost a part of itself, or made by an earlier version: made anew.
    for (const char* trigger : {"insert", "delete", "update", "flush"})
        run(connection, QStringLiteral("DROP TRIGGER IF EXISTS %1_%2").arg(index).arg(trigger));
    run(connection, QStringLiteral("DROP TABLE IF EXISTS %1").arg(index));
    run(connection, QStringLiteral("DROP VIEW IF EXISTS %1_cards").arg(index));
    run(connection, QStringLiteral("DROP TABLE IF EXISTS %1").arg(pending()));
    const QString columns = fieldList(QString());
    // The cards written since the index was last brought up to date, by key: with the texts
    // the index holds for the key (INDEXED), or none when it holds nothing for it. A search
    // takes them all for candidates; the folded LIKE decides.
    run(connection, QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, \"INDEXED\" INTEGER "
                                   "NOT NULL, %3)")
                        .arg(pending(), key, columns));
    // The index's content: what it holds for each key. That is the card's texts, except where
    // the card was written since, and what it held then is kept with its key.
    run(connection, QStringLiteral("CREATE VIEW %1_cards AS SELECT %2, %3 FROM %4 WHERE %2 IS "
                                   "NOT NULL AND %2 NOT IN (SELECT %2 FROM %5) UNION ALL SELECT "
                                   "%2, %3 FROM %5 WHERE \"INDEXED\"")
                        .arg(index, key, columns, cards, pending()));
    run(connection, createStatement());
    // A write of a card puts its key on the list, once, with the texts the index holds for it.
    // The statements add a row only where the key is not listed (no conflict clause: an outer
    // statement's would take its place).
    const QString listNew =
        QStringLiteral("INSERT INTO %1 (%2, \"INDEXED\") SELECT new.%2, 0 WHERE new.%2 IS NOT "
                       "NULL AND NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = new.%2);")
            .arg(pending(), key);
    const QString listOld =
        QStringLiteral("INSERT INTO %1 (%2, \"INDEXED\", %3) SELECT old.%2, 1, %4 WHERE old.%2 IS "
                       "NOT NULL AND NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = old.%2);")
            .arg(pending(), key, columns, fieldList(QStringLiteral("old.")));
    run(connection, QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON %2 BEGIN %3 END")
                        .arg(index, cards, listNew));
    run(connection, QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 BEGIN %3 END")
                        .arg(index, cards, listOld));
    run(connection,
        QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE OF %3, %4 ON %2 BEGIN %5 %6 END")
            .arg(index, cards, key, columns, listOld, listNew));
    // Every `flushStep` cards the index is brought up to date, in the transaction of the write
    // that listed the last of them: each commit of the index writes several pages whatever it
    // holds, so that a single card's write costs the index a part of one.
    run(connection,
        QStringLiteral("CREATE TRIGGER %1_flush AFTER INSERT ON %2 WHEN (SELECT count(*) FROM %2) "
                       ">= %3 BEGIN "
                       "INSERT INTO %1(%1, rowid, %4) SELECT 'delete', %5, %4 FROM %2 WHERE "
                       "\"INDEXED\"; "
                       "INSERT INTO %1(rowid, %4) SELECT %5, %4 FROM %6 WHERE %5 IN (SELECT %5 "
                       "FROM %2); "
                       "DELETE FROM %2; END")
            .arg(index, pending())
            .arg(flushStep)
            .arg(columns, key, cards));

    QSqlQuery count(connection);
    count.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL").arg(cards, key));
    run(count);
    const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
    count.finish();
    // Step by step over the key's index, the cards up to the key `fillStep` cards on.
    QVariant after;
    qint64 done = 0;
    if (progress)
        progress(done, total);
    while (done < total) {
        QSqlQuery end(connection);
        end.prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 %3 ORDER BY %1 LIMIT 1 OFFSET %4")
                .arg(key, cards,
                     after.isValid() ? QStringLiteral("> ?") : QStringLiteral("IS NOT NULL"))
                .arg(fillStep - 1));
        if (after.isValid())
            end.addBindValue(after);
        run(end);
        const QVariant upTo = end.next() ? end.value(0) : QVariant();
        end.finish();
        QStringList range{QStringLiteral("%1 IS NOT NULL").arg(key)};
        if (after.isValid())
            range << key + QStringLiteral(" > ?");
        if (upTo.isValid())
            range << key + QStringLiteral(" <= ?");
        QSqlQuery fill(connection);
        fill.prepare(QStringLiteral("INSERT INTO %1(rowid, %2) SELECT %3, %2 FROM %4 WHERE %5")
                         .arg(index, columns, key, cards, range.join(QStringLiteral(" AND "))));
        if (after.isValid())
            fill.addBindValue(after);
        if (upTo.isValid())
            fill.addBindValue(upTo);
        run(fill);
        done = upTo.isValid() ? std::min(total, done + fillStep) : total;
        if (progress)
            progress(done, total);
        after = upTo;
    }
    optimize(connection);
}

bool current(const QSqlDatabase& connection)
{
    QSqlQuery query(connection);
    query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"));
    query.addBindValue(tableName());
    return present(connection) && query.exec() && query.next() &&
           query.value(0).toString() == createStatement();
}

QStringList suspend(const QSqlDatabase& connection)
{
    if (!present(connection))
        return {};
    QSqlQuery query(connection);
    query.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                 "name IN ('kartoteka_search_insert', 'kartoteka_search_delete', "
                                 "'kartoteka_search_update')"));
    run(query);
    QStringList names;
    QStringList triggers;
    while (query.next()) {
        names << query.value(0).toString();
        triggers << query.value(1).toString();
    }
    query.finish();
    for (const QString& name : names)
        run(connection, QStringLiteral("DROP TRIGGER ") + name);
    return triggers;
}

void resume(const QSqlDatabase& connection, const QStringList& triggers)
{
    if (triggers.isEmpty())
        return;
    // The index is made from every card as it is now.
    run(connection, QStringLiteral("DELETE FROM %1").arg(pending()));
    run(connection, QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(tableName()));
    optimize(connection);
    for (const QString& trigger : triggers)
        run(connection, trigger);
}

QString narrowing(const QString& table, const QString& field, const QString& pattern,
                  QVariant* match)
{
    if (table.compare(QLatin1String("PRESCARD.DB"), Qt::CaseInsensitive) != 0)
        return {};
    bool indexed = false;
    for (const char* f : fields)
        indexed = indexed || field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
    if (!indexed)
        return {};
    // The pieces of three or more characters between the wildcards (and between characters
    // the index folds otherwise); each is a phrase the card's field must hold.
    QStringList phrases;
    std::u32string piece;
    const auto endPiece = [&] {
        if (piece.size() >= 3) {
            QString text = QString::fromStdU32String(piece);
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            phrases << QStringLiteral("{%1} : \"%2\"").arg(field.toUpper(), text);
        }
        piece.clear();
    };
    for (const char32_t c : pattern.toStdU32String()) {
        if (c == U'%' || c == U'_' || !foldedAlike(c))
            endPiece();
        else
            piece += c;
    }
    endPiece();
    if (phrases.isEmpty())
        return {};
    *match = phrases.join(QStringLiteral(" AND "));
    // The cards the index names, and the cards written since it was last brought up to date.
    return QStringLiteral("SELECT rowid FROM (SELECT rowid AS rowid FROM %1 WHERE %1 MATCH ? UNION "
                          "ALL SELECT rowid FROM %2) WHERE 1")
        .arg(tableName(), pending());
}

QStringList check(const QSqlDatabase& connection)
{
    if (!present(connection))
        return {};
    // FTS5 compares every card with what the index holds for it. The check is a statement
    // that writes nothing, but SQLite takes it for a write: it runs in a transaction rolled
    // back, on a connection that may write.
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("SAVEPOINT kartoteka_search_check")))
        return {QStringLiteral("указатель поиска не проверен: ") +
                query.lastError().databaseText()};
    QStringList faults;
    if (!query.exec(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('integrity-check', 1)")
                        .arg(tableName())))
        faults << QStringLiteral("указатель поиска (%1) не сходится с карточками: %2")
                      .arg(tableName(), query.lastError().databaseText());
    query.exec(QStringLiteral("ROLLBACK TO kartoteka_search_check"));
    query.exec(QStringLiteral("RELEASE kartoteka_search_check"));
    return faults;
}

} // namespace db::search_index
