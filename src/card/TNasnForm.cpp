#include "TNasnForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TNasnForm.h"

TNasnForm::TNasnForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TNasnForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
}

TNasnForm::~TNasnForm() = default;
