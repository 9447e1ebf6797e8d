#include "TSpetialForm.h"

#include "ui_TSpetialForm.h"

TSpetialForm::TSpetialForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TSpetialForm>())
{
    ui_->setupUi(this);
}

TSpetialForm::~TSpetialForm() = default;
