#include "TEdForm.h"

#include "ui_TEdForm.h"

TEdForm::TEdForm(QWidget* parent) : TReferenceForm(parent), ui_(std::make_unique<Ui::TEdForm>())
{
    ui_->setupUi(this);
}

TEdForm::~TEdForm() = default;
