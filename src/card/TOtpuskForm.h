#pragma once

#include <QDialog>
#include <memory>

namespace Ui
{
class TOtpuskForm;
}

// The leave records window over OTPUSK.DB.
class TOtpuskForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOtpuskForm(QWidget* parent = nullptr);
    ~TOtpuskForm() override;

private:
    const std::unique_ptr<Ui::TOtpuskForm> ui_;
};
