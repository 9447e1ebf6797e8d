#include "TNationForm.h"

#include "ui_TNationForm.h"

namespace reference
{

TNationForm::TNationForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TNationForm>())
{
    ui_->setupUi(this);
}

TNationForm::~TNationForm() = default;

} // namespace reference
