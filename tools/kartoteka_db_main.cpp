// kartoteka-db: the table engine's own administration from the command line.
#include "Licence.h"
#include "Tool.h"
#include "db/AliasSettings.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "paradox/CodePage.h"
#include "paradox/Reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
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
    // For commands with no options of their own; --alias, --help and "--" are still read, because
    // run() does not look at these bits for them.
    NoOption = 0,
    // Each value is a separate bit, so a command can combine them: import-paradox has 0x1 | 0x2 |
    // 0x4 | 0x8 = 0xF. A new kind of option needs the next free bit, 0x40.
    CodePage = 0x1,
    DryRun = 0x2,
    Replace = 0x4,
    // Allows --table, which may be repeated and takes two arguments each time.
    TableFile = 0x8,
    // Allows --server, --database, --port, --user and --sslmode as one group; giving even one of
    // them selects the server form of set-alias.
    ServerSettings = 0x10,
    // Allows --number, --since, --until and --prune-before; run() checks later that the last is
    // not combined with the others.
    JournalFilters = 0x20,
};

// One row describes a command for the parser and for the help texts. A new row also needs a branch
// in run(), which dispatches by comparing the name; without one the command is listed but ends as
// unknown.
struct Command {
    // Typed on the command line and compared exactly, case included. It must stay ASCII, since it
    // is converted with QLatin1String.
    const char* name;
    const char* synopsis; // after the command's name; alternatives on lines of their own
    // Counts positional arguments after an alias among them has been taken off. It also guards the
    // indexing in run(): grant has 2 here, which is why positional[0] and positional[1] can be
    // read without another check.
    int minArgs;
    // The upper limit. import-paradox and the server form of set-alias have their own checks in
    // run() and do not reach the comparison with these two numbers.
    int maxArgs;
    // Accepts bits joined with |. An option whose bit is absent is reported as unknown for this
    // command, even if another command has it.
    int accepts;
    const char* summary; // one line, for the list of commands
    const char* help;    // what it does, for "kartoteka-db COMMAND --help"
};

