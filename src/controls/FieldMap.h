#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <initializer_list>
#include <vector>

class QLineEdit;
class QWidget;

namespace db
{
class Dataset;
struct TableDef;
} // namespace db

namespace controls
{

class LookupCombo;

// The text an edit box gives a field: at most 255 characters, never half a character.
QString editText(const QLineEdit* edit);

// One table from a window's controls to the fields of a table: an edit box carries its field's
// text, a look-up combo its code. Every command that fills or reads the form goes through it,
// so the form and the field order cannot drift apart.
class FieldMap
{
public:
    struct Entry {
        QWidget* control; // a QLineEdit or a LookupCombo
        const char* field;
    };

    // Every field named must be one of the table's and every control an edit box or a combo.
    FieldMap(const db::TableDef& table, std::initializer_list<Entry> entries);

    // Each edit box receives its field's text from the cursor's current row (AsString); a
    // blank field gives an empty box. The combos follow their cursor by themselves.
    void fill(db::Dataset& from) const;
    // Empties every edit box; the combos keep what they show.
    void clearEdits() const;
    // A row of the table in field order: the edit boxes' texts and the combos' codes, null for
    // a field without a control. `keepUnshownCodes`: a combo that shows nothing gives the code
    // of the row it followed (see LookupCombo::codeKeepingUnshown), as replacing a row wants.
    QVariantList row(bool keepUnshownCodes = false) const;

    int fieldIndex(const char* field) const; // -1 when the table has none
    QList<QLineEdit*> edits() const;
    QList<LookupCombo*> combos() const;

private:
    struct Mapped {
        QLineEdit* edit = nullptr;
        LookupCombo* combo = nullptr;
        int field = -1;
        QString name;
    };
    const db::TableDef& table_;
    std::vector<Mapped> entries_;
};

} // namespace controls
