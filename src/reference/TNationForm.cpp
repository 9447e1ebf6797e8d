#include "TNationForm.h"

#include "ui_TNationForm.h"

TNationForm::TNationForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TNationForm>())
{
    ui_->setupUi(this);
}

TNationForm::~TNationForm() = default;
