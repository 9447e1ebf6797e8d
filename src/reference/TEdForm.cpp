#include "TEdForm.h"

#include "ui_TEdForm.h"

namespace reference
{

TEdForm::TEdForm(QWidget* parent) : TReferenceForm(parent), ui_(std::make_unique<Ui::TEdForm>())
{
    ui_->setupUi(this);
}

TEdForm::~TEdForm() = default;

} // namespace reference
