#pragma once

#include "db/Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace controls
{

// The rows of one cursor (a db::Table or db::Query) as a table model: one column for each
// visible field in field order, titled by its display label; rows read through the cursor in
// small blocks around what is asked for, and only a bounded number of them kept. It follows
// the cursor's row notices, so a view keeps its selection, scroll position and open editor
// when one row changes. When the cursor's rows were all read again (another program
// committed) the rows are laid out again in place: the cursor's row keeps its cells (an open
// editor, the current cell and the selection with it) wherever its place now is, and the
// model resets only when the cursor closes or opens.
//
// Rows are first read without counting the table: the model starts with the rows of its
// first block (exact when the table has fewer) and counts the rest when countRows() is
// called, which a grid does after it has painted its first rows; anything that needs a place
// beyond the rows read (the cursor's row elsewhere, a row notice) counts at once.
//
// While the cursor inserts a new row, that row stands in the model at its place (before the
// row that was current), showing the values typed so far. The current row shows its pending
// change. Editing a cell changes the cursor's current row (moving it there first); a value
// the cursor refuses makes setData return false and leaves the engine's message in
// lastError().
class CursorModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CursorModel(QObject* parent = nullptr);
    ~CursorModel() override;

    void setDataset(db::Dataset* cursor);
    // While deferred, the model has the cursor's columns but no rows: it neither counts nor
    // reads them and has no current row, and display settings changed meanwhile are taken
    // in once, when the columns are next asked for. Ending the deferral reads the rows.
    void deferRows(bool defer);
    // Counts the cursor's rows when only its first block is known yet, adding the rest after
    // it; whether that is still to be done.
    void countRows();
    bool countPending() const { return !counted_ && rowsLive(); }
    // Once counted, the model has the cursor learn where rows spread over the table stand, a
    // few reads at each turn of the event loop, so that jumps and searches later step over
    // short stretches only; whether that is still going on.
    bool learningPositions() const { return learning_; }
    db::Dataset* dataset() const { return dataset_; }

    // Field index of a column, -1 outside the columns; and back.
    int fieldAt(int column) const;
    int columnOf(int field) const;
    // The view row of the cursor's current row, -1 without one.
    int currentRow() const { return currentRow_; }
    // The cursor position shown in a view row; -1 for the new row being inserted.
    qint64 positionOf(int row) const;
    int rowOf(qint64 position) const;

    const QString& lastError() const { return lastError_; }
    // Rows read at a time, and kept at most: what the views show (as setRowsShown tells,
    // the tallest view) twice over and two blocks more, and never fewer than four blocks.
    static constexpr int blockRows = 64;
    int cacheLimit() const { return std::max(4 * blockRows, 2 * rowsShown_ + 2 * blockRows); }
    int cachedRows() const { return static_cast<int>(cache_.size()); }
    void setRowsShown(int rows) { rowsShown_ = std::max(rows, 0); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The cursor stands on another row (not sent when only the row's values changed).
    void currentRowMoved();
    // The cursor is about to close, or to read its rows again after another program's write.
    void datasetClosing();
    void rowsAboutToBeReadAgain();
    // The rows were read again and the cursor's row is no longer the one it stood on (it is
    // gone, or the rows followed a master): sent before the rows are laid out again, so that
    // a view lets go of an editor of the row that went.
    void currentRowGone();

private:
    void resetAll();
    void readAll();
    void readAgain();
    void setRowTotal(qint64 total);
    void startLearning();
    void learnSome();
    void syncColumns() const;
    void readColumns();
    void onDisplayChanged();
    void onRowInserted(qint64 rowid, qint64 position);
    void onRowRemoved(qint64 rowid, qint64 position);
    void onRowsAppended(qint64 position, qint64 count);
    void onRowChanged(qint64 rowid, qint64 position);
    void onStateChanged(db::Dataset::State state);
    void onCurrentChanged();
    const db::RowData* rowAt(qint64 position) const;
    void shiftCache(qint64 from, qint64 by);
    bool live() const;
    bool rowsLive() const { return live() && !rowsDeferred_; }

    QPointer<db::Dataset> dataset_;
    QList<QMetaObject::Connection> connections_;
    std::vector<int> columns_; // field index of each column
    bool rowsDeferred_ = false;
    bool columnsStale_ = false; // deferred: columns_ is to be read again when next asked for
    qint64 rows_ = 0;           // rows of the cursor, the new row not included
    bool counted_ = true;       // rows_ is the count; else the rows of the first block
    int rowsShown_ = 0;         // rows a view shows at once
    bool learning_ = false;     // a turn of learnSome is queued
    int insertRow_ = -1;        // view row of the new row while inserting
    int currentRow_ = -1;
    qint64 currentRowid_ = -1;
    mutable std::map<qint64, db::RowData> cache_; // by position
    // While a view hears of a row coming or going (between its "about to" and its "done"),
    // the store already holds the new rows: positions as they were are read from where those
    // rows are now.
    struct Transition {
        qint64 at;
        int by;
    };
    std::optional<Transition> transition_;
    mutable db::RowData scratch_;
    QString lastError_;
};

} // namespace controls
