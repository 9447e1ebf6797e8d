#include "TPrintForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TPrintForm.h"

TPrintForm::TPrintForm(QPrinter& printer, QWidget* parent)
    : QWidget(parent), printer_(printer), ui_(std::make_unique<Ui::TPrintForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
    move(248, 185);
}

TPrintForm::~TPrintForm() = default;
