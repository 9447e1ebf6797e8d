/*
 * Reads and rewrites the settings of one alias in an INI-like text file of [alias] groups. For
 * reading, readAliasSettings() takes the lines from fileLines(), has parseLine() sort each one by
 * its form, and decodes the values of known keys with unquotedValue(), checking them as it goes.
 * Both public writers end in writeAliasKeys(), which edits the file as lines of text, so that
 * comments and other groups survive. The two halves report trouble differently: reading throws
 * Error through refuse(), writing returns the message, empty on success.
 */
#include "AliasSettings.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

namespace db
{

namespace
{

// Serves twice: as the keys readAliasSettings() accepts and as the lines writeAliasServer()
// replaces. A new key therefore needs a branch in the reader as well, or it would be accepted and
// ignored. Entries must be lower case, since the reader's check for wrong case looks up the
// lowered name.
const QStringList knownKeys = {QStringLiteral("path"),     QStringLiteral("driver"),
                               QStringLiteral("host"),     QStringLiteral("port"),
                               QStringLiteral("database"), QStringLiteral("user"),
                               QStringLiteral("sslmode")};

// Throws in every case, so the code after a call may rely on the refused condition not holding. A
// line of 0 means that the trouble concerns the whole file, and the message then names no line.
[[noreturn]] void refuse(const QString& file, int line, const QString& why)
{
    const QString place =
        line > 0 ? QStringLiteral("файл псевдонимов %1, строка %2")
                       .arg(QDir::toNativeSeparators(file))
                       .arg(line)
                 : QStringLiteral("файл псевдонимов %1").arg(QDir::toNativeSeparators(file));
    throw Error(QStringLiteral("Папка базы данных не определена: %1: %2. Исправьте файл или "
                               "запишите папку командой kartoteka-db set-alias")
                    .arg(place, why));
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmedBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from).toString();
}

// The file's text as lines, without their line ends; refused unless it is UTF-8.
QStringList fileLines(const QString& file, const QByteArray& bytes)
{
    QStringList lines;
    // Splitting the raw bytes works because no multi-byte UTF-8 character contains the byte of a
    // line feed. Decoding line by line lets the refusal name the line.
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // A byte order mark would otherwise become part of the first line, and a header there
        // would no longer start with its bracket.
        if (i == 0 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(line);
        // A zero byte is valid UTF-8, so the decoder does not report it and it needs its own test.
        if (decoder.hasError() || line.contains('\0'))
            refuse(file, int(i + 1), QStringLiteral("строка не в кодировке UTF-8 или повреждена"));
        lines << text;
    }
    return lines;
}

// One line of the file, as far as its form goes.
struct ParsedLine {
    enum class Kind { Nothing, Group, Key } kind = Kind::Nothing;
    QString name; // the group's, or the key's
    QString value;
};

ParsedLine parseLine(const QString& file, int number, const QString& line)
{
    const QString text = trimmedBlanks(line);
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return {};
    if (text.startsWith(QLatin1Char('['))) {
        // The length test rejects "[]". Blanks inside the brackets are dropped, so "[ Main ]"
        // names the group "Main".
        if (!text.endsWith(QLatin1Char(']')) || text.size() < 3)
            refuse(
                file, number,
                QStringLiteral("не разобрать заголовок группы «%1»: нужно [ПСЕВДОНИМ]").arg(text));
        return {
            ParsedLine::Kind::Group, trimmedBlanks(QStringView(text).mid(1, text.size() - 2)), {}};
    }
    // Only the first equals sign divides: "path=/a=b" gives the key "path" and the value "/a=b". A
    // line that starts with the sign has no key and is refused.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const QString key = equals > 0 ? trimmedBlanks(QStringView(text).left(equals)) : QString();
    if (key.isEmpty())
        refuse(file, number,
               QStringLiteral("не разобрать строку «%1»: нужно [ПСЕВДОНИМ], ключ=значение или "
                              "комментарий после «;»")
                   .arg(text));
    return {ParsedLine::Kind::Key, key, trimmedBlanks(QStringView(text).mid(equals + 1))};
}

// The value as written: in double quotes, anything but a bare quote or backslash; without
// them, no comma, semicolon or quote, which other readers of such files take for a list, a
// comment or a quotation. Escapes are those of the usual INI files: \\ \" \t \n \r \xHHHH.
QString unquotedValue(const QString& file, int number, const QString& raw)
{
    const bool quoted = raw.startsWith(QLatin1Char('"'));
    QString out;
    // After the loop `i` stands just past the closing quote, or at the end of an unquoted value;
    // the check for text after the quote relies on that.
    qsizetype i = quoted ? 1 : 0;
    bool closed = false;
    for (; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (quoted && c == QLatin1Char('"')) {
            closed = true;
            ++i;
            break;
        }
        if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('"')))
            refuse(file, number,
                   QStringLiteral("«%1» вне кавычек в значении %2: значение с запятой, точкой "
                                  "с запятой или кавычкой нужно взять в двойные кавычки и "
                                  "кавычку внутри записать как \\\"")
                       .arg(c)
                       .arg(raw));
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= raw.size())
            refuse(file, number, QStringLiteral("значение %1 кончается на «\\»").arg(raw));
        const QChar e = raw[i];
        switch (e.unicode()) {
        case '\\':
        case '"':
        case '\'':
            out += e;
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'x': {
            // Takes one to four hex digits, as many as there are. For \x41z `i` is at the x, `end`
            // stops at the z, and "41" becomes the letter A; `i` is then set to the last digit
            // because the loop steps on by itself.
            qsizetype end = i + 1;
            while (end < raw.size() && end < i + 5 && isxdigit(raw[end].unicode()) &&
                   raw[end].unicode() < 128)
                ++end;
            if (end == i + 1)
                refuse(file, number,
                       QStringLiteral("после «\\x» в значении %1 нет шестнадцатеричных цифр")
                           .arg(raw));
            out += QChar(char16_t(raw.mid(i + 1, end - i - 1).toUInt(nullptr, 16)));
            i = end - 1;
            break;
        }
        default:
            refuse(file, number,
                   QStringLiteral("неизвестная последовательность «\\%1» в значении %2")
                       .arg(e)
                       .arg(raw));
        }
    }
    if (quoted && !closed)
        refuse(file, number, QStringLiteral("в значении %1 нет закрывающей кавычки").arg(raw));
    if (quoted && !trimmedBlanks(QStringView(raw).mid(i)).isEmpty())
        refuse(file, number,
               QStringLiteral("после закрывающей кавычки в значении %1 ещё текст").arg(raw));
    return out;
}

