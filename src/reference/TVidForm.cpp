/*
 * Builds the kind of leave editor, whose layout must hold a DelBtn besides the grid and inputs.
 */
#include "TVidForm.h"

#include "ui_TVidForm.h"

TVidForm::TVidForm(QWidget* parent)
    : TReferenceForm(reference::Member::Vid, parent), ui_(std::make_unique<Ui::TVidForm>())
{
    setObjectName(QStringLiteral("VidForm"));
}

void TVidForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TVidForm::~TVidForm() = default;
