/*
 * Presents a report result to a table view. setResult replaces the whole result within a model
 * reset, and the view then reads sizes, cells and titles from result_. Sorting reorders result_
 * itself, so result() afterwards gives the rows in the order shown.
 */
#include "ReportModel.h"

#include <QFont>

namespace report
{

void ReportModel::setResult(ReportResult result)
{
    beginResetModel();
    result_ = std::move(result);
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : static_cast<int>(result_.rows.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(result_.columns.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ReportRow& row = result_.rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // A row with fewer values than there are columns gives an empty cell for the rest.
        const QVariant& value = row.values.value(index.column());
        return value.isNull() ? QVariant() : QVariant(value.toString());
    }
    case Qt::FontRole:
        if (row.kind != ReportRow::Kind::Record) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Group titles and totals stay on the left even when the column holds numbers.
        if (row.kind == ReportRow::Kind::Record &&
            result_.columns[index.column()].kind == ColumnKind::Number)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < result_.columns.size() ? result_.columns[section].title : QVariant();
    // Rows are numbered from 1: section 0 shows 1.
    return section + 1;
}

void ReportModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    result_.sortBy(column, order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace report
