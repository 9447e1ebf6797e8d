#pragma once

#include "reference/TReferenceForm.h"

#include <memory>

namespace Ui
{
class TPostForm;
}

// The reference editor of the post table.
class TPostForm : public TReferenceForm
{
    Q_OBJECT
public:
    explicit TPostForm(QWidget* parent = nullptr);
    ~TPostForm() override;

private:
    void makeWidgets() override;

    const std::unique_ptr<Ui::TPostForm> ui_;
};
