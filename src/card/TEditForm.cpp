#include "TEditForm.h"

#include "ui_TEditForm.h"

TEditForm::TEditForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TEditForm>())
{
    ui_->setupUi(this);
    // Title bar with the system menu and the minimise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    move(200, 171);
}

TEditForm::~TEditForm() = default;
