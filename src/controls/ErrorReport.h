#pragma once

#include "MessageBoxes.h"
#include "db/Error.h"

#include <exception>
#include <utility>

class QWidget;

namespace controls
{

// Runs one command step by step: an error raised by the table or graphics layer ends it at
// the failing step and is shown by the general error report; steps already done stay done.
// Returns false when the command ended with an error. No exception leaves this function.
template <typename Command> bool runReported(QWidget* parent, Command&& command) noexcept
{
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const db::Error& error) {
        showErrorReport(parent, error.text());
    } catch (const std::exception& error) {
        showErrorReport(parent, QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorReport(parent, QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace controls
