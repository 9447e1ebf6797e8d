/*
 * Builds the education editor: its layout first, then completeSetUp, which finds those controls by
 * name.
 */
#include "TEdForm.h"

#include "ui_TEdForm.h"

TEdForm::TEdForm(QWidget* parent)
    : TReferenceForm(reference::Member::Ed, parent), ui_(std::make_unique<Ui::TEdForm>())
{
    setObjectName(QStringLiteral("EdForm"));
}

void TEdForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TEdForm::~TEdForm() = default;
