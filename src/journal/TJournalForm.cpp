#include "TJournalForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/WindowBehaviour.h"
#include "db/DateText.h"
#include "db/Query.h"
#include "db/Views.h"
#include "ui_TJournalForm.h"

#include <QHeaderView>

namespace
{

// The journal holds times as "2026-12-31 09:05:00": the times of a day and later are those
// past the day's date alone, those before it less than that.
QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TJournalForm::TJournalForm(QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TJournalForm>())
{
    setObjectName(QStringLiteral("JournalForm"));
    setWindowTitle(QStringLiteral("Журнал изменений"));
    behaviour_ = new controls::WindowBehaviour(this);
    behaviour_->onActivate(this, &TJournalForm::FormActivate);
    behaviour_->onClose(this, &TJournalForm::FormClose);

    JournalQuery_ = new db::Query(this);
    JournalQuery_->setObjectName(QStringLiteral("JournalQuery"));
    JournalQuery_->SetTable(QStringLiteral("JOURNAL"));
    JournalQuery_->SetDescending(true);
    db::applyView(*JournalQuery_, db::views::journal);
    // Opened when the window is shown: start-up does not read the whole journal.
}

TJournalForm::~TJournalForm() = default;

void TJournalForm::makeWidgets()
{
    ui_->setupUi(this);
    behaviour_->setEscapeButton(ui_->CloseBtn);
    ui_->DBGrid1->setOptions(ui_->DBGrid1->options() &
                             ~controls::DataGrid::Options(controls::DataGrid::Editing));
    ui_->DBGrid1->setDataSource(JournalQuery_);
    // The changes are the widest column and the last: it takes what room is left.
    ui_->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    controls::connectHandler(ui_->ShowBtn, &QAbstractButton::clicked, this,
                             &TJournalForm::ShowBtnClick);
    controls::connectHandler(ui_->CloseBtn, &QAbstractButton::clicked, this,
                             &TJournalForm::CloseBtnClick);
    // Enter in a filter's box shows the entries, as the button does.
    for (QLineEdit* edit : {ui_->NumberEdit, ui_->SinceEdit, ui_->UntilEdit, ui_->OfficerEdit})
        controls::connectHandler(edit, &QLineEdit::returnPressed, this,
                                 &TJournalForm::ShowBtnClick);
}

std::optional<QDate> TJournalForm::filterDay(const QString& text)
{
    const QDate iso = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (iso.isValid())
        return iso;
    return db::parseDateText(text);
}

void TJournalForm::readJournal()
{
    std::vector<db::Condition> conditions;
    const QString number = ui_->NumberEdit->text().trimmed();
    if (!number.isEmpty()) {
        bool ok = false;
        const int value = number.toInt(&ok);
        if (!ok) {
            controls::showErrorBox(this, QStringLiteral("«%1» — не табельный номер").arg(number));
            return;
        }
        conditions.push_back({QStringLiteral("NUMBER ID"), db::Condition::Op::Equal, value});
    }
    const auto day = [this](QLineEdit* edit, std::optional<QDate>* out) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            return true;
        *out = filterDay(text);
        if (!*out) {
            controls::showErrorBox(
                this, QStringLiteral("«%1» — не дата; дата пишется как 31.12.2026").arg(text));
            edit->setFocus();
            return false;
        }
        return true;
    };
    std::optional<QDate> since;
    std::optional<QDate> until;
    if (!day(ui_->SinceEdit, &since) || !day(ui_->UntilEdit, &until))
        return;
    if (since)
        conditions.push_back({QStringLiteral("TIME"), db::Condition::Op::Greater, dayText(*since)});
    if (until) // the whole of the last day
        conditions.push_back(
            {QStringLiteral("TIME"), db::Condition::Op::Less, dayText(until->addDays(1))});
    const QString officer = ui_->OfficerEdit->text().trimmed();
    if (!officer.isEmpty())
        conditions.push_back({QStringLiteral("OFFICER"), db::Condition::Op::Like,
                              QLatin1Char('%') + officer + QLatin1Char('%')});
    JournalQuery_->SetConditions(std::move(conditions));
    JournalQuery_->Close();
    JournalQuery_->Open();
    showCount();
}

void TJournalForm::showCount()
{
    ui_->CountLbl->setText(JournalQuery_->Active()
                               ? QStringLiteral("Записей: %1").arg(JournalQuery_->RecordCount())
                               : QString());
}

void TJournalForm::FormActivate()
{
    // The newest entries each time the window comes up, under the filters as they are.
    if (!JournalQuery_->Active())
        readJournal();
}

void TJournalForm::ShowBtnClick()
{
    readJournal();
}

void TJournalForm::CloseBtnClick()
{
    close();
}

void TJournalForm::FormClose()
{
    // Shown again, the window reads the journal as it then is.
    JournalQuery_->Close();
}
