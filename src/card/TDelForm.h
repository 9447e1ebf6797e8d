#pragma once

#include "controls/BuiltOnShow.h"
#include "db/Row.h"

#include <QWidget>
#include <memory>

namespace db
{
class Table;
}

namespace Ui
{
class TDelForm;
}

// The deletion window: lists the cards and deletes the one chosen in its grid after a
// confirmation. Only the card goes; its leave and appointment records stay.
class TDelForm : public controls::BuiltOnShow<QWidget>
{
    Q_OBJECT
public:
    explicit TDelForm(QWidget* parent = nullptr);
    ~TDelForm() override;

    db::Table* PerTable() const { return perTable_; }

private:
    void makeWidgets() override;
    void FormCreate();
    void FormActivate();
    void Button1Click();
    void Button2Click();

    void openWithColumnSettings();
    void noteChosenCard();

    const std::unique_ptr<Ui::TDelForm> ui_;
    db::Table* perTable_ = nullptr;
    // The card the grid stood on when it was opened, after the last deletion or when the
    // officer last moved to a row; not a card the grid went on to when the cards were read
    // again after another program's write.
    db::RowData chosen_;
};
