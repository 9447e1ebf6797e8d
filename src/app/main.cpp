#include "TForm1.h"
#include "Windows.h"
#include "controls/ProgramFont.h"
#include "controls/Translations.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kartoteka"));
    controls::useProgramFont();
    controls::useRussianTranslations();

    app::Windows windows;
    windows.get<TForm1>()->show();
    return QApplication::exec();
}
