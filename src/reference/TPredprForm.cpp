#include "TPredprForm.h"

#include "ui_TPredprForm.h"

TPredprForm::TPredprForm(QWidget* parent)
    : TReferenceForm(parent), ui_(std::make_unique<Ui::TPredprForm>())
{
    ui_->setupUi(this);
}

TPredprForm::~TPredprForm() = default;
