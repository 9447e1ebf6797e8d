#pragma once

#include "controls/BuiltOnShow.h"
#include "controls/WindowRef.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <vector>

namespace print
{
class ProgramPrinter;
}

namespace app
{

// The program's windows (the twenty it always had, then the T-2 form, the reports and the
// journal) and its one printer, alive for the whole run. The windows are created once, in a fixed
// order with the main window first, and destroyed in the reverse order; each window's creation
// handler runs (and reports its own errors) inside its constructor, so a failing one does not stop
// start-up. A window's cursors are made and opened then; its controls are made when it is first
// shown or reached through get(). An alias that cannot be opened is reported once, before any
// window is made, and the windows then start with their tables closed.
class Windows
{
public:
    Windows();
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Every window in the order of creation.
    const QList<QWidget*>& inCreationOrder() const { return order_; }

    // The current printer: the printer set-up changes it and the print window prints on it.
    print::ProgramPrinter& printer() const { return *printer_; }

    // The one window of a class with its controls made, e.g. windows.get<TEditForm>(); the
    // class must be one of them (the header of its window included where it is used).
    template <typename Window> Window* get() const { return controls::withWidgets(find<Window>()); }

private:
    template <typename Window> Window* find() const
    {
        for (QWidget* window : order_) {
            if (window->metaObject() == &Window::staticMetaObject)
                return static_cast<Window*>(window);
        }
        return nullptr;
    }

    template <typename Window, typename... Args> void create(Args&&... args);

    // Declared first so that it outlives every window that holds a reference to it.
    const std::unique_ptr<print::ProgramPrinter> printer_;
    std::vector<std::unique_ptr<QWidget>> owned_;
    QList<QWidget*> order_;

    // Windows created later than the windows that show or drive them.
    controls::WindowRef cardDialogRef_;
    controls::WindowRef otpuskRef_;
    controls::WindowRef nasnRef_;
};

} // namespace app
