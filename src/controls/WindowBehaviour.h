#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QWidget;

namespace controls
{

// The title bars a window of the program has. None has a maximise box.
enum class TitleBar {
    SystemMenuAndMinimize, // system menu, minimise box and close box
    MinimizeOnly,          // minimise box only, no close box (Qt keeps the system menu)
};

// What every window of the program does alike, given once per window:
// - its title bar;
// - its activation handler, run each time it becomes the active window;
// - Esc presses the window's cancel button, and does nothing in a window without one;
// - Enter on a focused push button presses that button, not the window's default one;
// - closing it (its close box, or close()) runs its close handler and only hides it, so that
//   it keeps its state for the next showing. The main window ends the program itself.
// Handlers run under the general error report. The behaviour is a child of its window.
//
//     auto* behaviour = new controls::WindowBehaviour(this);
//     behaviour->onActivate(this, &TEditForm::FormActivate);
//     behaviour->onClose(this, &TEditForm::CloseBtnClick);
//     behaviour->setEscapeButton(ui_->ExitBtn);
class WindowBehaviour : public QObject
{
    Q_OBJECT
public:
    explicit WindowBehaviour(QWidget* window, TitleBar titleBar = TitleBar::SystemMenuAndMinimize);

    QWidget* window() const { return window_; }

    // Runs on QEvent::WindowActivate while the window is shown. Coming back from the window's
    // own message boxes and dialogs is not a new activation, and an activation that arrives
    // after the window was hidden again is stale: neither runs the handler.
    void onActivate(std::function<void()> handler) { activate_ = std::move(handler); }
    template <typename W> void onActivate(W* window, void (W::*handler)())
    {
        onActivate([window, handler] { (window->*handler)(); });
    }

    // Runs when the window is closed; the window is hidden afterwards whatever it raised.
    void onClose(std::function<void()> handler) { close_ = std::move(handler); }
    template <typename W> void onClose(W* window, void (W::*handler)())
    {
        onClose([window, handler] { (window->*handler)(); });
    }

    // The button Esc presses (a button of the cancel kind); none: Esc does nothing.
    void setEscapeButton(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> activate_;
    std::function<void()> close_;
    QPointer<QAbstractButton> escapeButton_;
    bool returningFromOwnWindow_ = false;
    bool closing_ = false;
};

} // namespace controls
