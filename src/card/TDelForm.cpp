#include "TDelForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/WindowBehaviour.h"
#include "db/Error.h"
#include "db/Table.h"
#include "db/Views.h"
#include "ui_TDelForm.h"

TDelForm::TDelForm(QWidget* parent) : BuiltOnShow(parent), ui_(std::make_unique<Ui::TDelForm>())
{
    setObjectName(QStringLiteral("DelForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TDelForm::FormActivate);

    // In the table's own order; no index is chosen.
    perTable_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    perTable_->setObjectName(QStringLiteral("PerTable"));

    controls::runReported(this, [this] { FormCreate(); });
}

void TDelForm::makeWidgets()
{
    ui_->setupUi(this);
    ui_->DBGrid1->setDataSource(perTable_);
    // Cards cannot be changed here, only deleted.
    ui_->DBGrid1->setOptions(controls::DataGrid::Titles | controls::DataGrid::RowIndicator |
                             controls::DataGrid::ColumnResize | controls::DataGrid::ColLines |
                             controls::DataGrid::RowLines | controls::DataGrid::Tabs |
                             controls::DataGrid::ConfirmDelete | controls::DataGrid::CancelOnExit);

    controls::connectHandler(ui_->Button1, &QAbstractButton::clicked, this,
                             &TDelForm::Button1Click);
    controls::connectHandler(ui_->Button2, &QAbstractButton::clicked, this,
                             &TDelForm::Button2Click);
    connect(ui_->DBGrid1, &controls::DataGrid::currentRowChanged, this, [this] {
        if (ui_->DBGrid1->isUserMoving())
            noteChosenCard();
    });
}

TDelForm::~TDelForm() = default;

void TDelForm::noteChosenCard()
{
    chosen_ = perTable_->Active() ? perTable_->CurrentRow() : db::RowData{};
}

void TDelForm::openWithColumnSettings()
{
    if (!perTable_->Active()) {
        perTable_->SetActive(true);
        noteChosenCard();
    }
    db::applyView(*perTable_, db::views::deletion);
}

void TDelForm::FormCreate()
{
    openWithColumnSettings();
}

void TDelForm::FormActivate()
{
    openWithColumnSettings();
}

void TDelForm::Button1Click()
{
    // A viewer is refused before the question.
    perTable_->CheckCanModify();
    if (!controls::confirm(this, QStringLiteral("Вы уверены, что хотите удалить эту запись?!")))
        return;
    const db::RowData current = perTable_->Active() ? perTable_->CurrentRow() : db::RowData{};
    // Only the card asked for is deleted: the same row (identity) with the same personnel
    // number. A card stored anew under that number since (replaced by another officer's
    // Edit) is shown to the officer before it can be deleted.
    if (chosen_.rowid != 0 && current.rowid != 0 &&
        (current.rowid != chosen_.rowid || current.values.value(0) != chosen_.values.value(0))) {
        // The card asked for is gone; the one now shown is the next to be asked for. (With
        // no card left, the deletion below says that the table is empty.)
        chosen_ = current;
        throw db::Error::deletedElsewhere();
    }
    try {
        perTable_->Delete();
    } catch (const db::Error&) {
        noteChosenCard(); // the cards were read again: the one shown is asked for next
        throw;
    }
    noteChosenCard();
}

void TDelForm::Button2Click()
{
    perTable_->SetActive(false);
    close();
}
