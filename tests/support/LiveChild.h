#pragma once

#include <QProcess>
#include <signal.h>

// Sends the signal only to a child that is still running: a finished QProcess reports pid 0,
// and kill(0, ...) would reach the test's whole process group (ctest and its callers too).
inline void signalLiveChild(const QProcess& process, int signal)
{
    const qint64 pid = process.processId();
    if (pid > 0 && process.state() == QProcess::Running)
        ::kill(pid_t(pid), signal);
}
