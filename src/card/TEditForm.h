#pragma once

#include <QWidget>
#include <memory>

namespace Ui
{
class TEditForm;
}

// The selection window: lists the cards and opens one in the card dialog for editing.
class TEditForm : public QWidget
{
    Q_OBJECT
public:
    explicit TEditForm(QWidget* parent = nullptr);
    ~TEditForm() override;

private:
    const std::unique_ptr<Ui::TEditForm> ui_;
};
