/*
 * Builds the nationality editor, whose Clear button must be spelled CanselBtn in the layout, as in
 * its row.
 */
#include "TNationForm.h"

#include "ui_TNationForm.h"

TNationForm::TNationForm(QWidget* parent)
    : TReferenceForm(reference::Member::Nation, parent), ui_(std::make_unique<Ui::TNationForm>())
{
    setObjectName(QStringLiteral("NationForm"));
}

void TNationForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TNationForm::~TNationForm() = default;
