#include "TVidForm.h"

#include "ui_TVidForm.h"

TVidForm::TVidForm(QWidget* parent) : TReferenceForm(parent), ui_(std::make_unique<Ui::TVidForm>())
{
    ui_->setupUi(this);
}

TVidForm::~TVidForm() = default;
