#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace controls
{

namespace
{

// The texts are the program's or the engine's own words, never markup.
void prepare(QMessageBox& box, const QString& title, const QString& text)
{
    box.setWindowTitle(title);
    // Only the main window's own close ends the program. A box without an owner window, or
    // one shown while no window of the program is active, is otherwise a window of its own
    // for Qt, and closing it would end the program as its last window.
    box.setAttribute(Qt::WA_QuitOnClose, false);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

} // namespace

void showErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    prepare(box, QStringLiteral("Error"), text);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("&Cancel"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
    box.exec();
}

bool confirm(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    prepare(box, QStringLiteral("Confirm"), text);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    yes->setText(QStringLiteral("&Yes"));
    QPushButton* no = box.addButton(QMessageBox::No);
    no->setText(QStringLiteral("&No"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

namespace
{

QString& reportedOnce()
{
    static QString text;
    return text;
}

} // namespace

ReportedOnce::ReportedOnce(QString text) : previous_(std::exchange(reportedOnce(), std::move(text)))
{
}

ReportedOnce::~ReportedOnce()
{
    reportedOnce() = previous_;
}

void showErrorReport(QWidget* parent, const QString& text)
{
    if (!reportedOnce().isEmpty() && text == reportedOnce())
        return;
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Critical);
    prepare(box, applicationTitle(), text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(ok);
    box.exec();
}

void showSystemMessage(const QString& caption, const QString& text)
{
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Information);
    prepare(box, caption, text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(ok);
    box.exec();
}

QString applicationTitle()
{
    return QStringLiteral("Личная карта");
}

} // namespace controls
