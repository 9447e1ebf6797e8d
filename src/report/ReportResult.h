#pragma once

#include "controls/TableExport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <vector>

namespace report
{

using ColumnKind = controls::TableColumn::Kind;

// One row of a report: a listed record, or a line of its own across the whole row (a
// group's title with its count, the total) whose text stands in the first value.
struct ReportRow {
    enum class Kind { Record, Group, Total };
    Kind kind = Kind::Record;
    QVariantList values;
};

// What a report found, as the grid shows it, the printer prints it and a save writes it.
struct ReportResult {
    QString title;
    QString parameters; // the parameters as a line of text
    QList<controls::TableColumn> columns;
    std::vector<ReportRow> rows;

    qint64 records() const;
    // The rows as a save writes them.
    std::unique_ptr<controls::TableRows> tableRows() const;
    // Sorts the records by a column, each group's records among themselves: titles, totals
    // and the records' groups stay where they are. Numbers and dates in their order (a text
    // that is no date after every date), texts in the alphabet's order.
    void sortBy(int column, Qt::SortOrder order);
};

// The distinct texts of many, each kept once, and their order in the alphabet (letter case
// ignored): sorting by a text's rank costs a comparison of numbers, not of texts.
class TextRanks
{
public:
    // The number of a text among the distinct ones, the same for equal texts.
    int add(const QString& text);
    const QString& text(int id) const { return texts_[static_cast<std::size_t>(id)]; }
    // Ranks by number, once every text is added: blank first, then in the alphabet's order.
    std::vector<int> ranks() const;

private:
    QHash<QString, int> ids_;
    std::vector<QString> texts_;
};

} // namespace report
