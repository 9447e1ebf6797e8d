#pragma once

#include "ReportResult.h"

#include <QAbstractTableModel>

namespace report
{

// A report's rows for the grid, read-only: values as the report gives them, numbers to the
// right, group titles and the total in bold across the row. A click on a column title sorts
// the records by it within their groups.
class ReportModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ReportModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setResult(ReportResult result);
    const ReportResult& result() const { return result_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    ReportResult result_;
};

} // namespace report
