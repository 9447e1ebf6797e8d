#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;
class QWindow;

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
// - where asked, the size it is laid out with is its outer size, frame and title bar included.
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

    // The size the window has when it is first shown (its layout's) is its outer size: the
    // window manager's frame and title bar are taken from it, and the client area is what
    // remains. The frame is known only once the window manager has framed the window, so the
    // client area is set again whenever the frame's margins change; a window of fixed size
    // stays fixed, one the user may resize keeps the size the user gave it otherwise. Without
    // this the laid-out size is the client area, and the frame comes on top of it.
    void setOuterSizeFromLayout() { outerFromLayout_ = true; }
    // The outer size taken, once the window was first shown.
    std::optional<QSize> outerSize() const { return outer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitIntoOuterSize();

    QWidget* window_;
    std::function<void()> activate_;
    std::function<void()> close_;
    QPointer<QAbstractButton> escapeButton_;
    bool returningFromOwnWindow_ = false;
    bool closing_ = false;
    bool outerFromLayout_ = false;
    std::optional<QSize> outer_;
    bool fixedSize_ = false;
    std::optional<QMargins> fittedFor_; // the frame margins the client area was last set for
    QPointer<QWindow> watchedHandle_;
};

// The client area of a window whose outer size is `outer` in a frame of `frame` margins.
QSize clientSizeWithin(QSize outer, QMargins frame);

} // namespace controls
