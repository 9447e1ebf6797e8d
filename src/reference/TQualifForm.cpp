/*
 * Builds the qualification editor from its own layout; its buttons show their hints because its
 * row sets showsHints.
 */
#include "TQualifForm.h"

#include "ui_TQualifForm.h"

TQualifForm::TQualifForm(QWidget* parent)
    : TReferenceForm(reference::Member::Qualif, parent), ui_(std::make_unique<Ui::TQualifForm>())
{
    setObjectName(QStringLiteral("QualifForm"));
}

void TQualifForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TQualifForm::~TQualifForm() = default;
