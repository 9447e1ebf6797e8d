#pragma once

#include <QWidget>
#include <memory>

namespace Ui
{
class TDelForm;
}

// The deletion window: lists the cards and deletes the one the user picks.
class TDelForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDelForm(QWidget* parent = nullptr);
    ~TDelForm() override;

private:
    const std::unique_ptr<Ui::TDelForm> ui_;
};
