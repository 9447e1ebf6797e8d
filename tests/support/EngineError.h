#pragma once

#include "db/Error.h"

#include <QString>
#include <functional>

// Runs `step` and returns the table engine's message, or "" when it raised none.
inline QString errorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const db::Error& error) {
        return error.text();
    }
    return {};
}
