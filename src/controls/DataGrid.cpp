#include "DataGrid.h"

#include "CursorModel.h"
#include "ErrorReport.h"
#include "MessageBoxes.h"
#include "db/Dataset.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>

namespace controls
{

namespace
{

// The grid's own question before it deletes a row: question icon, title "Confirm", buttons
// OK and Cancel.
bool confirmDelete(QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Confirm"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Delete record?"));
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

bool within(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

QVariant editorValue(QWidget* editor)
{
    const QMetaProperty property = editor->metaObject()->userProperty();
    return property.isValid() ? property.read(editor) : QVariant();
}

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), model_(new CursorModel(this))
{
    model_->deferRows(true); // until the grid is first shown
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(fontMetrics().height());
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);

    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A table closed forgets its current column; rows read again keep it.
        if (!model_->dataset() || !model_->dataset()->Active())
            enteredField_ = -1;
        applyColumns();
    });
    connect(model_, &QAbstractItemModel::columnsInserted, this, &DataGrid::applyColumns);
    connect(model_, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation) {
                if (orientation == Qt::Horizontal)
                    applyColumns();
            });
    connect(model_, &CursorModel::currentRowMoved, this, &DataGrid::followCursor);
    // The view leaves its editing state when rows go, even when the open editor is on a row
    // that stays (a row before it went): it is still editing that cell.
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (state() != QAbstractItemView::EditingState && indexWidget(currentIndex()))
            setState(QAbstractItemView::EditingState);
    });
    // A window's Exit closes the table without taking the focus from an open cell editor: its
    // text goes to the row first, to be stored with the closing.
    connect(model_, &CursorModel::datasetClosing, this, [this] { takeEditorText(); });
    // Rows read again keep an open editor on the cursor's row; its text is handed to the row
    // first, as a change of it like any other, so that a command moving the cursor on stores
    // it with its own row.
    connect(model_, &CursorModel::rowsAboutToBeReadAgain, this, [this] {
        unseenRows_ = true;
        handEditorText();
    });
    // The row the editor was open in is gone (another program deleted it): its text with it.
    connect(model_, &CursorModel::currentRowGone, this, [this] {
        QWidget* editor = refusedEditor_ ? refusedEditor_.data() : indexWidget(currentIndex());
        refusedEditor_ = nullptr;
        handedEditor_ = nullptr;
        if (editor)
            QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Leaving the grid (or its cell editor) for another control of the same window.
        if (within(old, this) && !within(now, this) && now && now->window() == window() &&
            !reporting_)
            leaveGrid();
    });
    setOptions(Options(DefaultOptions));
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSource(db::Dataset* cursor)
{
    model_->setDataset(cursor);
}

db::Dataset* DataGrid::dataSource() const
{
    return model_->dataset();
}

CursorModel* DataGrid::cursorModel() const
{
    model_->deferRows(false);
    model_->countRows();
    return model_;
}

QAbstractItemModel* DataGrid::model() const
{
    model_->deferRows(false);
    model_->countRows();
    return QTableView::model();
}

void DataGrid::setOptions(Options options)
{
    options_ = options;
    if (shownOnce_)
        showHeaders();
    horizontalHeader()->setSectionResizeMode(
        options.testFlag(ColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    setShowGrid(options.testFlag(ColLines) || options.testFlag(RowLines));
    setTabKeyNavigation(options.testFlag(Tabs));
    setEditTriggers(options.testFlag(Editing)
                        ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed)
                        : QAbstractItemView::NoEditTriggers);
    QPalette p = palette();
    if (options.testFlag(AlwaysShowSelection)) {
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   p.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight,
                   QApplication::palette().color(QPalette::Inactive, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   QApplication::palette().color(QPalette::Inactive, QPalette::HighlightedText));
    }
    setPalette(p);
}

int DataGrid::columnWidthFor(int characters) const
{
    return characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
}

void DataGrid::applyColumns()
{
    db::Dataset* cursor = model_->dataset();
    if (!cursor || !cursor->Active())
        return;
    const QFontMetrics title = horizontalHeader()->fontMetrics();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const db::Field& field = cursor->Fields(model_->fieldAt(c));
        int width = columnWidthFor(field.DisplayWidth());
        if (options_.testFlag(Titles))
            width = std::max(width, title.horizontalAdvance(field.DisplayLabel()) + 8);
        horizontalHeader()->resizeSection(c, width);
    }
}

void DataGrid::followCursor()
{
    if (navigating_)
        return;
    const int row = model_->currentRow();
    following_ = true;
    if (row < 0 || model_->columnCount() == 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        // A reset of the rows drops the view's current cell: the grid stays in its column.
        int column = currentIndex().isValid() ? currentIndex().column()
                                              : std::max(model_->columnOf(enteredField_), 0);
        column = std::min(column, model_->columnCount() - 1);
        const QModelIndex index = model_->index(row, column);
        if (index != currentIndex())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    }
    following_ = false;
    noteColumn(currentIndex());
    emit currentRowChanged();
}

