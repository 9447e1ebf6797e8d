#pragma once

#include "card/HistoryForm.h"

#include <memory>

namespace Ui
{
class TOtpuskForm;
}

// The leave records of every employee in OTPUSK.DB, with the kind of leave from VID.DB.
class TOtpuskForm : public HistoryForm
{
    Q_OBJECT
public:
    explicit TOtpuskForm(QWidget* parent = nullptr);
    ~TOtpuskForm() override;

private:
    void makeWidgets() override;
    void AddBtnClick();
    void DelBtnClick();
    // Moving to a cell of another column asks to delete the current row.
    void DBGrid1ColEnter();

    const std::unique_ptr<Ui::TOtpuskForm> ui_;
};
