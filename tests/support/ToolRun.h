#pragma once

#include <QString>
#include <QStringList>

// A finished run of a command-line program: its exit status (-1 when it crashed or did not
// end within two minutes) and what it wrote.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString& program, const QStringList& args);
// The run as a test's failure message shows it.
QString describe(const ToolRun& run);
