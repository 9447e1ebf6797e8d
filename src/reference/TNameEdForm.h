#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TNameEdForm;
}

// The reference editor of the educational institution table.
class TNameEdForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TNameEdForm(QWidget* parent = nullptr);
    ~TNameEdForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TNameEdForm> ui_;
};
