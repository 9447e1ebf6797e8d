#pragma once

#include <QString>
#include <span>

namespace db
{

enum class FieldKind {
    Int32, // 32-bit signed whole number
    Int16, // 16-bit signed whole number
    Text,  // text of at most `size` characters
};

struct FieldDef {
    const char* name;
    FieldKind kind;
    int size; // characters, for Text only

    bool isNumber() const { return kind != FieldKind::Text; }
};

enum class KeyKind {
    None,     // rows in the order they were added
    Unique,   // primary key: unique and never blank
    Multiple, // primary index that allows several rows per key and blank keys
};

struct TableDef {
    const char* name;
    std::span<const FieldDef> fields;
    int keyField; // position of the indexed field, -1 for none
    KeyKind key;

    int fieldIndex(const QString& fieldName) const; // case-insensitive, -1 if absent
};

// Every table under an alias. Text sizes the card's layout leaves open are chosen generously:
// dates 20 characters; passport, phone, the military registration entries, the leave period
// and the tariff 40; family members' names 50; the last place of work, issuing office,
// address, reason for dismissal, military office, department, grounds and every reference
// text 100; further information and the photograph's file name 255 (what an edit box holds).
// Codes and whole numbers are 32-bit, but NATIONALITY and TRADE_UNION and the numbers of their
// tables NATION.DB and TUNION.DB, which are 16-bit.
std::span<const TableDef> allTables();
const TableDef* findTable(const QString& name); // case-insensitive, nullptr if absent

// The journal of changes: one row per insert, change or deletion of a row of the tables above,
// written by the database itself. It is none of the tables above (listing, importing and
// checking them leave it out); it is read by name.
const TableDef& journalTable();
// A table the program reads by name: one of the tables above, or the journal.
const TableDef* findReadableTable(const QString& name);

// SQL identifier of a declared name, quoted. Only declared names are ever quoted into SQL.
QString quoted(const char* name);

} // namespace db
