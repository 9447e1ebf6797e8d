#include "TCopyForm.h"

#include "ui_TCopyForm.h"

TCopyForm::TCopyForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TCopyForm>())
{
    ui_->setupUi(this);
    move(200, 99);
}

TCopyForm::~TCopyForm() = default;
