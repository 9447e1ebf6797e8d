#include "TEditForm.h"

#include "TTabbedNotebookDlg1.h"
#include "controls/DataGrid.h"
#include "controls/FieldMap.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "db/Views.h"
#include "ui_TEditForm.h"

#include <QApplication>

TEditForm::TEditForm(controls::WindowRef cardDialog, QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TEditForm>()),
      cardDialog_(std::move(cardDialog))
{
    setObjectName(QStringLiteral("EditForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->onActivate(this, &TEditForm::FormActivate);
    behaviour->onClose(this, &TEditForm::FormClose);
    move(200, 171);

    // The cards in personnel-number order (the primary index).
    table1_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    table1_->setObjectName(QStringLiteral("Table1"));

    controls::runReported(this, [this] { FormCreate(); });
}

void TEditForm::makeWidgets()
{
    ui_->setupUi(this);
    ui_->EditBtn->setIcon(controls::picture(controls::Picture::Edit));
    ui_->CloseBtn->setIcon(controls::picture(controls::Picture::Exit));
    ui_->DBGrid1->setDataSource(table1_);
    ui_->DBGrid1->setOptions(controls::DataGrid::Options(controls::DataGrid::DefaultOptions));

    controls::connectHandler(ui_->EditBtn, &QAbstractButton::clicked, this,
                             &TEditForm::EditBtnClick);
    controls::connectHandler(ui_->CloseBtn, &QAbstractButton::clicked, this,
                             &TEditForm::CloseBtnClick);
    controls::connectHandler(ui_->DBGrid1, &controls::DataGrid::columnEntered, this,
                             &TEditForm::DBGrid1ColEnter);
    controls::connectHandler(ui_->NumEdit, &QLineEdit::textChanged, this,
                             &TEditForm::NumEditChange);
    controls::connectHandler(ui_->DBGrid1, &controls::DataGrid::currentRowChanged, this,
                             &TEditForm::takeChosenNumber);
    controls::connectHandler(ui_->DBGrid1, &QAbstractItemView::pressed, this,
                             &TEditForm::takeChosenNumber);
}

TEditForm::~TEditForm() = default;

void TEditForm::setUpGrid()
{
    // Set whenever the window opens its table; the table forgets them when it closes.
    db::applyView(*table1_, db::views::selection);
}

// Empty when the table is closed or has no current row, so a caller that must not erase a number
// checks for a row first, as takeChosenNumber does.
QString TEditForm::currentNumber() const
{
    if (!table1_->Active() || !table1_->HasCurrentRow())
        return {};
    return table1_->Fields(0).AsString();
}

void TEditForm::FormCreate()
{
    table1_->SetActive(true);
    setUpGrid();
    number_.clear();
}

void TEditForm::FormActivate()
{
    // An open table is left alone, so returning from the card dialog keeps the cursor and the
    // headings; only after FormClose is there anything to redo.
    if (table1_->Active())
        return;
    table1_->SetActive(true);
    setUpGrid();
}

void TEditForm::EditBtnClick()
{
    number_ = controls::editText(ui()->NumEdit);
    // The search stores a change typed in the grid first.
    if (!table1_->FindKey(number_)) {
        controls::showErrorBox(this, QStringLiteral("Неверно введен табельный номер"));
        return;
    }
    auto* dialog = qobject_cast<TTabbedNotebookDlg1*>(cardDialog_.get());
    if (!dialog)
        return;
    if (!dialog->openForEditing(number_)) {
        // Removed by another program since this window found it.
        controls::showErrorBox(this, QStringLiteral("Неверно введен табельный номер"));
        return;
    }
    controls::runModal(dialog);
}

void TEditForm::CloseBtnClick()
{
    close();
}

void TEditForm::FormClose()
{
    // A change typed in the grid and not yet stored is dropped, editor and all.
    if (widgetsBuilt())
        ui_->DBGrid1->reset();
    table1_->Cancel();
    table1_->SetActive(false);
    if (auto* dialog = qobject_cast<TTabbedNotebookDlg1*>(cardDialog_.get()))
        dialog->leaveEditing();
}

void TEditForm::DBGrid1ColEnter()
{
    number_ = currentNumber();
}

void TEditForm::NumEditChange()
{
    number_ = controls::editText(ui()->NumEdit);
}

void TEditForm::takeChosenNumber()
{
    // Only the user's own choice of a row, not the cursor moving under a search or when the
    // cards are read again after another program's write (the chosen card may be gone).
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !(focused == ui()->DBGrid1 || ui()->DBGrid1->isAncestorOf(focused)) ||
        !ui()->DBGrid1->isUserMoving())
        return;
    if (table1_->Active() && table1_->HasCurrentRow())
        ui()->NumEdit->setText(currentNumber());
}
