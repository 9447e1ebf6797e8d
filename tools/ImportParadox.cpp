// import-paradox: the tables of a legacy Paradox database into the alias's tables.
#include "Import.h"
#include "Progress.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "paradox/CodePage.h"
#include "paradox/Reader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace tool
{

namespace
{

// The first difference between a table file's fields and the table's, or "".
QString layoutDifference(const db::TableDef& def, const paradox::Header& header)
{
    // Fields are compared by position, not looked up by name, because both feeds below pair field
    // i of the file with field i of the table. The same fields in another order are therefore a
    // difference.
    const auto& have = header.fields;
    const std::size_t want = def.fields.size();
    for (std::size_t i = 0; i < std::max(want, have.size()); ++i) {
        // These two returns come before either list is indexed at i; past them both have[i] and
        // def.fields[i] exist.
        if (i >= have.size())
            return QStringLiteral("в файле нет поля %1 %2")
                .arg(i + 1)
                .arg(QString::fromUtf8(def.fields[i].name));
        if (i >= want)
            return QStringLiteral("в файле есть поле %1 %2 сверх %3 полей таблицы")
                .arg(i + 1)
                .arg(have[i].name)
                .arg(want);
        const db::FieldDef& field = def.fields[i];
        const QString name = QString::fromUtf8(field.name);
        if (have[i].name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("поле %1 в файле — %2, а в таблице — %3")
                .arg(i + 1)
                .arg(have[i].name, name);
        using paradox::FieldType;
        const FieldType type = have[i].type;
        // Refused for text fields as well as number fields, unlike the check below, which concerns
        // number fields only.
        const bool binary = type == FieldType::Graphic || type == FieldType::Blob ||
                            type == FieldType::Ole || type == FieldType::Bytes;
        // Alpha is let through because its text may spell a number, and the engine judges each
        // value. A kind missing from this list, such as a date, passes for a text field but not
        // for a number field.
        const bool numberOk = type == FieldType::Short || type == FieldType::Long ||
                              type == FieldType::AutoIncrement || type == FieldType::Number ||
                              type == FieldType::Currency || type == FieldType::Bcd ||
                              type == FieldType::Alpha;
        if (binary || (field.isNumber() && !numberOk))
            return QStringLiteral("поле %1 %2 в файле имеет тип %3, а в таблице оно хранит %4")
                .arg(i + 1)
                .arg(name, paradox::typeName(type),
                     field.isNumber() ? QStringLiteral("целое число") : QStringLiteral("текст"));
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
            // Below 1e15 a double still holds each whole number exactly. NaN and the infinities
            // fail the test and go on as text too.
            const double number = value.toDouble();
            // Far outside any whole-number field: refused by the engine as text.
            if (std::isfinite(number) && std::fabs(number) < 1e15)
                return number;
            return paradox::valueText(value, type);
        }
        case FieldType::Bcd: {
            // The engine gets the shortest spelling of the same number: "12.00" becomes "12" and
            // "12.50" becomes "12.5". The test for a point keeps the zeros of "100", which are
            // part of the value.
            QString text = value.toString();
            if (text.contains(QLatin1Char('.'))) {
                while (text.endsWith(QLatin1Char('0')))
                    text.chop(1);
                if (text.endsWith(QLatin1Char('.')))
                    text.chop(1);
            }
            return text;
        }
        // Of the kinds layoutDifference accepts for a number field, only Alpha arrives here.
        default:
            return value.toString();
        }
    }
    return paradox::valueText(value, type);
}

// Reads one file into one table. Trouble found before the transaction, an unreadable file or a
// different layout, comes back as a refused result and not as an exception, so the caller reports
// it and goes on to the next table. After that the feed takes one of two paths: whole rows of
// QVariant when there are memo fields, or raw records turned into UTF-8 when there are none.
TableResult importParadoxTable(const std::shared_ptr<db::Database>& database,
                               const db::TableDef& def, const QString& path, const Options& options)
{
    std::unique_ptr<paradox::TableFile> file;
    paradox::ReadOptions read;
    read.codePage = options.codePage;
    // Covers only the opening of the file. A paradox::Error thrown later, while records are read,
    // is caught in importTable, which rolls the table back.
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
    // Must come before the feed: equal field counts are what let it index def.fields with the
    // file's field numbers.
    const QString difference = layoutDifference(def, header);
    if (!difference.isEmpty()) {
        TableResult refused;
        refused.table = QString::fromUtf8(def.name);
        refused.source = path;
        refused.refused = QStringLiteral("поля файла не совпадают с полями таблицы: ") + difference;
        return refused;
    }
    QStringList warnings;
    const bool withMemo =
        std::any_of(header.fields.begin(), header.fields.end(),
                    [](const auto& field) { return paradox::isBlobType(field.type); });
    const int codePage = paradox::effectiveCodePage(header, read);
    // The feed runs before importTable returns, so the locals it captures by reference are still
    // alive, and the warnings are complete when they are copied into the result below. A table
    // already holding rows is refused here, not appended to, unless --replace is given or they are
    // a new database's own entries.
    TableResult result = importTable(
        database, def, path, options, QStringLiteral("запись"), WhenHolding::Refuse,
        [&](Sink& sink) {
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
                        // Records are numbered from 1 in the order they are read; this is the
                        // number shown after "запись" when a row is refused.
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
            qsizetype offset = 0;
            // Fields lie one after another in a record, so each offset is the sum of the sizes
            // before it: sizes 4, 10 and 2 give offsets 0, 4 and 14.
            for (const paradox::FieldInfo& field : header.fields) {
                offsets.push_back(offset);
                offset += field.size;
            }
            std::string text;
            // One buffer serves all records. Three bytes of UTF-8 for each record byte, plus 24
            // for each field's digits, is room enough for ordinary records, so the string rarely
            // has to grow; a longer one still works, as the string grows by itself.
            text.reserve(std::size_t(header.recordSize) * 3 + count * 24);
            // Positions, not pointers: text may move in memory while later fields are appended,
            // which would leave earlier views dangling.
            std::vector<std::pair<std::size_t, std::size_t>> spans(count);
            std::vector<QByteArrayView> values(count);
            file->readRecords([&](QByteArrayView record, int block) {
                if (interrupted())
                    throw Interrupt();
                // Ends the life of the previous record's views, which point into this buffer.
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
                        // With no number in the bytes nothing is appended, and the field gets an
                        // empty span, just as a null value does in the default branch.
                        if (const auto whole = paradox::wholeNumber(bytes)) {
                            char digits[24];
                            const auto written =
                                std::to_chars(digits, digits + sizeof digits, *whole);
                            text.append(digits, written.ptr);
                        }
                        break;
                    // The remaining kinds take the same conversion as the memo path, so a value
                    // comes out alike whichever path its table takes.
                    default: {
                        const QVariant value =
                            engineValue(paradox::fieldValue(header, i, bytes, codePage, block),
                                        field.type, def.fields[i]);
                        if (!value.isNull())
                            text += value.toString().toStdString();
                    }
                    }
                    // For a first field "Anna" and a second field 7, text is "Anna7" and the spans
                    // are {0, 4} and {4, 1}.
                    spans[i] = {start, text.size() - start};
                }
                // Views are made only now, when the record's text is complete and will not move
                // again.
                for (std::size_t i = 0; i < count; ++i)
                    values[i] = QByteArrayView(text.data() + spans[i].first, spans[i].second);
                sink.addUtf8(++number, values);
                progress.update(number);
                return true;
            });
        });
    // Set after the call because importTable builds its own result. Warnings are kept even when
    // the table was refused or interrupted, since report() prints them before the outcome.
    result.warnings = warnings;
    return result;
}

} // namespace

