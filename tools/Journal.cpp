// journal: the journal of changes as CSV, and pruning its old entries.

#include "Tool.h"
#include "db/Csv.h"
#include "db/Database.h"
#include "db/DateText.h"
#include "db/Error.h"
#include "db/Schema.h"

#include <QFile>

namespace tool
{

// The ISO form is tried first: "2024-03-05" is 5 March and never reaches parseDateText, which gets
// only what that form doesn't fit.
std::optional<QDate> journalDate(const QString& text)
{
    const QDate iso = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (iso.isValid())
        return iso;
    return db::parseDateText(text);
}

namespace
{

// The journal's time of the start of a day, as its TIME column holds times.
QString startOf(const QDate& day)
{
    // With the year first and each part padded with zeros, the order of these texts is the order
    // of the times.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

} // namespace

// With pruneBefore set, entries are only removed: the other filters are ignored and no CSV is
// written. Errors from connecting, pruning or selecting go to the caller; only those met while
// reading rows are caught here.
int journal(const JournalOptions& filters, const Options& options)
{
    auto engine = db::Database::makeEngine(options.alias, db::EngineOptions::Mode::Existing);
    engine->connect();
    if (filters.pruneBefore) {
        const qint64 removed = engine->pruneJournal(*filters.pruneBefore);
        print(QStringLiteral("журнал изменений: удалено записей до %1: %2")
                  .arg(filters.pruneBefore->toString(QStringLiteral("dd.MM.yyyy")))
                  .arg(removed));
        return Done;
    }
    const db::TableDef& def = db::journalTable();
    // Conditions and values are added in pairs, so that the nth "?" gets the nth bind. A new
    // filter must add to both.
    QStringList where;
    QVariantList binds;
    if (filters.number) {
        where << QStringLiteral("\"NUMBER ID\" = ?");
        binds << *filters.number;
    }
    if (filters.since) {
        where << QStringLiteral("\"TIME\" >= ?");
        binds << startOf(*filters.since);
    }
    if (filters.until) {
        // The whole of the last day.
        where << QStringLiteral("\"TIME\" < ?");
        // For 5 March 2024 the bound is "2024-03-06 00:00:00", exclusive, so an entry at 23:59:59
        // on the 5th is still taken.
        binds << startOf(filters.until->addDays(1));
    }
    QStringList names;
    // The columns are selected in the order of def.fields, which lets value(i) below be read as
    // field i.
    for (const db::FieldDef& field : def.fields)
        names << db::quoted(field.name);
    QString sql = QStringLiteral("SELECT %1 FROM \"JOURNAL\"").arg(names.join(u", "));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY \"ENTRY\"");
    const std::unique_ptr<db::SelectedRows> rows = engine->select(sql, binds);

    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    // The list held quoted names for the SQL; the CSV header needs them plain.
    names.clear();
    std::vector<bool> textFields;
    for (const db::FieldDef& field : def.fields) {
        names << QString::fromUtf8(field.name);
        textFields.push_back(!field.isNumber());
    }
    bool written = out.write(csv::line(names)) >= 0;
    QStringList values;
    try {
        // A failed write or an interrupt ends the loop before another row is fetched.
        while (written && !interrupted() && rows->next()) {
            values.clear();
            for (int i = 0; i < int(def.fields.size()); ++i) {
                const QVariant v = rows->value(i);
                values << (v.isNull() ? QString() : v.toString());
            }
            written = out.write(csv::line(values, textFields)) >= 0;
        }
    } catch (const db::Error& error) {
        // The rows read before the failure are still put out, and the message says that the
        // journal is incomplete.
        out.flush();
        say(QStringLiteral("kartoteka-db: журнал прочитан не весь: ") + error.text());
        return Refused;
    }
    // flush() stands first so that it runs even after a failed write. It can also fail by itself,
    // when buffered rows can't be written out.
    written = out.flush() && written;
    // Asked before `written`, so an interrupted run is reported as such even if a write failed
    // too.
    if (interrupted()) {
        say(QStringLiteral("kartoteka-db: прервано"));
        return Interrupted;
    }
    if (!written) {
        say(QStringLiteral("kartoteka-db: не удаётся записать на стандартный вывод: ") +
            out.errorString());
        return Refused;
    }
    return Done;
}

} // namespace tool
