#pragma once

#include "controls/BuiltOnShow.h"
#include "db/Query.h"

#include <QDialog>
#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace db
{
class Table;
}

namespace Ui
{
class TTabbedNotebookDlg;
}

// The search and view dialog: criteria on one page, the cards found on the other. The result
// query's row condition is seven slots, kept between searches; a search rewrites them from the
// criteria.
class TTabbedNotebookDlg : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    explicit TTabbedNotebookDlg(QWidget* parent = nullptr);
    ~TTabbedNotebookDlg() override;

    // The text shown, and nothing else done, for a criterion that holds a double quote.
    static QString doubleQuoteRefusal();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum Slot { KeySlot, SexSlot, NameSlot, SurnameSlot, BirthdaySlot, AdresSlot, FactorySlot };
    static constexpr int SlotCount = 7;
    struct CriterionRow {
        QLineEdit* edit;
        QCheckBox* box;
        const char* field;
        Slot slot;
    };

    void makeWidgets() override;
    void createDataComponents();
    std::array<CriterionRow, 4> criterionRows() const;
    static void wrapInWildcards(QLineEdit* edit);
    void setSlotsFromCriteria();
    // Runs the result query with the slots it holds: all at once, or its first rows now and
    // the rest in steps from the message loop, so that the dialog shows them as they come.
    void executeQuery(bool inSteps);
    void readOn();
    // Runs the result query if it still owes a run (the first one, or one that the reopening
    // of STable asked for) and its rows are on show.
    void runOwedQuery();

    void FormCreate();
    void FormActivate();
    void QueryBtnClick();
    void NameEditDblClick();
    void SurnameEditDblClick();
    void BirthdayEditDblClick();
    void AdresEditDblClick();
    void OKBtnClick();

    const std::unique_ptr<Ui::TTabbedNotebookDlg> ui_;
    db::Table* STable_ = nullptr;
    db::Query* SQuery_ = nullptr;
    std::array<std::optional<db::Condition>, SlotCount> slots_;
    // The query's run is owed until its rows are first shown: at a million cards it is a full
    // scan that start-up and showing the dialog need not wait for.
    bool queryRunOwed_ = false;
    // Activation owes a run that waits until the window has been drawn.
    bool runWhenDrawn_ = false;
    // Counts the runs: reading on in steps stops once another run has begun.
    int run_ = 0;
};
