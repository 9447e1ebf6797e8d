/*
 * Describes the leave window to HistoryForm by table, lookup and control names, then routes its
 * buttons and grid column changes to the inherited adding and deleting.
 */
#include "TOtpuskForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "db/Views.h"
#include "ui_TOtpuskForm.h"

namespace
{

const HistoryForm::Shape leave{
    "OTPUSK.DB",
    "TableOtpusk",
    "VID.DB",
    "TableVid",
    "VID",
    "DBLookupCombo1",
    "OTPUSK",
    &db::views::leave,
    {"NumEdit", nullptr, "PeriodEdit", "DataNEdit", "DataOEdit", "OsnovanieEdit"},
    "AddBtn",
    "DelBtn",
    "CloseBtn",
};

} // namespace

// The base is constructed before ui_, so it gets only the shape here; the widgets appear in
// makeWidgets.
TOtpuskForm::TOtpuskForm(QWidget* parent)
    : HistoryForm(leave, parent), ui_(std::make_unique<Ui::TOtpuskForm>())
{
    setObjectName(QStringLiteral("OtpuskForm"));
}

void TOtpuskForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
    controls::connectHandler(ui_->AddBtn, &QAbstractButton::clicked, this,
                             &TOtpuskForm::AddBtnClick);
    controls::connectHandler(ui_->DelBtn, &QAbstractButton::clicked, this,
                             &TOtpuskForm::DelBtnClick);
    controls::connectHandler(grid(), &controls::DataGrid::columnEntered, this,
                             &TOtpuskForm::DBGrid1ColEnter);
}

// Defined where the Ui class is complete, because unique_ptr cannot delete a type that is only
// declared.
TOtpuskForm::~TOtpuskForm() = default;

void TOtpuskForm::AddBtnClick()
{
    add();
}

void TOtpuskForm::DelBtnClick()
{
    deleteCurrentRow();
}

// The column entered is not passed on, so it has no part in choosing the row.
void TOtpuskForm::DBGrid1ColEnter()
{
    deleteCurrentRow();
}
