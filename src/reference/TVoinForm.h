#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TVoinForm;
}

// The reference editor of the military rank table.
class TVoinForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TVoinForm(QWidget* parent = nullptr);
    ~TVoinForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TVoinForm> ui_;
};
