#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TGodnForm;
}

// The reference editor of the fitness for military service table.
class TGodnForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TGodnForm(QWidget* parent = nullptr);
    ~TGodnForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TGodnForm> ui_;
};
