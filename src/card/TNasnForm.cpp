#include "TNasnForm.h"

#include "ui_TNasnForm.h"

TNasnForm::TNasnForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TNasnForm>())
{
    ui_->setupUi(this);
    // Title bar with the system menu and the minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

TNasnForm::~TNasnForm() = default;
