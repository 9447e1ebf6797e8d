/*
 * Keeps a cursor on one table or query result, reading rows from the engine as they are needed
 * instead of holding them all. The cursor stands on a row as it was read, and typed values go into
 * a separate copy until they are stored or dropped. Moves first announce other programs' commits,
 * then settle that copy, and only then read the neighbouring or edge row. A stored write is
 * announced through the shared Database, whose signals reach the cursors on that table, the writer
 * included. There counts, places and the current row are brought up to date. Places are numbered
 * from 0, and -1 means not counted yet.
 */
#include "Dataset.h"

#include "Database.h"
#include "Error.h"

#include <QDebug>
#include <QMetaMethod>
#include <QScopeGuard>

namespace db
{

Dataset::Dataset(QObject* parent) : QObject(parent) {}

// Goes through compareKeys, so that two keys count as equal exactly when the row order puts
// neither before the other.
bool Dataset::sameKey(const QVariant& a, const QVariant& b)
{
    return compareKeys(a, b) == 0;
}

Dataset::~Dataset() = default;

void Dataset::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

void Dataset::SetActive(bool active)
{
    if (active == Active())
        return;
    // Closing tells listeners first, while the rows can still be read, and then settles the typed
    // values. When storing them fails, the exception leaves the cursor open with the values still
    // there or, after a conflict, on the row as it now stands.
    if (!active) {
        emit aboutToClose();
        checkBrowse();
        closeSource();
        discardOpening();
        emit activeChanged(false);
        emit currentChanged();
        return;
    }
    Source source = openSource(); // throws while the cursor is still closed
    source_ = std::move(source);
    rows_ = RowSet{source_.table, source_.fields, source_.orderField,
                   std::nullopt,  source_.result, DisplayName()};
    positions_.attach(engine(), rows_);
    // Asked once per opening: requireWritable and CheckCanModify use this answer until the cursor
    // is opened again.
    permitted_ = source_.writable && engine().mayWrite(source_.table);
    fields_.clear();
    for (std::size_t i = 0; i < source_.fields.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), source_.fields[i]));
    // The connections are kept so that discardOpening can cut them. The cursor hears its own
    // writes as well and tells them apart by the writer pointer.
    writtenConnection_ =
        connect(database_.get(), &Database::tableWritten, this, &Dataset::onTableWritten);
    rowConnection_ = connect(database_.get(), &Database::rowWritten, this, &Dataset::onRowWritten);
    // A query's result is made again on the new connection once the server is back: its rows
    // are read again, as every table's are.
    if (source_.result) {
        reconnectConnection_ =
            connect(database_.get(), &Database::connectionChanged, this, [this](bool connected) {
                if (!connected || !Active())
                    return;
                // Caught here because an exception must not leave a slot that Qt's signal delivery
                // has called.
                try {
                    readAgain();
                } catch (const Error& error) {
                    // Said again when the cursor is next used.
                    qWarning().noquote() << error.text();
                }
            });
    }
    resetPositions();
    // Set without setState, so that the first read runs in an open cursor while listeners hear of
    // the opening only once the first row is in place. An opening that fails signals just the
    // change back to Closed.
    state_ = State::Browsing;
    try {
        fieldsCreated();
        // Must come before the first read, which takes its range from rows_.
        rows_.range = openingRange();
        current_ = fetchEdge(Direction::Forward);
    } catch (...) {
        // A first read that fails (a damaged file) leaves the cursor closed, so that nothing
        // can be written through it.
        try {
            closeSource();
        } catch (const Error&) {
            // the first failure is the one to report
        }
        discardOpening();
        throw;
    }
    // An opened cursor stands at the beginning; with no rows it is at the end as well, so both
    // flags are true.
    eof_ = !current_.has_value();
    bof_ = true;
    if (current_) {
        currentPosition_ = 0;
        positions_.learn(0, *current_);
    }
    emit stateChanged(state_);
    emit activeChanged(true);
    emit currentChanged();
}

