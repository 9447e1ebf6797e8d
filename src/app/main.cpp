#include "CommandLine.h"
#include "TForm1.h"
#include "Windows.h"
#include "controls/Pictures.h"
#include "controls/ProgramFont.h"
#include "controls/Translations.h"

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
    if (const auto refusal = app::unexpectedArguments(QApplication::arguments()))
        return answer(*refusal);
    QApplication::setApplicationName(QStringLiteral("kartoteka"));
    QApplication::setApplicationVersion(QStringLiteral(KARTOTEKA_VERSION));
    // The desktop entry of the same name gives the running program its menu entry and icon.
    QGuiApplication::setDesktopFileName(controls::programIconName());
    QApplication::setWindowIcon(controls::programIcon());
    controls::useProgramFont();
    controls::useRussianTranslations();

    app::Windows windows;
    windows.get<TForm1>()->show();
    return QApplication::exec();
}
