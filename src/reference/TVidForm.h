#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TVidForm;
}

// The reference editor of the kind of leave table.
class TVidForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TVidForm(QWidget* parent = nullptr);
    ~TVidForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TVidForm> ui_;
};
