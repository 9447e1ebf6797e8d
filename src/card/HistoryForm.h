#pragma once

#include "controls/BuiltOnShow.h"

#include <QDialog>
#include <array>

namespace controls
{
class DataGrid;
class LookupCombo;
} // namespace controls

namespace db
{
class Table;
struct View;
} // namespace db

// The shape the leave window and the appointments window share: a grid over a history table
// that lists the rows of every employee together, five inputs and a picker of one reference
// table's entries bound to the coded field of the grid's current row. Add stores the inputs'
// texts and the picked code in field order; rows are deleted after confirmation. The window's
// own Exit only hides it: both tables stay open for the rest of the run.
class HistoryForm : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    // What one window of the shape works on.
    struct Shape {
        const char* table;       // the history table, "OTPUSK.DB"
        const char* tableObject; // object name of its cursor
        const char* lookupTable; // the reference table of the picker, "VID.DB"
        const char* lookupObject;
        const char* lookupText; // its text field
        const char* picker;     // object name of the picker
        const char* codeField;  // the history table's field the picker shows
        const db::View* view;   // its grid's titles and widths
        // The inputs whose texts go to the fields, in field order; null where the code goes.
        std::array<const char*, 6> inputs;
        // The stock buttons, standing one under another: Add is of the OK kind, the window's
        // default button, so that Enter in an input adds; Delete of the Abort kind; Exit of
        // the Close kind, which only hides the window.
        const char* addButton;
        const char* deleteButton;
        const char* exitButton;
    };

    ~HistoryForm() override;

    // Shown while another window runs modally (the card dialog opened for editing), the
    // window takes input beside it: it becomes that window's own for the time being.
    void setVisible(bool visible) override;

protected:
    // Makes the cursors and runs the creation handler; the window makes its controls when it
    // is first shown.
    HistoryForm(const Shape& shape, QWidget* parent);
    // Called by the window once its controls are made: binds the grid and the picker and gives
    // the buttons their pictures.
    void completeSetUp();

    // Stores a row from the inputs and the picked code, then empties the inputs; the picker
    // keeps its entry for the next row.
    void add();
    // Asks, then deletes the row highlighted in the grid.
    void deleteCurrentRow();

    controls::DataGrid* grid() const { return grid_; }

private:
    void FormCreate();
    void FormActivate();
    // Opens the reference table, then the history table (an open one stays open), and gives
    // the history table's columns their titles and widths.
    void open();
    template <typename T> T* control(const char* name) const;

    const Shape& shape_;
    db::Table* table_ = nullptr;
    db::Table* lookup_ = nullptr;
    controls::DataGrid* grid_ = nullptr;
    controls::LookupCombo* picker_ = nullptr;
};