QString warningAt(const QString& file, int line, const QString& what)
{
    return QStringLiteral("файл псевдонимов %1, строка %2: %3")
        .arg(QDir::toNativeSeparators(file))
        .arg(line)
        .arg(what);
}

} // namespace

const QStringList& sslModes()
{
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

// Returns nothing if the file or the alias's group does not exist, and throws on what it cannot
// accept. The form of each line is checked in the whole file, so a broken line in another alias's
// group is refused too; keys and values are examined only within this alias's groups. `warnings`
// may be null, and unknown keys are then skipped silently.
std::optional<AliasSettings> readAliasSettings(const QString& file, const QString& alias,
                                               QStringList* warnings)
{
    QFile in(file);
    if (!QFileInfo::exists(file))
        return std::nullopt;
    if (QFileInfo(file).isDir() || !in.open(QIODevice::ReadOnly))
        refuse(file, 0,
               QStringLiteral("файл не удаётся прочитать (%1)")
                   .arg(QFileInfo(file).isDir() ? QStringLiteral("это папка") : in.errorString()));
    const QStringList lines = fileLines(file, in.readAll());

    AliasSettings settings;
    bool found = false;
    int groupLine = 0;
    int caseOnlyLine = 0; // a group naming the alias in other letters' case
    QString caseOnlyName;
    QString group;
    bool inGroup = false;
    QHash<QString, int> seen; // key -> line, within the alias's groups
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        const ParsedLine line = parseLine(file, number, lines[i]);
        if (line.kind == ParsedLine::Kind::Group) {
            group = line.name;
            // The alias may have several groups of the same name: their keys add up, and groupLine
            // keeps the first header for the error about a missing path.
            inGroup = group == alias;
            if (inGroup && !found) {
                found = true;
                groupLine = number;
            }
            if (!inGroup && caseOnlyLine == 0 && group.compare(alias, Qt::CaseInsensitive) == 0) {
                caseOnlyLine = number;
                caseOnlyName = group;
            }
            continue;
        }
        if (line.kind != ParsedLine::Kind::Key || !inGroup)
            continue;
        // A known name in other case, such as "Path", is refused. Any other unknown name only
        // warns, and its value is not decoded, so it may have any form after the equals sign.
        if (!knownKeys.contains(line.name)) {
            if (knownKeys.contains(line.name.toLower()))
                refuse(file, number,
                       QStringLiteral("ключ «%1» пишется строчными буквами: %2")
                           .arg(line.name, line.name.toLower()));
            if (warnings)
                warnings->append(
                    warningAt(file, number,
                              QStringLiteral("неизвестный ключ «%1» в группе [%2] не учитывается")
                                  .arg(line.name, alias)));
            continue;
        }
        // `seen` is not reset at a header, so a key repeated in a second group of the same alias
        // is refused too.
        if (const auto before = seen.constFind(line.name); before != seen.constEnd())
            refuse(file, number,
                   QStringLiteral("ключ %1 группы [%2] уже задан в строке %3")
                       .arg(line.name, alias)
                       .arg(*before));
        seen.insert(line.name, number);
        const QString value = unquotedValue(file, number, line.value);
        if (line.name == QLatin1String("path")) {
            if (value.isEmpty())
                refuse(file, number, QStringLiteral("путь к папке пуст"));
            if (!value.startsWith(QLatin1Char('/')))
                refuse(file, number,
                       QStringLiteral("путь «%1» не полный: укажите путь к папке от корня, "
                                      "начиная с «/»")
                           .arg(value));
            // A raw zero byte was refused in fileLines(), but an escape such as \x0 can still
            // produce one, and it would end the path early in system calls.
            if (value.contains(QChar(0)))
                refuse(file, number, QStringLiteral("в пути есть нулевой символ"));
            settings.path = value;
        } else if (line.name == QLatin1String("driver")) {
            settings.driver = value;
        } else if (line.name == QLatin1String("host")) {
            settings.host = value;
        } else if (line.name == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // toInt() accepts a leading plus, so "+5432" has to be turned away separately.
            if (!ok || port < 1 || port > 65535 || value.startsWith(QLatin1Char('+')))
                refuse(file, number, QStringLiteral("порт «%1» не число от 1 до 65535").arg(value));
            settings.port = port;
        } else if (line.name == QLatin1String("database")) {
            settings.database = value;
        } else if (line.name == QLatin1String("user")) {
            settings.user = value;
        } else if (line.name == QLatin1String("sslmode")) {
            if (!sslModes().contains(value))
                refuse(file, number,
                       QStringLiteral("sslmode «%1» не из %2").arg(value, sslModes().join(u", ")));
            settings.sslmode = value;
        }
    }
    if (!found) {
        if (caseOnlyLine > 0)
            refuse(file, caseOnlyLine,
                   QStringLiteral("группа [%1] — не псевдоним «%2»: в псевдонимах различаются "
                                  "строчные и заглавные буквы, нужно [%2]")
                       .arg(caseOnlyName, alias));
        return std::nullopt;
    }
    // No driver, or "sqlite" in any case, means a database in a folder, which needs a path. Other
    // driver names pass without one and are not checked here.
    const bool embedded =
        settings.driver.isEmpty() ||
        settings.driver.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0;
    if (embedded && settings.path.isEmpty())
        refuse(file, groupLine, QStringLiteral("в группе [%1] нет ключа path").arg(alias));
    return settings;
}

