/*
 * Builds the enterprise editor, passing the Predpr row to the base and making its layout before
 * completeSetUp.
 */
#include "TPredprForm.h"

#include "ui_TPredprForm.h"

TPredprForm::TPredprForm(QWidget* parent)
    : TReferenceForm(reference::Member::Predpr, parent), ui_(std::make_unique<Ui::TPredprForm>())
{
    setObjectName(QStringLiteral("PredprForm"));
}

void TPredprForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TPredprForm::~TPredprForm() = default;
