/*
 * Hands a finished report's rows out in chunks for saving and sorts its records in place. The sort
 * turns each cell of the chosen column into an integer and a blank flag, so one comparison serves
 * numbers, dates and texts; for a text the integer is its rank from TextRanks. A rank holds only
 * for the set of texts added so far, so the whole column is added before ranks() is called once.
 * Each run of records between group or total lines is then sorted on its own.
 */
#include "ReportResult.h"

#include "db/DateText.h"

#include <QCollator>
#include <algorithm>

namespace report
{

namespace
{

// Keeps a reference, not a copy, so the result must outlive this reader, and a sort made in
// between changes what later reads return.
class ResultRows : public controls::TableRows
{
public:
    explicit ResultRows(const ReportResult& result) : result_(result) {}
    QList<controls::TableColumn> columns() const override { return result_.columns; }
    qint64 rowCount() override { return static_cast<qint64>(result_.rows.size()); }
    void read(qint64 from, int count, std::vector<QVariantList>& rows) override
    {
        // Clamped to the end: with 10 rows, from 8 and count 5 give rows 8 and 9, and a start past
        // the end gives none.
        const auto end = std::min<qint64>(from + count, rowCount());
        for (qint64 i = from; i < end; ++i)
            rows.push_back(result_.rows[static_cast<std::size_t>(i)].values);
    }

private:
    const ReportResult& result_;
};

} // namespace

int TextRanks::add(const QString& text)
{
    const auto found = ids_.constFind(text);
    if (found != ids_.constEnd())
        return *found;
    // The id is the text's index in texts_, so it is taken before the push.
    const int id = static_cast<int>(texts_.size());
    ids_.insert(text, id);
    texts_.push_back(text);
    return id;
}

std::vector<int> TextRanks::ranks() const
{
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(texts_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int compared = collator.compare(texts_[std::size_t(a)], texts_[std::size_t(b)]);
        // Texts differing only in case tie in the collator; the plain comparison gives them a
        // fixed order and neighbouring ranks.
        return compared != 0 ? compared < 0 : texts_[std::size_t(a)] < texts_[std::size_t(b)];
    });
    // Turns the order inside out: order {2, 0, 1} gives text 2 rank 0, text 0 rank 1 and text 1
    // rank 2.
    std::vector<int> ranks(texts_.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        ranks[std::size_t(order[r])] = static_cast<int>(r);
    return ranks;
}

qint64 ReportResult::records() const
{
    return std::count_if(rows.begin(), rows.end(),
                         [](const ReportRow& row) { return row.kind == ReportRow::Kind::Record; });
}

std::unique_ptr<controls::TableRows> ReportResult::tableRows() const
{
    return std::make_unique<ResultRows>(*this);
}

void ReportResult::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns.size())
        return;
    const ColumnKind kind = columns[column].kind;
    // Each record's key, worked out once.
    struct Keyed {
        qint64 number = 0;
        bool blank = true;
        std::size_t row;
    };
    const auto less = [&](const Keyed& a, const Keyed& b) {
        if (a.blank != b.blank)
            return b.blank; // blanks after everything, whichever the order
        return order == Qt::AscendingOrder ? a.number < b.number : b.number < a.number;
    };
    // Texts are compared by their rank in the alphabet, worked out once for the distinct ones.
    TextRanks texts;
    std::vector<int> textIds;
    std::vector<int> textRanks;
    if (kind == ColumnKind::Text) {
        // Indexed by row number, so other lines need a place too; their -1 is never looked up.
        textIds.reserve(rows.size());
        for (const ReportRow& row : rows)
            textIds.push_back(row.kind == ReportRow::Kind::Record
                                  ? texts.add(row.values.value(column).toString())
                                  : -1);
        textRanks = texts.ranks();
    }
    std::size_t start = 0;
    while (start < rows.size()) {
        if (rows[start].kind != ReportRow::Kind::Record) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < rows.size() && rows[end].kind == ReportRow::Kind::Record)
            ++end;
        std::vector<Keyed> keys;
        keys.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            const QVariant& value = rows[i].values.value(column);
            Keyed key;
            key.row = i;
            if (kind == ColumnKind::Number) {
                key.blank = value.isNull() || !value.isValid() || value.toString().isEmpty();
                key.number = value.toLongLong();
            } else if (kind == ColumnKind::Date) {
                const auto date = db::parseDateText(value.toString());
                key.blank = !date;
                key.number = date ? date->toJulianDay() : 0;
            } else {
                const int id = textIds[i];
                key.blank = texts.text(id).isEmpty();
                key.number = textRanks[std::size_t(id)];
            }
            keys.push_back(std::move(key));
        }
        // Stable, so records with equal keys keep the order an earlier sort gave them, in both
        // directions.
        std::stable_sort(keys.begin(), keys.end(), less);
        std::vector<ReportRow> sorted;
        sorted.reserve(keys.size());
        // The keys name the old positions, so the rows pass through a second vector before they
        // overwrite the run.
        for (const Keyed& key : keys)
            sorted.push_back(std::move(rows[key.row]));
        std::move(sorted.begin(), sorted.end(), rows.begin() + static_cast<qsizetype>(start));
        start = end;
    }
}

} // namespace report
