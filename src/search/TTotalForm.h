#pragma once

#include <QWidget>
#include <memory>

namespace Ui
{
class TTotalForm;
}

// The browser over the whole card table.
class TTotalForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTotalForm(QWidget* parent = nullptr);
    ~TTotalForm() override;

private:
    const std::unique_ptr<Ui::TTotalForm> ui_;
};
