#pragma once

#include "controls/BuiltOnShow.h"
#include "controls/WindowRef.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace db
{
class Table;
}

namespace Ui
{
class TEditForm;
}

// The selection window: lists the cards, takes a personnel number and opens that card in the
// card dialog for editing, run modally. Closing it puts the card dialog back to adding.
class TEditForm : public controls::BuiltOnShow<QWidget>
{
    Q_OBJECT
public:
    // `cardDialog`: the card dialog, created after this window.
    explicit TEditForm(controls::WindowRef cardDialog = {}, QWidget* parent = nullptr);
    ~TEditForm() override;

    db::Table* Table1() const { return table1_; }
    // The personnel number of the last Edit, or of the row whose column was last entered.
    const QString& Number() const { return number_; }

private:
    void makeWidgets() override;
    Ui::TEditForm* ui() const
    {
        buildWidgets();
        return ui_.get();
    }

    void FormCreate();
    void FormActivate();
    void FormClose();
    void EditBtnClick();
    void CloseBtnClick();
    void DBGrid1ColEnter();
    void NumEditChange();
    // Choosing a row in the grid puts its number into NumEdit.
    void takeChosenNumber();

    void setUpGrid();
    QString currentNumber() const;

    const std::unique_ptr<Ui::TEditForm> ui_;
    controls::WindowRef cardDialog_;
    db::Table* table1_ = nullptr;
    QString number_;
};
