// kartoteka-db: the table engine's own administration from the command line.
#include "Tool.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "paradox/CodePage.h"
#include "paradox/Reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>

#ifndef KARTOTEKA_VERSION
#error "KARTOTEKA_VERSION names the project's version"
#endif

namespace
{

using tool::Options;

// Options a command may take.
enum Accepts {
    NoOption = 0,
    CodePage = 0x1,
    DryRun = 0x2,
    Replace = 0x4,
    TableFile = 0x8,
};

struct Command {
    const char* name;
    const char* synopsis; // after the command's name
    int minArgs;
    int maxArgs;
    int accepts;
    const char* help; // what it does, for "kartoteka-db COMMAND --help"
};

const Command commands[] = {
    {"where", "[ALIAS]", 0, 1, NoOption,
     "Prints the directory the alias names and its database file. The alias may be given\n"
     "as the argument or with --alias."},
    {"set-alias", "[ALIAS] DIRECTORY", 1, 2, NoOption,
     "Writes aliases.ini so that the alias (the argument, --alias, or \"s\") names DIRECTORY."},
    {"tables", "[ALIAS]", 0, 1, NoOption,
     "Prints every table of the alias's database with its number of rows."},
    {"init", "", 0, 0, NoOption,
     "Creates the alias's database with every table and the fixed entries of KIND.DB,\n"
     "POL.DB and TUNION.DB, as the program does on its first start. An existing database\n"
     "keeps its rows; missing tables are added."},
    {"import-paradox", "DIR [--codepage CP] [--dry-run] [--replace] | --table NAME FILE", 0, 1,
     CodePage | DryRun | Replace | TableFile,
     "Reads every table of the database found as a Paradox file in DIR (PRESCARD.DB,\n"
     "PERSCARD.DB, the reference tables, OTPUSK.DB, OTPUSK1.DB, NASNACH.DB; names matched\n"
     "without regard to case) into the alias's tables, one transaction per table. A memo\n"
     "file (.MB) beside a table is read too.\n"
     "\n"
     "Each value goes through the engine's conversions: text is cut to its field's size,\n"
     "whole numbers are checked, a blank or duplicate key refuses its row. A refused row is\n"
     "reported with its number and the others go on. A file whose fields differ from the\n"
     "table's is refused with the first difference. A table that already holds rows is\n"
     "refused unless --replace is given (its rows are then replaced in the same\n"
     "transaction); the entries a new database holds in KIND.DB, POL.DB and TUNION.DB do not\n"
     "count and are replaced by the file. An interrupted import keeps the tables finished\n"
     "before it and nothing of the table it was in.\n"
     "\n"
     "  --table NAME FILE  import FILE into table NAME instead of a directory (may be repeated)\n"
     "  --codepage CP      the code page of the files' text (866, 1251, ...), whatever their\n"
     "                     headers say; files without one are read as 866\n"
     "  --dry-run          report what would be imported and refused; write nothing\n"
     "  --replace          replace the rows of tables that hold some"},
    {"show-paradox", "FILE [--codepage CP]", 1, 1, CodePage,
     "Prints any Paradox table as UTF-8 CSV on standard output: a line of its field names,\n"
     "then one line per record. Dates are dd.MM.yyyy, binary values base64.\n"
     "\n"
     "  --codepage CP  the code page of the file's text, whatever its header says"},
    {"import-csv", "TABLE FILE [--dry-run] [--replace]", 2, 2, DryRun | Replace,
     "Imports a UTF-8 CSV file (RFC 4180, a first line of the table's field names in order)\n"
     "into TABLE in one transaction, through the same conversions and checks as\n"
     "import-paradox. A refused row is reported with its line number and skipped.\n"
     "\n"
     "  --dry-run   report what would be imported and refused; write nothing\n"
     "  --replace   replace the table's rows if it holds some"},
    {"export-csv", "TABLE [FILE]", 1, 2, NoOption,
     "Writes TABLE as UTF-8 CSV (RFC 4180, a first line of field names, rows in key order)\n"
     "to FILE, or to standard output. FILE holds personnel data and is created 0600."},
    {"backup", "FILE", 1, 1, NoOption,
     "Writes a consistent copy of the alias's database to the new file FILE (mode 0600),\n"
     "safely while the program runs."},
    {"check", "", 0, 0, NoOption,
     "Checks the alias's database: SQLite's integrity check, and every table's fields and\n"
     "key against the known layout. Prints each fault; exits with 1 if there is any."},
};

constexpr const char* exitCodes = "Exit status: 0 done; 1 input or database refused (the messages "
                                  "say what);\n2 wrong command line; 130 interrupted.\n";

const Command* findCommand(const QString& name)
{
    for (const Command& c : commands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString overview()
{
    QString out = QStringLiteral(
        "usage: kartoteka-db COMMAND [ARGUMENTS] [--alias NAME]\n"
        "       kartoteka-db COMMAND --help\n"
        "       kartoteka-db --version\n"
        "\n"
        "The table engine's administration. Every command works on the database of the\n"
        "alias \"s\", or of the alias NAME given with --alias.\n"
        "\n"
        "Commands:\n");
    for (const Command& c : commands)
        out += QStringLiteral("  %1 %2")
                   .arg(QLatin1String(c.name), QLatin1String(c.synopsis))
                   .trimmed()
                   .prepend(QStringLiteral("  ")) +
               QLatin1Char('\n');
    out += QStringLiteral("\n") + QLatin1String(exitCodes);
    return out;
}

QString commandHelp(const Command& c)
{
    return QStringLiteral("usage: kartoteka-db %1 %2 [--alias NAME]\n\n%3\n\n  --alias NAME  the "
                          "alias whose database is meant (default: s)\n\n%4")
        .arg(QLatin1String(c.name), QLatin1String(c.synopsis), QLatin1String(c.help),
             QLatin1String(exitCodes));
}

int usageError(const QString& why, const Command* command = nullptr)
{
    tool::say(QStringLiteral("kartoteka-db: ") + why);
    if (command)
        tool::say(QStringLiteral("usage: kartoteka-db %1 %2 (see kartoteka-db %1 --help)")
                      .arg(QLatin1String(command->name), QLatin1String(command->synopsis)));
    else
        tool::say(QStringLiteral("see kartoteka-db --help"));
    return tool::Usage;
}

bool validAlias(const QString& alias)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(alias).hasMatch();
}

int parseCodePage(const QString& text)
{
    QString digits = text.trimmed().toLower();
    for (const char* prefix : {"windows-", "cp", "ibm"}) {
        if (digits.startsWith(QLatin1String(prefix)))
            digits.remove(0, qstrlen(prefix));
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok && paradox::isSupportedCodePage(number) ? number : 0;
}

int setAlias(const QString& alias, const QString& directory)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/kartoteka");
    if (!QDir().mkpath(config)) {
        tool::say(QStringLiteral("kartoteka-db: cannot create %1").arg(config));
        return tool::Refused;
    }
    QSettings ini(config + QStringLiteral("/aliases.ini"), QSettings::IniFormat);
    ini.setValue(alias + QStringLiteral("/path"), QFileInfo(directory).absoluteFilePath());
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        tool::say(QStringLiteral("kartoteka-db: cannot write %1").arg(ini.fileName()));
        return tool::Refused;
    }
    tool::print(QStringLiteral("%1 -> %2").arg(alias, db::Database::aliasDirectory(alias)));
    return tool::Done;
}

int tables(const QString& alias)
{
    for (const db::TableDef& def : db::allTables()) {
        db::Table table(QString::fromUtf8(def.name), nullptr, alias);
        table.SetActive(true);
        tool::print(
            QStringLiteral("%1\t%2").arg(QString::fromUtf8(def.name)).arg(table.RecordCount()));
    }
    return tool::Done;
}

// "--alias NAME" may also stand before the command; it is moved behind it, where the
// command's own options are read.
QStringList withAliasAfterCommand(QStringList args)
{
    QStringList leading;
    while (!args.isEmpty() && (args.front() == QLatin1String("--alias") ||
                               args.front().startsWith(QLatin1String("--alias=")))) {
        leading << args.takeFirst();
        if (leading.back() == QLatin1String("--alias") && !args.isEmpty())
            leading << args.takeFirst();
    }
    if (leading.isEmpty() || args.isEmpty())
        return args;
    return QStringList{args.front()} + leading + args.mid(1);
}

int run(const QStringList& arguments)
{
    const QStringList args = withAliasAfterCommand(arguments);
    if (args.isEmpty()) {
        std::fputs(qPrintable(overview()), stderr);
        return tool::Usage;
    }
    const QString first = args.front();
    if (first == QLatin1String("--version")) {
        tool::print(QStringLiteral("kartoteka-db " KARTOTEKA_VERSION));
        return tool::Done;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        const Command* about = args.size() > 1 ? findCommand(args[1]) : nullptr;
        std::fputs(qPrintable(about ? commandHelp(*about) : overview()), stdout);
        return tool::Done;
    }
    const Command* command = findCommand(first);
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'").arg(first));

    Options options;
    bool aliasGiven = false;
    QStringList positional;
    bool optionsEnded = false;
    const auto valueOf = [&](qsizetype& i, const QString& arg, const QString& option,
                             QString& value) {
        if (arg.startsWith(option + QLatin1Char('='))) {
            value = arg.mid(option.size() + 1);
            return true;
        }
        if (i + 1 >= args.size())
            return false;
        value = args[++i];
        return true;
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        const QString option = arg.section(QLatin1Char('='), 0, 0);
        QString value;
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(qPrintable(commandHelp(*command)), stdout);
            return tool::Done;
        } else if (option == QLatin1String("--alias")) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("--alias needs a name"), command);
            if (!validAlias(value))
                return usageError(QStringLiteral("'%1' is no alias name (letters, digits, '_' "
                                                 "and '-' only)")
                                      .arg(value),
                                  command);
            options.alias = value;
            aliasGiven = true;
        } else if (option == QLatin1String("--codepage") && (command->accepts & CodePage)) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("--codepage needs a code page"), command);
            options.codePage = parseCodePage(value);
            if (options.codePage == 0) {
                QStringList known;
                for (const int cp : paradox::supportedCodePages())
                    known << QString::number(cp);
                return usageError(QStringLiteral("unknown code page '%1' (known: %2)")
                                      .arg(value, known.join(u", ")),
                                  command);
            }
        } else if (arg == QLatin1String("--dry-run") && (command->accepts & DryRun)) {
            options.dryRun = true;
        } else if (arg == QLatin1String("--replace") && (command->accepts & Replace)) {
            options.replace = true;
        } else if (arg == QLatin1String("--table") && (command->accepts & TableFile)) {
            if (i + 2 >= args.size())
                return usageError(QStringLiteral("--table needs a table name and a file"), command);
            options.tables.append({args[i + 1], args[i + 2]});
            i += 2;
        } else {
            return usageError(
                QStringLiteral("'%1' is no option of %2").arg(arg, QLatin1String(command->name)),
                command);
        }
    }

    const QString name = QLatin1String(command->name);
    // The existing commands' alias as an argument.
    if ((name == QLatin1String("where") || name == QLatin1String("tables")) &&
        !positional.isEmpty()) {
        if (aliasGiven && positional.front() != options.alias)
            return usageError(QStringLiteral("two aliases given"), command);
        options.alias = positional.takeFirst();
        if (!validAlias(options.alias))
            return usageError(QStringLiteral("'%1' is no alias name").arg(options.alias), command);
    }
    if (name == QLatin1String("set-alias") && positional.size() == 2) {
        if (aliasGiven && positional.front() != options.alias)
            return usageError(QStringLiteral("two aliases given"), command);
        options.alias = positional.takeFirst();
        if (!validAlias(options.alias))
            return usageError(QStringLiteral("'%1' is no alias name").arg(options.alias), command);
    }
    if (name == QLatin1String("import-paradox")) {
        if (options.tables.isEmpty() == positional.isEmpty() || positional.size() > 1)
            return usageError(QStringLiteral("give either DIR or --table NAME FILE"), command);
    } else if (positional.size() < command->minArgs || positional.size() > command->maxArgs) {
        return usageError(QStringLiteral("wrong number of arguments"), command);
    }

    try {
        if (name == QLatin1String("where")) {
            tool::print(db::Database::aliasDirectory(options.alias));
            tool::print(db::Database::aliasDirectory(options.alias) + QLatin1Char('/') +
                        db::Database::fileName());
            return tool::Done;
        }
        if (name == QLatin1String("set-alias"))
            return setAlias(options.alias, positional[0]);
        if (name == QLatin1String("tables"))
            return tables(options.alias);
        // Long work that can stop cleanly on Ctrl-C; the rest ends as any program does.
        if (name.startsWith(QLatin1String("import-")) || name == QLatin1String("show-paradox") ||
            name == QLatin1String("export-csv"))
            tool::watchInterrupts();
        if (name == QLatin1String("init"))
            return tool::init(options);
        if (name == QLatin1String("import-paradox"))
            return tool::importParadox(positional.value(0), options);
        if (name == QLatin1String("show-paradox"))
            return tool::showParadox(positional[0], options);
        if (name == QLatin1String("import-csv"))
            return tool::importCsv(positional[0], positional[1], options);
        if (name == QLatin1String("export-csv"))
            return tool::exportCsv(positional[0], positional.value(1), options);
        if (name == QLatin1String("backup"))
            return tool::backup(positional[0], options);
        if (name == QLatin1String("check"))
            return tool::check(options);
    } catch (const db::Error& error) {
        tool::say(QStringLiteral("kartoteka-db: ") + error.text());
        return tool::Refused;
    }
    return usageError(QStringLiteral("unknown command '%1'").arg(name));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = run(app.arguments().mid(1));
    db::Database::closeAll();
    return status;
}
