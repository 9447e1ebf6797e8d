#include "TReferenceForm.h"

namespace
{

Qt::WindowFlags titleBarFlags(bool systemMenu)
{
    // A top-level window without a maximise box.
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;
    if (systemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

} // namespace

TReferenceForm::TReferenceForm(QWidget* parent, TitleBar titleBar)
    : QWidget(parent, titleBarFlags(titleBar == TitleBar::SystemMenuAndMinimize))
{
}

TReferenceForm::~TReferenceForm() = default;
