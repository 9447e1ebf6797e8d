#pragma once

#include "Dataset.h"

#include <QPointer>

namespace db
{

// A cursor on one table of an alias, opened by name ("PRESCARD.DB" on the alias "s").
class Table : public Dataset
{
    Q_OBJECT
public:
    explicit Table(const QString& tableName, QObject* parent = nullptr,
                   const QString& databaseName = QStringLiteral("s"));
    // Stores a change still pending, as closing the table does.
    ~Table() override;
    // At the program's end: stores a change still pending; a failure goes to the log, no
    // window being left to show it.
    void StoreLeftChange();

    const QString& TableName() const { return tableName_; }
    const QString& DatabaseName() const { return databaseName_; }
    QString DisplayName() const override { return tableName_; }
    // The declared layout; throws for a name the alias has no table of.
    const TableDef& Def() const;

    // "" for the primary index, else the name of an indexed field (matched without case).
    void SetIndexFieldNames(const QString& names);
    const QString& IndexFieldNames() const { return indexFieldNames_; }
    // Position of the field the active index runs on, -1 for a table kept in order of addition.
    int ActiveIndexField() const;

    // Searches the active index for a row whose key equals the value (text or number).
    bool FindKey(const QVariant& value);
    // Adds one row: value i goes to field i; text is converted to the field's kind.
    void InsertRecord(const QVariantList& values);
    // Removes the current row; the cursor goes to the next row, or to the new last one.
    void Delete() override;
    // Replaces the row `opened`, read when a window opened it for editing, by a row of
    // `values` (as InsertRecord takes them), in one writing transaction. When a row holds the
    // new row's key, it must be `opened` (else false: nothing is written, so that another
    // row's key is never taken over) and still as it was read (else the engine's "changed
    // elsewhere" message: nothing is written, and another's change is not overwritten); it is
    // removed. The check holds the engine's lock on the row, so no commit of another program
    // comes between it and the write; a row (or, on the embedded file, the database) that
    // another's writing transaction keeps longer than the engine waits is refused with
    // Conflict (Held), nothing written. The cursor then stands on the new row.
    bool ReplaceRecord(const RowData& opened, const QVariantList& values);

    // Follow `master`: only rows whose active-index key equals the master's field `fields`.
    void SetMasterSource(Dataset* master);
    void SetMasterFields(const QString& fields);

protected:
    Source openSource() override;
    std::optional<QVariant> openingRange() override;

private:
    void followMaster();

    QString tableName_;
    QString databaseName_;
    const TableDef* def_;
    QString indexFieldNames_;
    QPointer<Dataset> master_;
    QString masterFields_;
    QMetaObject::Connection masterMoved_;
    QMetaObject::Connection masterOpened_;
};

} // namespace db
