/*
 * Presents the rows of a database cursor to Qt views as a table, reading them in blocks on demand
 * and turning the cursor's notices into the matching model signals. Cells come from data(), which
 * takes a pending change from the cursor itself and stored rows from rowAt() and its cache, keyed
 * by cursor position. View rows and positions differ by one below a row being inserted;
 * positionOf() and rowOf() convert between them. The row total, the new row's place and the cache
 * describe one layout and must agree whenever a view can ask. A notice that doesn't fit the known
 * rows ends in resetAll().
 */
#include "CursorModel.h"

#include "db/Error.h"

#include <algorithm>
#include <limits>

namespace controls
{

namespace
{

QString shown(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

} // namespace

CursorModel::CursorModel(QObject* parent) : QAbstractTableModel(parent) {}

CursorModel::~CursorModel() = default;

// dataset_ is a QPointer, so a destroyed cursor counts as not live, just like a closed one.
bool CursorModel::live() const
{
    return dataset_ && dataset_->Active();
}

void CursorModel::setDataset(db::Dataset* cursor)
{
    // Setting the same cursor again must not reset the views, which would lose their place.
    if (cursor == dataset_)
        return;
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataset_ = cursor;
    if (cursor) {
        using D = db::Dataset;
        // The handles are kept so that a later setDataset can cut exactly these connections and
        // leave other listeners of the old cursor alone.
        connections_ << connect(cursor, &D::aboutToClose, this, &CursorModel::datasetClosing)
                     << connect(cursor, &D::aboutToReadAgain, this,
                                &CursorModel::rowsAboutToBeReadAgain)
                     << connect(cursor, &D::activeChanged, this, &CursorModel::resetAll)
                     << connect(cursor, &D::rowsReset, this, &CursorModel::readAgain)
                     << connect(cursor, &D::displayChanged, this, &CursorModel::onDisplayChanged)
                     << connect(cursor, &D::rowInserted, this, &CursorModel::onRowInserted)
                     << connect(cursor, &D::rowsAppended, this, &CursorModel::onRowsAppended)
                     << connect(cursor, &D::rowRemoved, this, &CursorModel::onRowRemoved)
                     << connect(cursor, &D::rowChanged, this, &CursorModel::onRowChanged)
                     << connect(cursor, &D::stateChanged, this, &CursorModel::onStateChanged)
                     << connect(cursor, &D::currentChanged, this, &CursorModel::onCurrentChanged)
                     << connect(cursor, &QObject::destroyed, this, [this] {
                            // When destroyed is sent, the Dataset part of the object is already
                            // gone. So the handler clears the model's own state and asks the
                            // cursor nothing, which rules out going through readAll.
                            beginResetModel();
                            dataset_ = nullptr;
                            cache_.clear();
                            columns_.clear();
                            rows_ = 0;
                            insertRow_ = currentRow_ = -1;
                            endResetModel();
                        });
    }
    resetAll();
}

void CursorModel::deferRows(bool defer)
{
    if (defer == rowsDeferred_)
        return;
    rowsDeferred_ = defer;
    // Serves both directions. When deferral starts, rowsLive() is false while live() still holds,
    // so readAll keeps the columns and drops the rows; when it ends, the rows are read.
    readAll();
}

void CursorModel::resetAll()
{
    // With columns already handed out, a view may be relying on them, so even a deferred model is
    // then reset at once.
    if (rowsDeferred_ && columns_.empty()) {
        // Nothing was read for a view yet: read when the columns are asked for.
        columnsStale_ = true;
        return;
    }
    readAll();
}

void CursorModel::readAll()
{
    // Cleared before any signal goes out: a view that asks for columnCount() during the reset
    // passes through syncColumns, which would otherwise start readAll again.
    columnsStale_ = false;
    beginResetModel();
    cache_.clear();
    columns_.clear();
    rows_ = 0;
    counted_ = true;
    insertRow_ = -1;
    currentRow_ = -1;
    currentRowid_ = -1;
    if (live())
        readColumns();
    if (rowsLive()) {
        try {
            // A count the cursor already has costs nothing, and the rows are then left to rowAt.
            // Without one, only the first block is read.
            if (const auto known = dataset_->KnownRowCount()) {
                rows_ = *known;
            } else {
                // The first rows, read without counting the table; the count comes later.
                auto first = dataset_->RowsAt(0, blockRows);
                // Asked a second time because reading the block may have told the cursor the
                // total. If not, a table of 200 rows starts with rows_ = 64 and counted_ false
                // until countRows runs.
                const auto told = dataset_->KnownRowCount();
                rows_ = told ? *told : static_cast<qint64>(first.size());
                counted_ = told.has_value();
                for (std::size_t i = 0; i < first.size(); ++i)
                    cache_.emplace(static_cast<qint64>(i), std::move(first[i]));
            }
            if (dataset_->state() == db::Dataset::State::Inserting) {
                const qint64 at = dataset_->CurrentPosition();
                // The new row may stand beyond the block read. With 64 rows known and a place of
                // 100, the table is counted so that the row isn't squeezed in at 64; a place of
                // exactly 64 fits directly after the last known row.
                if (!counted_ && at > rows_) {
                    rows_ = dataset_->RowCount();
                    counted_ = true;
                }
                insertRow_ = static_cast<int>(std::clamp<qint64>(at, 0, rows_));
            }
        } catch (const db::Error&) {
            rows_ = 0; // a table that cannot be read shows no rows
            counted_ = true;
            cache_.clear();
        }
    }
    endResetModel();
    // Has to follow endResetModel, since it emits change signals for rows that views must already
    // know. currentRow_ and currentRowid_ were set to -1 above, so any row found now is announced
    // as a move.
    onCurrentChanged();
    startLearning();
}

void CursorModel::startLearning()
{
    // learning_ lets at most one call wait in the event queue, however often this is called.
    // Positions are learned only once the total is known.
    if (learning_ || !counted_ || !rowsLive())
        return;
    learning_ = true;
    // Queued rather than called directly, so that painting and input get their turn between the
    // steps.
    QMetaObject::invokeMethod(this, &CursorModel::learnSome, Qt::QueuedConnection);
}

void CursorModel::learnSome()
{
    // Cleared first, or the startLearning call below would take this finished turn for one still
    // waiting. The cursor may have closed since the call was queued, hence the check that follows.
    learning_ = false;
    if (!rowsLive())
        return;
    bool more = false;
    try {
        more = dataset_->LearnPositions(32);
    } catch (const db::Error&) {
        return; // a locked file: learned on the next count
    }
    if (more)
        startLearning();
}

void CursorModel::countRows()
{
    if (counted_ || !rowsLive())
        return;
    qint64 total = 0;
    try {
        total = dataset_->RowCount();
    } catch (const db::Error&) {
        // counted_ stays false, so countPending() goes on reporting the count as outstanding.
        return; // counted again when next asked
    }
    // Set before the rows are announced, so that a view calling countRows() while handling the
    // insertion returns at once instead of counting again.
    counted_ = true;
    setRowTotal(total);
    startLearning();
}

void CursorModel::setRowTotal(qint64 total)
{
    // Rows come or go after the last one: the rows before, and a view's place in them, stay.
    const auto viewRows = [this](qint64 rows) {
        // Adds the row being inserted and caps the sum at what an int row number can hold. If both
        // totals lie above the cap, the view sees no difference and just rows_ is updated.
        return std::min<qint64>(rows + (insertRow_ >= 0 ? 1 : 0), std::numeric_limits<int>::max());
    };
    const qint64 before = viewRows(rows_);
    const qint64 after = viewRows(total);
    if (after > before) {
        // Going from 64 known rows to 200 announces rows 64 to 199, or 65 to 200 while a new row
        // is being inserted.
        beginInsertRows({}, static_cast<int>(before), static_cast<int>(after - 1));
        rows_ = total;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, static_cast<int>(after), static_cast<int>(before - 1));
        rows_ = total;
        // Entries at or beyond the new total belong to positions that no longer exist and must not
        // be served if the table grows again.
        for (auto it = cache_.lower_bound(total); it != cache_.end();)
            it = cache_.erase(it);
        endRemoveRows();
    } else {
        rows_ = total;
    }
}

void CursorModel::readAgain()
{
    // Another program committed (or the rows followed a master): any row may have changed,
    // come or gone. The cursor stands on its row again, found by its identity; the rows are
    // laid out again around it instead of being reset, so that a view's current cell,
    // selection and open editor stay on that row.
    if (!rowsLive() || columns_.empty() || insertRow_ >= 0 ||
        dataset_->state() == db::Dataset::State::Inserting) {
        // A new row has no stored identity to find it by, and without columns or live rows there
        // is no layout to preserve, so the model starts afresh.
        resetAll();
        return;
    }
    qint64 total = 0;
    qint64 position = -1;
    qint64 rowid = -1;
    // All reads come before the first change to the model, so a failure can still fall back to a
    // full reset with nothing half done.
    try {
        total = dataset_->RowCount();
        position = dataset_->CurrentPosition();
        if (position >= 0)
            rowid = dataset_->CurrentRow().rowid;
    } catch (const db::Error&) {
        resetAll();
        return;
    }
    counted_ = true;
    const int oldRow = currentRow_;
    // Compared by rowid, not by place: if the row at 5 was deleted, another row may now stand at
    // 5, and an open editor must not pass to it.
    const bool sameRow = oldRow >= 0 && rowid >= 0 && rowid == currentRowid_;
    if (oldRow >= 0 && !sameRow)
        emit currentRowGone();
    cache_.clear();
    // The count first where it grows, so that the cursor's new place is a row of the view;
    // where it shrinks, after the rows were laid out, so that no cell kept is in the rows cut.
    if (total > rows_)
        setRowTotal(total);
    const int rows = static_cast<int>(std::min<qint64>(total, std::numeric_limits<int>::max()));
    const int newRow = position >= 0 && position < rows ? static_cast<int>(position) : -1;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Gathered after layoutAboutToBeChanged because views and proxies may create persistent
    // indexes while handling that signal.
    const QModelIndexList kept = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(kept.size());
    // Only the cursor's row is known to be where it is found now; whatever else a view kept
    // (a row it was pressed on, about to be chosen) points at no row.
    for (const QModelIndex& index : kept) {
        // If the cursor's row went from 10 to 12, the index at row 10, column 3 becomes row 12,
        // column 3, while one kept on row 11 becomes invalid.
        const bool onRow = index.row() == oldRow && sameRow && newRow >= 0;
        moved << (onRow ? createIndex(newRow, index.column()) : QModelIndex());
    }
    changePersistentIndexList(kept, moved);
    // Set before layoutChanged so that listeners read the new place. If the cursor is on another
    // row, -1 stands until onCurrentChanged below finds it.
    currentRow_ = sameRow ? newRow : -1;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (total < rows_)
        setRowTotal(total);
    // An editor nobody typed into shows its row as it now is.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, static_cast<int>(columns_.size()) - 1));
    // For the same row, place and rowid already match here, so currentRowMoved is not sent even
    // though its position changed. A different row is announced.
    onCurrentChanged();
    startLearning();
}

void CursorModel::readColumns()
{
    columns_.clear();
    // Columns keep ascending field order, which the one-by-one comparison in onDisplayChanged
    // depends on.
    for (int i = 0; i < dataset_->FieldCount(); ++i) {
        if (dataset_->Fields(i).Visible())
            columns_.push_back(i);
    }
}

void CursorModel::onDisplayChanged()
{
    if (!live())
        return;
    if (rowsDeferred_) {
        // A window sets up its grid field by field before anyone looks at it: the columns are
        // read again once, when they are next asked for.
        columnsStale_ = true;
        return;
    }
    std::vector<int> wanted;
    for (int i = 0; i < dataset_->FieldCount(); ++i) {
        if (dataset_->Fields(i).Visible())
            wanted.push_back(i);
    }
    // Columns come and go one by one, so that the rows (and a view's place in them) stay.
    for (int c = static_cast<int>(columns_.size()) - 1; c >= 0; --c) {
        if (std::find(wanted.begin(), wanted.end(), columns_[c]) == wanted.end()) {
            beginRemoveColumns({}, c, c);
            columns_.erase(columns_.begin() + c);
            endRemoveColumns();
        }
    }
    for (int c = 0; c < static_cast<int>(wanted.size()); ++c) {
        // After the removals, columns_ holds nothing but wanted fields in the same order, so a
        // mismatch means wanted[c] is missing. With columns 0, 2, 5 and 0, 3, 5 wanted, the first
        // loop leaves 0, 5; at c = 1 field 3 is inserted before 5.
        if (c >= static_cast<int>(columns_.size()) || columns_[c] != wanted[c]) {
            beginInsertColumns({}, c, c);
            columns_.insert(columns_.begin() + c, wanted[c]);
            endInsertColumns();
        }
    }
    // Sent even if no column came or went, because a title may have changed.
    if (!columns_.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

void CursorModel::syncColumns() const
{
    // columnsStale_ is set only while rows are deferred, so this reads columns without touching
    // rows. It does reset the model from inside a const query, which is why callers sync before
    // they look at columns_.
    if (columnsStale_)
        const_cast<CursorModel*>(this)->readAll();
}

int CursorModel::fieldAt(int column) const
{
    syncColumns();
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return -1;
    return columns_[column];
}

int CursorModel::columnOf(int field) const
{
    syncColumns();
    const auto it = std::find(columns_.begin(), columns_.end(), field);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

// With the new row at view row 3, rows 0 to 2 are positions 0 to 2, row 3 has none and gives -1,
// and row 4 is position 3.
qint64 CursorModel::positionOf(int row) const
{
    if (insertRow_ < 0 || row < insertRow_)
        return row;
    if (row == insertRow_)
        return -1;
    return row - 1;
}

int CursorModel::rowOf(qint64 position) const
{
    if (position < 0)
        return -1;
    // The inverse of positionOf: with insertRow_ at 3, position 3 is shown in view row 4. No
    // position maps to the new row itself.
    if (insertRow_ >= 0 && position >= insertRow_)
        return static_cast<int>(position + 1);
    return static_cast<int>(position);
}

int CursorModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !live())
        return 0;
    const qint64 rows = rows_ + (insertRow_ >= 0 ? 1 : 0);
    return static_cast<int>(std::min<qint64>(rows, std::numeric_limits<int>::max()));
}

int CursorModel::columnCount(const QModelIndex& parent) const
{
    syncColumns();
    if (parent.isValid() || !live())
        return 0;
    return static_cast<int>(columns_.size());
}

// Returns the stored row at a position, or nullptr if it can't be read. The pointer leads into
// cache_ or scratch_ and may be invalid after the next call or row notice, so callers use it at
// once.
const db::RowData* CursorModel::rowAt(qint64 position) const
{
    auto found = cache_.find(position);
    if (found != cache_.end())
        return &found->second;
    // The cache still has the old numbering here, but the cursor has the new one. After an
    // insertion at 5, old position 5 is read from 6; after a removal at 5, old position 6 is read
    // from 5 and old 5 has nothing left to read.
    if (transition_) {
        qint64 now = position;
        if (transition_->by > 0 && position >= transition_->at)
            ++now;
        else if (transition_->by < 0 && position == transition_->at)
            return nullptr; // gone already
        else if (transition_->by < 0 && position > transition_->at)
            --now;
        try {
            auto rows = dataset_->RowsAt(now, 1);
            if (rows.empty())
                return nullptr;
            scratch_ = std::move(rows.front());
        } catch (const db::Error&) {
            return nullptr;
        }
        return &scratch_;
    }
    // Blocks start at multiples of blockRows, so neighbouring requests share one read: position
    // 130 loads 128 to 191.
    const qint64 start = position - position % blockRows;
    std::vector<db::RowData> rows;
    try {
        rows = dataset_->RowsAt(start, blockRows);
    } catch (const db::Error&) {
        return nullptr;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        cache_.insert_or_assign(start + static_cast<qint64>(i), std::move(rows[i]));
    // Keep the rows nearest to what is asked for.
    while (cache_.size() > static_cast<std::size_t>(cacheLimit())) {
        auto first = cache_.begin();
        auto last = std::prev(cache_.end());
        // Drops whichever end lies farther from the requested position. If that position is itself
        // the first key, its distance is 0 and the last entry goes, so the requested row survives.
        if (position - first->first > last->first - position)
            cache_.erase(first);
        else
            cache_.erase(last);
    }
    // Looked up again because the read may have returned fewer rows than the block, without the
    // one requested.
    found = cache_.find(position);
    return found == cache_.end() ? nullptr : &found->second;
}

QVariant CursorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !live() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int field = columns_[index.column()];
    if (role == Qt::TextAlignmentRole) {
        const bool number = dataset_->Fields(field).Def().isNumber();
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Values typed so far are held by the cursor, not in a stored row, so these rows bypass the
    // cache. The new row has no position to look up at all.
    const bool pending =
        index.row() == insertRow_ ||
        (index.row() == currentRow_ && dataset_->state() == db::Dataset::State::Editing);
    if (pending)
        return shown(dataset_->CurrentValue(field));
    const db::RowData* row = rowAt(positionOf(index.row()));
    return row ? shown(row->values.value(field)) : QVariant(QString());
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    syncColumns();
    if (!live())
        return {};
    if (orientation == Qt::Horizontal) {
        if (role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return {};
        return dataset_->Fields(columns_[section]).DisplayLabel();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole || section < 0 || section >= rowCount())
        return {};
    // The row indicator: the current row, being edited, or the new row.
    if (section != currentRow_)
        return QString();
    switch (dataset_->state()) {
    case db::Dataset::State::Inserting:
        return QStringLiteral("*");
    case db::Dataset::State::Editing:
        return QStringLiteral("I");
    default:
        return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags CursorModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !live())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (dataset_->CanModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool CursorModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Cleared on every attempt, so an empty text after a false result means that no engine message
    // belongs to it.
    lastError_.clear();
    if (role != Qt::EditRole || !index.isValid() || !live() || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    const int field = columns_[index.column()];
    try {
        // The cursor changes its current row only, so it has to stand on the edited row first. The
        // new row can't be reached by position and is refused here unless it is already current.
        if (index.row() != currentRow_) {
            const qint64 position = positionOf(index.row());
            if (position < 0 || !dataset_->MoveTo(position))
                return false;
        }
        dataset_->SetCurrentValue(field, value);
    } catch (const db::Error& error) {
        lastError_ = error.text();
        return false;
    }
    return true;
}

// Renumbers the cached rows from `from` upwards. They are all taken out before being put back, so
// shifted keys can't collide with ones not yet moved. When shifting down, the caller must have
// erased the entry just below `from`, since emplace would keep that old one.
void CursorModel::shiftCache(qint64 from, qint64 by)
{
    auto it = cache_.lower_bound(from);
    if (it == cache_.end())
        return;
    std::vector<std::pair<qint64, db::RowData>> moved;
    for (auto m = it; m != cache_.end(); ++m)
        moved.emplace_back(m->first + by, std::move(m->second));
    cache_.erase(it, cache_.end());
    for (auto& [at, row] : moved)
        cache_.emplace(at, std::move(row));
}

void CursorModel::onRowInserted(qint64, qint64 position)
{
    if (!rowsLive())
        return;
    if (!counted_) {
        // Only the first rows were read, so the cursor found no place for the row.
        readAgain();
        return;
    }
    // A position equal to rows_ is valid and means a row added at the end. Anything beyond shows
    // that the model and the cursor disagree.
    if (position < 0 || position > rows_) {
        resetAll();
        return;
    }
    // A row stored at or before the new row's place goes above it. With insertRow_ at 3 and
    // position 3, it takes view row 3 and the new row moves to 4, whereas rowOf(3) would put it
    // below.
    const bool beforeNew = insertRow_ >= 0 && position <= insertRow_;
    const int row = beforeNew ? static_cast<int>(position) : rowOf(position);
    // Covers just the "about to" signal, during which views still ask in old row numbers. It must
    // be gone before the cache is shifted, as positions then match the cursor again.
    transition_ = Transition{position, 1};
    beginInsertRows({}, row, row);
    transition_.reset();
    shiftCache(position, 1);
    ++rows_;
    if (beforeNew)
        ++insertRow_;
    if (currentRow_ >= row)
        ++currentRow_;
    endInsertRows();
}

void CursorModel::onRowsAppended(qint64 position, qint64 count)
{
    if (!rowsLive())
        return;
    if (!counted_) {
        // Only the first rows were read, so the cursor found no place for the row.
        readAgain();
        return;
    }
    // Only a plain addition after the last known row is handled in place; a gap, an overlap or a
    // new row in progress leads to a reset.
    if (position != rows_ || insertRow_ >= 0) {
        resetAll();
        return;
    }
    const qint64 last = std::min<qint64>(rows_ + count, std::numeric_limits<int>::max()) - 1;
    // Past the int limit the view can't show more rows, so only the total grows. Otherwise 5 rows
    // added to 100 are announced as 100 to 104, and the cache needs no shift because earlier
    // positions stay.
    if (last < rows_) {
        rows_ += count;
        return;
    }
    beginInsertRows({}, static_cast<int>(rows_), static_cast<int>(last));
    rows_ += count;
    endInsertRows();
}

void CursorModel::onRowRemoved(qint64, qint64 position)
{
    if (!rowsLive())
        return;
    if (!counted_) {
        // Only the first rows were read, so the cursor found no place for the row.
        readAgain();
        return;
    }
    if (position < 0 || position >= rows_) {
        resetAll();
        return;
    }
    const int row = rowOf(position);
    transition_ = Transition{position, -1};
    beginRemoveRows({}, row, row);
    transition_.reset();
    // The removed row's entry has to go first, since shiftCache then moves the next row to this
    // very key.
    cache_.erase(position);
    shiftCache(position + 1, -1);
    --rows_;
    if (insertRow_ > row)
        --insertRow_;
    // Rows below move up by one. If the current row itself went, there is none until
    // onCurrentChanged finds where the cursor stands now.
    if (currentRow_ > row)
        --currentRow_;
    else if (currentRow_ == row)
        currentRow_ = -1;
    endRemoveRows();
}

void CursorModel::onRowChanged(qint64, qint64 position)
{
    if (!rowsLive())
        return;
    if (!counted_) {
        // Only the first rows were read, so the cursor found no place for the row.
        readAgain();
        return;
    }
    if (position < 0 || position >= rows_) {
        resetAll();
        return;
    }
    // Dropped before dataChanged, so that a view answering the signal reads the row afresh.
    cache_.erase(position);
    const int row = rowOf(position);
    if (!columns_.empty())
        emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
}

void CursorModel::onStateChanged(db::Dataset::State state)
{
    if (!rowsLive())
        return;
    if (state == db::Dataset::State::Inserting && insertRow_ < 0) {
        // The end of the known rows is the fallback place if the cursor can't tell its position.
        // The clamp below also covers a count that failed and left the position beyond rows_.
        qint64 position = rows_;
        try {
            position = dataset_->CurrentPosition();
            if (position > rows_)
                countRows();
        } catch (const db::Error&) {
        }
        const int row = static_cast<int>(std::clamp<qint64>(position, 0, rows_));
        beginInsertRows({}, row, row);
        // Set between the begin and end calls, because rowCount() includes the new row as soon as
        // insertRow_ is not negative.
        insertRow_ = row;
        if (currentRow_ >= row)
            ++currentRow_;
        endInsertRows();
    } else if (state != db::Dataset::State::Inserting && insertRow_ >= 0) {
        // The insertion was stored or cancelled, so the provisional row leaves the view. A stored
        // row is added separately by onRowInserted, which also copes with the provisional row
        // still being there.
        const int row = insertRow_;
        beginRemoveRows({}, row, row);
        insertRow_ = -1;
        if (currentRow_ > row)
            --currentRow_;
        else if (currentRow_ == row)
            currentRow_ = -1;
        endRemoveRows();
    }
}

void CursorModel::onCurrentChanged()
{
    int row = -1;
    qint64 rowid = -1;
    if (rowsLive()) {
        if (dataset_->state() == db::Dataset::State::Inserting) {
            row = insertRow_;
            // 0 marks the new row, as distinct from -1 for no row, so entering an insertion
            // differs from having no current row.
            rowid = 0;
        } else {
            try {
                if (!counted_ && dataset_->HasCurrentRow()) {
                    // A row beyond the first ones read: its place and the count go together.
                    const qint64 id = dataset_->CurrentRow().rowid;
                    // While uncounted, the cursor's row is looked for among the cached rows by
                    // rowid. If it isn't there, the whole table is counted first, so that its
                    // place falls within the rows the views know.
                    const bool read =
                        std::any_of(cache_.begin(), cache_.end(),
                                    [id](const auto& r) { return r.second.rowid == id; });
                    if (!read)
                        countRows();
                }
                row = rowOf(dataset_->CurrentPosition());
                rowid = dataset_->CurrentRow().rowid;
                // A second check for a place that still lies outside the known rows; the position
                // is read again after the count.
                if (!counted_ && row >= rowCount()) {
                    countRows();
                    row = rowOf(dataset_->CurrentPosition());
                }
            } catch (const db::Error&) {
                row = -1;
            }
        }
    }
    if (row >= rowCount())
        row = -1;
    const int old = currentRow_;
    // Stored before the header signals, so that headerData already draws the indicator on the new
    // row and clears it on the old one.
    currentRow_ = row;
    if (old != row && old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0) {
        emit headerDataChanged(Qt::Vertical, row, row);
        if (!columns_.empty())
            emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
    }
    // The rowid is compared as well because another row may have taken the same place. If both
    // match, only values or state changed, and the repaint above is enough.
    if (old != row || rowid != currentRowid_) {
        currentRowid_ = rowid;
        emit currentRowMoved();
    }
}

} // namespace controls
