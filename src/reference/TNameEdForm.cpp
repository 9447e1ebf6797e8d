/*
 * Builds the educational institution editor, whose layout must name the exit button EndBtn, as its
 * member row does.
 */
#include "TNameEdForm.h"

#include "ui_TNameEdForm.h"

TNameEdForm::TNameEdForm(QWidget* parent)
    : TReferenceForm(reference::Member::NameEd, parent), ui_(std::make_unique<Ui::TNameEdForm>())
{
    setObjectName(QStringLiteral("NameEdForm"));
}

void TNameEdForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TNameEdForm::~TNameEdForm() = default;
