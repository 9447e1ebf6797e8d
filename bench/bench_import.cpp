// Figures of kartoteka-db's imports of N cards (default 1000000) into an empty card table,
// against a plain SQLite bulk insert of the same rows in one transaction:
//   kartoteka-import-bench [N] [--no-paradox] [--keep] [--engines=sqlite,socket,tcp]
// With a server engine named, the CSV and the Paradox import also run into a new database of
// the layout on a PostgreSQL cluster of the benchmark's own (over its Unix socket, over
// 127.0.0.1), dropped afterwards, and their times are set against the same imports into the
// file; copy-to copies the server's imported cards into a new file, and the file's onto the
// server.
// The baseline binds rows already in memory through one prepared statement of the SQLite C
// interface, on a database of the same layout, journal and synchronous setting; the imports
// run kartoteka-db as a user does, from a CSV file and from a Paradox 7 table file.
// Prints one "name: value unit" line per figure.
#include "BenchServer.h"
#include "db/Csv.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "support/ParadoxWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <charconv>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace
{

// Draws each card once and keeps it in memory, as a CSV line and, unless switched off, as a
// Paradox record, so that every load gets the same rows. Each load then gets an empty database
// from freshDatabase, under an alias of its own. The SQLite baseline runs first, because its time
// is the divisor of the ratios printed for the imports. sqliteBaseline and runTool return seconds,
// or -1 on failure, which main turns into exit status 1.
const char* const familyNames[] = {"Иванов", "Петров",   "Сидоров", "Кузнецов", "Смирнов",
                                   "Попов",  "Васильев", "Соколов", "Михайлов", "Новиков"};
const char* const givenNames[] = {"Иван Петрович",     "Пётр Иванович",     "Сергей Алексеевич",
                                  "Алексей Сергеевич", "Николай Андреевич", "Андрей Николаевич"};

// One card as text, field by field; "" is a blank field.
QStringList card(int number, QRandomGenerator& random)
{
    QStringList values;
    values << QString::number(number);
    for (int code = 1; code <= 12; ++code)
        values << QString::number(random.bounded(1, 6));
    // Days stop at 28, so the date exists in any month; years run from 40 to 98. Draws of 7, 3 and
    // 52 give "07.03.1952".
    values << QString::fromUtf8(familyNames[random.bounded(10)])
           << QString::fromUtf8(givenNames[random.bounded(6)])
           << QStringLiteral("%1.%2.19%3")
                  .arg(random.bounded(1, 29), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(1, 13), 2, 10, QLatin1Char('0'))
                  .arg(random.bounded(40, 99))
           << QStringLiteral("г. Миравск") << QStringLiteral("01.07.1975") << QString()
           << QStringLiteral("АВ %1").arg(number) << QStringLiteral("01.07.1975")
           << QString::number(random.bounded(1, 40)) << QString::number(random.bounded(1, 40))
           << QString::number(random.bounded(1, 40)) << QStringLiteral("Речной порт, матрос");
    for (int i = 0; i < 12; ++i)
        values << QString();
    values << QStringLiteral("II-АБ %1").arg(number) << QStringLiteral("12.03.1995")
           << QStringLiteral("ОВД Центрального района")
           << QStringLiteral("г. Миравск, ул. Речная, д. %1").arg(number % 300)
           << QStringLiteral("2-%1").arg(number % 100000);
    // The values above make 42 fields; ten blanks bring the card to the 52 that main's loop and
    // the Paradox record index.
    while (values.size() < 52)
        values << QString();
    return values;
}

// The rows in memory for the baseline: each card's fields as UTF-8, one after the other.
struct Rows {
    // Fields follow one another without separators, so `starts` is needed to tell them apart. Its
    // offsets have 32 bits, which limits this text to 4 GiB.
    std::string text;
    std::vector<std::uint32_t> starts; // 53 per card: where each field begins, and the end
};

void print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double secondsSince(QElapsedTimer& timer)
{
    const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Restarting here makes the next reading begin where this one ended.
    timer.restart();
    return s;
}

// Accepts the three codes SQLite uses for success, so one test serves exec, prepare and step. Call
// it straight after the call it judges: the message belongs to the connection's most recent
// failure.
bool check(int rc, sqlite3* db, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// An empty database of the alias's layout, made by the engine, and its file.
QString freshDatabase(const QString& root, const QString& alias)
{
    QSettings ini(root + QStringLiteral("/config/kartoteka/aliases.ini"), QSettings::IniFormat);
    ini.setValue(alias + QStringLiteral("/path"), root + QLatin1Char('/') + alias);
    // Writes the path to the file before the alias is looked up, here and later by the tool's own
    // process.
    ini.sync();
    db::Database::forAlias(alias);
    // Lets go of the new file, so that the baseline's connection or the tool opens it with no
    // connection of this process left on it.
    db::Database::closeAll();
    return root + QLatin1Char('/') + alias + QLatin1Char('/') + db::Database::fileName();
}

// Times from BEGIN to the end of COMMIT. Opening, the settings and closing stay outside, and with
// them the checkpoint SQLite may do when the last connection closes.
double sqliteBaseline(const QString& file, const Rows& rows, const db::TableDef& def)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return -1;
    // Both settings come before BEGIN, since SQLite does not change them inside a transaction.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QStringList marks;
    // The INSERT names no columns, so it needs one mark for each field of the table: three fields
    // would give "?, ?, ?".
    for (std::size_t i = 0; i < def.fields.size(); ++i)
        marks << QStringLiteral("?");
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                               .arg(db::quoted(def.name), marks.join(u", "))
                               .toUtf8();
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* insert = nullptr;
    // If BEGIN fails, nothing is prepared and `insert` stays null, which sqlite3_finalize accepts.
    bool ok = check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin") &&
              check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare");
    const std::size_t fields = def.fields.size();
    // Each card takes one start per field plus its end: 106 starts with 52 fields make 106 / 53 =
    // 2 cards.
    const std::size_t cards = rows.starts.size() / (fields + 1);
    for (std::size_t c = 0; ok && c < cards; ++c) {
        const std::uint32_t* at = &rows.starts[c * (fields + 1)];
        for (std::size_t f = 0; f < fields; ++f) {
            const char* begin = rows.text.data() + at[f];
            // The next start is this field's end; for the last field it is the extra entry that
            // closes the card.
            const int size = static_cast<int>(at[f + 1] - at[f]);
            const int column = static_cast<int>(f) + 1;
            // Parameters count from 1 and keep their values across a reset. Binding NULL for a
            // blank therefore also clears what the previous card left there.
            if (size == 0) {
                sqlite3_bind_null(insert, column);
            } else if (def.fields[f].isNumber()) {
                long long value = 0;
                std::from_chars(begin, begin + size, value);
                sqlite3_bind_int64(insert, column, value);
            } else {
                // SQLITE_STATIC makes SQLite read the text in place without a copy. `rows` must
                // stay unchanged until the statement is finished with it.
                sqlite3_bind_text(insert, column, begin, size, SQLITE_STATIC);
            }
        }
        ok = check(sqlite3_step(insert), db, "insert");
        // A stepped statement has to be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    // Runs after a failure too, because sqlite3_close refuses a connection with open statements.
    // Without the COMMIT, closing rolls the rows back.
    sqlite3_finalize(insert);
    ok = ok && check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double seconds = secondsSince(timer);
    sqlite3_close(db);
    return ok ? seconds : -1;
}

// Measures the whole process, its start included. The exit code alone is not enough: `expect` must
// also occur in the output, so an import that left out rows gives no figure.
double runTool(const QStringList& args, const QString& expect)
{
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.start(QStringLiteral(KARTOTEKA_DB_TOOL), args);
    // -1 waits without a time limit, as a large import may take long. A tool that could not be
    // started makes the wait return false.
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        std::fprintf(stderr, "kartoteka-db %s failed:\n%s%s\n", qPrintable(args.join(u' ')),
                     tool.readAllStandardOutput().constData(),
                     tool.readAllStandardError().constData());
        return -1;
    }
    // Read before the output is decoded and searched, which is not the tool's work.
    const double seconds = secondsSince(timer);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    if (!out.contains(expect)) {
        std::fprintf(stderr, "kartoteka-db %s said:\n%s\n", qPrintable(args.join(u' ')),
                     qPrintable(out));
        return -1;
    }
    return seconds;
}

// Points the engine's alias at a new database of the layout on the server.
bool nameServerDatabase(const BenchServer& server, const BenchEngine& engine, const QString& root,
                        const QString& database)
{
    server.createDatabase(database);
    const QString failure =
        db::writeAliasServer(root + QStringLiteral("/config/kartoteka/aliases.ini"), engine.alias,
                             server.settings(database, engine.route));
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return failure.isEmpty();
}

void dropServerDatabase(const BenchServer& server, const QString& database)
{
    server.run(QStringLiteral("postgres"),
               {QStringLiteral("DROP DATABASE %1").arg(db::quoted(database.toUtf8().constData()))});
}

// An import (`args`, the alias left out) into a new database of the layout on the server, by
// the engine's route; the database is dropped again unless `keep`. Negative when a step failed.
double serverImport(const BenchServer& server, const BenchEngine& engine, const QString& root,
                    const QStringList& args, const QString& expect, bool keep = false)
{
    const QString database = QStringLiteral("import_") + engine.name;
    if (!nameServerDatabase(server, engine, root, database))
        return -1;
    const double seconds =
        runTool(args + QStringList{QStringLiteral("--alias"), engine.alias}, expect);
    if (!keep)
        dropServerDatabase(server, database);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool paradoxToo = !args.removeAll(QStringLiteral("--no-paradox"));
    const std::vector<BenchEngine> engines = benchEngines(args);
    const int cards = args.isEmpty() ? 1000000 : args[0].toInt();
    QTemporaryDir temporary;
    const QString root = temporary.path();
    if (args.removeAll(QStringLiteral("--keep"))) { // the files, for a closer look
        temporary.setAutoRemove(false);
        std::printf("files: %s\n", qPrintable(root));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    const db::TableDef& def = *db::findTable(QStringLiteral("PRESCARD.DB"));

    // The same cards three ways: in memory, as CSV, as a Paradox table.
    QElapsedTimer timer;
    timer.start();
    Rows rows;
    rows.starts.reserve(std::size_t(cards) * 53);
    const QString csvPath = root + QStringLiteral("/PRESCARD.csv");
    const QString dbPath = root + QStringLiteral("/PRESCARD.DB");
    {
        QFile csvFile(csvPath);
        csvFile.open(QIODevice::WriteOnly);
        QStringList names;
        for (const db::FieldDef& field : def.fields)
            names << QString::fromUtf8(field.name);
        csvFile.write(csv::line(names));
        // A legacy layout: the card's kinds, text fields of at most 100 characters, 32 KB blocks.
        std::vector<ParadoxWriter::Field> legacy;
        for (const db::FieldDef& field : def.fields)
            legacy.push_back({QString::fromUtf8(field.name),
                              field.kind == db::FieldKind::Text    ? paradox::FieldType::Alpha
                              : field.kind == db::FieldKind::Int16 ? paradox::FieldType::Short
                                                                   : paradox::FieldType::Long,
                              std::min(field.size, 100)});
        std::unique_ptr<ParadoxWriter> table;
        if (paradoxToo)
            table = std::make_unique<ParadoxWriter>(dbPath, legacy, 1251, 0, 32);
        QRandomGenerator random(20261222);
        std::vector<QVariant> record(52);
        for (int n = 1; n <= cards; ++n) {
            const QStringList values = card(n * 2, random);
            csvFile.write(csv::line(values));
            for (int f = 0; f < 52; ++f) {
                rows.starts.push_back(static_cast<std::uint32_t>(rows.text.size()));
                rows.text += values[f].toStdString();
                if (table)
                    record[f] = values[f].isEmpty()        ? QVariant()
                                : def.fields[f].isNumber() ? QVariant(values[f].toInt())
                                                           : QVariant(values[f]);
            }
            rows.starts.push_back(static_cast<std::uint32_t>(rows.text.size()));
            if (table)
                table->add(record);
        }
        if (table && !table->close())
            return 1;
    }
    std::printf("cards: %d (CSV %.0f MB%s)\n", cards, double(QFile(csvPath).size()) / 1e6,
                paradoxToo ? qPrintable(QStringLiteral(", Paradox %1 MB")
                                            .arg(double(QFile(dbPath).size()) / 1e6, 0, 'f', 0))
                           : "");
    print("prepare", secondsSince(timer), "s");

    const double baseline = sqliteBaseline(freshDatabase(root, QStringLiteral("plain")), rows, def);
    if (baseline < 0)
        return 1;
    print("SQLite bulk insert, one transaction", baseline, "s");
    rows = Rows();
    // Each database goes once timed: a million cards take a disk's gigabytes otherwise.
    const auto removeDatabase = [&](const QString& alias) {
        QDir(root + QLatin1Char('/') + alias).removeRecursively();
    };
    removeDatabase(QStringLiteral("plain"));

    const QString expect = QStringLiteral("прочитано %1, импортировано %1, отклонено 0").arg(cards);
    freshDatabase(root, QStringLiteral("fromcsv"));
    const double fromCsv = runTool({QStringLiteral("import-csv"), QStringLiteral("PRESCARD.DB"),
                                    csvPath, QStringLiteral("--alias"), QStringLiteral("fromcsv")},
                                   expect);
    if (fromCsv < 0)
        return 1;
    print("kartoteka-db import-csv", fromCsv, "s");
    print("import-csv / SQLite bulk insert", fromCsv / baseline, "x");
    std::unique_ptr<BenchServer> server;
    if (anyServer(engines))
        server = std::make_unique<BenchServer>();
    const QStringList csvImport = {QStringLiteral("import-csv"), QStringLiteral("PRESCARD.DB"),
                                   csvPath};
    const QString copied = QStringLiteral("скопировано записей:");
    for (const BenchEngine& engine : engines) {
        if (!engine.server)
            continue;
        // The imported database stays for the copy into a file.
        const double onServer = serverImport(*server, engine, root, csvImport, expect, true);
        if (onServer < 0)
            return 1;
        std::printf("kartoteka-db import-csv, %s: %.3f s\n", qPrintable(engine.name), onServer);
        std::printf("import-csv %s / sqlite (goal <= 1.5): %.3f x\n", qPrintable(engine.name),
                    onServer / fromCsv);
        std::fflush(stdout);
        const QString file = QStringLiteral("tofile");
        freshDatabase(root, file);
        const double toFile = runTool(
            {QStringLiteral("copy-to"), file, QStringLiteral("--alias"), engine.alias}, copied);
        dropServerDatabase(*server, QStringLiteral("import_") + engine.name);
        removeDatabase(file);
        if (toFile < 0)
            return 1;
        std::printf("kartoteka-db copy-to, %s -> sqlite: %.3f s\n", qPrintable(engine.name),
                    toFile);
        std::fflush(stdout);
    }
    // The file the CSV import filled, copied onto each server route.
    for (const BenchEngine& engine : engines) {
        if (!engine.server)
            continue;
        const QString database = QStringLiteral("copy_") + engine.name;
        if (!nameServerDatabase(*server, engine, root, database))
            return 1;
        const double fromFile = runTool({QStringLiteral("copy-to"), engine.alias,
                                         QStringLiteral("--alias"), QStringLiteral("fromcsv")},
                                        copied);
        dropServerDatabase(*server, database);
        if (fromFile < 0)
            return 1;
        std::printf("kartoteka-db copy-to, sqlite -> %s: %.3f s\n", qPrintable(engine.name),
                    fromFile);
        std::fflush(stdout);
    }
    removeDatabase(QStringLiteral("fromcsv"));

    if (paradoxToo) {
        freshDatabase(root, QStringLiteral("fromparadox"));
        const double fromParadox =
            runTool({QStringLiteral("import-paradox"), QStringLiteral("--table"),
                     QStringLiteral("PRESCARD.DB"), dbPath, QStringLiteral("--alias"),
                     QStringLiteral("fromparadox")},
                    expect);
        if (fromParadox < 0)
            return 1;
        print("kartoteka-db import-paradox", fromParadox, "s");
        print("import-paradox / SQLite bulk insert", fromParadox / baseline, "x");
        removeDatabase(QStringLiteral("fromparadox"));
        for (const BenchEngine& engine : engines) {
            if (!engine.server)
                continue;
            const double onServer =
                serverImport(*server, engine, root,
                             {QStringLiteral("import-paradox"), QStringLiteral("--table"),
                              QStringLiteral("PRESCARD.DB"), dbPath},
                             expect);
            if (onServer < 0)
                return 1;
            std::printf("kartoteka-db import-paradox, %s: %.3f s\n", qPrintable(engine.name),
                        onServer);
            std::printf("import-paradox %s / sqlite: %.3f x\n", qPrintable(engine.name),
                        onServer / fromParadox);
            std::fflush(stdout);
        }
    }
    return 0;
}
