#pragma once

#include "card/HistoryForm.h"

#include <memory>

namespace Ui
{
class TNasnForm;
}

// The appointment and transfer history of every employee in NASNACH.DB, with the post from
// POST.DB.
class TNasnForm : public HistoryForm
{
    Q_OBJECT
public:
    explicit TNasnForm(QWidget* parent = nullptr);
    ~TNasnForm() override;

private:
    void makeWidgets() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void DBGrid1DblClick();

    const std::unique_ptr<Ui::TNasnForm> ui_;
};
