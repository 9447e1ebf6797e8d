#include "TPostForm.h"

#include "ui_TPostForm.h"

namespace reference
{

TPostForm::TPostForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TPostForm>())
{
    ui_->setupUi(this);
}

TPostForm::~TPostForm() = default;

} // namespace reference
