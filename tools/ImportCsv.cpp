// import-csv: a CSV file's rows into one of the alias's tables, added to the rows it holds.
#include "Import.h"
#include "Progress.h"
#include "db/Csv.h"
#include "db/CsvCell.h"
#include "db/Database.h"
#include "db/Error.h"

#include <QFile>
#include <QUtf8StringView>
#include <algorithm>

namespace tool
{

// The header is checked before the database is opened, so a file with the wrong columns leaves the
// database alone. Refused rows don't stop the others from being committed, but they still make the
// result Refused.
int importCsv(const QString& table, const QString& path, const Options& options)
{
    const db::TableDef* def = db::findTable(table);
    if (!def) {
        say(noSuchTable(table));
        return Refused;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("kartoteka-db: ") + openFailure(path, file.errorString()));
        return Refused;
    }
    csv::Reader reader(file);
    QStringList fields;
    // This takes the header row. The same reader later feeds the import, so the header is not read
    // again as data.
    if (!reader.next(fields)) {
        say(QStringLiteral(
                "kartoteka-db: файл %1 пуст; в его первой строке должны быть имена полей")
                .arg(path));
        return Refused;
    }
    // Running to the larger of the two counts catches a header that is too short: with 6 fields in
    // the table and 5 columns in the file, i reaches 5, fields.value(5) is empty, and column 6 is
    // refused.
    for (qsizetype i = 0; i < std::max<qsizetype>(fields.size(), def->fields.size()); ++i) {
        const QString want =
            i < qsizetype(def->fields.size()) ? QString::fromUtf8(def->fields[i].name) : QString();
        const QString have = fields.value(i);
        // Order matters because values are later matched to fields by position; case and outer
        // spaces don't, so " num" passes for NUM.
        if (have.trimmed().compare(want, Qt::CaseInsensitive) != 0) {
            const QString wanted = want.isEmpty() ? QStringLiteral("а у таблицы столько полей нет")
                                                  : QStringLiteral("а должно быть %1").arg(want);
            say(QStringLiteral("kartoteka-db: %1: отклонено: первая строка не называет поля "
                               "таблицы %2: в столбце %3 стоит «%4», %5")
                    .arg(path, QString::fromUtf8(def->name))
                    .arg(i + 1)
                    .arg(have, wanted));
            return Refused;
        }
    }
    const std::shared_ptr<db::Database> database = openDatabase(options);
    if (!database)
        return Refused;
    // The feed runs inside importTable's transaction. What it throws is caught there, before the
    // commit, so nothing of the file is kept.
    const TableResult result = importTable(
        database, *def, path, options, QStringLiteral("строка"), WhenHolding::Append,
        [&](Sink& sink) {
            Progress progress(QString::fromUtf8(def->name), file.size());
            std::vector<QByteArrayView> record;
            while (reader.next(record)) {
                if (interrupted())
                    throw Interrupt();
                if (record.size() == 1 && record.front().isEmpty())
                    continue; // a blank line
                const qint64 where = reader.lineNumber();
                // A file in another encoding would be stored as replacement characters.
                for (const QByteArrayView value : record) {
                    // Thrown rather than given to sink.refuse, so one such value refuses the whole
                    // file and not just its row.
                    if (!QUtf8StringView(value).isValidUtf8())
                        throw db::Error(QStringLiteral("в строке %1 текст не в кодировке UTF-8; "
                                                       "перекодируйте файл в UTF-8")
                                            .arg(where));
                }
                // Checked before the values are paired with fields by index. Only this row is
                // refused, and the reading goes on.
                if (qsizetype(record.size()) != fields.size()) {
                    sink.refuse(where,
                                QStringLiteral("значений в строке: %1, а полей в таблице: %2")
                                    .arg(record.size())
                                    .arg(fields.size()));
                    continue;
                }
                // A text value exported with an apostrophe against formulas loses it again.
                for (std::size_t i = 0; i < record.size(); ++i) {
                    // Values of number fields pass on as they stand.
                    if (!def->fields[i].isNumber())
                        record[i] = db::csvTextValue(record[i]);
                }
                sink.addUtf8(where, record);
                // Counted in bytes, like the file size given as the total.
                progress.update(reader.bytesRead());
            }
            // next() returns false on a read error as well as at the end. Without this check a
            // file broken off halfway would be committed as if it were whole.
            if (!reader.error().isEmpty())
                throw db::Error(reader.error());
        });
    // report() is false for an interrupt and for a refusal alike, so the flag tells them apart.
    return report(result, options) ? Done : (result.interrupted ? Interrupted : Refused);
}

} // namespace tool
