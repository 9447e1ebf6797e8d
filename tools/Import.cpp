// import-paradox and import-csv: rows from outside into the alias's tables, one transaction
// per table, through the engine's own conversions and checks.
#include "Csv.h"
#include "Progress.h"
#include "Tool.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "paradox/CodePage.h"
#include "paradox/Reader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace tool
{

namespace
{

// What importTable and Sink note about one table, for report to print. The counts may have stopped
// partway when refused or interrupted is set, and report then leaves them out.
struct TableResult {
    QString table;
    QString source;
    qint64 read = 0;
    qint64 imported = 0;
    QStringList refusedRows; // "row 17: why"
    QStringList warnings;
    QString refused; // the whole table refused, and why
    bool interrupted = false;
};

// Where the rows of one table go. A refused row is noted and the others go on.
class Sink
{
public:
    // `unit` names where a row is: "row" (its number in the file) or "line".
    Sink(db::BulkInsert& insert, TableResult& result, const QString& unit)
        : insert_(insert), result_(result), unit_(unit)
    {
    }

    // The row counts as read before the engine sees it and as imported only once the engine took
    // it, so 100 rows read with 3 refused leave 97 imported. Only db::Error is caught here;
    // anything else thrown goes on to importTable and ends the table.
    void add(qint64 where, const QVariantList& values)
    {
        ++result_.read;
        try {
            insert_.add(values);
            ++result_.imported;
        } catch (const db::Error& error) {
            refused(where, error.text());
        }
    }

    // The same accounting as add(), for values already in UTF-8. The views have to hold only for
    // this call: both callers reuse the memory behind them for the next record.
    void addUtf8(qint64 where, const std::vector<QByteArrayView>& values)
    {
        ++result_.read;
        try {
            insert_.addUtf8(values);
            ++result_.imported;
        } catch (const db::Error& error) {
            refused(where, error.text());
        }
    }

    void refuse(qint64 where, const QString& why)
    {
        ++result_.read;
        refused(where, why);
    }

private:
    void refused(qint64 where, const QString& why)
    {
        // The message goes in last: a percent sign with a digit in it would otherwise be taken as
        // a place for a later arg().
        result_.refusedRows << QStringLiteral("%1 %2: %3").arg(unit_).arg(where).arg(why);
    }

    db::BulkInsert& insert_;
    TableResult& result_;
    QString unit_;
};

// Thrown by the feeding callbacks when interrupted() turns true. It carries nothing; it unwinds
// through the file reader to importTable, past the commit.
class Interrupt
{
};

// The alias's database; for a dry run on an alias whose database does not exist yet, a
// scratch database of the same layout, so that a dry run creates nothing.
std::shared_ptr<db::Database> openDatabase(const Options& options)
{
    const QString file =
        db::Database::aliasDirectory(options.alias) + QLatin1Char('/') + db::Database::fileName();
    if (options.dryRun && !QFileInfo::exists(file)) {
        // Static, so that the directory lasts until the program ends: QTemporaryDir deletes its
        // contents when destroyed, and the scratch database lives in it.
        static QTemporaryDir scratch;
        const QString config = scratch.path() + QStringLiteral("/config");
        QSettings ini(config + QStringLiteral("/kartoteka/aliases.ini"), QSettings::IniFormat);
        ini.setValue(options.alias + QStringLiteral("/path"),
                     scratch.path() + QStringLiteral("/db"));
        // The scratch configuration has to be on disk, and the environment changed, before
        // forAlias looks the alias up. The variable then holds for the rest of the process.
        ini.sync();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    return db::Database::forAlias(options.alias);
}

// Runs one table's import in one transaction: refuses a table that holds rows unless
// --replace (the entries a new database holds in KIND.DB, POL.DB and TUNION.DB do not count),
// feeds the rows, commits, or rolls back on a dry run, damage or an interrupt.
TableResult importTable(const std::shared_ptr<db::Database>& database, const db::TableDef& def,
                        const QString& source, const Options& options, const QString& unit,
                        const std::function<void(Sink&)>& feed)
{
    TableResult result;
    result.table = QString::fromUtf8(def.name);
    result.source = source;
    try {
        // Declared inside the try block, so the insert is destroyed before the result goes back,
        // whether by commit, dry run, early return or exception.
        db::BulkInsert insert(database, def);
        const qint64 existing = insert.existingRows();
        if (existing > 0) {
            // A dry run removes the existing rows too, so the new ones meet the same emptied table
            // as in a real run; leaving out the commit below is what keeps the old rows.
            if (insert.holdsOnlyFixedEntries() || options.replace) {
                insert.removeExistingRows();
            } else {
                result.refused = QStringLiteral("the table already holds %1 rows; --replace "
                                                "replaces them")
                                     .arg(existing);
                return result;
            }
        }
        Sink sink(insert, result, unit);
        feed(sink);
        // Refused rows do not stop the commit: the sink has caught their errors, and the other
        // rows go in. An exception out of the feed skips this line, and with it the whole table.
        if (!options.dryRun)
            insert.commit();
    } catch (const Interrupt&) {
        result.interrupted = true;
    } catch (const paradox::Error& error) {
        result.refused = error.text();
    } catch (const db::Error& error) {
        result.refused = error.text();
    }
    return result;
}

// Prints one table's outcome; true when nothing of it was refused.
bool report(const TableResult& r, const Options& options)
{
    const QString from = r.source.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(r.source);
    for (const QString& warning : r.warnings)
        say(QStringLiteral("warning: ") + warning);
    if (r.interrupted) {
        print(QStringLiteral("%1%2: interrupted; nothing of this table was imported")
                  .arg(r.table, from));
        return false;
    }
    if (!r.refused.isEmpty()) {
        print(QStringLiteral("%1%2: refused: %3").arg(r.table, from, r.refused));
        return false;
    }
    const QString verb =
        options.dryRun ? QStringLiteral("would be imported") : QStringLiteral("imported");
    print(QStringLiteral("%1%2: %3 read, %4 %5, %6 refused")
              .arg(r.table, from)
              .arg(r.read)
              .arg(r.imported)
              .arg(verb)
              .arg(r.refusedRows.size()));
    for (const QString& row : r.refusedRows)
        print(QStringLiteral("  ") + row);
    // One refused row is enough for false, although the table's other rows went in; the callers
    // turn that into the Refused exit code.
    return r.refusedRows.isEmpty();
}

// The first difference between a table file's fields and the table's, or "".
QString layoutDifference(const db::TableDef& def, const paradox::Header& header)
{
    const auto& have = header.fields;
    const std::size_t want = def.fields.size();
    // Running to the longer list finds missing fields as well as extra ones. With 5 fields in the
    // table and 4 matching ones in the file, i = 4 reports field 5 as missing. Past the two
    // checks, i is valid in both lists.
    for (std::size_t i = 0; i < std::max(want, have.size()); ++i) {
        if (i >= have.size())
            return QStringLiteral("field %1 %2 is missing from the file")
                .arg(i + 1)
                .arg(QString::fromUtf8(def.fields[i].name));
        if (i >= want)
            return QStringLiteral("the file has a field %1 %2 beyond the table's %3 fields")
                .arg(i + 1)
                .arg(have[i].name)
                .arg(want);
        const db::FieldDef& field = def.fields[i];
        const QString name = QString::fromUtf8(field.name);
        if (have[i].name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("field %1 is %2 in the file but %3 in the table")
                .arg(i + 1)
                .arg(have[i].name, name);
        using paradox::FieldType;
        const FieldType type = have[i].type;
        const bool binary = type == FieldType::Graphic || type == FieldType::Blob ||
                            type == FieldType::Ole || type == FieldType::Bytes;
        // Alpha passes for a number field: whether its characters make a number is left to the
        // engine, row by row, so a bad value costs its row and not the table.
        const bool numberOk = type == FieldType::Short || type == FieldType::Long ||
                              type == FieldType::AutoIncrement || type == FieldType::Number ||
                              type == FieldType::Currency || type == FieldType::Bcd ||
                              type == FieldType::Alpha;
        if (binary || (field.isNumber() && !numberOk))
            return QStringLiteral("field %1 %2 is of kind %3 in the file, but the table keeps %4")
                .arg(i + 1)
                .arg(name, paradox::typeName(type),
                     field.isNumber() ? QStringLiteral("a whole number") : QStringLiteral("text"));
    }
    return {};
}

// A value of the file as the engine is given it: numbers as numbers where the field keeps
// numbers, everything else as the text the tool prints for it.
QVariant engineValue(const QVariant& value, paradox::FieldType type, const db::FieldDef& field)
{
    using paradox::FieldType;
    if (value.isNull())
        return {};
    if (field.isNumber()) {
        switch (type) {
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoIncrement:
            return value.toInt();
        case FieldType::Number:
        case FieldType::Currency: {
            // Nothing is rounded here: 2.5 goes on as 2.5. Infinity and NaN take the text way,
            // like the numbers that are too large.
            const double number = value.toDouble();
            // Far outside any whole-number field: refused by the engine as text.
            if (std::isfinite(number) && std::fabs(number) < 1e15)
                return number;
            return paradox::valueText(value, type);
        }
        case FieldType::Bcd: {
            QString text = value.toString();
            // Zeros are cut only where there is a decimal point: 12.500 becomes 12.5 and 7.00
            // becomes 7, while 100 stays as it is. Without the check it would become 1.
            if (text.contains(QLatin1Char('.'))) {
                while (text.endsWith(QLatin1Char('0')))
                    text.chop(1);
                if (text.endsWith(QLatin1Char('.')))
                    text.chop(1);
            }
            return text;
        }
        default:
            return value.toString();
        }
    }
    return paradox::valueText(value, type);
}

// Opens the file, compares its layout, then feeds it along one of two paths: as QVariants when it
// has memo fields, otherwise as UTF-8 text made from the raw records. A file that does not open or
// does not fit is refused before importTable runs, so the table's old rows stay even with
// --replace.
TableResult importParadoxTable(const std::shared_ptr<db::Database>& database,
                               const db::TableDef& def, const QString& path, const Options& options)
{
    std::unique_ptr<paradox::TableFile> file;
    paradox::ReadOptions read;
    read.codePage = options.codePage;
    try {
        file = std::make_unique<paradox::TableFile>(path, read);
    } catch (const paradox::Error& error) {
        TableResult refused;
        refused.table = QString::fromUtf8(def.name);
        refused.source = path;
        refused.refused = error.text();
        return refused;
    }
    const paradox::Header& header = file->header();
    const QString difference = layoutDifference(def, header);
    if (!difference.isEmpty()) {
        TableResult refused;
        refused.table = QString::fromUtf8(def.name);
        refused.source = path;
        refused.refused = QStringLiteral("its fields do not match the table's: ") + difference;
        return refused;
    }
    QStringList warnings;
    const bool withMemo =
        std::any_of(header.fields.begin(), header.fields.end(),
                    [](const auto& field) { return paradox::isBlobType(field.type); });
    const int codePage = paradox::effectiveCodePage(header, read);
    TableResult result =
        importTable(database, def, path, options, QStringLiteral("row"), [&](Sink& sink) {
            Progress progress(QString::fromUtf8(def.name), header.recordCount);
            qint64 number = 0;
            if (withMemo) {
                QVariantList values;
                file->readRows(
                    read,
                    [&](const paradox::Row& row) {
                        if (interrupted())
                            throw Interrupt();
                        values.clear();
                        for (std::size_t i = 0; i < row.size(); ++i)
                            values << engineValue(row[i], header.fields[i].type, def.fields[i]);
                        // Rows count from 1 and refused ones are counted too, so the number in a
                        // message is the row's place in reading order.
                        sink.add(++number, values);
                        progress.update(number);
                        return true;
                    },
                    &warnings);
                return;
            }
            // Without memo fields each record's values go to the engine as UTF-8 text, made
            // straight from the record's bytes where the kind allows.
            const std::size_t count = header.fields.size();
            std::vector<qsizetype> offsets;
            // Fields lie back to back in a record, so each offset is the sum of the sizes before
            // it: sizes 10, 4 and 2 give offsets 0, 10 and 14.
            qsizetype offset = 0;
            for (const paradox::FieldInfo& field : header.fields) {
                offsets.push_back(offset);
                offset += field.size;
            }
            std::string text;
            // Room for three UTF-8 bytes per record byte and 24 characters more per field, so that
            // the string seldom has to grow. A longer text still works, since spans keeps offsets
            // and not pointers.
            text.reserve(std::size_t(header.recordSize) * 3 + count * 24);
            std::vector<std::pair<std::size_t, std::size_t>> spans(count);
            std::vector<QByteArrayView> values(count);
            file->readRecords([&](QByteArrayView record, int block) {
                if (interrupted())
                    throw Interrupt();
                text.clear();
                for (std::size_t i = 0; i < count; ++i) {
                    const paradox::FieldInfo& field = header.fields[i];
                    const QByteArrayView bytes = record.sliced(offsets[i], field.size);
                    const std::size_t start = text.size();
                    switch (field.type) {
                    case paradox::FieldType::Alpha:
                        paradox::appendUtf8(bytes, codePage, text);
                        break;
                    case paradox::FieldType::Short:
                    case paradox::FieldType::Long:
                    case paradox::FieldType::AutoIncrement:
                        // When wholeNumber gives nothing, nothing is appended and the field
                        // becomes an empty view. The 24 characters hold any 64-bit integer, which
                        // needs at most 20 with its sign.
                        if (const auto whole = paradox::wholeNumber(bytes)) {
                            char digits[24];
                            const auto written =
                                std::to_chars(digits, digits + sizeof digits, *whole);
                            text.append(digits, written.ptr);
                        }
                        break;
                    default: {
                        const QVariant value =
                            engineValue(paradox::fieldValue(header, i, bytes, codePage, block),
                                        field.type, def.fields[i]);
                        if (!value.isNull())
                            text += value.toString().toStdString();
                    }
                    }
                    spans[i] = {start, text.size() - start};
                }
                // The views are made only now that text is complete: appending a later field could
                // have moved the string and left the earlier views dangling.
                for (std::size_t i = 0; i < count; ++i)
                    values[i] = QByteArrayView(text.data() + spans[i].first, spans[i].second);
                sink.addUtf8(++number, values);
                progress.update(number);
                return true;
            });
        });
    // The callback collected these outside the result that importTable built, so they are joined
    // here; a table refused or interrupted midway keeps those gathered until then.
    result.warnings = warnings;
    return result;
}

} // namespace

// Pairs files with tables, opens the database once, then imports table after table and returns the
// exit code. One refused table does not stop the next; an interrupt ends the run, and the tables
// before it keep what they committed.
int importParadox(const QString& directory, const Options& options)
{
    // Which file goes to which table.
    QList<std::pair<const db::TableDef*, QString>> work;
    QStringList notes;   // files left aside
    QStringList refused; // tables refused before any reading
    // Tables named in the options take the place of the directory search, and the directory is
    // then not looked at. One wrong name or file refuses the whole command before any import.
    if (!options.tables.isEmpty()) {
        for (const auto& [name, file] : options.tables) {
            const db::TableDef* def = db::findTable(name);
            if (!def) {
                say(QStringLiteral("kartoteka-db: %1 is no table of the database").arg(name));
                return Refused;
            }
            if (!QFileInfo(file).isFile()) {
                say(QStringLiteral("kartoteka-db: %1 is no file").arg(file));
                return Refused;
            }
            work.append({def, file});
        }
    } else {
        const QDir dir(directory);
        if (!dir.exists()) {
            say(QStringLiteral("kartoteka-db: %1 is no directory").arg(directory));
            return Refused;
        }
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const db::TableDef& def : db::allTables()) {
            // The name is escaped, so the dot in NATION.DB matches only a dot, and anchored, so
            // XNATION.DB does not match. Case is ignored: where the file system tells case apart,
            // nation.db and NATION.DB can both be present, and then neither is taken.
            const QStringList matching = files.filter(QRegularExpression(
                QStringLiteral("^%1$").arg(QRegularExpression::escape(QString::fromUtf8(def.name))),
                QRegularExpression::CaseInsensitiveOption));
            if (matching.size() > 1) {
                refused << QStringLiteral("%1: refused: several files match it (%2)")
                               .arg(QString::fromUtf8(def.name), matching.join(u", "));
                continue;
            }
            if (matching.size() == 1)
                work.append({&def, dir.filePath(matching.front())});
        }
        for (const QString& file : files) {
            if (file.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive) && !db::findTable(file))
                notes << QStringLiteral("%1: skipped: no table of the database has this name")
                             .arg(file);
        }
        if (work.isEmpty()) {
            for (const QString& note : notes + refused)
                say(note);
            say(QStringLiteral("kartoteka-db: %1 holds no table file of the database "
                               "(PRESCARD.DB, PERSCARD.DB, NATION.DB, ...)")
                    .arg(directory));
            return Refused;
        }
    }

    std::shared_ptr<db::Database> database;
    try {
        database = openDatabase(options);
    } catch (const db::Error& error) {
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return Refused;
    }
    if (options.dryRun)
        print(QStringLiteral("Dry run: nothing is written."));
    // A table with several matching files makes the exit code Refused even when the others all go
    // in.
    bool clean = refused.isEmpty();
    for (const QString& note : notes + refused)
        print(note);
    for (const auto& [def, file] : work) {
        const TableResult result = importParadoxTable(database, *def, file, options);
        // report() stands on the left so that it runs for each table; behind "clean &&" it would
        // be skipped after the first refusal.
        clean = report(result, options) && clean;
        if (result.interrupted)
            return Interrupted;
    }
    return clean ? Done : Refused;
}

// Imports one table from a CSV file whose first line names the table's fields in order. That line
// is checked before the database is opened. One reader serves header and rows, so the feed goes on
// at the second record, handing each record's bytes to the engine without turning them into
// QStrings.
int importCsv(const QString& table, const QString& path, const Options& options)
{
    const db::TableDef* def = db::findTable(table);
    if (!def) {
        say(QStringLiteral("kartoteka-db: %1 is no table of the database").arg(table));
        return Refused;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("kartoteka-db: cannot open %1: %2").arg(path, file.errorString()));
        return Refused;
    }
    csv::Reader reader(file);
    QStringList fields;
    if (!reader.next(fields)) {
        say(QStringLiteral("kartoteka-db: %1 is empty; it needs a first line of field names")
                .arg(path));
        return Refused;
    }
    // The longer list sets the count, and a column past the end of the header reads as an empty
    // name: a header with 4 of 5 names is refused at column 5.
    for (qsizetype i = 0; i < std::max<qsizetype>(fields.size(), def->fields.size()); ++i) {
        const QString want =
            i < qsizetype(def->fields.size()) ? QString::fromUtf8(def->fields[i].name) : QString();
        const QString have = fields.value(i);
        if (have.trimmed().compare(want, Qt::CaseInsensitive) != 0) {
            say(QStringLiteral("kartoteka-db: %1: refused: its first line does not name the "
                               "fields of %2: column %3 is \"%4\" where %5 is wanted")
                    .arg(path, QString::fromUtf8(def->name))
                    .arg(i + 1)
                    .arg(have, want.isEmpty() ? QStringLiteral("nothing") : want));
            return Refused;
        }
    }
    std::shared_ptr<db::Database> database;
    try {
        database = openDatabase(options);
    } catch (const db::Error& error) {
        say(QStringLiteral("kartoteka-db: ") + error.text());
        return Refused;
    }
    if (options.dryRun)
        print(QStringLiteral("Dry run: nothing is written."));
    const TableResult result =
        importTable(database, *def, path, options, QStringLiteral("line"), [&](Sink& sink) {
            Progress progress(QString::fromUtf8(def->name), file.size());
            std::vector<QByteArrayView> record;
            while (reader.next(record)) {
                if (interrupted())
                    throw Interrupt();
                // A blank line parses as one empty field. It does not count as read, but
                // lineNumber() still takes it into account.
                if (record.size() == 1 && record.front().isEmpty())
                    continue; // a blank line
                const qint64 where = reader.lineNumber();
                // fields still holds the header here. A record of another length is noted and left
                // out, so its values do not reach the engine under the wrong fields.
                if (qsizetype(record.size()) != fields.size()) {
                    sink.refuse(where, QStringLiteral("%1 values where the table has %2 fields")
                                           .arg(record.size())
                                           .arg(fields.size()));
                    continue;
                }
                sink.addUtf8(where, record);
                progress.update(reader.bytesRead());
            }
            // next() returns false both at the end of the input and on an unclosed quote; error()
            // tells them apart. Throwing skips the commit, so an unclosed quote refuses the whole
            // table and not just its last record.
            if (!reader.error().isEmpty())
                throw db::Error(reader.error());
        });
    return report(result, options) ? Done : (result.interrupted ? Interrupted : Refused);
}

} // namespace tool
