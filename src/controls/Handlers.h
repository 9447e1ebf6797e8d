#pragma once

#include "ErrorReport.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <type_traits>

namespace controls
{

// The window whose general error report a handler of `receiver` shows: the receiver's own
// window for a widget, none otherwise.
inline QWidget* reportOwner(QObject* receiver)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget ? widget->window() : nullptr;
}

// Connects `signal` of `sender` to `handler` so that the handler always runs under the general
// error report: an error it raises ends it there and is shown in the receiver's window, and
// nothing reaches the event loop. The handler is a member function of `receiver` or any
// callable; it takes the signal's arguments, or none. The connection ends with the receiver.
//
//     controls::connectHandler(ui_->AddBtn, &QAbstractButton::clicked, this,
//                              &TTabbedNotebookDlg1::AddBtnClick);
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectHandler(Sender* sender, Signal signal, Receiver* receiver,
                                       Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](auto&&... args) {
        runReported(reportOwner(receiver), [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Receiver*, decltype(args)...>)
                    std::invoke(handler, receiver, std::forward<decltype(args)>(args)...);
                else
                    std::invoke(handler, receiver);
            } else {
                if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                    std::invoke(handler, std::forward<decltype(args)>(args)...);
                else
                    std::invoke(handler);
            }
        });
    });
}

} // namespace controls
