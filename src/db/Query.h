#pragma once

#include "Dataset.h"

#include <QHash>
#include <QStringList>
#include <optional>
#include <vector>

namespace db
{

// One condition of a query's row filter. The field is a declared field name, the value is
// always bound as a parameter.
struct Condition {
    enum class Op { Equal, Greater, Less, Like };
    QString field;
    Op op = Op::Equal;
    QVariant value;
};

// SELECT [DISTINCT] columns FROM table WHERE the conditions' conjunction. Opening runs it and
// keeps the result as a snapshot until it is run again; the result is read-only. Display
// settings belong to the query and survive closing it.
class Query : public Dataset
{
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr, const QString& databaseName = QStringLiteral("s"));
    ~Query() override;

    void SetTable(const QString& tableName);
    void SetColumns(const QStringList& fieldNames);
    void SetDistinct(bool distinct) { distinct_ = distinct; }
    // The result in the reverse order of the table's key (a journal's newest entries first);
    // read at once, never in steps.
    void SetDescending(bool descending) { descending_ = descending; }
    void SetConditions(std::vector<Condition> conditions);
    const std::vector<Condition>& Conditions() const { return conditions_; }

    QString DisplayName() const override { return tableName_; }

    // A result ordered by a unique key of the table can be read in steps: opening then reads
    // the result of about `cards` cards of the table, in key order, and each FetchMore the
    // next as many, appending their rows to the result, so that the first rows show before
    // the whole table has been read. 0 (the default): opening reads the whole result. The
    // rows are those of a run at once, in the same order.
    void SetStep(int cards) { step_ = cards; }
    // Reads the next step of an opened result; false, doing nothing, once all is read.
    bool FetchMore();
    // Runs the query again with its conditions now, in steps of `cards` (as SetStep): the
    // result shown stays until the new one is made, so that a run that fails or that the user
    // cancels leaves it, and the step it was read in, as they were. Opens a closed query.
    void Reopen(int cards);
    bool AllRead() const { return !Active() || !pending_; }

    struct Display {
        QString label;
        int width = -1;
        bool visible = true;
    };
    // Display settings by column, kept while the query is closed.
    void SetColumnDisplay(const QString& field, const Display& display);

protected:
    Source openSource() override;
    void closeSource() override;
    void fieldsCreated() override;

private:
    static void apply(Field& field, const Display& display);
    // A run of the query made and not shown yet: its result table and how to read on.
    struct Run {
        std::shared_ptr<Database> database;
        ResultSpec spec;
        std::vector<FieldDef> fields;
        QString table;
        bool pending = false;
        std::optional<QVariant> readUpTo;
        int step = 0;
    };
    // Makes the result of a run in steps of `cards`, changing nothing of the query.
    Run run(int cards);
    std::optional<Run> ready_; // made by Reopen, shown by the opening that follows
    // The key of the last card of the step that follows `after` (none: from the first card),
    // or nothing when that step reaches the end of the table.
    std::optional<QVariant> stepEnd(const std::optional<QVariant>& after);
    static std::optional<QVariant> stepEnd(Engine& engine, const ResultSpec& spec, int cards,
                                           const std::optional<QVariant>& after);
    // The run over the cards of a stretch of the key.
    ResultSpec inRange(const KeyRange& keys) const;
    static ResultSpec inRange(const ResultSpec& spec, const KeyRange& keys);

    QString databaseName_;
    QString tableName_;
    QStringList columns_;
    bool distinct_ = true;
    bool descending_ = false;
    std::vector<Condition> conditions_;
    std::vector<FieldDef> resultFields_;
    QString resultTable_;
    QHash<QString, Display> display_;

    // The run read in steps: what it reads without the key range, and how far it has read.
    int step_ = 0;
    ResultSpec spec_;
    bool pending_ = false;
    std::optional<QVariant> readUpTo_;
};

} // namespace db
