/*
 * Shows the card table in a grid, with the current card's number and names in labels. The
 * constructor creates the table and opens it before the widgets exist; makeWidgets later binds the
 * grid and navigator to that same table. Row changes, navigator clicks and column entry all lead
 * to refreshValueLabels, which reads the table's current row. BitBtn1 closes the table, and the
 * next activation opens it again.
 */
#include "TTotalForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/Pictures.h"
#include "controls/SaveAsTable.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "db/Views.h"
#include "ui_TTotalForm.h"

TTotalForm::TTotalForm(QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TTotalForm>())
{
    setObjectName(QStringLiteral("TotalForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TTotalForm::FormActivate);
    move(126, 105);

    CardTable_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    CardTable_->setObjectName(QStringLiteral("CardTable"));
    // The labels name the card the grid highlights, however the current row moved.
    controls::connectHandler(CardTable_, &db::Dataset::currentChanged, this,
                             &TTotalForm::refreshValueLabels);

    // Must follow the creation of CardTable_, which openBrowser uses at once.
    FormCreate();
}

void TTotalForm::makeWidgets()
{
    ui_->setupUi(this);
    ui_->BitBtn1->setIcon(controls::picture(controls::Picture::CheckMarks));
    // Leaving the grid keeps a changed cell: it is stored when the row is left or the table
    // closes, as the engine does everywhere else.
    ui_->DBGrid1->setOptions(ui_->DBGrid1->options() &
                             ~controls::DataGrid::Options(controls::DataGrid::CancelOnExit));
    ui_->DBGrid1->setDataSource(CardTable_);
    controls::offerSaveAsTable(ui_->DBGrid1, QStringLiteral("Личные карточки.xlsx"));
    ui_->Navigator->setDataSource(CardTable_);

    controls::connectHandler(ui_->Navigator, &controls::DataNavigator::clicked, this,
                             &TTotalForm::NavigatorClick);
    controls::connectHandler(ui_->BitBtn1, &QAbstractButton::clicked, this,
                             &TTotalForm::BitBtn1Click);
    controls::connectHandler(ui_->DBGrid1, &controls::DataGrid::columnEntered, this,
                             &TTotalForm::DBGrid1ColEnter);
    // The refresh made while the constructor opened the table returned early, so the labels need
    // filling here.
    refreshValueLabels();
}

TTotalForm::~TTotalForm() = default;

void TTotalForm::openBrowser()
{
    CardTable_->SetActive(true);
    applyColumnSettings();
    refreshValueLabels();
}

void TTotalForm::applyColumnSettings()
{
    // Applied once the table is open; the table forgets them when it closes.
    db::applyView(*CardTable_, db::views::browser);
}

void TTotalForm::refreshValueLabels()
{
    // Opening the table in the constructor already leads here, before setupUi has created the
    // labels.
    if (!widgetsBuilt())
        return;
    const auto text = [this](const char* field) {
        // Fields are looked up only while the table is active; with it closed, all three labels
        // become blank.
        return CardTable_->Active() ? CardTable_->FieldByName(QString::fromLatin1(field)).Text()
                                    : QString();
    };
    ui_->TabLbl1->setText(text("NUMBER ID"));
    ui_->NameLbl1->setText(text("NAME"));
    ui_->SurnameLbl->setText(text("SURNAME"));
}

void TTotalForm::FormCreate()
{
    controls::runReported(this, [this] { openBrowser(); });
}

void TTotalForm::FormActivate()
{
    // True after BitBtn1Click, or when opening in the constructor did not succeed; an open table
    // keeps its row and column settings.
    if (!CardTable_->Active())
        openBrowser();
}

void TTotalForm::NavigatorClick(controls::DataNavigator::Button)
{
    refreshValueLabels();
}

void TTotalForm::DBGrid1ColEnter()
{
    refreshValueLabels();
}

void TTotalForm::BitBtn1Click()
{
    // Deactivating makes the next FormActivate reopen the table and reapply the column settings
    // that closing discards.
    CardTable_->SetActive(false);
    close();
}
