#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace db
{

// Asks the user for the password a database server wants, with `question` saying whose; none
// when the user declines. The program answers with a masked dialog, the tool with a prompt
// that does not echo. The password is used for the one connection and never kept, written or
// logged.
using PasswordPrompt = std::function<std::optional<QString>(const QString& question)>;

// Sets who asks; without one, a server that wants a password is refused with its message.
void setPasswordPrompt(PasswordPrompt prompt);
std::optional<QString> askPassword(const QString& question);

} // namespace db
