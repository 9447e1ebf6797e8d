#pragma once

namespace app
{

// What the program sets on the application before it creates its windows: its name and
// version, its desktop entry and icon, the program's font and the Russian translations of
// Qt's own texts. The QApplication must exist.
void setUpApplication();

} // namespace app
