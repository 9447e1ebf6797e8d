/*
 * Builds the military rank editor: setupUi makes the controls that completeSetUp then finds and
 * connects.
 */
#include "TVoinForm.h"

#include "ui_TVoinForm.h"

TVoinForm::TVoinForm(QWidget* parent)
    : TReferenceForm(reference::Member::Voin, parent), ui_(std::make_unique<Ui::TVoinForm>())
{
    setObjectName(QStringLiteral("VoinForm"));
}

void TVoinForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TVoinForm::~TVoinForm() = default;
