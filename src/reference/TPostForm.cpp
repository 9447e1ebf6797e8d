/*
 * Builds the post editor: the base opens POST.DB at construction, while the controls wait for
 * makeWidgets.
 */
#include "TPostForm.h"

#include "ui_TPostForm.h"

TPostForm::TPostForm(QWidget* parent)
    : TReferenceForm(reference::Member::Post, parent), ui_(std::make_unique<Ui::TPostForm>())
{
    setObjectName(QStringLiteral("PostForm"));
}

void TPostForm::makeWidgets()
{
    ui_->setupUi(this);
    completeSetUp();
}

TPostForm::~TPostForm() = default;
