#pragma once

#include "ReportResult.h"

#include <QDate>
#include <functional>
#include <optional>

namespace db
{
class Database;
}

namespace report
{

enum class ReportKind {
    Staff,         // staff list by enterprise and post
    Birthdays,     // birthdays in a month, or in the next days
    Anniversaries, // round ages and round total service in a year
    Military,      // military registration
    Leave,         // leave in a period
    Appointments,  // appointments and transfers in a period
    MissingData,   // cards with missing data
};

struct ReportParameters {
    int factory = 0;     // Staff: an enterprise's number, 0 for all
    QString factoryName; // and its name, as the parameters line shows it
    int month = 1;       // Birthdays: the month, unless nextDays is given
    int nextDays = 0;    // Birthdays: the days from `today` on, 0 for the month
    int year = 2000;     // Birthdays (the age reached), Anniversaries
    QDate today;         // Birthdays over the next days
    QDate from, to;      // Leave, Appointments: the period, both days included
};

// The reports in the order the window offers them, with their titles.
struct ReportInfo {
    ReportKind kind;
    QString title;
};
const QList<ReportInfo>& allReports();
QString reportTitle(ReportKind kind);

// The title of the last group of a report listing rows whose date does not read as a date.
QString unrecognisedDateGroup();

// Told how many rows are read so far; false cancels the report.
using ReportProgress = std::function<bool(qint64 read)>;

// Runs one report: one query over the tables as they are, every value bound, then the rows
// read are grouped and counted. Nothing when it was cancelled; the engine's message as a
// db::Error when the query fails.
std::optional<ReportResult> runReport(db::Database& database, ReportKind kind,
                                      const ReportParameters& parameters,
                                      const ReportProgress& progress = {});

} // namespace report
