#pragma once

#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// Where a benchmark keeps its cards: the alias "s" of this process (and of the processes it
// starts) names them through an aliases.ini of the benchmark's own.

// Points the alias "s" at `directory`, through an aliases.ini under `configRoot`.
inline void useAlias(const QString& configRoot, const QString& directory)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configRoot));
    QSettings(configRoot + QStringLiteral("/kartoteka/aliases.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("s/path"), directory);
}

// The folder given as the second argument (kept between runs), else one in `temporary`;
// the alias "s" names it from here on.
inline QString benchDirectory(const QTemporaryDir& temporary, int argc, char** argv)
{
    const QString directory =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path() + QStringLiteral("/s");
    useAlias(temporary.path() + QStringLiteral("/config"), directory);
    return directory;
}
