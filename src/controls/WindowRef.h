#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace controls
{

// Shows a window modeless and brings it to the front; a shown window keeps its content.
void showWindow(QWidget* window);

// A window that another window shows but that is created after it at start-up: the owner of
// the windows fills the reference in as it creates them, before the message loop runs.
class WindowRef
{
public:
    WindowRef() : slot_(std::make_shared<QPointer<QWidget>>()) {}
    void set(QWidget* window) const { *slot_ = window; }
    QWidget* get() const { return slot_->data(); }
    void show() const { showWindow(get()); }

private:
    std::shared_ptr<QPointer<QWidget>> slot_;
};

} // namespace controls
