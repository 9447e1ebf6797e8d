/*
 * Declares the enterprise editor: an owned layout object and a makeWidgets override, with the
 * commands left to TReferenceForm.
 */
#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TPredprForm;
}

// The reference editor of the enterprise table.
class TPredprForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TPredprForm(QWidget* parent = nullptr);
    ~TPredprForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TPredprForm> ui_;
};
