#pragma once

#include <QString>

class QWidget;

namespace controls
{

// The program's error box: critical icon, title "Error", one button "&Cancel". Modal; it only
// informs.
void showErrorBox(QWidget* parent, const QString& text);

// The confirmation box: question icon, title "Confirm", buttons "&Yes" and "&No".
// True only for Yes.
bool confirm(QWidget* parent, const QString& text);

// The application's standard error box of the general error report: critical icon, the
// program's title "Личная карта", one button "OK"; the text is the error's own, unchanged.
void showErrorReport(QWidget* parent, const QString& text);

// While one lives, the general error report passes over `text`: what start-up has already
// said once in its own words is not said again by every window that meets it.
class ReportedOnce
{
public:
    explicit ReportedOnce(QString text);
    ~ReportedOnce();
    ReportedOnce(const ReportedOnce&) = delete;
    ReportedOnce& operator=(const ReportedOnce&) = delete;

private:
    QString previous_;
};

// The system's own message box: no owner window, application-modal, information icon, one
// button "OK".
void showSystemMessage(const QString& caption, const QString& text);

// The program's title, used where the platform would show the application's name.
QString applicationTitle();

} // namespace controls
