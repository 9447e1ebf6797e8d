/*
 * Builds a modal password dialog on the stack, runs it and turns its outcome into an optional
 * string; usePasswordDialog hands that function to the db layer as its password prompt.
 */
#include "PasswordPrompt.h"

#include "db/Password.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace controls
{

std::optional<QString> askPasswordInDialog(const QString& question)
{
    // With no active window the parent is null and the dialog stands alone. The widgets below are
    // its children and are destroyed with it.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowTitle(QStringLiteral("Пароль"));
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(question, &dialog);
    label->setWordWrap(true);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("PasswordEdit"));
    edit->setEchoMode(QLineEdit::Password);
    // Nothing typed here is offered to other programs or kept for undo.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    edit->setFocus();
    const bool given = dialog.exec() == QDialog::Accepted;
    QString password = edit->text();
    edit->clear();
    // OK on an empty edit counts as a cancel, so a caller that gets a value never gets an empty
    // password.
    if (!given || password.isEmpty())
        return std::nullopt;
    return password;
}

void usePasswordDialog()
{
    db::setPasswordPrompt(&askPasswordInDialog);
}

} // namespace controls
