#include "TReferenceForm.h"

TReferenceForm::TReferenceForm(QWidget* parent, TitleBar titleBar) : QWidget(parent)
{
    new controls::WindowBehaviour(this, titleBar);
}

TReferenceForm::~TReferenceForm() = default;