// The texts are UTF-8.
const Command commands[] = {
    {"where", "[ПСЕВДОНИМ]", 0, 1, NoOption, "папка псевдонима и файл его базы данных",
     "Показывает папку, которую называет псевдоним, и файл его базы данных.\n"
     "Псевдоним можно указать аргументом или параметром --alias."},
    {"set-alias",
     "[ПСЕВДОНИМ] ПАПКА\n"
     "[ПСЕВДОНИМ] --server ХОСТ --database ИМЯ [--port ПОРТ] [--user ИМЯ] [--sslmode РЕЖИМ]",
     1, 2, ServerSettings, "записать в aliases.ini, что псевдоним называет ПАПКУ или сервер",
     "Записывает в aliases.ini, что псевдоним (аргумент, --alias или «s») называет\n"
     "папку ПАПКА или базу данных ИМЯ на сервере PostgreSQL ХОСТ (имя компьютера\n"
     "или папка его сокета, например /var/run/postgresql). Прежние настройки\n"
     "псевдонима заменяются.\n"
     "\n"
     "  --server ХОСТ      сервер базы данных\n"
     "  --database ИМЯ     база данных на сервере\n"
     "  --port ПОРТ        порт сервера (по умолчанию 5432)\n"
     "  --user ИМЯ         пользователь сервера (по умолчанию имя входа в систему)\n"
     "  --sslmode РЕЖИМ    disable, allow, prefer, require, verify-ca или verify-full\n"
     "\n"
     "Пароль в aliases.ini не записывается: его берут из ~/.pgpass или спрашивают\n"
     "при подключении."},
    {"tables", "[ПСЕВДОНИМ]", 0, 1, NoOption, "все таблицы базы данных и число записей в них",
     "Показывает все таблицы базы данных псевдонима и число записей в каждой."},
    {"init", "", 0, 0, NoOption, "создать базу данных, как при первом запуске программы",
     "Создаёт базу данных псевдонима со всеми таблицами и постоянными записями\n"
     "KIND.DB, POL.DB и TUNION.DB, как это делает программа при первом запуске.\n"
     "В существующей базе данных записи остаются, недостающие таблицы добавляются.\n"
     "\n"
     "Базу данных на сервере PostgreSQL готовит только эта команда, запущенная её\n"
     "владельцем: программа таблиц на сервере не создаёт. Если базы данных на\n"
     "сервере ещё нет, она создаётся (UTF8, LC_CTYPE C.UTF-8), когда пользователю\n"
     "это разрешено.\n"
     "\n"
     "На сервере init создаёт и роли программы, если их нет: kartoteka_owner (без\n"
     "входа; владеет всеми таблицами), kartoteka_officer (чтение и запись карточек,\n"
     "истории и справочников, чтение KIND.DB, POL.DB и TUNION.DB) и kartoteka_viewer\n"
     "(только чтение). Поэтому init на сервере выполняет суперпользователь или\n"
     "пользователь с правом CREATEROLE. Пользователей в роли включает grant."},
    {"migrate", "", 0, 0, NoOption, "обновить структуру базы данных на сервере",
     "Применяет к базе данных псевдонима на сервере PostgreSQL недостающие шаги\n"
     "структуры, которые знает эта версия программы, каждый в своей транзакции.\n"
     "Два одновременных запуска не мешают друг другу: каждый шаг применяется\n"
     "один раз."},
    {"grant", "ЛОГИН officer|viewer", 2, 2, NoOption,
     "дать пользователю сервера право записи (officer) или только чтения (viewer)",
     "Делает пользователя ЛОГИН сервера PostgreSQL членом роли kartoteka_officer\n"
     "(officer: чтение и запись карточек, истории и справочников) или\n"
     "kartoteka_viewer (viewer: только чтение) и выводит его из другой из них.\n"
     "Пользователь должен уже быть на сервере (его создаёт createuser), роли\n"
     "создаёт init. Команду выполняет суперпользователь сервера или пользователь\n"
     "с правом CREATEROLE. Роли действуют во всех базах данных программы на этом\n"
     "сервере."},
    {"revoke", "ЛОГИН", 1, 1, NoOption, "отнять у пользователя сервера роли программы",
     "Выводит пользователя ЛОГИН сервера PostgreSQL из ролей kartoteka_officer\n"
     "и kartoteka_viewer: программа больше не открывает у него ни одной таблицы.\n"
     "Если он не входил ни в одну из них, ничего не меняется, а код возврата 1."},
    {"import-paradox",
     "ПАПКА [ПАРАМЕТРЫ]\n"
     "--table ТАБЛИЦА ФАЙЛ [ПАРАМЕТРЫ]",
     0, 1, CodePage | DryRun | Replace | TableFile,
     "перенести таблицы Paradox из ПАПКИ в базу данных",
     "Переносит в таблицы псевдонима каждую таблицу базы данных, найденную в ПАПКЕ\n"
     "в виде файла Paradox (PRESCARD.DB, PERSCARD.DB, справочники, OTPUSK.DB,\n"
     "OTPUSK1.DB, NASNACH.DB; имена сравниваются без учёта регистра), каждую таблицу\n"
     "в своей транзакции. Файл мемо-полей (.MB) рядом с таблицей тоже читается.\n"
     "\n"
     "Каждое значение проходит те же преобразования и проверки, что и в программе:\n"
     "текст обрезается до размера поля, целые числа проверяются, запись с пустым или\n"
     "повторяющимся ключом отклоняется. Отклонённая запись выводится с её номером,\n"
     "остальные переносятся. Файл, поля которого отличаются от полей таблицы,\n"
     "отклоняется с указанием первого отличия. Таблица, в которой уже есть записи,\n"
     "отклоняется, если не указан --replace (тогда её записи заменяются в той же\n"
     "транзакции); постоянные записи новой базы данных в KIND.DB, POL.DB и TUNION.DB\n"
     "не в счёт, их заменяют записи файла. После прерывания остаются таблицы,\n"
     "законченные до него, и ничего из таблицы, которая переносилась.\n"
     "\n"
     "Параметры:\n"
     "  --table ТАБЛИЦА ФАЙЛ   перенести ФАЙЛ в таблицу ТАБЛИЦА вместо папки\n"
     "                         (можно указать несколько раз)\n"
     "  --codepage НОМЕР       кодовая страница текста файлов (866, 1251, ...), что бы\n"
     "                         ни говорили их заголовки; файлы без неё читаются\n"
     "                         как 866\n"
     "  --dry-run              показать, что будет перенесено и отклонено; ничего\n"
     "                         не записывать\n"
     "  --replace              заменить записи таблиц, в которых они уже есть"},
    {"show-paradox", "ФАЙЛ [--codepage НОМЕР]", 1, 1, CodePage,
     "показать любую таблицу Paradox в виде CSV",
     "Выводит любую таблицу Paradox на стандартный вывод в виде CSV в UTF-8: строку\n"
     "имён её полей, затем по строке на каждую запись. Даты выводятся как дд.ММ.гггг,\n"
     "двоичные значения — в base64.\n"
     "\n"
     "  --codepage НОМЕР  кодовая страница текста файла (866, 1251, ...), что бы ни\n"
     "                    говорил его заголовок"},
    {"import-csv", "ТАБЛИЦА ФАЙЛ [--dry-run] [--replace]", 2, 2, DryRun | Replace,
     "добавить в таблицу строки файла CSV",
     "Добавляет в таблицу ТАБЛИЦА строки файла CSV в UTF-8 (RFC 4180; первая строка —\n"
     "имена полей таблицы по порядку) в одной транзакции, с теми же преобразованиями\n"
     "и проверками, что и import-paradox. Отклонённая строка выводится с её номером\n"
     "и пропускается. В начале значения текстового поля убирается один апостроф,\n"
     "который ставит export-csv.\n"
     "\n"
     "Если в таблице уже есть записи, строки файла добавляются к ним. Если ключ\n"
     "строки в таблице уже есть (в OTPUSK.DB, OTPUSK1.DB и NASNACH.DB, где у ключа\n"
     "бывает много записей, — если там уже есть такая же запись), импорт отклоняется\n"
     "целиком: выводятся эти строки, и ничего не записывается.\n"
     "\n"
     "  --dry-run   показать, что будет добавлено и отклонено; ничего не записывать\n"
     "  --replace   заменить записи таблицы строками файла"},
    {"export-csv", "ТАБЛИЦА [ФАЙЛ]", 1, 2, NoOption, "записать таблицу в файл CSV",
     "Записывает таблицу ТАБЛИЦА в виде CSV в UTF-8 (RFC 4180; первая строка — имена\n"
     "полей, записи в порядке ключа) в ФАЙЛ или, без ФАЙЛА или при «-», на стандартный\n"
     "вывод. ФАЙЛ содержит кадровые данные и создаётся с правами 0600; существующий\n"
     "файл не перезаписывается.\n"
     "\n"
     "Значение текстового поля, которое начинается с «=», «+», «-», «@», табуляции,\n"
     "возврата каретки или апострофа, записывается в кавычках с ещё одним апострофом\n"
     "впереди, чтобы электронная таблица не приняла его за формулу; import-csv этот\n"
     "апостроф убирает. Числа числовых полей записываются как есть."},
    {"backup", "ФАЙЛ", 1, 1, NoOption, "сделать резервную копию базы данных",
     "Записывает согласованную копию базы данных псевдонима в новый файл ФАЙЛ\n"
     "(права 0600), в том числе во время работы программы. Существующий файл\n"
     "не перезаписывается. Прерванная копия (Ctrl-C) удаляется. Копию базы данных\n"
     "на сервере PostgreSQL делает pg_dump в формате custom; её восстанавливает\n"
     "pg_restore."},
    {"restore", "ФАЙЛ", 1, 1, NoOption, "вернуть базу данных из резервной копии",
     "Возвращает в базу данных псевдонима резервную копию ФАЙЛ (сделанную командой\n"
     "backup), в том числе во время работы программы. Копия сначала проверяется, как\n"
     "это делает check (целостность файла и структура таблиц); неисправная копия\n"
     "отклоняется. Прежнее содержимое базы данных сохраняется рядом с ней в новом\n"
     "файле kartoteka.sqlite.before-restore-ГГГГММДД-ЧЧММСС (права 0600). Затем копия\n"
     "переписывается в базу данных одной транзакцией; работающая программа видит это\n"
     "как запись другой программы и читает записи заново.\n"
     "\n"
     "Никогда не копируйте файл поверх kartoteka.sqlite (cp и т. п.): открытая\n"
     "программой база данных от этого портится. Заметив такую подмену, программа\n"
     "больше ничего не записывает и просит запустить её заново.\n"
     "\n"
     "С базой данных на сервере PostgreSQL restore не работает: копию, сделанную\n"
     "backup, возвращает в неё её владелец командой pg_restore."},
    {"copy-to", "ПСЕВДОНИМ", 1, 1, NoOption,
     "скопировать все таблицы в пустую базу данных другого псевдонима",
     "Копирует все таблицы базы данных псевдонима (--alias или «s») в базу данных\n"
     "псевдонима ПСЕВДОНИМ: файл SQLite (новый файл создаётся со всеми таблицами)\n"
     "или базу данных на сервере PostgreSQL, подготовленную init, в любую сторону,\n"
     "например чтобы взять картотеку с сервера на ноутбук или заполнить сервер из\n"
     "сегодняшнего файла. Таблицы читаются в одном состоянии, даже если программа\n"
     "в это время пишет, и записываются одной транзакцией: копия появляется целиком\n"
     "или не появляется совсем. Значения проходят те же проверки, что и при импорте;\n"
     "если хотя бы одна запись отклонена, ничего не записывается.\n"
     "\n"
     "База данных ПСЕВДОНИМА должна быть пустой (постоянные записи KIND.DB, POL.DB\n"
     "и TUNION.DB не в счёт): в базу данных, где уже есть записи, копия не делается."},
    {"check", "", 0, 0, NoOption, "проверить базу данных",
     "Проверяет базу данных псевдонима: целостность файла средствами SQLite, затем\n"
     "поля и ключ каждой таблицы по известной структуре. Выводит каждую найденную\n"
     "неисправность; если есть хотя бы одна, код возврата 1. Проверка ничего\n"
     "не меняет."},
    {"journal",
     "[--number НОМЕР] [--since ДАТА] [--until ДАТА]\n"
     "--prune-before ДАТА",
     0, 0, JournalFilters, "журнал изменений в виде CSV; удалить старые записи журнала",
     "Выводит журнал изменений базы данных на стандартный вывод в виде CSV в UTF-8,\n"
     "от старых записей к новым: по записи на каждое добавление, изменение и удаление\n"
     "записи любой таблицы — когда (часы компьютера, на котором записано), кто (имя\n"
     "пользователя; пусто, если писала другая программа), таблица, действие, номер\n"
     "записи, ключ, табельный номер и изменённые поля с прежним и новым значением\n"
     "(JSON: {\"ПОЛЕ\": [прежнее, новое]}). Текстовые значения записываются так же,\n"
     "как в export-csv.\n"
     "\n"
     "  --number НОМЕР       только записи карточки с этим табельным номером и её\n"
     "                       отпусков и назначений\n"
     "  --since ДАТА         только записи с этого дня (2026-12-31 или 31.12.2026)\n"
     "  --until ДАТА         только записи по этот день включительно\n"
     "  --prune-before ДАТА  удалить записи журнала, сделанные до этого дня; журнал\n"
     "                       получает запись о том, что и кем удалено\n"
     "\n"
     "Записи журнала нельзя изменить или удалить иначе, чем --prune-before. В файле\n"
     "SQLite это запись, а не защита: владелец файла может изменить его сам."},
};

