#include "TGodnForm.h"

#include "ui_TGodnForm.h"

TGodnForm::TGodnForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TGodnForm>())
{
    ui_->setupUi(this);
}

TGodnForm::~TGodnForm() = default;
