#pragma once

#include <QString>
#include <optional>

namespace controls
{

// The program's answer when a database server asks for a password: a modal dialog "Пароль"
// with the question and an edit box that shows only dots. The password goes to the one
// connection that asked and is not kept; none when the user cancels or gives none.
std::optional<QString> askPasswordInDialog(const QString& question);

// Makes the dialog the table engine's way of asking for a server's password.
void usePasswordDialog();

} // namespace controls
