#pragma once

#include "Dataset.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace db
{

// One condition of a query's row filter. The field is a declared field name, the value is
// always bound as a parameter.
struct Condition {
    enum class Op { Equal, Greater, Like };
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
    void SetConditions(std::vector<Condition> conditions);
    const std::vector<Condition>& Conditions() const { return conditions_; }

    QString DisplayName() const override { return tableName_; }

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

    QString databaseName_;
    QString tableName_;
    QStringList columns_;
    bool distinct_ = true;
    std::vector<Condition> conditions_;
    std::vector<FieldDef> resultFields_;
    QString resultTable_;
    QHash<QString, Display> display_;
};

} // namespace db
