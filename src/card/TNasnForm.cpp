/*
 * Describes the appointment history window to HistoryForm by table, lookup and control names, then
 * routes its buttons and grid double-clicks to the inherited adding and deleting.
 */
#include "TNasnForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "db/Views.h"
#include "ui_TNasnForm.h"

namespace
{

// The list of edits is positional: the null keeps TarifEdit and OsnovanieEdit in fifth and sixth
// place.
const HistoryForm::Shape appointments{
    "NASNACH.DB",
    "TableNasn",
    "POST.DB",
    "TableOsn",
    "POST",
    "ProfLookupCombo",
    "PORFFESSIYA",
    &db::views::appointments,
    {"TabEdit", "DataEdit", "OtdelEdit", nullptr, "TarifEdit", "OsnovanieEdit"},
    "BitBtn1",
    "BitBtn2",
    "BitBtn3",
};

} // namespace

TNasnForm::TNasnForm(QWidget* parent)
    : HistoryForm(appointments, parent), ui_(std::make_unique<Ui::TNasnForm>())
{
    setObjectName(QStringLiteral("NasnForm"));
}

void TNasnForm::makeWidgets()
{
    // Creates the widgets that ui_ points to, so it must run before the buttons are connected.
    ui_->setupUi(this);
    completeSetUp();
    controls::connectHandler(ui_->BitBtn1, &QAbstractButton::clicked, this,
                             &TNasnForm::BitBtn1Click);
    controls::connectHandler(ui_->BitBtn2, &QAbstractButton::clicked, this,
                             &TNasnForm::BitBtn2Click);
    controls::connectHandler(grid(), &controls::DataGrid::cellDoubleClicked, this,
                             &TNasnForm::DBGrid1DblClick);
}

TNasnForm::~TNasnForm() = default;

void TNasnForm::BitBtn1Click()
{
    add();
}

void TNasnForm::BitBtn2Click()
{
    deleteCurrentRow();
}

// The clicked cell is not passed on; deletion works from the current row, as with BitBtn2.
void TNasnForm::DBGrid1DblClick()
{
    deleteCurrentRow();
}
