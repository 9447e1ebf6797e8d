#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace db
{

// What aliases.ini says of one alias. The file is read strictly: a line that cannot be read
// as written is refused with its file and line, never guessed at, because a path read wrongly
// would quietly open another, empty card index.
struct AliasSettings {
    QString driver; // empty: the embedded SQLite file in `path`
    QString path;   // the alias's directory, absolute
    QString host;
    int port = 0; // 0: the server's default
    QString database;
    QString user;
    QString sslmode;
};

// The values the sslmode setting may take.
const QStringList& sslModes();

// The settings of `alias` in the alias file `file`, or none when the file does not exist or
// does not name the alias. Throws db::Error naming the file and the line when the file cannot
// be read, is damaged, or names the alias in a way that cannot be read as written (a group
// differing only in case, an unquoted comma or semicolon, a relative path, a key given twice).
// Keys the engine does not know are ignored; each is described in `warnings`.
std::optional<AliasSettings> readAliasSettings(const QString& file, const QString& alias,
                                               QStringList* warnings = nullptr);

// Writes `path` as the alias's directory into the alias file, keeping every other line, in a
// form readAliasSettings() reads back exactly. Returns an empty string, or why it failed.
// The alias's driver goes too: it names the folder now.
QString writeAliasPath(const QString& file, const QString& alias, const QString& path);
// Writes the server settings (driver, host, port, database, user, sslmode; those left empty
// are not written) as the alias's, in place of its folder or earlier server. No password is
// ever written here.
QString writeAliasServer(const QString& file, const QString& alias, const AliasSettings& server);

} // namespace db
