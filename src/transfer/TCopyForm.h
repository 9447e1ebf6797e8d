#pragma once

#include <QWidget>
#include <memory>

namespace Ui
{
class TCopyForm;
}

// Copies cards from the subsidiary enterprise's card table into the main one.
class TCopyForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCopyForm(QWidget* parent = nullptr);
    ~TCopyForm() override;

private:
    const std::unique_ptr<Ui::TCopyForm> ui_;
};
