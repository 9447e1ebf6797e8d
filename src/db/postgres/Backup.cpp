/*
 * Makes a database copy by running pg_dump as a child process whose standard output is the
 * caller's descriptor. The program is located first, then started and polled until it ends or the
 * caller asks to stop. Failures on the way are thrown as Error; a normal return means pg_dump
 * exited with code 0.
 */
#include "Backup.h"

#include "Connection.h"
#include "db/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace db::postgres
{

namespace
{

// pg_dump on the PATH, or else the newest of the installed servers' own.
QString dumpProgram()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (!onPath.isEmpty())
        return onPath;
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, so 16 comes before 9, which text order would reverse; a name that is no
    // number counts as 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        const QString program = QStringLiteral("/usr/lib/postgresql/%1/bin/pg_dump").arg(version);
        if (QFileInfo(program).isExecutable())
            return program;
    }
    return {};
}

} // namespace

void dumpDatabase(const AliasSettings& settings, int fd, const std::function<bool()>& stop)
{
    const QString program = dumpProgram();
    if (program.isEmpty())
        throw Error(QStringLiteral("Копия не сделана: не найдена программа pg_dump (пакет "
                                   "postgresql-client)"));
    QProcess dump;
    dump.setProgram(program);
    // The database as one quoted connection string: a name from the alias file stays a name.
    dump.setArguments({QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                       QStringLiteral("--dbname=") + connectionString(settings)});
    // The copy goes to the file made for it, not to a name pg_dump would open again.
    dump.setChildProcessModifier([fd] {
        // Runs in the child before pg_dump starts; a failure must end the child with _exit,
        // without the parent's exit handlers.
        if (::dup2(fd, STDOUT_FILENO) < 0)
            ::_exit(127);
    });
    dump.setStandardInputFile(QProcess::nullDevice());
    dump.start();
    if (!dump.waitForStarted())
        throw Error(QStringLiteral("Копия не сделана: не удаётся запустить %1: %2")
                        .arg(program, dump.errorString()));
    while (!dump.waitForFinished(100)) {
        // waitForFinished also returns false for a process already ended, so without this check
        // the loop might not end.
        if (dump.state() != QProcess::Running)
            break;
        if (stop()) {
            const qint64 pid = dump.processId();
            // A pid of 0 would signal the program's own process group.
            if (pid > 0 && dump.state() == QProcess::Running)
                ::kill(pid_t(pid), SIGTERM);
            // Waits without limit, so pg_dump no longer writes to the descriptor when the caller
            // gets the exception.
            dump.waitForFinished(-1);
            throw Error(QStringLiteral("Копия не сделана: прервано"));
        }
    }
    const QString words = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        throw Error(QStringLiteral("Копия не сделана: pg_dump: %1")
                        .arg(words.isEmpty() ? dump.errorString() : words));
}

} // namespace db::postgres
