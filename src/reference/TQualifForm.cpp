#include "TQualifForm.h"

#include "ui_TQualifForm.h"

TQualifForm::TQualifForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TQualifForm>())
{
    ui_->setupUi(this);
}

TQualifForm::~TQualifForm() = default;