// Undoes an opening, whether it failed halfway or is being closed. The connections go first, so
// that no write is heard while the rest is taken down, and the state changes last, so that whoever
// hears Closed finds no row, no typed values and no database behind the cursor.
void Dataset::discardOpening()
{
    QObject::disconnect(writtenConnection_);
    QObject::disconnect(rowConnection_);
    QObject::disconnect(reconnectConnection_);
    fields_.clear();
    current_.reset();
    pending_.reset();
    insertBefore_.reset();
    rows_.range.reset();
    database_.reset();
    resetPositions();
    eof_ = bof_ = true;
    setState(State::Closed);
}

// The start of moves and inserts. Other programs' commits are announced before the typed values
// are stored: an edited row keeps what was read, so Post still notices that somebody else changed
// it. When Post throws, the caller's move does not happen.
void Dataset::beginOperation()
{
    requireActive();
    syncWithStore();
    checkBrowse();
}

// A row too short to reach the key field is refused like one with a blank key, since value() gives
// a null variant past the end of the list. Cursors without an order field, or whose key may be
// blank, pass.
void Dataset::requireKey(const QVariantList& row) const
{
    const int key = source_.orderField;
    if (source_.keyRequired && key >= 0 && row.value(key).isNull())
        throw Error::mustHaveValue(QString::fromUtf8(source_.fields[key].name));
}

void Dataset::requireActive() const
{
    if (!Active())
        throw Error::closedDataset();
}

// The order decides the message: a closed cursor is reported first, then a read-only source, then
// missing permission.
void Dataset::requireWritable() const
{
    requireActive();
    if (!source_.writable)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (!permitted_)
        throw Error::notPermitted(DisplayName());
}

void Dataset::CheckCanModify() const
{
    if (OnTable() && !permitted_)
        throw Error::notPermitted(DisplayName());
}

void Dataset::syncWithStore()
{
    database_->checkExternalChanges();
}

Engine& Dataset::engine() const
{
    return database_->engine();
}

// Runs a write of `values` and turns the engine's duplicate key error into one naming the table,
// the key field and the value typed. This happens only where the key is required; other engine
// errors go on unchanged. Either way the exception passes the caller's Transaction, which rolls
// back.
template <typename Write> auto Dataset::writing(const QVariantList& values, Write write)
{
    try {
        return write();
    } catch (const EngineError& error) {
        const int key = source_.keyRequired ? source_.orderField : -1;
        if (error.kind() == ErrorKind::DuplicateKey && key >= 0)
            throw Error::keyViolation(DisplayName(), QString::fromUtf8(source_.fields[key].name),
                                      values.value(key).toString());
        throw;
    }
}

// Leaves nothing pending when it returns. A new row counts as typed into once SetCurrentValue was
// called, not because startInsert filled in its range key. If Post refuses, the exception reaches
// the caller before it has moved.
void Dataset::checkBrowse()
{
    if (state_ == State::Inserting && !insertModified_)
        Cancel(); // a new row nobody typed into is dropped, not stored blank
    else if (pending_)
        Post();
}

void Dataset::First()
{
    beginOperation();
    const auto row = fetchEdge(Direction::Forward);
    position(row, 0);
    bof_ = true;
}

void Dataset::Last()
{
    beginOperation();
    const auto row = fetchEdge(Direction::Backward);
    // With 12 rows counted the last one is at 11. When the count is not known it is not made here;
    // CurrentPosition() finds the place if it is asked for.
    position(row, row && positions_.knownCount() ? *positions_.knownCount() - 1 : -1);
}

// When no row follows, the cursor stays on the last row and just eof_ is set. A known place goes
// up by one; an unknown one stays unknown, so walking through the rows needs no counting.
void Dataset::Next()
{
    beginOperation();
    if (!current_) {
        eof_ = true;
        return;
    }
    const auto row = fetchNeighbour(*current_, Direction::Forward);
    if (!row) {
        eof_ = true;
        return;
    }
    position(row, currentPosition_ >= 0 ? currentPosition_ + 1 : -1);
}

