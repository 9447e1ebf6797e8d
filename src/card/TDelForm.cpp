#include "TDelForm.h"

#include "ui_TDelForm.h"

TDelForm::TDelForm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TDelForm>())
{
    ui_->setupUi(this);
    // Title bar with the system menu and the minimise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

TDelForm::~TDelForm() = default;
