#pragma once

#include <QPointer>
#include <QTableView>

namespace db
{
class Dataset;
}

namespace controls
{

class CursorModel;

// The data grid: a table view over one cursor (db::Table or db::Query) through a
// CursorModel. Its current row is the cursor's current row, both ways: choosing a row moves
// the cursor, and a move of the cursor (a search, Last, another window's write) moves the
// grid; when the cursor's rows are read again the grid stays in its column. Columns follow the
// cursor's visible fields, titled by DisplayLabel and DisplayWidth characters of the grid's
// font wide; they are read again whenever a display setting changes and when the cursor is
// opened again. Can be promoted from a QTableView in a .ui file.
//
// A grid that has never been shown has its cursor's columns but neither counts nor reads the
// cursor's rows, does not follow its row and keeps its headers hidden: that starts the first
// time the grid is shown (the rows also when its model is asked for through the grid). A window
// created at start-up and never shown in a session costs nothing for the table behind its grid.
//
// With Editing, a typed cell becomes a pending change of the cursor's row, stored when the
// cursor leaves the row (or before a search); a value the cursor refuses is shown by the
// general error report and the cell keeps the typed text. A row the cursor refuses to store
// keeps the grid on it: current cell, selection and row indicator stay on the cursor's row.
// Insert starts a new empty row; Ctrl+Del deletes the current row (after "Delete record?"
// with ConfirmDelete). Insert, Ctrl+Home and Ctrl+End typed in a cell editor take its text
// into its row first, as Enter does; a refused text keeps them waiting. So do the cursor's
// closing.
// When another program's write reads the rows again, the grid stays on the cursor's row
// wherever it now stands, with its selection and an open cell editor, whose typed text also
// becomes the row's pending change; an editor whose row another program deleted closes.
// A cell editor the user typed into keeps the typed text when its row's values are shown
// again (the cursor found its own row, another window stored it).
//
// A grid opened on a table paints its first rows before the table is counted; the count (and
// with it the scroll bar's range) follows just after the first paint, or at once when the
// cursor stands beyond the first rows or the model is asked for through the grid.
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    enum Option {
        Titles = 0x1,                // column titles
        RowIndicator = 0x2,          // the indicator column before the first column
        ColumnResize = 0x4,          // columns can be resized with the mouse
        ColLines = 0x8,              // lines between columns
        RowLines = 0x10,             // and between rows
        Tabs = 0x20,                 // Tab moves between cells
        Editing = 0x40,              // cells can be changed in place; Insert adds a row
        ConfirmDelete = 0x80,        // Ctrl+Del asks first
        CancelOnExit = 0x100,        // leaving the grid drops a new row nobody typed into
        AlwaysShowSelection = 0x200, // the current cell stays marked when the grid has no focus
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Everything but AlwaysShowSelection, as a grid starts.
    static constexpr int DefaultOptions = Titles | RowIndicator | ColumnResize | ColLines |
                                          RowLines | Tabs | Editing | ConfirmDelete | CancelOnExit;

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSource(db::Dataset* cursor); // follows the cursor's opening and closing
    db::Dataset* dataSource() const;
    void setOptions(Options options);
    Options options() const { return options_; }

    // The model over the cursor; asking for it through the grid reads the rows.
    CursorModel* cursorModel() const;
    QAbstractItemModel* model() const;
    // Typing in the grid does not search its rows (that would read every row).
    void keyboardSearch(const QString& search) override;
    // A cell editor is open.
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }
    // A key or a click of the user's is being handled: a row the cursor moves to now (as
    // currentRowChanged tells) is the user's choice, not a move of the cursor's own, such as
    // the rows read again after another program's write.
    bool isUserMoving() const { return userMoving_; }
    // Width in pixels of a column `characters` wide in the grid's font.
    int columnWidthFor(int characters) const;

signals:
    void cellDoubleClicked(); // double-click on a cell
    // Double-click anywhere on the rows' area: on a cell or below the last row.
    void gridDoubleClicked();
    // The user moved the current cell, by keys or the mouse, from one column to a cell of
    // another (the field index of the column entered).
    void columnEntered(int field);
    void currentRowChanged(); // the cursor's current row changed, either way

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void commitData(QWidget* editor) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void applyColumns();
    void followCursor();
    void noteColumn(const QModelIndex& index);
    // Before a command of the grid's own moves the cursor: the text of an open cell editor
    // is taken into its row and the editor closed, as Enter does. False when the text is
    // refused (the editor stays, and the command is not to run).
    bool takeEditorText();
    // Before the rows are read again: the typed text of an open editor becomes the pending
    // change of the cursor's row, and the editor stays open.
    void handEditorText();
    void insertRow();
    void deleteRow();
    void leaveGrid();
    void resync();
    void showHeaders();
    void selectCurrentAfterMove();
    bool pointsAtUnseenRows(QMouseEvent* event);

    CursorModel* model_;
    Options options_;
    bool following_ = false;          // moving the view to the cursor's row
    bool navigating_ = false;         // moving the cursor to the row the user chose
    bool structureChanging_ = false;  // rows are going, the view moves its current row itself
    bool reporting_ = false;          // an error report is up for a refused value
    bool reselectCurrent_ = false;    // the event selected another cell than the current one
    QPointer<QWidget> refusedEditor_; // the editor that keeps a refused text
    QVariant refusedText_;
    QPointer<QWidget> handedEditor_; // the editor whose text the cursor's row holds already
    QVariant handedText_;
    bool countQueued_ = false;
    int enteredField_ = -1;   // field of the current column, -1 without a current cell
    bool userMoving_ = false; // a key, a click or Tab in an editor is moving the current row
    bool shownOnce_ = false;
    bool unseenRows_ = false; // rows read again after another program's write, not painted yet
};

} // namespace controls

Q_DECLARE_OPERATORS_FOR_FLAGS(controls::DataGrid::Options)