void DataGrid::noteColumn(const QModelIndex& index)
{
    const int field = index.isValid() ? model_->fieldAt(index.column()) : -1;
    const int before = enteredField_;
    enteredField_ = field;
    // Only the user's move from a cell of one column to a cell of another enters a column: the
    // first row of a grid that had none, a table read again or opened again and a column hidden
    // under the current cell do not.
    if (userMoving_ && before >= 0 && field >= 0 && field != before)
        emit columnEntered(field);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous); // stores the text of an open editor
    if (following_ || structureChanging_ || navigating_)
        return;
    if (refusedEditor_) {
        // The previous cell keeps a refused value: stay there.
        following_ = true;
        selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        following_ = false;
        reselectCurrent_ = true;
        return;
    }
    db::Dataset* cursor = model_->dataset();
    if (!cursor || !cursor->Active() || !current.isValid())
        return;
    if (current.row() != model_->currentRow()) {
        // Store what the cursor's row holds first; the rows may move, and the view's current
        // index moves along with them.
        const QPersistentModelIndex target(current);
        const int chosenRow = current.row();
        navigating_ = true;
        runReported(this, [&] {
            cursor->StorePending();
            // A write of another program's, noticed now, reads the rows again first: the row
            // now at the chosen place may be another than the one the user saw there, and the
            // cursor stays where reading them again put it.
            cursor->Resync();
            if (target.isValid() && target.row() != model_->currentRow()) {
                const qint64 position = model_->positionOf(target.row());
                if (position >= 0)
                    cursor->MoveTo(position);
            }
        });
        navigating_ = false;
        // A refused store keeps the cursor on its row, and a stored row whose key moved it
        // shifts the rows under the chosen cell. A click that asked for the move still
        // selects the cell at its place once this returns; the selection is put back on the
        // current cell when that event is done.
        if (model_->currentRow() != target.row() || target.row() != chosenRow)
            reselectCurrent_ = true;
        // With the rows read again under the move, the row the cursor stands on was not
        // the user's choice.
        const QScopedValueRollback moving(userMoving_, userMoving_ && target.isValid());
        followCursor();
        return;
    }
    noteColumn(current);
}

void DataGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The view picks another current row itself; the cursor says which one it is.
    structureChanging_ = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    structureChanging_ = false;
}

void DataGrid::commitData(QWidget* editor)
{
    if (reporting_)
        return; // the report box took the focus: the editor keeps its text
    if (structureChanging_)
        return; // the editor's row is going: its text belongs to no other row
    const QVariant typed = editorValue(editor);
    if (editor == refusedEditor_ && typed == refusedText_)
        return; // refused already; the report was shown
    if (editor == handedEditor_ && typed == handedText_)
        return; // the cursor's row holds the text already, wherever the cursor is now
    refusedEditor_ = nullptr;
    handedEditor_ = nullptr;
    QTableView::commitData(editor);
    const QString error = model_->lastError();
    if (error.isEmpty())
        return;
    refusedEditor_ = editor;
    refusedText_ = typed;
    reporting_ = true;
    showErrorReport(this, error);
    reporting_ = false;
    if (editor)
        editor->setFocus();
}

void DataGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles)
{
    // The view puts the row's values into an open editor whenever the row is shown again: the
    // cursor found the row it stands on, or another window stored it. What the user typed
    // there is still their change of the row, kept until it is taken into the row or Esc drops
    // it; an editor nobody typed into shows the row as it now is.
    const QModelIndex current = currentIndex();
    auto* editor = qobject_cast<QLineEdit*>(indexWidget(current));
    const bool typed = editor && editor->isModified() && current.row() >= topLeft.row() &&
                       current.row() <= bottomRight.row() && current.column() >= topLeft.column() &&
                       current.column() <= bottomRight.column();
    const QString text = typed ? editor->text() : QString();
    const int position = typed ? editor->cursorPosition() : 0;
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (typed && editor->text() != text) {
        editor->setText(text);
        editor->setCursorPosition(position);
        editor->setModified(true);
    }
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (reporting_)
        return;
    if (editor == refusedEditor_) {
        if (hint != QAbstractItemDelegate::RevertModelCache)
            return; // the cell keeps the typed text until it is mended or Esc drops it
        refusedEditor_ = nullptr;
    }
    // Tab in an editor moves on to the next cell.
    const QScopedValueRollback moving(userMoving_,
                                      userMoving_ || hint == QAbstractItemDelegate::EditNextItem ||
                                          hint == QAbstractItemDelegate::EditPreviousItem);
    QTableView::closeEditor(editor, hint);
}

void DataGrid::handEditorText()
{
    QWidget* editor = indexWidget(currentIndex());
    if (!editor || editor == refusedEditor_)
        return;
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && !line->isModified())
        return; // nobody typed: the editor shows its row as it is read again
    commitData(editor);
    if (editor != refusedEditor_) {
        handedEditor_ = editor;
        handedText_ = editorValue(editor);
    }
}