// Draws up the whole list of files and tables before opening the database, then imports them one
// by one, each in its own transaction: a refused table neither undoes the ones before it nor stops
// the ones after it.
int importParadox(const QString& directory, const Options& options)
{
    // Which file goes to which table.
    QList<std::pair<const db::TableDef*, QString>> work;
    QStringList notes;   // files left aside
    QStringList refused; // tables refused before any reading
    // Tables named in the options take precedence, and the directory is then not looked at. A
    // wrong name or file here ends the run at once, before anything is imported.
    if (!options.tables.isEmpty()) {
        for (const auto& [name, file] : options.tables) {
            const db::TableDef* def = db::findTable(name);
            if (!def) {
                say(noSuchTable(name));
                return Refused;
            }
            if (!QFileInfo(file).isFile()) {
                say(QStringLiteral("kartoteka-db: ") + openFailure(file));
                return Refused;
            }
            work.append({def, file});
        }
    } else {
        const QDir dir(directory);
        if (!dir.exists()) {
            say(QStringLiteral("kartoteka-db: папки %1 нет").arg(directory));
            return Refused;
        }
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const db::TableDef& def : db::allTables()) {
            // The name is escaped because the dot in NATION.DB would otherwise match any
            // character, and anchored so that a longer file name does not match.
            const QStringList matching = files.filter(QRegularExpression(
                QStringLiteral("^%1$").arg(QRegularExpression::escape(QString::fromUtf8(def.name))),
                QRegularExpression::CaseInsensitiveOption));
            // Possible where file names are case-sensitive: NATION.DB and nation.db side by side.
            // Neither is chosen, and the other tables go on.
            if (matching.size() > 1) {
                refused << QStringLiteral(
                               "%1: отклонено: этой таблице соответствует несколько файлов (%2)")
                               .arg(QString::fromUtf8(def.name), matching.join(u", "));
                continue;
            }
            if (matching.size() == 1)
                work.append({&def, dir.filePath(matching.front())});
        }
        // Only files ending in .DB are mentioned; others are passed over silently. A note, unlike
        // a refusal, does not change the exit code.
        for (const QString& file : files) {
            if (file.endsWith(QLatin1String(".DB"), Qt::CaseInsensitive) && !db::findTable(file))
                notes << QStringLiteral("%1: пропущен: в базе данных нет таблицы с таким именем")
                             .arg(file);
        }
        if (work.isEmpty()) {
            for (const QString& note : notes + refused)
                say(note);
            say(QStringLiteral("kartoteka-db: в папке %1 нет ни одного файла таблиц базы данных "
                               "(PRESCARD.DB, PERSCARD.DB, NATION.DB, ...)")
                    .arg(directory));
            return Refused;
        }
    }

    const std::shared_ptr<db::Database> database = openDatabase(options);
    if (!database)
        return Refused;
    // Tables refused while matching files count against the result, even if all the others import
    // well.
    bool clean = refused.isEmpty();
    for (const QString& note : notes + refused)
        print(note);
    for (const auto& [def, file] : work) {
        const TableResult result = importParadoxTable(database, *def, file, options);
        // report() stands first so that it runs, and prints, even after an earlier table has made
        // clean false.
        clean = report(result, options) && clean;
        // Stops the run here; outside a dry run, tables committed earlier stay imported.
        if (result.interrupted)
            return Interrupted;
    }
    return clean ? Done : Refused;
}

} // namespace tool
