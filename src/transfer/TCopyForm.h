#pragma once

#include "controls/BuiltOnShow.h"

#include <QWidget>
#include <memory>

namespace db
{
class Table;
}

namespace Ui
{
class TCopyForm;
}

// Copies cards from the subsidiary enterprise's card table into the main one, one at a time,
// under the subsidiary card's number or under one typed in first.
class TCopyForm : public controls::BuiltOnShow<QWidget>
{
    Q_OBJECT
public:
    explicit TCopyForm(QWidget* parent = nullptr);
    ~TCopyForm() override;

    // The refusal of a number that the main card table holds already.
    static QString duplicateNumberText();

    // Drops a number applied to the subsidiary card and not stored yet, as closing the
    // window's tables does; the program's end does it too, the window's going as well.
    void dropPendingNumber();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void makeWidgets() override;
    void openTables();
    void closeTables();
    // The 52 values of the subsidiary card, by position, for the new card.
    QVariantList transferredValues() const;

    void FormCreate();
    void FormActivate();
    void DBGrid1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();

    const std::unique_ptr<Ui::TCopyForm> ui_;
    db::Table* TableDop_ = nullptr;
    db::Table* TableOld_ = nullptr;
};