void Dataset::Prior()
{
    beginOperation();
    if (!current_) {
        bof_ = true;
        return;
    }
    const auto row = fetchNeighbour(*current_, Direction::Backward);
    if (!row) {
        bof_ = true;
        return;
    }
    // A place of 0 with a row still found before it cannot be right, so it is forgotten and
    // counted again when needed.
    position(row, currentPosition_ > 0 ? currentPosition_ - 1 : -1);
}

bool Dataset::IsEmpty()
{
    requireActive();
    syncWithStore();
    // A new row being typed counts as a row, though it is not stored yet.
    return !current_.has_value() && state_ != State::Inserting;
}

// Announces other programs' commits first, so it can emit signals and move the current row.
// RowCount() gives the count without doing so.
qint64 Dataset::RecordCount()
{
    requireActive();
    syncWithStore();
    return RowCount();
}

void Dataset::Resync()
{
    requireActive();
    syncWithStore();
}

void Dataset::Delete()
{
    requireWritable();
    throw Error(QStringLiteral("Cannot delete rows of %1").arg(DisplayName()));
}

void Dataset::appended(qint64 count)
{
    if (count <= 0)
        return;
    // Read before positions_ takes in the new rows: with 100 rows known and 5 added, listeners are
    // told that 5 rows begin at 100. When the count is unknown they get -1.
    const qint64 at = positions_.knownCount() ? *positions_.knownCount() : -1;
    positions_.appended(count);
    emit rowsAppended(at, count);
    if (!current_)
        position(firstRow(), 0);
    emit contentChanged();
}

qint64 Dataset::RowCount()
{
    requireActive();
    return positions_.count();
}

Field& Dataset::Fields(int index)
{
    requireActive();
    if (index < 0 || index >= FieldCount())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *fields_[static_cast<std::size_t>(index)];
}

