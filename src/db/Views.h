#pragma once

#include <QString>
#include <span>

namespace db
{

class Dataset;
class Query;

// How a grid shows one field of its table: under a title (none: the field's name) and so
// many characters wide (-1: the field's default width), or not at all.
struct ColumnView {
    const char* field;
    const char* title = nullptr;
    int width = -1;
    bool visible = true;
};

constexpr ColumnView titled(const char* field, const char* title, int width = -1)
{
    return ColumnView{field, title, width, true};
}
constexpr ColumnView hidden(const char* field)
{
    return ColumnView{field, nullptr, -1, false};
}

// One view of a table: the settings a window gives the fields of its cursor, in the order it
// gives them. Fields a view does not name keep the defaults (their name as title, shown).
// Windows on the same table have views of their own.
struct View {
    const char* table;
    std::span<const ColumnView> columns;
};

namespace views
{
extern const View selection;          // the selection window's cards
extern const View deletion;           // the deletion window's cards
extern const View browser;            // the whole-table browser
extern const View search;             // the search dialog's result
extern const View transferMain;       // the transfer window: the main card table
extern const View transferSubsidiary; // and the subsidiary's
extern const View leave;              // the leave window's rows
extern const View appointments;       // the appointments window's rows
extern const View journal;            // the journal window's entries
// The reference editor of a reference table ("POST.DB"); nullptr for another table.
const View* reference(const QString& table);
} // namespace views

// Gives the fields of an open cursor the view's settings, in the view's order. A field the
// cursor does not have fails as FieldByName does. The cursor forgets them when it closes.
void applyView(Dataset& cursor, const View& view);
// Keeps the view's settings with a query, which keeps them while it is closed.
void applyView(Query& query, const View& view);

} // namespace db
