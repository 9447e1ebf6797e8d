/*
 * Answers information requests on the command line before any GUI object exists, then creates the
 * windows and runs the event loop.
 */
#include "Application.h"
#include "CommandLine.h"
#include "TForm1.h"
#include "Windows.h"

#include <QApplication>
#include <cstdio>

namespace
{

int answer(const app::CommandLineAnswer& answer)
{
    std::fputs(answer.output.toLocal8Bit().constData(), stdout);
    std::fputs(answer.error.toLocal8Bit().constData(), stderr);
    return answer.exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto information = app::informationRequested(arguments))
        return answer(*information);

    QApplication application(argc, argv);
    // QApplication has removed the options it handles itself, so only the remaining arguments are
    // judged.
    if (const auto refusal = app::unexpectedArguments(QApplication::arguments()))
        return answer(*refusal);
    app::setUpApplication();

    // Declared after the application object so that the widgets are destroyed before it.
    app::Windows windows;
    windows.get<TForm1>()->show();
    return QApplication::exec();
}
