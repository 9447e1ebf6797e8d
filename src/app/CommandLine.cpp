/*
 * Turns the argument list into either an answer to print with its exit code, or nothing, which
 * lets the program start. A known option is looked for first and whatever is left is refused
 * afterwards; in the other order --help itself would be refused as surplus. The functions only
 * build texts and keep no state, so printing and exiting are the caller's work.
 */
#include "CommandLine.h"

#include "Licence.h"
#include "db/Database.h"

namespace app
{

namespace
{

// The alias every window opens its tables under.
const QString databaseAlias = QStringLiteral("s");

} // namespace

QString versionText()
{
    // The pieces are joined at compile time, so KARTOTEKA_VERSION has to be a string literal. The
    // notice ends its own last line.
    return QStringLiteral("kartoteka " KARTOTEKA_VERSION "\n" KARTOTEKA_LICENCE_NOTICE);
}

QString helpText()
{
    // One call of arg fills all the places in a single pass: both %1 get the alias, and a path
    // that happens to contain "%1" is left as it is, which chained calls would not ensure.
    return QStringLiteral("Использование: kartoteka [--help | --version]\n"
                          "\n"
                          "Картотека отдела кадров: личные карточки работников, их отпуска,\n"
                          "назначения и перемещения, справочники. Программа работает без\n"
                          "аргументов: все её команды в меню и на панели главного окна.\n"
                          "\n"
                          "  -h, --help     показать эту справку и выйти\n"
                          "  --version      показать версию программы и выйти\n"
                          "\n"
                          "Таблицы хранятся в папке, которую называет псевдоним базы данных «%1»:\n"
                          "  файл псевдонимов:    %2 (группа [%1], ключ path)\n"
                          "  папка по умолчанию:  %3\n"
                          "Если файл псевдонимов не называет папку, база данных создаётся\n"
                          "в папке по умолчанию при первом запуске.\n")
        .arg(databaseAlias, db::Database::aliasFile(),
             db::Database::defaultAliasDirectory(databaseAlias));
}

std::optional<CommandLineAnswer> informationRequested(const QStringList& arguments)
{
    // Skips the program's name. The first known option wins and unknown words are passed over: "x
    // --version --help" answers with the version.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLineAnswer{helpText(), {}, 0};
        if (argument == QLatin1String("--version"))
            return CommandLineAnswer{versionText(), {}, 0};
    }
    return std::nullopt;
}

std::optional<CommandLineAnswer> unexpectedArguments(const QStringList& arguments)
{
    // The program's name alone, or an empty list, is no error; past this check at(1) exists.
    if (arguments.size() < 2)
        return std::nullopt;
    // Just the first surplus argument is quoted; exit code 2 sets a refusal apart from the 0 of an
    // answered option.
    return CommandLineAnswer{{},
                             QStringLiteral("kartoteka: лишний аргумент «%1»\n"
                                            "Программа принимает только --help и --version.\n")
                                 .arg(arguments.at(1)),
                             2};
}

} // namespace app