namespace
{

// Writes the alias's settings as `keys` (key, value) in place of its settings named in
// `replaced`, keeping every other line, in a form readAliasSettings() reads back exactly: where
// the first replaced line stood, or else after the group's header.
QString writeAliasKeys(const QString& file, const QString& alias,
                       const QList<std::pair<QString, QString>>& keys, const QStringList& replaced)
{
    QStringList written;
    for (const auto& [key, value] : keys) {
        for (const QChar c : value) {
            // A line break would split the setting in two, since the file is read line by line;
            // this function writes no escapes for control characters and refuses them before it
            // touches the file.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return key == QLatin1String("path")
                           ? QStringLiteral("в пути к папке есть управляющий символ (перевод "
                                            "строки, табуляция и т. п.)")
                           : QStringLiteral("в значении %1 есть управляющий символ (перевод "
                                            "строки, табуляция и т. п.)")
                                 .arg(key);
        }
        QString quotedValue = value;
        // Backslashes go first; in the other order those added before quotes would be doubled. The
        // value a"b\c becomes a"b\\c and then a\"b\\c, which unquotedValue() turns back.
        quotedValue.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        quotedValue.replace(QLatin1Char('"'), QLatin1String("\\\""));
        written << QStringLiteral("%1=\"%2\"").arg(key, quotedValue);
    }

    QStringList lines;
    if (QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("не удаётся прочитать %1: %2").arg(file, in.errorString());
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(in.readAll());
        if (decoder.hasError())
            return QStringLiteral("файл %1 не в кодировке UTF-8; исправьте его").arg(file);
        lines = text.split(QLatin1Char('\n'));
        // The text is written back with a line feed added at the end, so without this each save
        // would add a blank line.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast(); // the end of the last line
    }

    // The new settings go in place of the alias's old ones; the old ones go.
    bool inGroup = false;
    int firstSetting = -1; // where the alias's first known setting stood
    int groupEnd = -1;     // the line after the alias's first group header
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = trimmedBlanks(lines[i]);
        if (text.startsWith(QLatin1Char('['))) {
            inGroup = text.endsWith(QLatin1Char(']')) &&
                      trimmedBlanks(QStringView(text).mid(1, text.size() - 2)) == alias;
            if (inGroup && groupEnd < 0)
                groupEnd = i + 1;
            continue;
        }
        // A commented-out setting stays: for "; path=/a" the name before the sign is "; path",
        // which is not in `replaced`.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (!inGroup || equals <= 0 ||
            !replaced.contains(trimmedBlanks(QStringView(text).left(equals))))
            continue;
        if (firstSetting < 0)
            firstSetting = i;
        // The next line moves into this place, so the index steps back before the loop raises it.
        // No removal happens before groupEnd or firstSetting, so both indexes stay valid.
        lines.removeAt(i--);
    }
    if (firstSetting >= 0) {
        for (qsizetype k = 0; k < written.size(); ++k)
            lines.insert(firstSetting + k, written[k]);
    } else if (groupEnd >= 0) {
        for (qsizetype k = 0; k < written.size(); ++k)
            lines.insert(groupEnd + k, written[k]);
    } else {
        if (!lines.isEmpty() && !trimmedBlanks(lines.back()).isEmpty())
            lines << QString();
        lines << QStringLiteral("[%1]").arg(alias) << written;
    }

    // QSaveFile writes to a temporary file and replaces the old one in commit(), which also
    // reports an earlier failed write. That is why the result of write() is not looked at, and why
    // a failure leaves the old file whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("не удаётся записать %1: %2").arg(file, out.errorString());
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        return QStringLiteral("не удаётся записать %1: %2").arg(file, out.errorString());
    return {};
}

} // namespace

// Removing the driver line is what makes the alias a folder again: readAliasSettings() treats a
// missing driver as the embedded database. Host, user and the like stay in the file.
QString writeAliasPath(const QString& file, const QString& alias, const QString& path)
{
    // The folder's alias is no server's any more; its other settings stay as written.
    return writeAliasKeys(file, alias, {{QStringLiteral("path"), path}},
                          {QStringLiteral("path"), QStringLiteral("driver")});
}

// Replaces all known keys, the path included, so a host, database, user or sslmode left empty in
// `server` disappears from the file instead of keeping its old value. A port of 0 or less counts
// as not set.
QString writeAliasServer(const QString& file, const QString& alias, const AliasSettings& server)
{
    QList<std::pair<QString, QString>> keys{{QStringLiteral("driver"), server.driver}};
    const auto add = [&keys](const char* key, const QString& value) {
        if (!value.isEmpty())
            keys.append({QLatin1String(key), value});
    };
    add("host", server.host);
    add("port", server.port > 0 ? QString::number(server.port) : QString());
    add("database", server.database);
    add("user", server.user);
    add("sslmode", server.sslmode);
    return writeAliasKeys(file, alias, keys, knownKeys);
}

} // namespace db
