#pragma once

#include "controls/BuiltOnShow.h"

#include <QDate>
#include <QWidget>
#include <memory>
#include <optional>

namespace controls
{
class WindowBehaviour;
}

namespace db
{
class Query;
}

namespace Ui
{
class TJournalForm;
}

// The journal of changes: who added, changed or deleted which card, leave or appointment row
// or reference entry, and when; newest first, filtered by personnel number, a range of days
// and who did it. Read again each time the window is shown and on "Показать".
class TJournalForm : public controls::BuiltOnShow<QWidget>
{
    Q_OBJECT
public:
    explicit TJournalForm(QWidget* parent = nullptr);
    ~TJournalForm() override;

    // A day as the filter's edit boxes take it (31.12.2026, 31/12/26, 2026-12-31); none for
    // text that is no date.
    static std::optional<QDate> filterDay(const QString& text);

private:
    void makeWidgets() override;
    // Runs the journal's query with the filters typed; an unreadable filter is reported and
    // the entries shown stay.
    void readJournal();
    void showCount();

    void FormActivate();
    void ShowBtnClick();
    void CloseBtnClick();
    void FormClose();

    const std::unique_ptr<Ui::TJournalForm> ui_;
    controls::WindowBehaviour* behaviour_ = nullptr;
    db::Query* JournalQuery_ = nullptr;
};
