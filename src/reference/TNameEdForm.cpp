#include "TNameEdForm.h"

#include "ui_TNameEdForm.h"

TNameEdForm::TNameEdForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TNameEdForm>())
{
    ui_->setupUi(this);
}

TNameEdForm::~TNameEdForm() = default;
