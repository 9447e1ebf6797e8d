#include "WindowBehaviour.h"

#include "ErrorReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace controls
{

namespace
{

Qt::WindowFlags titleBarFlags(const QWidget* window, TitleBar titleBar)
{
    const Qt::WindowType type = window->windowType() == Qt::Dialog ? Qt::Dialog : Qt::Window;
    Qt::WindowFlags flags =
        type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    if (titleBar == TitleBar::SystemMenuAndMinimize)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

bool belongsTo(const QWidget* window, const QWidget* owner)
{
    for (const QWidget* w = window; w; w = w->parentWidget()) {
        if (w == owner)
            return true;
    }
    return false;
}

} // namespace

QSize clientSizeWithin(QSize outer, QMargins frame)
{
    return QSize(std::max(1, outer.width() - frame.left() - frame.right()),
                 std::max(1, outer.height() - frame.top() - frame.bottom()));
}

WindowBehaviour::WindowBehaviour(QWidget* window, TitleBar titleBar)
    : QObject(window), window_(window)
{
    setObjectName(QStringLiteral("WindowBehaviour"));
    window->setWindowFlags(titleBarFlags(window, titleBar));
    // Closing a window hides it; only the main window's own close ends the program.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->installEventFilter(this);
}

void WindowBehaviour::setEscapeButton(QAbstractButton* button)
{
    escapeButton_ = button;
}

void WindowBehaviour::fitIntoOuterSize()
{
    if (!outer_)
        return;
    const QWindow* handle = window_->windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    if (fittedFor_ == frame)
        return; // a size the user gave a resizable window meanwhile stays
    fittedFor_ = frame;
    const QSize client = clientSizeWithin(*outer_, frame);
    if (fixedSize_)
        window_->setFixedSize(client);
    else
        window_->resize(client);
}

bool WindowBehaviour::eventFilter(QObject* watched, QEvent* event)
{
    if (outer_ && watched == window_->windowHandle()) {
        // The window manager frames the window before it maps it: by the time the window is
        // exposed (or moved by the framing) its frame's margins are known.
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move)
            fitIntoOuterSize();
        return QObject::eventFilter(watched, event);
    }
    if (watched != window_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        returningFromOwnWindow_ = false;
        if (outerFromLayout_ && !outer_) {
            outer_ = window_->size();
            fixedSize_ = window_->minimumSize() == window_->maximumSize();
        }
        if (outer_ && window_->windowHandle() && window_->windowHandle() != watchedHandle_) {
            watchedHandle_ = window_->windowHandle();
            watchedHandle_->installEventFilter(this);
        }
        fitIntoOuterSize();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window manager frames a window after it is shown, and moves it as it does.
        fitIntoOuterSize();
        break;
    case QEvent::WindowDeactivate: {
        // Our own message boxes and dialogs take the activation for a moment; coming back
        // from them is not a new activation. Otherwise a table that cannot be opened would be
        // reported again each time its report is closed.
        const QWidget* next = QApplication::activeModalWidget();
        if (!next || next == window_)
            next = QApplication::activeWindow();
        returningFromOwnWindow_ = next && next != window_ && belongsTo(next, window_);
        break;
    }
    case QEvent::WindowActivate:
        if (std::exchange(returningFromOwnWindow_, false))
            break;
        // An activation that arrives after the window was closed again is stale.
        if (activate_ && window_->isVisible())
            runReported(window_, activate_);
        break;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter on a focused button presses that button, as Space does; left to the
            // window, it would press the default button (Add) or the window's OK instead.
            auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
            if (focused && focused->window() == window_ &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (focused->isEnabled() && focused->isVisible())
                    focused->click();
                return true;
            }
            break;
        }
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            break;
        if (escapeButton_ && escapeButton_->isEnabled() && escapeButton_->isVisible())
            escapeButton_->click();
        // A dialog would otherwise hide itself without running its exit command.
        return escapeButton_ || qobject_cast<QDialog*>(window_);
    }
    case QEvent::Close:
        if (close_ && !closing_) {
            const QScopedValueRollback<bool> guard(closing_, true);
            runReported(window_, close_);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace controls
