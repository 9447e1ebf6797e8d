#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TEdForm;
}

// The reference editor of the education table.
class TEdForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TEdForm(QWidget* parent = nullptr);
    ~TEdForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TEdForm> ui_;
};
