/*
 * Holds one process-wide prompt, empty until a caller sets it, which askPassword calls; while it
 * is empty the answer is nullopt.
 */
#include "Password.h"

namespace db
{

namespace
{

PasswordPrompt& currentPrompt()
{
    static PasswordPrompt prompt;
    return prompt;
}

} // namespace

void setPasswordPrompt(PasswordPrompt prompt)
{
    currentPrompt() = std::move(prompt);
}

std::optional<QString> askPassword(const QString& question)
{
    if (!currentPrompt())
        return std::nullopt;
    return currentPrompt()(question);
}

} // namespace db
