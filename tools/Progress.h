#pragma once

#include <QElapsedTimer>
#include <QString>

// A progress bar on standard error for work that takes more than a second, drawn only when
// standard error is a terminal, and wiped when the work is done.
class Progress
{
public:
    Progress(const QString& label, qint64 total);
    ~Progress() { finish(); }
    void update(qint64 done);
    void finish();

private:
    QString label_;
    qint64 total_;
    bool terminal_;
    bool drawn_ = false;
    QElapsedTimer started_;
    qint64 lastDrawMs_ = 0;
};
