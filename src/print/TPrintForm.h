#pragma once

#include <QWidget>
#include <memory>

class QPrinter;

namespace Ui
{
class TPrintForm;
}

// The print window. It prints on the program's one current printer, which the main
// window's printer set-up changes.
class TPrintForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPrintForm(QPrinter& printer, QWidget* parent = nullptr);
    ~TPrintForm() override;

    QPrinter& printer() const { return printer_; }

private:
    QPrinter& printer_;
    const std::unique_ptr<Ui::TPrintForm> ui_;
};
