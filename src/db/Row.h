#pragma once

#include <QVariant>
#include <QVariantList>

namespace db
{

// A row as the cursor read it: its rowid (the row's identity in the file) and its values in
// field order.
struct RowData {
    qint64 rowid = 0;
    QVariantList values;
};

// What a write did to one row, as every cursor on the same rows is told.
struct RowChange {
    enum class Kind { Inserted, Removed, Changed };
    Kind kind = Kind::Changed;
    qint64 rowid = 0;
    QVariant oldKey; // value of the order field before the write (Removed, Changed)
    QVariant newKey; // and after it (Inserted, Changed)
};

} // namespace db
