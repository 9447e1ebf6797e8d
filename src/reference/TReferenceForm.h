#pragma once

#include "controls/WindowBehaviour.h"

#include <QWidget>

// The common base of the reference table editors: each small coded table has an editor
// window of its own, and all of them behave alike. Members differ only in their table,
// texts, buttons and layout.
class TReferenceForm : public QWidget
{
    Q_OBJECT
public:
    ~TReferenceForm() override;

protected:
    // SystemMenuAndMinimize is the usual title bar of an editor.
    using TitleBar = controls::TitleBar;

    explicit TReferenceForm(QWidget* parent, TitleBar titleBar = TitleBar::SystemMenuAndMinimize);
};
