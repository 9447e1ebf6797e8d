/*
 * Declares the nationality editor, which adds only a layout of its own to the behaviour inherited
 * from TReferenceForm.
 */
#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TNationForm;
}

// The reference editor of the nationality table.
class TNationForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TNationForm(QWidget* parent = nullptr);
    ~TNationForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TNationForm> ui_;
};
