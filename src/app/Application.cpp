#include "Application.h"

#include "controls/PasswordPrompt.h"
#include "controls/Pictures.h"
#include "controls/ProgramFont.h"
#include "controls/Translations.h"

#include <QApplication>

namespace app
{

void setUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("kartoteka"));
    QApplication::setApplicationVersion(QStringLiteral(KARTOTEKA_VERSION));
    // The desktop entry of the same name gives the running program its menu entry and icon.
    QGuiApplication::setDesktopFileName(controls::programIconName());
    QApplication::setWindowIcon(controls::programIcon());
    controls::useProgramFont();
    controls::useRussianTranslations();
    // A database server that wants a password asks for it in a dialog of the program's.
    controls::usePasswordDialog();
}

} // namespace app
