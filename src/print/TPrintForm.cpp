#include "TPrintForm.h"

#include "ui_TPrintForm.h"

TPrintForm::TPrintForm(QPrinter& printer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      printer_(printer), ui_(std::make_unique<Ui::TPrintForm>())
{
    ui_->setupUi(this);
    move(248, 185);
}

TPrintForm::~TPrintForm() = default;
