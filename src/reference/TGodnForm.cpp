/*
 * Builds the military fitness editor from its own layout; its Godn row gives the grid's
 * double-click no command.
 */
#include "TGodnForm.h"

#include "ui_TGodnForm.h"

TGodnForm::TGodnForm(QWidget* parent)
    : TReferenceForm(reference::Member::Godn, parent), ui_(std::make_unique<Ui::TGodnForm>())
{
    setObjectName(QStringLiteral("GodnForm"));
}

void TGodnForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TGodnForm::~TGodnForm() = default;
