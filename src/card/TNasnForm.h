#pragma once

#include <QDialog>
#include <memory>

namespace Ui
{
class TNasnForm;
}

// The appointments and transfers window over NASNACH.DB.
class TNasnForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNasnForm(QWidget* parent = nullptr);
    ~TNasnForm() override;

private:
    const std::unique_ptr<Ui::TNasnForm> ui_;
};
