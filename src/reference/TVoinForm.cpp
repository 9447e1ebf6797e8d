#include "TVoinForm.h"

#include "ui_TVoinForm.h"

TVoinForm::TVoinForm(QWidget* parent)
    : TReferenceForm(parent, TitleBar::MinimizeOnly), ui_(std::make_unique<Ui::TVoinForm>())
{
    ui_->setupUi(this);
}

TVoinForm::~TVoinForm() = default;
