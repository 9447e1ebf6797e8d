#include "TPostForm.h"

#include "ui_TPostForm.h"

TPostForm::TPostForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TPostForm>())
{
    ui_->setupUi(this);
}

TPostForm::~TPostForm() = default;
