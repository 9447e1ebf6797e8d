#include "TEditForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TEditForm.h"

TEditForm::TEditForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TEditForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    move(200, 171);
}

TEditForm::~TEditForm() = default;
