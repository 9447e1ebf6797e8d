#pragma once

namespace controls
{

// Qt's own dialogs (open file, print, page set-up) speak Russian like the rest of the program,
// whatever the machine's locale. Called once after QApplication exists.
void useRussianTranslations();

} // namespace controls
