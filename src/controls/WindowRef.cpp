/*
 * Brings a window to the front or runs a dialog modally; a null pointer is ignored.
 */
#include "WindowRef.h"

#include "MessageBoxes.h"

#include <QDialog>

namespace controls
{

void showWindow(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool runModal(QDialog* dialog)
{
    if (!dialog)
        return false;
    if (dialog->isVisible()) {
        showErrorReport(dialog, QStringLiteral("Cannot make a visible window modal"));
        return false;
    }
    dialog->exec();
    return true;
}

} // namespace controls
