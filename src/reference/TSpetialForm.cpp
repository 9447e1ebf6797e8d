/*
 * Builds the speciality editor, whose row names two buttons, so its layout must hold AddButton and
 * CloseButton.
 */
#include "TSpetialForm.h"

#include "ui_TSpetialForm.h"

TSpetialForm::TSpetialForm(QWidget* parent)
    : TReferenceForm(reference::Member::Spetial, parent), ui_(std::make_unique<Ui::TSpetialForm>())
{
    setObjectName(QStringLiteral("SpetialForm"));
}

void TSpetialForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TSpetialForm::~TSpetialForm() = default;
