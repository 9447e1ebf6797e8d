#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class QDialog;

namespace controls
{

// Shows a window modeless and brings it to the front; a shown window keeps its content.
void showWindow(QWidget* window);

// Runs a dialog modally: the other windows take no input until it closes. A dialog already
// shown cannot be made modal: that is refused with the general error report "Cannot make a
// visible window modal" and the dialog stays shown as it was. True when it ran.
bool runModal(QDialog* dialog);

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
