#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace app
{

// The program does its work without arguments; --help and --version are its only options.
// An answer is what to print and the exit code when the program is not to start.
struct CommandLineAnswer {
    QString output; // for the standard output
    QString error;  // for the standard error
    int exitCode = 0;
};

// --help or --version anywhere in the arguments (the program's name first). Read before the
// application object exists, so that both answer on a machine without a display.
std::optional<CommandLineAnswer> informationRequested(const QStringList& arguments);

// The arguments left once Qt has taken its own: any of them is refused.
std::optional<CommandLineAnswer> unexpectedArguments(const QStringList& arguments);

QString helpText();
QString versionText();

} // namespace app
