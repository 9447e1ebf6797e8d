#pragma once

#include "Engine.h"
#include "Field.h"
#include "Row.h"

#include <QVariant>
#include <map>
#include <optional>
#include <vector>

namespace db
{

// The engines' order of key values: blank first, then numbers, then text (-1, 0, 1).
int compareKeys(const QVariant& a, const QVariant& b);
bool isBlankKey(const QVariant& value);

// Where rows stand in a cursor's order, without counting from the first row each time: the
// number of rows (counted once, then kept up to date), and the positions of rows already seen
// (anchors), from which a position is found by keyset steps over the index to the nearest one.
// The order is that of a row set (Engine.h): by key with blank keys first, then identity; by
// identity within a range or without a key; a query's result numbered 1 ... n.
class KeysetPositions
{
public:
    // A place in the order: a row's identity and its key.
    struct Anchor {
        qint64 rowid = 0;
        QVariant key;
    };
    enum class Order { Dense, Rowid, Keyed };

    // The rows counted, read through `engine`; both outlive the positions' use of them.
    void attach(Engine& engine, const RowSet& rows);
    // Forgets the count and every known position.
    void reset();

    Order order() const;
    bool keyed() const { return order() == Order::Keyed; }
    // Whether `a` comes before `b` in the order.
    bool before(const Anchor& a, const Anchor& b) const;
    Anchor anchorOf(const RowData& row) const;

    // The number of rows, counted once; the count, when already known.
    qint64 count();
    const std::optional<qint64>& knownCount() const { return count_; }
    // Number of rows before the place of `at`, whether or not that row exists; the place is
    // known from then on, so that asking again counts nothing.
    qint64 rankOf(const Anchor& at);
    // Up to `count` rows from `position` (0 = the first row). Rows near the first one are read
    // without counting the rows (a short read then tells the count).
    std::vector<RowData> rowsAt(qint64 position, int count);
    // Learns the places of rows spread evenly over a counted table, a few at a time (at most
    // `places`, in one statement where the engine can), so that a place or position found
    // later is counted or stepped over a short stretch of the index only. False once the spread is
    // known (at once for a small table or a query's result); the row notices keep what was learned,
    // another program's commit (reset) starts it again.
    bool learnSpread(int places);
    // Rows between two positions learned by learnSpread, for a table of `count` rows.
    static qint64 spreadStep(qint64 count);
    // Remembers that `at` rows come before a place: a row's (which then stands at position
    // `at`), or one where no row stands.
    void learn(qint64 at, const RowData& row);
    void learn(qint64 at, const Anchor& anchor);

    // A row went from `place`, or came to it; `rows` came after the last one.
    void removed(const Anchor& place);
    void inserted(const Anchor& place);
    void appended(qint64 rows);

    // While another program's commit is told row by row, the rows read already hold what is
    // still to be told: the places `added` came to and not those `gone` went from. Counts are
    // taken back to the rows as told so far, and nothing is learned (a row read may not be
    // told yet) until clearUntold().
    void setUntold(std::vector<Anchor> added, std::vector<Anchor> gone);
    void clearUntold();

private:
    Place placeOf(const Anchor& at) const;
    // What counting the rows read over the places `within` takes for the rows as told: the
    // untold places gone from them less those added to them.
    template <typename Within> qint64 untoldIn(Within within) const;
    bool telling() const { return !untoldAdded_.empty() || !untoldGone_.empty(); }
    // Rows with a blank key come first in a keyed order; counted once, then kept.
    qint64 blankKeyCount();
    void shiftAfter(const Anchor& place, qint64 by); // a row came or went at `place`
    // The first known position whose row comes after `place` in the order.
    std::map<qint64, Anchor>::iterator firstAfter(const Anchor& place);
    std::vector<RowData> read(const Span& span, Direction direction, int limit, qint64 skip = 0);
    std::optional<RowData> lastRow();

    Engine* engine_ = nullptr;
    const RowSet* rows_ = nullptr;
    std::optional<qint64> count_;
    std::optional<qint64> blankKeys_;
    std::map<qint64, Anchor> anchors_; // known positions, bounded
    // How far learnSpread has come: the last place it learned and its position.
    std::optional<std::pair<qint64, Anchor>> spread_;
    bool spreadDone_ = false;
    std::vector<Anchor> untoldAdded_;
    std::vector<Anchor> untoldGone_;
};

} // namespace db