// Ignores case and gives the first match, or null when there is none. A closed cursor has no
// fields, so it finds nothing instead of throwing as FieldByName does.
Field* Dataset::FindField(const QString& name)
{
    for (const auto& field : fields_) {
        // Compared in place: windows look up every field of a card when they set up columns.
        if (QAnyStringView::compare(name, QUtf8StringView(field->Def().name),
                                    Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

Field& Dataset::FieldByName(const QString& name)
{
    requireActive();
    Field* field = FindField(name);
    if (!field)
        throw Error::fieldNotFound(name);
    return *field;
}

// Typed values hide the row as read. Without a row, or for an index outside it, the result is an
// invalid variant.
QVariant Dataset::CurrentValue(int field) const
{
    if (pending_)
        return pending_->value(field);
    if (!current_)
        return {};
    return current_->values.value(field);
}

QVariant Dataset::FieldValue(const QString& fieldName)
{
    return CurrentValue(FieldByName(fieldName).Index());
}

void Dataset::SetFieldValue(const QString& fieldName, const QVariant& value)
{
    SetCurrentValue(FieldByName(fieldName).Index(), value);
}

// The first value set on a stored row copies the row into pending_ and begins editing, even when
// the value equals the old one. current_ keeps what was read, for Post to compare with.
void Dataset::SetCurrentValue(int field, const QVariant& value)
{
    requireWritable();
    if (field < 0 || field >= FieldCount())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(field));
    if (state_ != State::Inserting && !current_)
        throw Error::emptyDataset();
    // Converted before any state changes, so that a value the conversion throws on leaves the row
    // as it was.
    const QVariant converted =
        convertForField(source_.fields[static_cast<std::size_t>(field)], value);
    if (state_ == State::Inserting) {
        insertModified_ = true;
    } else if (!pending_) {
        pending_ = current_->values;
        setState(State::Editing);
    }
    (*pending_)[field] = converted;
    emit currentChanged();
}

void Dataset::Insert()
{
    requireWritable();
    beginOperation();
    if (state_ == State::Inserting)
        return;
    // Anchor and number are both taken before startInsert, because CurrentPosition() answers with
    // insertPosition_ itself once the state is Inserting. The anchor lets the number follow rows
    // that others add or remove meanwhile; without a current row the new one goes to the end, as
    // in Append.
    insertBefore_ = current_ ? std::optional<Anchor>(anchorOf(*current_)) : std::nullopt;
    insertPosition_ = current_ ? CurrentPosition() : RecordCount();
    startInsert();
}

void Dataset::Append()
{
    requireWritable();
    beginOperation();
    if (state_ == State::Inserting)
        return;
    insertBefore_.reset();
    insertPosition_ = RecordCount();
    startInsert();
}

// current_ is left alone, so that Cancel returns to the row the insert began from.
void Dataset::startInsert()
{
    QVariantList empty;
    for (int i = 0; i < FieldCount(); ++i)
        empty << QVariant();
    if (rows_.range && source_.orderField >= 0)
        empty[source_.orderField] = *rows_.range; // a detail's new row belongs to its master
    pending_ = std::move(empty);
    insertModified_ = false;
    setState(State::Inserting);
    emit currentChanged();
}

// Stores the typed values, or does nothing when there are none. An update hands the engine both
// the row as read and the new values, and a false result means the stored row no longer matches
// what was read.
void Dataset::Post()
{
    requireWritable();
    if (state_ == State::Inserting) {
        postInsert();
        return;
    }
    if (!pending_ || !current_)
        return;
    requireKey(*pending_);
    bool updated = false;
    {
        // Every write is a transaction of its own, so that the engine checks the file first.
        Transaction transaction(*database_, Transaction::soleWrite);
        updated =
            writing(*pending_, [&] { return engine().updateRow(rows_, *current_, *pending_); });
        transaction.commit();
    }
    // The typed values are dropped and the cursor moves to the row as it now stands before the
    // error is thrown, so that the caller can show the current contents.
    if (!updated) {
        // Another cursor or program changed or removed the row since it was read.
        pending_.reset();
        setState(State::Browsing);
        const Row gone = *current_;
        auto again = readByRowid(gone.rowid);
        position(again ? again : followingOrLast(gone));
        throw Error::changedElsewhere();
    }
    const Row old = *current_;
    Row stored{old.rowid, *pending_};
    pending_.reset();
    current_ = stored;
    // A changed key moves the row in the order, so its old number no longer holds. onRowWritten
    // leaves the writer's own place alone, which is why it is forgotten here.
    const bool moved = compareKeys(keyOf(old.values), keyOf(stored.values)) != 0;
    if (moved)
        currentPosition_ = -1;
    setState(State::Browsing);
    // Comes after pending_, current_ and the state are settled, because the signal leads straight
    // back into onRowWritten of this cursor.
    announce({RowChange::Kind::Changed, stored.rowid, keyOf(old.values), keyOf(stored.values)});
    emit currentChanged();
}

// A missing key or a failed write throws before anything is cleared, so the new row stays open
// with its values.
void Dataset::postInsert()
{
    requireKey(*pending_);
    const QVariantList values = *pending_;
    const qint64 rowid = insertRow(values);
    pending_.reset();
    insertBefore_.reset();
    insertPosition_ = -1;
    setState(State::Browsing);
    const QVariant key = keyOf(values);
    // Announced before the cursor stands on the row, so that positions_ has already taken it in.
    // If the range is key 7 and 8 was typed, the row is stored but is not among these rows, and
    // the cursor goes to the first one instead.
    announce({RowChange::Kind::Inserted, rowid, {}, key});
    if (inRange(key))
        position(Row{rowid, values});
    else
        position(firstRow(), 0);
}

void Dataset::Cancel()
{
    if (state_ == State::Inserting) {
        pending_.reset();
        insertBefore_.reset();
        insertPosition_ = -1;
        setState(State::Browsing);
        emit currentChanged();
        return;
    }
    if (!pending_)
        return;
    pending_.reset();
    setState(State::Browsing);
    emit currentChanged();
}

// Returns quietly when the stored row still equals `asRead`. Otherwise it throws a Conflict: Held,
// with the holder, when the engine reports the row busy, or Changed, with whoever changed it.
// Other engine errors pass through.
void Dataset::RequireUnchanged(const RowData& asRead)
{
    requireActive();
    if (asRead.rowid == 0 || asRead.values.size() != FieldCount())
        return; // nothing was read, so nothing can have changed since
    QString changedBy;
    try {
        if (engine().lockIfAsRead(rows_, asRead, &changedBy))
            return;
    } catch (const EngineError& error) {
        if (error.kind() != ErrorKind::Busy)
            throw;
        throw Conflict(Conflict::Kind::Held, error.text(), error.heldBy());
    }
    // The current row is read again only when nothing is typed into it. An edited row keeps what
    // was read, so that a later Post refuses too.
    if (current_ && current_->rowid == asRead.rowid && !pending_) {
        const Row gone = *current_;
        auto again = readByRowid(gone.rowid);
        position(again ? again : followingOrLast(gone));
    }
    throw Conflict(Conflict::Kind::Changed, Error::changedElsewhere().text(), changedBy);
}

qint64 Dataset::insertRow(const QVariantList& row)
{
    Transaction transaction(*database_, Transaction::soleWrite);
    const qint64 rowid = writing(row, [&] { return engine().insertRow(rows_, row); });
    transaction.commit();
    return rowid;
}

// Stands on `row`, or on nothing, with `at` as its number or -1 when unknown. Both end flags are
// set from whether there is a row; a caller that wants bof_ true on a first row sets it
// afterwards. pending_ is not touched, so typed values must be settled beforehand.
void Dataset::position(std::optional<Row> row, qint64 at)
{
    current_ = std::move(row);
    eof_ = bof_ = !current_.has_value();
    currentPosition_ = current_ ? at : -1;
    if (current_ && at >= 0)
        positions_.learn(at, *current_);
    emit currentChanged();
}

void Dataset::setRange(std::optional<QVariant> value)
{
    if (!Active()) {
        rows_.range = std::move(value);
        return;
    }
    // The typed row belongs to the old range and is settled under it. If storing it fails, the
    // range stays as it was.
    checkBrowse();
    rows_.range = std::move(value);
    resetPositions();
    const auto first = fetchEdge(Direction::Forward);
    eof_ = !first.has_value();
    bof_ = true;
    current_ = first;
    if (first) {
        currentPosition_ = 0;
        positions_.learn(0, *first);
    }
    emit rowsReset();
    emit contentChanged();
    emit currentChanged();
}

QVariant Dataset::keyOf(const QVariantList& values) const
{
    return source_.orderField >= 0 ? values.value(source_.orderField) : QVariant();
}

// The range is a single key value, not an interval: a row belongs when its key equals it, and
// without a range all rows belong.
bool Dataset::inRange(const QVariant& key) const
{
    if (!rows_.range)
        return true;
    return compareKeys(key, *rows_.range) == 0;
}

void Dataset::announce(const RowChange& change)
{
    database_->notifyRowWritten(source_.name, this, change);
}

// Forgets the numbers, not the rows: CurrentPosition() counts them again from current_ or
// insertBefore_ when asked.
void Dataset::resetPositions()
{
    positions_.reset();
    currentPosition_ = -1;
    insertPosition_ = -1;
}

// The writer skips this, as do cursors without a table name, such as those on a query's result may
// be.
void Dataset::onTableWritten(const QString& table, const void* writer)
{
    if (writer == this || !Active() || source_.name.isEmpty() ||
        table.compare(source_.name, Qt::CaseInsensitive) != 0)
        return;
    readAgain();
}

void Dataset::readAgain()
{
    emit aboutToReadAgain();
    // Any row may have changed: read the current row again, or go on to the row that now
    // follows its place when it is gone.
    resetPositions();
    if (current_) {
        auto again = readByRowid(current_->rowid);
        // The edited row is gone, so there is nothing left to store its change in. A row being
        // inserted keeps its values.
        if (!again && state_ == State::Editing) {
            pending_.reset();
            setState(State::Browsing);
        }
        // A row with a change not yet stored keeps what was read (Post compares with it).
        if (again && state_ == State::Editing)
            again = current_;
        current_ = again ? again : followingOrLast(*current_);
    } else {
        current_ = fetchEdge(Direction::Forward);
    }
    eof_ = !current_.has_value() && eof_;
    emit rowsReset();
    emit contentChanged();
    emit currentChanged();
}

// Applies one written row to this cursor. The range turns the change into what it means here: with
// range 5, a key going from 5 to 7 is a removal, from 7 to 5 an insertion, and from 5 to 5 a
// change in place. Without a range, 5 to 7 is a removal followed by an insertion. The numbers are
// corrected first, then the viewers are told, and last the current row is looked after if somebody
// else wrote it.
void Dataset::onRowWritten(const QString& table, const void* writer, const RowChange& change)
{
    if (!Active() || source_.name.isEmpty() ||
        table.compare(source_.name, Qt::CaseInsensitive) != 0)
        return;
    const bool own = writer == this;
    const bool wasHere = change.kind != RowChange::Kind::Inserted && inRange(change.oldKey);
    const bool isHere = change.kind != RowChange::Kind::Removed && inRange(change.newKey);
    const bool stays = change.kind == RowChange::Kind::Changed && wasHere && isHere &&
                       compareKeys(change.oldKey, change.newKey) == 0;
    static const QMetaMethod inserted = QMetaMethod::fromSignal(&Dataset::rowInserted);
    static const QMetaMethod removed = QMetaMethod::fromSignal(&Dataset::rowRemoved);
    static const QMetaMethod changed = QMetaMethod::fromSignal(&Dataset::rowChanged);
    // Places are counted only for a viewer that holds the rows by position, and so counted
    // them first: a write far down the cards costs a grid not shown yet no count.
    const bool viewed =
        positions_.knownCount() &&
        (isSignalConnected(inserted) || isSignalConnected(removed) || isSignalConnected(changed));
    // Key and rowid are enough to place a row in the order, even one that is no longer stored.
    const Anchor oldPlace{change.rowid, change.oldKey};
    const Anchor newPlace{change.rowid, change.newKey};
    const bool isCurrent = current_ && current_->rowid == change.rowid;
    // Another program's commit told row by row: the rows read now hold its later changes
    // already (a card dialog's Edit removes the card and adds it anew), which the places and
    // counts found meanwhile must leave out.
    std::vector<Anchor> untoldAdded;
    std::vector<Anchor> untoldGone;
    if (!own) {
        // Say a commit removes one of ten rows and adds another. While the removal is told, the
        // table already holds ten rows again; the added one is listed as untold, so that places
        // are counted over nine.
        for (const RowChange& later : database_->untoldChanges(source_.name)) {
            const bool laterWas = later.kind != RowChange::Kind::Inserted && inRange(later.oldKey);
            const bool laterIs = later.kind != RowChange::Kind::Removed && inRange(later.newKey);
            if (laterWas && laterIs && compareKeys(later.oldKey, later.newKey) == 0)
                continue; // changed in its place
            if (laterWas)
                untoldGone.push_back({later.rowid, later.oldKey});
            if (laterIs)
                untoldAdded.push_back({later.rowid, later.newKey});
        }
    }
    const bool telling = !untoldAdded.empty() || !untoldGone.empty();
    if (telling)
        positions_.setUntold(std::move(untoldAdded), std::move(untoldGone));
    // Runs on exceptions too, so that the untold rows cannot distort later counts.
    const auto toldAll = qScopeGuard([&] {
        if (telling)
            positions_.clearUntold();
    });

    if (stays) {
        emit rowChanged(change.rowid, viewed ? positions_.rankOf(newPlace) : -1);
    } else {
        // The known positions, the count and the places first; then where the row went
        // from and came to, both counted over the rows as they are now.
        if (wasHere) {
            positions_.removed(oldPlace);
            // A current row at 6 goes to 5 when a row before it leaves. The writer is left out
            // because Post and postInsert set its place themselves, and a current row that was
            // itself written is dealt with at the end.
            if (!own && !isCurrent && current_ && currentPosition_ >= 0 &&
                positions_.before(oldPlace, anchorOf(*current_)))
                --currentPosition_;
            // Without an anchor the new row goes to the end, so any row that leaves moves it up;
            // otherwise only those before the anchor do.
            if (state_ == State::Inserting && insertPosition_ >= 0 &&
                (!insertBefore_ || positions_.before(oldPlace, *insertBefore_)))
                --insertPosition_;
        }
        if (isHere) {
            positions_.inserted(newPlace);
            if (!own && !isCurrent && current_ && currentPosition_ >= 0 &&
                positions_.before(newPlace, anchorOf(*current_)))
                ++currentPosition_;
            if (state_ == State::Inserting && insertPosition_ >= 0 &&
                (!insertBefore_ || positions_.before(newPlace, *insertBefore_)))
                ++insertPosition_;
        }
        if (wasHere) {
            // Counted without the row itself, which may now stand before its old place.
            qint64 from = -1;
            // Take keys 10, 20, 30, 40 where 40 becomes 15. The rows are now 10, 15, 20, 30, so
            // the old place ranks 4; 15 is the row itself and stands before it, which gives 3,
            // where the row was. The insertion is then told at 1. Viewers must apply the removal
            // before the insertion.
            if (viewed)
                from = positions_.rankOf(oldPlace) -
                       (isHere && positions_.before(newPlace, oldPlace) ? 1 : 0);
            emit rowRemoved(change.rowid, from);
        }
        if (isHere) {
            const qint64 at = viewed ? positions_.rankOf(newPlace) : -1;
            // Kept, so that the writer standing on the new row next is not counted again.
            if (at >= 0)
                positions_.learn(at, newPlace);
            emit rowInserted(change.rowid, at);
        }
    }
    emit contentChanged();
    if (!own && !current_ && isHere && state_ != State::Inserting) {
        position(firstRow(), 0); // the first row of a cursor that had none
        return;
    }
    if (own || !isCurrent)
        return;
    // Another cursor wrote this cursor's row: read it again, or go on to the row that now
    // follows its place when it is gone from these rows.
    if (isHere && state_ == State::Editing) {
        // The row keeps what this cursor read until its change is stored: Post then finds
        // the row changed and refuses instead of undoing the other's change.
        if (!stays)
            currentPosition_ = -1;
        return;
    }
    // When the row cannot be read after all, control falls through and it is treated as gone.
    if (isHere) {
        auto again = readByRowid(change.rowid);
        if (again) {
            current_ = again;
            if (!stays)
                currentPosition_ = -1;
            emit currentChanged();
            return;
        }
    }
    if (state_ == State::Editing) {
        pending_.reset();
        setState(State::Browsing);
    }
    // Uses the values as last read, so that the search starts from the row's old place, not from
    // where its new key would put it.
    const Row gone{change.rowid, current_->values};
    position(followingOrLast(gone));
}

// Needs just the key and rowid of `gone`, which need not be stored any more. Gives nothing when no
// rows are left.
std::optional<Dataset::Row> Dataset::followingOrLast(const Row& gone)
{
    auto next = fetchNeighbour(gone, Direction::Forward);
    return next ? next : fetchEdge(Direction::Backward);
}

std::vector<Dataset::Row> Dataset::readRows(const Span& span, Direction direction, int limit,
                                            qint64 skip)
{
    return engine().readRows(rows_, span, direction, limit, skip);
}

std::optional<Dataset::Row> Dataset::fetchOne(const Span& span, Direction direction)
{
    auto rows = readRows(span, direction, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<Dataset::Row> Dataset::fetchEdge(Direction direction)
{
    return fetchOne(Span{}, direction);
}

std::optional<Dataset::Row> Dataset::readByRowid(qint64 rowid)
{
    return engine().readRow(rows_, rowid);
}

std::optional<Dataset::Row> Dataset::findFirstWithKey(const QVariant& key)
{
    return engine().firstWithKey(rows_, key);
}

// Finds the next or previous row by key and rowid, the rowid deciding between equal keys. Blank
// and given keys are read as separate spans, so a step may need two reads. With rows (blank, 4),
// (blank, 9), (10, 2), going forward from (blank, 9) finds no further blank key and takes the
// first given one, (10, 2); going backward from there takes the last blank one, (blank, 9).
std::optional<Dataset::Row> Dataset::fetchNeighbour(const Row& from, Direction direction)
{
    const bool forward = direction == Direction::Forward;
    Span span;
    // Without an order field the rowid alone gives the order.
    if (source_.orderField < 0) {
        (forward ? span.from : span.before) = Place{std::nullopt, from.rowid};
        return fetchOne(span, direction);
    }
    // Rows run in (key, rowid) order with blank keys first.
    const QVariant value = from.values.value(source_.orderField);
    if (value.isNull()) {
        span.keys = Span::Keys::Blank;
        (forward ? span.from : span.before) = Place{std::nullopt, from.rowid};
        auto row = fetchOne(span, direction);
        if (row || !forward)
            return row;
        return fetchOne(Span::given(), direction);
    }
    (forward ? span.from : span.before) = Place{value, from.rowid};
    auto row = fetchOne(span, direction);
    if (row || forward)
        return row;
    return fetchOne(Span::blank(), direction);
}

std::vector<RowData> Dataset::RowsAt(qint64 position, int count)
{
    requireActive();
    return positions_.rowsAt(position, count);
}

bool Dataset::LearnPositions(int places)
{
    if (!Active())
        return false;
    return positions_.learnSpread(places);
}

// Counts the place only when it is not known and keeps the result. For a new row that is the rank
// of the row it goes before, or the row count when it goes to the end. Does not look for other
// programs' commits.
qint64 Dataset::CurrentPosition()
{
    if (!Active())
        return -1;
    if (state_ == State::Inserting) {
        if (insertPosition_ < 0)
            insertPosition_ = insertBefore_ ? positions_.rankOf(*insertBefore_) : RowCount();
        return insertPosition_;
    }
    if (!current_)
        return -1;
    if (currentPosition_ < 0) {
        currentPosition_ = positions_.rankOf(anchorOf(*current_));
        positions_.learn(currentPosition_, *current_);
    }
    return currentPosition_;
}

// Looks for a neighbour instead of trusting bof_ or a number, so it holds however the cursor got
// here. With no current row both this and AtLastRow are true.
bool Dataset::AtFirstRow()
{
    requireActive();
    return !current_ || !fetchNeighbour(*current_, Direction::Backward);
}

bool Dataset::AtLastRow()
{
    requireActive();
    return !current_ || !fetchNeighbour(*current_, Direction::Forward);
}

// Settles typed values even when the cursor already stands on `target`. When no row is at that
// place it returns false and the cursor stays where it is.
bool Dataset::MoveTo(qint64 target)
{
    beginOperation();
    if (state_ != State::Inserting && current_ && CurrentPosition() == target)
        return true;
    auto rows = RowsAt(target, 1);
    if (rows.empty())
        return false;
    position(std::move(rows.front()), target);
    return true;
}

} // namespace db
