#pragma once

#include <QDate>

class QPrinter;

namespace report
{

struct ReportResult;

// Prints a report as a ruled table: on the first page its title, parameters and the date of
// printing; on every page the column titles and, at the foot, "Страница N из M". Columns
// share the page's width in proportion to their widths; a text too long for its cell is cut
// with an ellipsis. Group titles and the total run across the whole row, in bold.
// Returns false when the printer could not be started.
bool printReport(const ReportResult& result, QPrinter& printer, const QDate& printed);

} // namespace report
