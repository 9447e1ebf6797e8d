/*
 * Prints a report as a ruled table on as many pages as its rows need. Sizes are measured first in
 * the printer's own pixels, and from them come the column edges, the rows that fit on a page and
 * the page count, which the footer needs before the first page is drawn. The page loop then draws
 * the rows through one running index, with the report's heading on the first page only.
 */
#include "ReportPrint.h"

#include "ReportResult.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace report
{

namespace
{

QString cellText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

bool printReport(const ReportResult& result, QPrinter& printer, const QDate& printed)
{
    QPainter painter;
    // The one failure reported to the caller: painting could not be started on the printer.
    if (!painter.begin(&printer))
        return false;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the corner of the printable area, so only the size of the page
    // rectangle is kept.
    const QRectF area(0, 0, page.width(), page.height());

    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(8);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(12);
    heading.setBold(true);
    painter.setFont(body);
    // Measured for the printer, not the screen, so that text heights agree with the pixels of the
    // page.
    const QFontMetricsF metrics(body, &printer);
    const double padding = metrics.averageCharWidth() / 2;
    const double rowHeight = metrics.height() * 1.4;

    // Column edges across the page, in proportion to the columns' widths.
    int totalWidth = 0;
    for (const auto& column : result.columns)
        totalWidth += std::max(column.width, 1);
    // Holds one edge more than there are columns; column c runs from edges[c] to edges[c + 1]. A
    // width below 1 counts as 1: widths 10, 0 and 30 on a page 410 wide total 41 and give the
    // edges 0, 100, 110 and 410.
    std::vector<double> edges{area.left()};
    for (const auto& column : result.columns)
        edges.push_back(edges.back() + area.width() * std::max(column.width, 1) / totalWidth);

    const QFontMetricsF headingMetrics(heading, &printer);
    // Must equal the steps by which y moves under the heading below: 1.5 heading lines, then 1.2
    // and 1.3 body lines, which make the 2.5 here.
    const double titleHeight = headingMetrics.height() * 1.5 + metrics.height() * 2.5;
    const double footHeight = metrics.height() * 2;
    // Titles go on to a second line where their column is narrow.
    const double headerHeight = metrics.height() * 2.6;
    const double rowsArea = area.height() - footHeight - headerHeight;
    // At least one row a page, however small the paper; a zero pageRows would divide by zero in
    // the page count.
    const int firstPageRows = std::max(1, static_cast<int>((rowsArea - titleHeight) / rowHeight));
    const int pageRows = std::max(1, static_cast<int>(rowsArea / rowHeight));
    const auto rowCount = static_cast<qint64>(result.rows.size());
    // Rounds up the pages after the first. With 40 rows on the first page and 45 on the others,
    // 100 rows give 1 + (60 + 44) / 45 = 3 pages, of 40, 45 and 15 rows. An empty report still
    // gets one page with its titles.
    const qint64 pages =
        rowCount <= firstPageRows ? 1 : 1 + (rowCount - firstPageRows + pageRows - 1) / pageRows;

    // Cuts the text to the cell with an ellipsis, measured in the painter's current font, so the
    // caller must set the font first.
    const auto drawCell = [&](const QRectF& cell, const QString& text, int flags) {
        painter.drawRect(cell);
        const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
        const QString shown =
            QFontMetricsF(painter.font(), &printer).elidedText(text, Qt::ElideRight, inner.width());
        painter.drawText(inner, flags | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };

    qint64 next = 0;
    for (qint64 number = 1; number <= pages; ++number) {
        // The painter starts on the first page, so a new one is asked for only from the second on.
        if (number > 1)
            printer.newPage();
        double y = area.top();
        if (number == 1) {
            painter.setFont(heading);
            painter.drawText(QRectF(area.left(), y, area.width(), headingMetrics.height()),
                             Qt::AlignLeft | Qt::TextSingleLine, result.title);
            y += headingMetrics.height() * 1.5;
            painter.setFont(body);
            painter.drawText(QRectF(area.left(), y, area.width(), metrics.height()),
                             Qt::AlignLeft | Qt::TextSingleLine, result.parameters);
            y += metrics.height() * 1.2;
            painter.drawText(
                QRectF(area.left(), y, area.width(), metrics.height()),
                Qt::AlignLeft | Qt::TextSingleLine,
                QStringLiteral("Дата: %1").arg(printed.toString(QStringLiteral("dd.MM.yyyy"))));
            y += metrics.height() * 1.3;
        }
        // The column titles on every page.
        painter.setFont(bold);
        for (qsizetype c = 0; c < result.columns.size(); ++c) {
            const QRectF cell(edges[c], y, edges[c + 1] - edges[c], headerHeight);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(padding, 0, -padding, 0),
                             Qt::AlignCenter | Qt::TextWordWrap, result.columns[c].title);
        }
        y += headerHeight;
        const int room = number == 1 ? firstPageRows : pageRows;
        // The index next carries on from page to page, while i counts the rows of this page alone.
        for (int i = 0; i < room && next < rowCount; ++i, ++next) {
            const ReportRow& row = result.rows[static_cast<std::size_t>(next)];
            if (row.kind != ReportRow::Kind::Record) {
                painter.setFont(bold);
                // A group title or total is one cell across all columns and takes only the row's
                // first value.
                drawCell(QRectF(edges.front(), y, edges.back() - edges.front(), rowHeight),
                         cellText(row.values.value(0)), Qt::AlignLeft);
            } else {
                painter.setFont(body);
                for (qsizetype c = 0; c < result.columns.size(); ++c) {
                    const bool number = result.columns[c].kind == ColumnKind::Number;
                    drawCell(QRectF(edges[c], y, edges[c + 1] - edges[c], rowHeight),
                             cellText(row.values.value(c)),
                             number ? Qt::AlignRight : Qt::AlignLeft);
                }
            }
            y += rowHeight;
        }
        painter.setFont(body);
        // Placed in the last line of the page, within the two lines kept free as footHeight.
        painter.drawText(
            QRectF(area.left(), area.bottom() - metrics.height(), area.width(), metrics.height()),
            Qt::AlignHCenter | Qt::TextSingleLine,
            QStringLiteral("Страница %1 из %2").arg(number).arg(pages));
    }
    painter.end();
    return true;
}

} // namespace report
