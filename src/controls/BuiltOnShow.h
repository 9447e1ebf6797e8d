#pragma once

#include <QWidget>

namespace controls
{

// The widgets of a window that waits for its first showing to make them (its .ui tree, grids,
// pictures). The window's data side (its cursors, opened by its creation handler) exists from
// construction; the widgets are made the first time the window is shown, or earlier when a
// command reaches for them.
class WidgetsOnDemand
{
public:
    virtual ~WidgetsOnDemand() = default;

    bool widgetsBuilt() const { return built_; }
    // Makes the widgets unless they exist. Every accessor of a window's controls calls it, so
    // that a command touching a control before the first showing finds it made.
    void buildWidgets() const
    {
        if (built_)
            return;
        built_ = true;
        const_cast<WidgetsOnDemand*>(this)->makeWidgets();
    }

protected:
    // Builds the controls from the layout, binds them to the cursors and connects their
    // handlers; runs once.
    virtual void makeWidgets() = 0;

private:
    mutable bool built_ = false;
};

// Builds the widgets of `window` if it makes them on demand, and gives it back: for whoever
// reaches into a window's controls from outside (findChild and the like).
template <typename Window> Window* withWidgets(Window* window)
{
    if (const auto* lazy = dynamic_cast<const WidgetsOnDemand*>(window))
        lazy->buildWidgets();
    return window;
}

// A window class of the program over the Qt window class `Base` (QWidget, QDialog) that makes
// its widgets on its first showing:
//
//     class TDelForm : public controls::BuiltOnShow<QWidget>
//     {
//         void makeWidgets() override;   // setupUi, grid bindings, connections
//         Ui::TDelForm* ui() const { buildWidgets(); return ui_.get(); }
//     };
template <typename Base> class BuiltOnShow : public Base, public WidgetsOnDemand
{
public:
    using Base::Base;

    void setVisible(bool visible) override
    {
        if (visible)
            buildWidgets();
        Base::setVisible(visible);
    }
};

} // namespace controls
