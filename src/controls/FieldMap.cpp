/*
 * Ties a window's edit boxes and look-up combos to the fields of one table. The constructor
 * resolves each field name to its index and stops the program on a mismatch, so the other methods
 * walk the resolved entries without further checks. Data goes from the cursor into the edit boxes
 * through fill() and comes back as a whole row through row().
 */
#include "FieldMap.h"

#include "LookupCombo.h"
#include "db/Dataset.h"
#include "db/Schema.h"

#include <QLineEdit>
#include <QtGlobal>

namespace controls
{

namespace
{
constexpr int MaxEditText = 255;
} // namespace

QString editText(const QLineEdit* edit)
{
    QString text = edit->text();
    if (text.size() <= MaxEditText)
        return text;
    // Sizes count UTF-16 units: when units 254 and 255 form one character, the cut moves from 255
    // to 254.
    int cut = MaxEditText;
    // A character outside the basic plane takes two units; keep it whole or not at all.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}

// The map keeps a reference to the table definition, which must therefore outlive it.
FieldMap::FieldMap(const db::TableDef& table, std::initializer_list<Entry> entries) : table_(table)
{
    entries_.reserve(entries.size());
    for (const Entry& entry : entries) {
        Mapped mapped;
        mapped.edit = qobject_cast<QLineEdit*>(entry.control);
        mapped.combo = qobject_cast<LookupCombo*>(entry.control);
        mapped.name = QString::fromUtf8(entry.field);
        mapped.field = table.fieldIndex(mapped.name);
        // A cast to the wrong class gives null, so past this check one of the two pointers is set
        // and the index is valid.
        if (mapped.field < 0 || !(mapped.edit || mapped.combo))
            qFatal("field map of %s: no field %s or not an edit box or combo", table.name,
                   entry.field);
        entries_.push_back(std::move(mapped));
    }
}

void FieldMap::fill(db::Dataset& from) const
{
    for (const Mapped& m : entries_) {
        if (m.edit)
            m.edit->setText(from.FieldByName(m.name).AsString());
    }
}

void FieldMap::clearEdits() const
{
    for (const Mapped& m : entries_) {
        if (m.edit)
            m.edit->clear();
    }
}

QVariantList FieldMap::row(bool keepUnshownCodes) const
{
    QVariantList values;
    const auto count = static_cast<qsizetype>(table_.fields.size());
    // The new elements are null values, which stay in fields no entry covers.
    values.resize(count);
    for (const Mapped& m : entries_) {
        if (m.edit)
            values[m.field] = editText(m.edit);
        else
            values[m.field] =
                keepUnshownCodes ? m.combo->codeKeepingUnshown() : m.combo->shownCode();
    }
    return values;
}

int FieldMap::fieldIndex(const char* field) const
{
    return table_.fieldIndex(QString::fromUtf8(field));
}

QList<QLineEdit*> FieldMap::edits() const
{
    QList<QLineEdit*> out;
    for (const Mapped& m : entries_) {
        if (m.edit)
            out << m.edit;
    }
    return out;
}

QList<LookupCombo*> FieldMap::combos() const
{
    QList<LookupCombo*> out;
    for (const Mapped& m : entries_) {
        if (m.combo)
            out << m.combo;
    }
    return out;
}

} // namespace controls