// Appended to the general and the per-command help. The numbers repeat tool::Exit and must change
// together with it; 130 is the shell's usual 128 plus 2, the number of SIGINT.
constexpr const char* exitCodes =
    "Код возврата: 0 — работа выполнена; 1 — входные данные или база данных отклонены\n"
    "(что именно, говорят сообщения); 2 — неверная командная строка; 130 — прервано.\n";

// The result points into the static table, so it stays valid for the whole run and must not be
// deleted. An unknown name gives null, which callers test before use.
const Command* findCommand(const QString& name)
{
    // The loop variable has to be a reference: its address is returned, and a copy would be gone
    // by then.
    for (const Command& c : commands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// For the table's Russian texts. QLatin1String would turn each byte of a Cyrillic letter into a
// character of its own, so it is kept for the ASCII names.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "kartoteka-db NAME SYNOPSIS", one line for each alternative of the synopsis.
QStringList usageLines(const Command& c)
{
    // An empty synopsis still splits into one empty part, so init gets its line; trimmed() then
    // removes the space left after the name, giving "kartoteka-db init".
    QStringList lines;
    for (const QString& synopsis : text(c.synopsis).split(u'\n'))
        lines
            << QStringLiteral("kartoteka-db %1 %2").arg(QLatin1String(c.name), synopsis).trimmed();
    return lines;
}

// Built from the command table, so a new row appears here by itself, in the table's order.
QString overview()
{
    QString out =
        QStringLiteral("Использование: kartoteka-db КОМАНДА [АРГУМЕНТЫ] [--alias ПСЕВДОНИМ]\n"
                       "               kartoteka-db КОМАНДА --help\n"
                       "               kartoteka-db --version\n"
                       "\n"
                       "Обслуживание базы данных программы kartoteka из командной строки. Каждая\n"
                       "команда работает с базой данных псевдонима «s» или того, который указан\n"
                       "параметром --alias.\n"
                       "\n"
                       "Команды:\n");
    // Every alternative form of a command is listed first, then its summary once, indented
    // further.
    for (const Command& c : commands) {
        // usageLines() puts the program's name in front; mid() cuts those 13 characters off, so
        // "kartoteka-db init" is listed as "init". The literal here must match the prefix used
        // there.
        for (const QString& line : usageLines(c))
            out += QStringLiteral("  ") + line.mid(qstrlen("kartoteka-db ")) + QLatin1Char('\n');
        out += QStringLiteral("      ") + text(c.summary) + QLatin1Char('\n');
    }
    out +=
        QStringLiteral("\nПодробнее о команде: kartoteka-db КОМАНДА --help\n\n") + text(exitCodes);
    return out;
}

// Puts together the usage lines, the long help, the --alias option that the table's texts leave
// out, and the exit codes.
QString commandHelp(const Command& c)
{
    // One arg() call with three values fills the places in a single pass, so a percent sign in a
    // help text would not be taken for another place. The join indents further usage lines to
    // stand under the first.
    return QStringLiteral("Использование: %1\n\n%2\n\n  --alias ПСЕВДОНИМ  чья база данных нужна "
                          "(по умолчанию s)\n\n%3")
        .arg(usageLines(c).join(QStringLiteral("\n               ")), text(c.help),
             text(exitCodes));
}

// Reports on standard error and returns the exit code, so that a caller can write "return
// usageError(...)". Pass the command once it is known: its usage lines and its own --help are then
// shown instead of the general hint.
int usageError(const QString& why, const Command* command = nullptr)
{
    tool::say(QStringLiteral("kartoteka-db: ") + why);
    if (command) {
        tool::say(QStringLiteral("Использование: ") +
                  usageLines(*command).join(QStringLiteral("\n               ")));
        tool::say(
            QStringLiteral("Подробнее: kartoteka-db %1 --help").arg(QLatin1String(command->name)));
    } else {
        tool::say(QStringLiteral("Подробнее: kartoteka-db --help"));
    }
    return tool::Usage;
}

// A template, not a finished message: the caller fills %1 with the rejected name by arg().
QString noAliasName()
{
    return QStringLiteral("«%1» — не псевдоним: в нём допустимы только латинские буквы, цифры, "
                          "«_» и «-»");
}

// An empty name does not match, because + asks for at least one character; "--alias=" is refused
// this way. A leading "-" is allowed, so "-x" passes.
bool validAlias(const QString& alias)
{
    // Static, so the pattern is built on the first call and reused afterwards.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return name.match(alias).hasMatch();
}

// Accepts a number with the usual prefixes in either case: " CP866 " is trimmed and lowered to
// "cp866", loses "cp" and gives 866. Zero means the text is not a supported page.
int parseCodePage(const QString& text)
{
    QString digits = text.trimmed().toLower();
    // The prefixes must be in lower case here, since the text has already been lowered.
    for (const char* prefix : {"windows-", "cp", "ibm"}) {
        if (digits.startsWith(QLatin1String(prefix)))
            digits.remove(0, qstrlen(prefix));
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    // Text that is no number and a number the reader does not support both give 0. The caller must
    // refuse it, because 0 in Options::codePage means the file's own page.
    return ok && paradox::isSupportedCodePage(number) ? number : 0;
}

// The alias file, its folder made if need be; empty (with a message) when it cannot be made.
QString writableAliasFile()
{
    // The generic location does not include an application name, so the program's folder is added
    // by hand.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/kartoteka");
    // mkpath also succeeds when the folder already exists, so only a real failure to have it gets
    // here.
    if (!QDir().mkpath(config)) {
        tool::say(QStringLiteral("kartoteka-db: не удаётся создать папку %1").arg(config));
        return {};
    }
    return config + QStringLiteral("/aliases.ini");
}

// The folder form of set-alias: write the entry, then read it back through the same lookup the
// commands use, and report success only if both agree.
int setAlias(const QString& alias, const QString& directory)
{
    const QString file = writableAliasFile();
    if (file.isEmpty())
        return tool::Refused;
    // Made absolute before it is stored, because a relative path would mean another folder each
    // time the program starts elsewhere: "cards" given in /srv/work is stored as /srv/work/cards.
    const QString wanted = QFileInfo(directory).absoluteFilePath();
    // writeAliasPath returns the reason for a failure, and an empty string when the entry was
    // written.
    if (const QString failure = db::writeAliasPath(file, alias, wanted); !failure.isEmpty()) {
        tool::say(QStringLiteral("kartoteka-db: ") + failure);
        return tool::Refused;
    }
    // The wanted path is cleaned before comparing, so a doubled slash or a ".." step is not
    // mistaken for a wrong entry. On a mismatch the entry has already been written and stays in
    // the file; only the exit code and the message tell.
    if (db::Database::aliasDirectory(alias) != QDir::cleanPath(wanted)) {
        tool::say(QStringLiteral("kartoteka-db: %1 читается не так, как записан: %2")
                      .arg(file, db::Database::aliasDirectory(alias)));
        return tool::Refused;
    }
    tool::print(QStringLiteral("%1 -> %2").arg(alias, db::Database::aliasDirectory(alias)));
    return tool::Done;
}

// The server form of set-alias. Everything typed is checked before the alias file is touched, so a
// usage error leaves the old entry as it was; afterwards the entry is read back and compared.
int setServerAlias(const QString& alias, const QHash<QString, QString>& given,
                   const Command* command)
{
    db::AliasSettings server;
    server.driver = QStringLiteral("postgresql");
    // value() gives an empty string for an option that was not typed. That is an error for the
    // host and the database, while the user and sslmode may stay empty.
    server.host = given.value(QStringLiteral("--server"));
    server.database = given.value(QStringLiteral("--database"));
    server.user = given.value(QStringLiteral("--user"));
    server.sslmode = given.value(QStringLiteral("--sslmode"));
    if (server.host.isEmpty() || server.database.isEmpty())
        return usageError(QStringLiteral("нужны --server ХОСТ и --database ИМЯ"), command);
    // Without --port the field keeps the default that AliasSettings gives it.
    if (given.contains(QStringLiteral("--port"))) {
        const QString port = given.value(QStringLiteral("--port"));
        bool ok = false;
        server.port = port.toInt(&ok);
        // toInt alone would accept "+5432", so the first character must be a digit; 0 and 65536
        // fail the range. front() needs a non-empty text, which run() ensures by refusing empty
        // values of the server options.
        if (!ok || server.port < 1 || server.port > 65535 || !port.front().isDigit())
            return usageError(QStringLiteral("порт «%1» не число от 1 до 65535").arg(port),
                              command);
    }
    // An empty mode means the option was not given and passes; a typed one must match an entry of
    // db::sslModes() exactly, and the message lists them.
    if (!server.sslmode.isEmpty() && !db::sslModes().contains(server.sslmode))
        return usageError(QStringLiteral("sslmode «%1» не из %2")
                              .arg(server.sslmode, db::sslModes().join(QStringLiteral(", "))),
                          command);
    const QString file = writableAliasFile();
    if (file.isEmpty())
        return tool::Refused;
    if (const QString failure = db::writeAliasServer(file, alias, server); !failure.isEmpty()) {
        tool::say(QStringLiteral("kartoteka-db: ") + failure);
        return tool::Refused;
    }
    // Optional because the alias may turn out to name no server when it is read back; the
    // comparison below tests that first.
    std::optional<db::AliasSettings> back;
    // run() calls this function before its own try block begins, so an Error from reading the
    // alias has to be turned into a message here.
    try {
        back = db::Database::aliasSettings(alias);
    } catch (const db::Error& error) {
        tool::say(QStringLiteral("kartoteka-db: ") + error.text());
        return tool::Refused;
    }
    // Compared field by field. A setting added to AliasSettings and written to the file must be
    // added here too, or a wrong round trip of it goes unnoticed.
    if (!back || back->driver != server.driver || back->host != server.host ||
        back->port != server.port || back->database != server.database ||
        back->user != server.user || back->sslmode != server.sslmode) {
        tool::say(QStringLiteral("kartoteka-db: %1 читается не так, как записан").arg(file));
        return tool::Refused;
    }
    // Shows the user what the alias now names; the exit code of set-alias is then the one
    // serverWhere returns.
    return tool::serverWhere(alias, server);
}

// The folder alias's version of the command; a server alias goes to tool::serverTables instead.
int tables(const QString& alias)
{
    for (const db::TableDef& def : db::allTables()) {
        // A new Table for each definition, gone at the end of the iteration. It is given no owner,
        // and the alias chooses the database it reads.
        db::Table table(QString::fromUtf8(def.name), nullptr, alias);
        table.SetActive(true);
        // Name and count are parted by a tab and printed as soon as known. If a later table
        // throws, the lines before it have already been printed and run() reports the error.
        tool::print(
            QStringLiteral("%1\t%2").arg(QString::fromUtf8(def.name)).arg(table.RecordCount()));
    }
    return tool::Done;
}

// "--alias NAME" may also stand before the command; it is moved behind it, where the
// command's own options are read.
QStringList withAliasAfterCommand(QStringList args)
{
    // Collects each leading --alias with its value: "--alias work tables" becomes "tables --alias
    // work". The value is not checked here; the option loop in run() does that.
    QStringList leading;
    while (!args.isEmpty() && (args.front() == QLatin1String("--alias") ||
                               args.front().startsWith(QLatin1String("--alias=")))) {
        leading << args.takeFirst();
        // The separate form takes the next argument too, whatever it is, so in "--alias tables"
        // the word is the alias and no command is left.
        if (leading.back() == QLatin1String("--alias") && !args.isEmpty())
            leading << args.takeFirst();
    }
    // With no command left the result is empty, and run() answers with the general help.
    if (leading.isEmpty() || args.isEmpty())
        return args;
    // The moved options go directly behind the command, ahead of its own arguments. A second
    // --alias typed after the command is therefore read later and wins.
    return QStringList{args.front()} + leading + args.mid(1);
}

// Works in a fixed order: help and version, options, an alias given as an argument, the argument
// count, and only then the dispatch. Checks of the command line return Usage before a table is
// opened; a refusal during the work returns Refused.
int run(const QStringList& arguments)
{
    const QStringList args = withAliasAfterCommand(arguments);
    // Help that was not asked for goes to standard error with the Usage code; the --help branch
    // below prints the same text to standard output and returns Done.
    if (args.isEmpty()) {
        std::fputs(qPrintable(overview()), stderr);
        return tool::Usage;
    }
    const QString first = args.front();
    // Known only in first place; after a command, --version is an unknown option.
    if (first == QLatin1String("--version")) {
        std::fputs(qPrintable(QStringLiteral("kartoteka-db " KARTOTEKA_VERSION
                                             "\n" KARTOTEKA_LICENCE_NOTICE)),
                   stdout);
        return tool::Done;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        // "help backup" shows that command's help, "help" alone the overview. The size is tested
        // first, since args[1] need not exist.
        const Command* about = args.size() > 1 ? findCommand(args[1]) : nullptr;
        if (args.size() > 1 && !about)
            return usageError(QStringLiteral("неизвестная команда «%1»").arg(args[1]));
        std::fputs(qPrintable(about ? commandHelp(*about) : overview()), stdout);
        return tool::Done;
    }
    const Command* command = findCommand(first);
    if (!command)
        return usageError(QStringLiteral("неизвестная команда «%1»").arg(first));

    // Starts with alias "s" and the other defaults, which stand unless an option below replaces
    // them.
    Options options;
    // Keyed by the option's name with its dashes, the same keys that setServerAlias looks up.
    QHash<QString, QString> serverOptions; // set-alias --server HOST ...
    tool::JournalOptions journal;
    // Tells a typed "--alias s" from the default "s". "where work" is accepted, but "--alias s
    // where work" names two aliases and is refused.
    bool aliasGiven = false;
    QStringList positional;
    // Set by "--"; what follows is positional even with a leading dash, so a file named "-x.csv"
    // can be given.
    bool optionsEnded = false;
    // Reads an option's value in either form. "--user=a=b" gives "a=b", since only the first "="
    // divides; "--user a" takes the next argument and moves i, so the loop does not read it again.
    // False means the value is absent; an empty one after "=" counts as given.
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
    // Starts at 1, behind the command's name. args is const and does not change, so the reference
    // to the current argument stays valid while i moves on.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A single "-" is an argument, not an option: export-csv takes it for standard output.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        // The part before "=", or the whole argument when there is none. Options with a value
        // compare this; those without one compare arg itself, so "--dry-run=1" is reported as
        // unknown.
        const QString option = arg.section(QLatin1Char('='), 0, 0);
        QString value;
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Returns at once, so what follows --help is not checked, while a mistake before it is
            // still reported.
            std::fputs(qPrintable(commandHelp(*command)), stdout);
            return tool::Done;
        } else if (option == QLatin1String("--alias")) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("после --alias нужен псевдоним"), command);
            // Checked before it is stored, so options.alias does not hold a rejected name.
            if (!validAlias(value))
                return usageError(noAliasName().arg(value), command);
            options.alias = value;
            aliasGiven = true;
        } else if (option == QLatin1String("--codepage") && (command->accepts & CodePage)) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("после --codepage нужен номер кодовой страницы"),
                                  command);
            options.codePage = parseCodePage(value);
            // Zero must stop here: stored and passed on, it would read the file with its own page
            // instead of the one asked for.
            if (options.codePage == 0) {
                QStringList known;
                for (const int cp : paradox::supportedCodePages())
                    known << QString::number(cp);
                return usageError(QStringLiteral("неизвестная кодовая страница «%1» (известны: %2)")
                                      .arg(value, known.join(u", ")),
                                  command);
            }
        } else if ((option == QLatin1String("--since") || option == QLatin1String("--until") ||
                    option == QLatin1String("--prune-before")) &&
                   (command->accepts & JournalFilters)) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("после %1 нужна дата").arg(option), command);
            // journalDate gives no value for text it cannot read as a date. The checked day then
            // goes to the field that belongs to the option's name; a repeated option replaces the
            // earlier day.
            const std::optional<QDate> day = tool::journalDate(value);
            if (!day)
                return usageError(
                    QStringLiteral("«%1» — не дата (нужно 2026-12-31 или 31.12.2026)").arg(value),
                    command);
            (option == QLatin1String("--since")   ? journal.since
             : option == QLatin1String("--until") ? journal.until
                                                  : journal.pruneBefore) = day;
        } else if (option == QLatin1String("--number") && (command->accepts & JournalFilters)) {
            if (!valueOf(i, arg, option, value))
                return usageError(QStringLiteral("после --number нужен табельный номер"), command);
            bool ok = false;
            // The field is set even when the conversion fails, but the function returns just
            // below, so that value is not used.
            journal.number = value.trimmed().toInt(&ok);
            if (!ok)
                return usageError(QStringLiteral("«%1» — не табельный номер").arg(value), command);
        } else if (arg == QLatin1String("--dry-run") && (command->accepts & DryRun)) {
            options.dryRun = true;
        } else if (arg == QLatin1String("--replace") && (command->accepts & Replace)) {
            options.replace = true;
        } else if ((command->accepts & ServerSettings) &&
                   (option == QLatin1String("--server") || option == QLatin1String("--database") ||
                    option == QLatin1String("--port") || option == QLatin1String("--user") ||
                    option == QLatin1String("--sslmode"))) {
            // Unlike --alias, whose name check catches an empty value, these options refuse one
            // here; setServerAlias relies on it for the port.
            if (!valueOf(i, arg, option, value) || value.isEmpty())
                return usageError(QStringLiteral("после %1 нужно значение").arg(option), command);
            // A repeated server option is refused rather than replaced, so neither of two hosts is
            // silently dropped.
            if (serverOptions.contains(option))
                return usageError(QStringLiteral("%1 указан дважды").arg(option), command);
            serverOptions.insert(option, value);
        } else if (arg == QLatin1String("--table") && (command->accepts & TableFile)) {
            // Both following arguments must exist: with --table at index 1, the list needs at
            // least 4 entries.
            if (i + 2 >= args.size())
                return usageError(QStringLiteral("после --table нужны имя таблицы и файл"),
                                  command);
            // Pairs are kept in the order typed, and the same table may be named more than once;
            // nothing is checked here.
            options.tables.append({args[i + 1], args[i + 2]});
            // Skips the name and the file, which would otherwise be read as positional arguments.
            i += 2;
        } else {
            // Also reached by an option that exists but is not allowed for this command, such as
            // "check --replace".
            return usageError(QStringLiteral("у команды %1 нет параметра «%2»")
                                  .arg(QLatin1String(command->name), arg),
                              command);
        }
    }

    const QString name = QLatin1String(command->name);
    // The existing commands' alias as an argument.
    if ((name == QLatin1String("where") || name == QLatin1String("tables")) &&
        !positional.isEmpty()) {
        // The same alias given both ways is accepted; two different ones are refused rather than
        // one being chosen.
        if (aliasGiven && positional.front() != options.alias)
            return usageError(QStringLiteral("указаны два разных псевдонима"), command);
        options.alias = positional.takeFirst();
        // An alias given as an argument has not passed the check in the option loop, so it is
        // checked here.
        if (!validAlias(options.alias))
            return usageError(noAliasName().arg(options.alias), command);
    }
    // Any server option selects this form, even --port alone; setServerAlias then asks for the
    // missing --server and --database.
    if (name == QLatin1String("set-alias") && !serverOptions.isEmpty()) {
        if (positional.size() > 1)
            return usageError(QStringLiteral("укажите либо ПАПКУ, либо --server"), command);
        // In this form a single argument is the alias. In the folder form a single argument is the
        // folder, and the alias stays as it was.
        if (!positional.isEmpty()) {
            if (aliasGiven && positional.front() != options.alias)
                return usageError(QStringLiteral("указаны два разных псевдонима"), command);
            options.alias = positional.takeFirst();
            if (!validAlias(options.alias))
                return usageError(noAliasName().arg(options.alias), command);
        }
        // Returns before the count check, which would refuse "set-alias --server ..." without an
        // argument, because the table asks for at least one.
        return setServerAlias(options.alias, serverOptions, command);
    }
    // "set-alias work /srv/cards": the first argument is taken off as the alias, and the one left
    // is the folder that setAlias gets as positional[0].
    if (name == QLatin1String("set-alias") && positional.size() == 2) {
        if (aliasGiven && positional.front() != options.alias)
            return usageError(QStringLiteral("указаны два разных псевдонима"), command);
        options.alias = positional.takeFirst();
        if (!validAlias(options.alias))
            return usageError(noAliasName().arg(options.alias), command);
    }
    if (name == QLatin1String("import-paradox")) {
        // The two tests are equal when both a folder and --table are given or when neither is, and
        // both cases are refused. With one of them given they differ and the command goes on.
        if (options.tables.isEmpty() == positional.isEmpty() || positional.size() > 1)
            return usageError(QStringLiteral("укажите либо ПАПКУ, либо --table ТАБЛИЦА ФАЙЛ"),
                              command);
    } else if (positional.size() < command->minArgs || positional.size() > command->maxArgs) {
        return usageError(QStringLiteral("неверное число аргументов"), command);
    }
    // The target alias is an argument of its own, apart from --alias, so it needs the same check.
    if (name == QLatin1String("copy-to") && !validAlias(positional[0]))
        return usageError(noAliasName().arg(positional[0]), command);
    // Pruning removes entries by day alone. Refusing the filters keeps "--prune-before ...
    // --number 5" from looking as if it removed only that card's entries.
    if (journal.pruneBefore && (journal.number || journal.since || journal.until))
        return usageError(QStringLiteral("--prune-before не сочетается с --number, --since "
                                         "и --until"),
                          command);

    // From here on a db::Error from the command becomes a message and Refused, so the functions
    // called below may let one pass.
    try {
        // Long work that can stop cleanly on Ctrl-C; the rest ends as any program does.
        if (name.startsWith(QLatin1String("import-")) || name == QLatin1String("show-paradox") ||
            name == QLatin1String("export-csv") || name == QLatin1String("backup") ||
            name == QLatin1String("restore") || name == QLatin1String("journal") ||
            name == QLatin1String("copy-to"))
            tool::watchInterrupts();
        // set-alias has to work on an alias that names a server now, and show-paradox reads only a
        // file. Without this exception both would end in serverRefusal on a server alias, and a
        // password might be asked for nothing.
        if (name != QLatin1String("set-alias") && name != QLatin1String("show-paradox")) {
            // A server alias is handled here unless the command moves rows or reads the journal;
            // those fall through to the common functions below. A command added to the table
            // without a branch here is refused by serverRefusal instead of being run as if the
            // alias were a folder.
            if (const auto server = tool::serverAlias(options.alias)) {
                if (name == QLatin1String("where"))
                    return tool::serverWhere(options.alias, *server);
                if (name == QLatin1String("init"))
                    return tool::serverInit(options.alias, *server);
                if (name == QLatin1String("migrate"))
                    return tool::serverMigrate(options.alias, *server);
                if (name == QLatin1String("check"))
                    return tool::serverCheck(options.alias, *server);
                if (name == QLatin1String("tables"))
                    return tool::serverTables(options.alias, *server);
                if (name == QLatin1String("backup"))
                    return tool::serverBackup(positional[0], options.alias, *server);
                if (name == QLatin1String("grant"))
                    return tool::serverGrant(positional[0], positional[1], options.alias, *server);
                if (name == QLatin1String("revoke"))
                    return tool::serverRevoke(positional[0], options.alias, *server);
                if (name == QLatin1String("restore"))
                    return tool::serverRestoreRefusal(positional[0], options.alias, *server);
                // The rows themselves go through the alias's engine, whichever it is.
                if (!name.startsWith(QLatin1String("import-")) &&
                    name != QLatin1String("export-csv") && name != QLatin1String("copy-to") &&
                    name != QLatin1String("journal"))
                    return tool::serverRefusal(name, options.alias, *server);
            }
        }
        // A server alias has already returned above, so this and the next check see only folder
        // aliases and explain why the command does not apply.
        if (name == QLatin1String("migrate")) {
            tool::say(QStringLiteral("kartoteka-db: псевдоним «%1» называет папку с файлом базы "
                                     "данных; migrate нужна только базе данных на сервере, файл "
                                     "программа обновляет сама")
                          .arg(options.alias));
            return tool::Refused;
        }
        if (name == QLatin1String("grant") || name == QLatin1String("revoke")) {
            tool::say(QStringLiteral("kartoteka-db: псевдоним «%1» называет папку с файлом базы "
                                     "данных; роли пользователей есть только у базы данных на "
                                     "сервере, а файл защищают права доступа к его папке")
                          .arg(options.alias));
            return tool::Refused;
        }
        // Two lines for a folder: the folder, then the database file in it.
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
        if (name == QLatin1String("init"))
            return tool::init(options);
        // value(0) gives an empty string when --table was used and there is no folder;
        // positional[0] would read past the end of the list.
        if (name == QLatin1String("import-paradox"))
            return tool::importParadox(positional.value(0), options);
        if (name == QLatin1String("show-paradox"))
            return tool::showParadox(positional[0], options);
        if (name == QLatin1String("import-csv"))
            return tool::importCsv(positional[0], positional[1], options);
        // The file is optional, and value(1) passes an empty name when it is left out.
        if (name == QLatin1String("export-csv"))
            return tool::exportCsv(positional[0], positional.value(1), options);
        if (name == QLatin1String("backup"))
            return tool::backup(positional[0], options);
        if (name == QLatin1String("check"))
            return tool::check(options);
        if (name == QLatin1String("restore"))
            return tool::restore(positional[0], options);
        if (name == QLatin1String("journal"))
            return tool::journal(journal, options);
        if (name == QLatin1String("copy-to"))
            return tool::copyTo(positional[0], options);
    } catch (const db::Error& error) {
        tool::say(QStringLiteral("kartoteka-db: ") + error.text());
        return tool::Refused;
    }
    // findCommand has already accepted the name, so this is reached only by a row of the table
    // that has no branch above.
    return usageError(QStringLiteral("неизвестная команда «%1»").arg(name));
}

} // namespace

// The application object is made first, because the arguments are taken from it. run() returns its
// status instead of calling exit(), so the step after it is carried out on each normal return.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first entry is the program's own path, so it is dropped and the command becomes the
    // front of the list.
    const int status = run(app.arguments().mid(1));
    // Databases are closed while the application object still exists, rather than being left to
    // the destruction of static objects after main.
    db::Database::closeAll();
    return status;
}
