#include "TOtpuskForm.h"

#include "ui_TOtpuskForm.h"

TOtpuskForm::TOtpuskForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TOtpuskForm>())
{
    ui_->setupUi(this);
    // Title bar with the system menu and the minimise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
}

TOtpuskForm::~TOtpuskForm() = default;
