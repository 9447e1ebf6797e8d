#include "TCopyForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TCopyForm.h"

TCopyForm::TCopyForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TCopyForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    move(200, 99);
}

TCopyForm::~TCopyForm() = default;
