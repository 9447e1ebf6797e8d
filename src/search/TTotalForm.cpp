#include "TTotalForm.h"

#include "ui_TTotalForm.h"

TTotalForm::TTotalForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TTotalForm>())
{
    ui_->setupUi(this);
    move(126, 105);
}

TTotalForm::~TTotalForm() = default;
