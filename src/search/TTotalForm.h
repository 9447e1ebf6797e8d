#pragma once

#include "controls/BuiltOnShow.h"
#include "controls/DataNavigator.h"

#include <QWidget>
#include <memory>

namespace db
{
class Table;
}

namespace Ui
{
class TTotalForm;
}

// The browser over the whole card table: every card in a grid, the current card's number and
// names in labels beside it.
class TTotalForm : public controls::BuiltOnShow<QWidget>
{
    Q_OBJECT
public:
    explicit TTotalForm(QWidget* parent = nullptr);
    ~TTotalForm() override;

private:
    void makeWidgets() override;
    void openBrowser();
    void applyColumnSettings();
    // Made widgets only: the labels are filled when they are made.
    void refreshValueLabels();

    void FormCreate();
    void FormActivate();
    void NavigatorClick(controls::DataNavigator::Button button);
    void DBGrid1ColEnter();
    void BitBtn1Click();

    const std::unique_ptr<Ui::TTotalForm> ui_;
    db::Table* CardTable_ = nullptr;
};
