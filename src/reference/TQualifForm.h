#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TQualifForm;
}

// The reference editor of the qualification by diploma table.
class TQualifForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TQualifForm(QWidget* parent = nullptr);
    ~TQualifForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TQualifForm> ui_;
};
