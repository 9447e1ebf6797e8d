#include "KeysetPositions.h"

#include <algorithm>
#include <limits>

namespace db
{

namespace
{

// Known positions kept per cursor; when full, every other one is dropped, which keeps them
// spread over the rows.
constexpr std::size_t maxAnchors = 8192;

// Places learned over a whole table, and the smallest stretch between two of them: tables
// of fewer than two stretches are stepped over as they are.
constexpr qint64 spreadPlaces = 4096;
constexpr qint64 minSpreadStep = 256;

// Rows from the first one on that are read without counting the rows first.
constexpr qint64 uncountedReach = 256;

} // namespace

bool isBlankKey(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

int compareKeys(const QVariant& a, const QVariant& b)
{
    const bool blankA = isBlankKey(a);
    const bool blankB = isBlankKey(b);
    if (blankA || blankB)
        return blankA == blankB ? 0 : (blankA ? -1 : 1);
    const bool numberA = isNumberVariant(a);
    const bool numberB = isNumberVariant(b);
    if (numberA && numberB) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (numberA != numberB)
        return numberA ? -1 : 1;
    return a.toString().compare(b.toString());
}

void KeysetPositions::attach(Engine& engine, const RowSet& rows)
{
    engine_ = &engine;
    rows_ = &rows;
    reset();
}

void KeysetPositions::reset()
{
    count_.reset();
    blankKeys_.reset();
    anchors_.clear();
    spread_.reset();
    spreadDone_ = false;
}

qint64 KeysetPositions::spreadStep(qint64 count)
{
    return std::max(minSpreadStep, (count + spreadPlaces - 1) / spreadPlaces);
}

bool KeysetPositions::learnSpread(int places)
{
    if (spreadDone_)
        return false;
    const qint64 total = count();
    const qint64 step = spreadStep(total);
    const qint64 blanks = blankKeyCount();
    if (order() == Order::Dense || total - blanks < 2 * step) {
        spreadDone_ = true;
        return false;
    }
    if (!spread_) {
        // The first row with a key; the rest a step apart from it.
        auto rows = read(keyed() ? Span::given() : Span{}, Direction::Forward, 1);
        if (rows.empty()) {
            spreadDone_ = true;
            return false;
        }
        const Anchor first = anchorOf(rows.front());
        learn(blanks, first);
        spread_ = std::make_pair(blanks, first);
        if (--places <= 0)
            return true;
    }
    const Span onwards{Span::Keys::Any, placeOf(spread_->second), false, std::nullopt};
    const std::vector<Place> found = engine_->placesEvery(*rows_, onwards, step, places);
    for (const Place& place : found) {
        const qint64 at = spread_->first + step;
        if (at >= total)
            break;
        const Anchor anchor{place.rowid, place.key.value_or(QVariant())};
        learn(at, anchor);
        spread_ = std::make_pair(at, anchor);
    }
    if (static_cast<int>(found.size()) < places || spread_->first + step >= total) {
        spreadDone_ = true;
        return false;
    }
    return true;
}

KeysetPositions::Anchor KeysetPositions::anchorOf(const RowData& row) const
{
    return Anchor{row.rowid,
                  rows_->orderField >= 0 ? row.values.value(rows_->orderField) : QVariant()};
}

std::vector<RowData> KeysetPositions::read(const Span& span, Direction direction, int limit,
                                           qint64 skip)
{
    return engine_->readRows(*rows_, span, direction, limit, skip);
}

std::optional<RowData> KeysetPositions::lastRow()
{
    auto rows = read(Span{}, Direction::Backward, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

qint64 KeysetPositions::count()
{
    if (!count_)
        count_ = engine_->countRows(*rows_, Span{}) + untoldIn([](const Anchor&) { return true; });
    return *count_;
}

void KeysetPositions::setUntold(std::vector<Anchor> added, std::vector<Anchor> gone)
{
    untoldAdded_ = std::move(added);
    untoldGone_ = std::move(gone);
}

void KeysetPositions::clearUntold()
{
    untoldAdded_.clear();
    untoldGone_.clear();
}

template <typename Within> qint64 KeysetPositions::untoldIn(Within within) const
{
    qint64 by = 0;
    for (const Anchor& gone : untoldGone_)
        by += within(gone) ? 1 : 0;
    for (const Anchor& added : untoldAdded_)
        by -= within(added) ? 1 : 0;
    return by;
}

void KeysetPositions::removed(const Anchor& place)
{
    for (auto it = anchors_.begin(); it != anchors_.end();) {
        if (it->second.rowid == place.rowid)
            it = anchors_.erase(it);
        else
            ++it;
    }
    shiftAfter(place, -1);
    if (spread_ && spread_->second.rowid == place.rowid)
        spread_.reset(); // learned again from the start; what was learned stays
    else if (spread_ && before(place, spread_->second))
        --spread_->first;
    if (count_)
        --*count_;
    if (blankKeys_ && keyed() && isBlankKey(place.key))
        --*blankKeys_;
}

void KeysetPositions::inserted(const Anchor& place)
{
    shiftAfter(place, 1);
    if (spread_ && before(place, spread_->second))
        ++spread_->first;
    if (count_)
        ++*count_;
    if (blankKeys_ && keyed() && isBlankKey(place.key))
        ++*blankKeys_;
}

void KeysetPositions::appended(qint64 rows)
{
    if (count_)
        *count_ += rows;
}

KeysetPositions::Order KeysetPositions::order() const
{
    if (rows_->result)
        return Order::Dense;
    if (rows_->orderField < 0 || rows_->range)
        return Order::Rowid; // within a range every key is the same
    return Order::Keyed;
}

bool KeysetPositions::before(const Anchor& a, const Anchor& b) const
{
    if (keyed()) {
        const int c = compareKeys(a.key, b.key);
        if (c != 0)
            return c < 0;
    }
    return a.rowid < b.rowid;
}

Place KeysetPositions::placeOf(const Anchor& at) const
{
    if (keyed())
        return Place{at.key, at.rowid};
    return Place{std::nullopt, at.rowid};
}

qint64 KeysetPositions::blankKeyCount()
{
    if (!keyed())
        return 0;
    if (!blankKeys_)
        blankKeys_ = engine_->countRows(*rows_, Span::blank()) +
                     untoldIn([](const Anchor& a) { return isBlankKey(a.key); });
    return *blankKeys_;
}

void KeysetPositions::learn(qint64 at, const RowData& row)
{
    learn(at, anchorOf(row));
}

void KeysetPositions::learn(qint64 at, const Anchor& anchor)
{
    if (telling())
        return;
    const Order kind = order();
    if (kind == Order::Dense)
        return;
    if (kind == Order::Keyed && isBlankKey(anchor.key))
        return; // blank keys are counted directly
    anchors_[at] = anchor;
    if (anchors_.size() <= maxAnchors)
        return;
    bool drop = false;
    for (auto it = anchors_.begin(); it != anchors_.end();) {
        if (drop && std::next(it) != anchors_.end())
            it = anchors_.erase(it);
        else
            ++it;
        drop = !drop;
    }
}

std::map<qint64, KeysetPositions::Anchor>::iterator KeysetPositions::firstAfter(const Anchor& place)
{
    // Positions and order run together, so the anchors after `place` are a tail of the map:
    // found by halving, with few key comparisons however many positions are known.
    return std::partition_point(anchors_.begin(), anchors_.end(),
                                [&](const auto& known) { return !before(place, known.second); });
}

void KeysetPositions::shiftAfter(const Anchor& place, qint64 by)
{
    auto it = firstAfter(place);
    if (it == anchors_.end())
        return;
    std::vector<std::pair<qint64, Anchor>> tail(it, anchors_.end());
    anchors_.erase(it, anchors_.end());
    for (auto& [at, anchor] : tail)
        anchors_.emplace(at + by, anchor);
}

qint64 KeysetPositions::rankOf(const Anchor& at)
{
    const Order kind = order();
    if (kind == Order::Dense)
        return at.rowid - 1;
    if (kind == Order::Keyed && isBlankKey(at.key)) {
        Span blanksBefore = Span::blank();
        blanksBefore.before = Place{std::nullopt, at.rowid};
        return engine_->countRows(*rows_, blanksBefore) +
               untoldIn([&](const Anchor& a) { return isBlankKey(a.key) && a.rowid < at.rowid; });
    }
    const qint64 base = blankKeyCount();
    // The last row is a known position too, read from the end of the index: a place in the
    // second half of the rows is counted from there.
    if (count_ && *count_ > 0 && (anchors_.empty() || anchors_.rbegin()->first < *count_ - 1)) {
        if (auto last = lastRow())
            learn(*count_ - 1, *last);
    }
    // The nearest known positions on either side of the place.
    auto upper = firstAfter(at);
    const bool hasUpper = upper != anchors_.end();
    const bool hasLower = upper != anchors_.begin();
    auto lower = hasLower ? std::prev(upper) : anchors_.end();
    if (hasLower && !before(lower->second, at))
        return lower->first; // the place itself is known
    bool fromUpper = hasUpper && !hasLower;
    if (hasUpper && hasLower) {
        // Count over the shorter side, judged by the keys (or rowids) as numbers.
        const auto measure = [&](const Anchor& a) {
            return kind == Order::Keyed ? a.key.toDouble() : static_cast<double>(a.rowid);
        };
        fromUpper = measure(upper->second) - measure(at) < measure(at) - measure(lower->second);
    }
    const auto between = [&](const Anchor& from, const Anchor& upTo) {
        return engine_->countRows(*rows_,
                                  Span{Span::Keys::Any, placeOf(from), true, placeOf(upTo)}) +
               untoldIn([&](const Anchor& a) { return !before(a, from) && before(a, upTo); });
    };
    qint64 rank = 0;
    if (fromUpper) {
        rank = upper->first - between(at, upper->second);
    } else if (hasLower) {
        rank = lower->first + between(lower->second, at);
    } else {
        Span preceding;
        preceding.before = placeOf(at);
        rank = base + engine_->countRows(*rows_, preceding) + untoldIn([&](const Anchor& a) {
                   return before(a, at) && !(kind == Order::Keyed && isBlankKey(a.key));
               });
    }
    // Kept, whether or not a row stands there: the rows before a place are what a known
    // position says, and the cursors that follow one write ask for the same places again
    // (the row's old place, its new one) with the rows counted over a long stretch.
    learn(rank, at);
    return rank;
}

std::vector<RowData> KeysetPositions::rowsAt(qint64 position, int count)
{
    if (!count_ && position >= 0 && position < uncountedReach && count > 0) {
        // The first rows are read from the start of the order without counting: a grid shows
        // its first page before anything counts the table. A short read tells the count.
        const Span all =
            order() == Order::Dense
                ? Span{Span::Keys::Any, Place{std::nullopt, position + 1}, true, std::nullopt}
                : Span{};
        auto rows = read(all, Direction::Forward, count, order() == Order::Dense ? 0 : position);
        if (static_cast<int>(rows.size()) < count && (position == 0 || !rows.empty()))
            count_ = position + static_cast<qint64>(rows.size());
        if (!rows.empty()) {
            learn(position, rows.front());
            learn(position + static_cast<qint64>(rows.size()) - 1, rows.back());
        }
        return rows;
    }
    const qint64 total = this->count();
    if (position < 0 || position >= total || count <= 0)
        return {};
    const int wanted = static_cast<int>(std::min<qint64>(count, total - position));
    const Order kind = order();
    if (kind == Order::Dense)
        return read(Span{Span::Keys::Any, Place{std::nullopt, position + 1}, true, std::nullopt},
                    Direction::Forward, wanted);

    std::vector<RowData> rows;
    qint64 at = position;
    int left = wanted;
    const qint64 blanks = blankKeyCount();
    if (at < blanks) {
        rows = read(Span::blank(), Direction::Forward,
                    static_cast<int>(std::min<qint64>(left, blanks - at)), at);
        at += static_cast<qint64>(rows.size());
        left -= static_cast<int>(rows.size());
        if (left <= 0)
            return rows;
    }
    auto upper = anchors_.upper_bound(at);
    bool hasLower = upper != anchors_.begin();
    // Near the end, the last row is the nearest known one.
    const qint64 fromLowerSide = hasLower ? at - std::prev(upper)->first : at - blanks;
    if (upper == anchors_.end() && total - 1 - at < fromLowerSide) {
        if (auto last = lastRow()) {
            learn(total - 1, *last);
            upper = anchors_.upper_bound(at);
            hasLower = upper != anchors_.begin();
        }
    }
    const auto lower = hasLower ? std::prev(upper) : anchors_.end();
    const qint64 fromLower = hasLower ? at - lower->first : at - blanks;
    const qint64 fromUpper =
        upper != anchors_.end() ? upper->first - at : std::numeric_limits<qint64>::max();
    std::vector<RowData> found;
    if (fromUpper < fromLower) {
        Span before;
        before.before = placeOf(upper->second);
        if (left <= fromUpper) {
            // The rows wanted all come before the known row: read back to the first of them.
            found = read(before, Direction::Backward, left, fromUpper - left);
            std::reverse(found.begin(), found.end());
            if (static_cast<int>(found.size()) < left)
                found.clear();
        }
        if (found.empty()) {
            // Step back from the known row after the place to the first row wanted, then
            // read on.
            auto start = read(before, Direction::Backward, 1, fromUpper - 1);
            if (!start.empty()) {
                const Span onwards{Span::Keys::Any, placeOf(anchorOf(start.front())), true,
                                   std::nullopt};
                found = read(onwards, Direction::Forward, left);
            }
        }
    } else if (hasLower) {
        const Span onwards{Span::Keys::Any, placeOf(lower->second), true, std::nullopt};
        found = read(onwards, Direction::Forward, left, fromLower);
    } else {
        found = read(kind == Order::Keyed ? Span::given() : Span{}, Direction::Forward, left,
                     at - blanks);
    }
    if (!found.empty()) {
        learn(at, found.front());
        learn(at + static_cast<qint64>(found.size()) - 1, found.back());
    }
    rows.insert(rows.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
    return rows;
}

} // namespace db