bool DataGrid::takeEditorText()
{
    // The rows are about to change under the editor. Left open, its text would be stored when
    // the view moves its current cell, in whatever row the cursor then stands on, and the
    // editor let go while being stored.
    QWidget* editor = refusedEditor_ ? refusedEditor_.data() : indexWidget(currentIndex());
    if (!editor)
        return true;
    commitData(editor); // a text refused already is not reported again
    if (editor == refusedEditor_)
        return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    // Whatever row a key moves the cursor to, the user moved it there.
    const QScopedValueRollback moving(userMoving_, true);
    db::Dataset* cursor = model_->dataset();
    const bool live = cursor && cursor->Active();
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                            Qt::AltModifier | Qt::MetaModifier);
    if (live && event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
        if (takeEditorText())
            insertRow();
        return;
    }
    if (live && event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        deleteRow();
        return;
    }
    if (live && mods == Qt::ControlModifier &&
        (event->key() == Qt::Key_End || event->key() == Qt::Key_Home)) {
        const bool end = event->key() == Qt::Key_End;
        if (takeEditorText())
            runReported(this, [&] { end ? cursor->Last() : cursor->First(); });
        return;
    }
    if (live && event->key() == Qt::Key_Escape && mods == Qt::NoModifier &&
        state() != QAbstractItemView::EditingState &&
        cursor->state() != db::Dataset::State::Browsing) {
        cursor->Cancel();
        return;
    }
    reselectCurrent_ = false;
    QTableView::keyPressEvent(event);
    selectCurrentAfterMove();
}

bool DataGrid::pointsAtUnseenRows(QMouseEvent* event)
{
    // The rows were read again after another program's write (the focus this click gave the
    // grid reads them) and are not on the screen yet: the row now under the pointer may be
    // another than the one the user clicked. The click chooses nothing; the next one does.
    if (!unseenRows_)
        return false;
    event->accept();
    viewport()->update();
    return true;
}

void DataGrid::paintEvent(QPaintEvent* event)
{
    unseenRows_ = false;
    QTableView::paintEvent(event);
    // The first rows are on the screen: the table is counted next, for the scroll bar.
    if (model_->countPending() && !countQueued_) {
        countQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                countQueued_ = false;
                model_->countRows();
            },
            Qt::QueuedConnection);
    }
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    if (pointsAtUnseenRows(event))
        return;
    reselectCurrent_ = false;
    {
        const QScopedValueRollback moving(userMoving_, true);
        QTableView::mousePressEvent(event);
    }
    selectCurrentAfterMove();
}

void DataGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (pointsAtUnseenRows(event))
        return;
    reselectCurrent_ = false;
    {
        const QScopedValueRollback moving(userMoving_, true);
        QTableView::mouseMoveEvent(event);
    }
    selectCurrentAfterMove();
}

void DataGrid::selectCurrentAfterMove()
{
    if (!reselectCurrent_)
        return;
    reselectCurrent_ = false;
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    following_ = true;
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    following_ = false;
}

void DataGrid::keyboardSearch(const QString&) {}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const bool onCell = indexAt(event->position().toPoint()).isValid();
    QTableView::mouseDoubleClickEvent(event);
    if (onCell)
        emit cellDoubleClicked();
    emit gridDoubleClicked();
}

void DataGrid::insertRow()
{
    db::Dataset* cursor = model_->dataset();
    // A table the user may not change refuses the new row, and says why.
    if (!options_.testFlag(Editing) || !cursor->OnTable())
        return;
    runReported(this, [&] { cursor->Insert(); });
}

void DataGrid::deleteRow()
{
    db::Dataset* cursor = model_->dataset();
    if (!cursor->OnTable() || !cursor->HasCurrentRow())
        return;
    runReported(this, [&] {
        // Refused before the question when the user may not change the table.
        cursor->CheckCanModify();
        if (options_.testFlag(ConfirmDelete) && !confirmDelete(this))
            return;
        cursor->Delete();
    });
}

void DataGrid::leaveGrid()
{
    db::Dataset* cursor = model_->dataset();
    // Only a new row nobody typed into goes: a change typed into a row stays pending, to be
    // stored when the cursor leaves the row or before a search.
    if (!options_.testFlag(CancelOnExit) || !cursor || !cursor->Active() ||
        cursor->state() != db::Dataset::State::Inserting || cursor->Modified())
        return;
    cursor->Cancel();
}

void DataGrid::focusInEvent(QFocusEvent* event)
{
    resync();
    QTableView::focusInEvent(event);
}

void DataGrid::showHeaders()
{
    horizontalHeader()->setVisible(options_.testFlag(Titles));
    verticalHeader()->setVisible(options_.testFlag(RowIndicator));
}

void DataGrid::showEvent(QShowEvent* event)
{
    if (!shownOnce_) {
        // Headers measure every title whenever the columns change; until now they were not
        // needed.
        shownOnce_ = true;
        showHeaders();
    }
    resync();
    model_->deferRows(false);
    QTableView::showEvent(event);
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    model_->setRowsShown(viewport()->height() / rowHeight + 1);
}

void DataGrid::resync()
{
    db::Dataset* cursor = model_->dataset();
    if (!cursor || !cursor->Active())
        return;
    try {
        cursor->Resync(); // what another program committed meanwhile
    } catch (const db::Error&) {
        // A locked file is reported by the next command that needs it.
    }
}

} // namespace controls
