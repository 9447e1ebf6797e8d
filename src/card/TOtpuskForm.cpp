#include "TOtpuskForm.h"

#include "controls/WindowBehaviour.h"
#include "ui_TOtpuskForm.h"

TOtpuskForm::TOtpuskForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TOtpuskForm>())
{
    ui_->setupUi(this);
    new controls::WindowBehaviour(this);
}

TOtpuskForm::~TOtpuskForm() = default;
