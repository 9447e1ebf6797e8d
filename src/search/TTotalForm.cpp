#include "TTotalForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TTotalForm.h"

TTotalForm::TTotalForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TTotalForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    move(126, 105);
}

TTotalForm::~TTotalForm() = default;
