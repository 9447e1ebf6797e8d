#include "TDelForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TDelForm.h"

TDelForm::TDelForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TDelForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
}

TDelForm::~TDelForm() = default;
