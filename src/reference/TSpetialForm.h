#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TSpetialForm;
}

// The reference editor of the speciality by diploma table.
class TSpetialForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TSpetialForm(QWidget* parent = nullptr);
    ~TSpetialForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TSpetialForm> ui_;
};
