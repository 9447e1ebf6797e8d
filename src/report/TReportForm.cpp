/*
 * Lets the user choose a report, runs it and shows its rows in a grid that can be printed or
 * saved. The widgets are built on demand, so the public getters that read controls go through
 * ui(), which builds them first. A run collects the controls into ReportParameters, passes them to
 * runReport and hands a finished result to showResult, which puts it into the model. Grid,
 * printing and saving all read that one result from the model, so they work on the last finished
 * report even after other parameters are chosen.
 */
#include "TReportForm.h"

#include "ReportModel.h"
#include "ReportPrint.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/SaveAsTable.h"
#include "controls/WindowBehaviour.h"
#include "db/Database.h"
#include "print/PrintRun.h"
#include "print/ProgramPrinter.h"
#include "ui_TReportForm.h"

#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace
{

// Spans are kept for this many title lines at most: the grid looks each one up on painting.
constexpr int MaxSpans = 2000;

// Stands in calendar order, because the position in MonthCombo plus one is taken as the month's
// number.
const char* const monthTitles[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                   "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

} // namespace

// No widget exists yet here: only the model and the window behaviour are created, and makeWidgets
// later uses both.
TReportForm::TReportForm(print::ProgramPrinter& printer, QWidget* parent)
    : BuiltOnShow(parent), printer_(printer), ui_(std::make_unique<Ui::TReportForm>()),
      model_(new report::ReportModel(this))
{
    setObjectName(QStringLiteral("ReportForm"));
    setWindowTitle(QStringLiteral("Списки и отчеты"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->onActivate(this, &TReportForm::FormActivate);
    behaviour_ = behaviour;
}

// The controls are filled before the handlers are connected, so adding the first report does not
// call ReportComboChange; it is called once by hand at the end instead.
void TReportForm::makeWidgets()
{
    ui_->setupUi(this);
    behaviour_->setEscapeButton(ui_->ExitBtn);

    // The kind travels as the item's data and chosenReport casts it back, so the order of the list
    // is free to change.
    for (const report::ReportInfo& info : report::allReports())
        ui_->ReportCombo->addItem(info.title, static_cast<int>(info.kind));
    for (const char* month : monthTitles)
        ui_->MonthCombo->addItem(QString::fromUtf8(month));
    const QDate today = QDate::currentDate();
    ui_->MonthCombo->setCurrentIndex(today.month() - 1);
    ui_->YearSpin->setValue(today.year());
    ui_->FromEdit->setDate(QDate(today.year(), 1, 1));
    ui_->ToEdit->setDate(QDate(today.year(), 12, 31));

    ui_->ResultGrid->setModel(model_);
    ui_->ResultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->ResultGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->ResultGrid->setSortingEnabled(true);
    ui_->ResultGrid->horizontalHeader()->setSortIndicatorShown(true);
    ui_->ResultGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Row numbers would count the groups' lines too: the count below says how many records.
    ui_->ResultGrid->verticalHeader()->hide();
    ui_->ResultGrid->verticalHeader()->setDefaultSectionSize(
        ui_->ResultGrid->fontMetrics().height() + 4);
    // The rows are taken from the model when the command is used, not now, while the model has no
    // report yet.
    controls::offerSaveAsTable(
        ui_->ResultGrid, [this] { return model_->result().tableRows(); },
        QStringLiteral("Отчет.xlsx"));

    controls::connectHandler(ui_->ReportCombo, &QComboBox::currentIndexChanged, this,
                             &TReportForm::ReportComboChange);
    controls::connectHandler(ui_->RunBtn, &QAbstractButton::clicked, this,
                             &TReportForm::RunBtnClick);
    controls::connectHandler(ui_->PrintBtn, &QAbstractButton::clicked, this,
                             &TReportForm::PrintBtnClick);
    controls::connectHandler(ui_->XlsxBtn, &QAbstractButton::clicked, this,
                             &TReportForm::XlsxBtnClick);
    controls::connectHandler(ui_->CsvBtn, &QAbstractButton::clicked, this,
                             &TReportForm::CsvBtnClick);
    controls::connectHandler(ui_->ExitBtn, &QAbstractButton::clicked, this,
                             &TReportForm::ExitBtnClick);
    ReportComboChange();
    // An empty result has no columns, which leaves printing and saving disabled until a report has
    // run.
    showResult(report::ReportResult{});
}

// Defined here because unique_ptr needs the complete Ui::TReportForm to delete it, and the header
// only declares that class.
TReportForm::~TReportForm() = default;

const report::ReportResult& TReportForm::result() const
{
    return model_->result();
}

report::ReportKind TReportForm::chosenReport() const
{
    return static_cast<report::ReportKind>(ui()->ReportCombo->currentData().toInt());
}

report::ReportParameters TReportForm::parameters() const
{
    // Hides the member of the same name on purpose of going through ui(): the widgets are built
    // even if the window has not been shown.
    const Ui::TReportForm* ui_ = ui();
    report::ReportParameters p;
    p.factory = ui_->FactoryCombo->currentData().toInt();
    p.factoryName = ui_->FactoryCombo->currentText();
    p.month = ui_->MonthCombo->currentIndex() + 1;
    // Zero tells runReport to go by the month; with DaysRadio checked and 10 in DaysSpin it gets
    // 10, and the month filled in above does not count.
    p.nextDays = ui_->DaysRadio->isChecked() ? ui_->DaysSpin->value() : 0;
    p.year = ui_->YearSpin->value();
    p.today = QDate::currentDate();
    p.from = ui_->FromEdit->date();
    p.to = ui_->ToEdit->date();
    return p;
}

void TReportForm::FormActivate()
{
    fillFactories();
}

// The enterprises as PREDPR.DB holds them now, the one chosen kept where it still is.
void TReportForm::fillFactories()
{
    // Read before clear(), which drops the item data. With an empty list this gives 0, the number
    // of the "все" item.
    const int chosen = ui_->FactoryCombo->currentData().toInt();
    ui_->FactoryCombo->clear();
    ui_->FactoryCombo->addItem(QStringLiteral("все"), 0);
    auto database = db::Database::forAlias(QStringLiteral("s"));
    const auto rows = database->engine().select(
        QStringLiteral("SELECT \"NUM\", \"FACTORY\" FROM \"PREDPR.DB\" ORDER BY \"NUM\""), {});
    while (rows->next())
        ui_->FactoryCombo->addItem(rows->value(1).toString(), rows->value(0).toInt());
    // findData gives -1 when the enterprise is no longer in the table; the choice then falls back
    // to index 0, all enterprises.
    const int at = ui_->FactoryCombo->findData(chosen);
    ui_->FactoryCombo->setCurrentIndex(at >= 0 ? at : 0);
}

// Shows only the controls the chosen report uses. Hidden ones keep their values and parameters()
// still reads them.
void TReportForm::ReportComboChange()
{
    using report::ReportKind;
    const ReportKind kind = chosenReport();
    const bool staff = kind == ReportKind::Staff;
    const bool birthdays = kind == ReportKind::Birthdays;
    const bool year = birthdays || kind == ReportKind::Anniversaries;
    const bool period = kind == ReportKind::Leave || kind == ReportKind::Appointments;
    ui_->FactoryLbl->setVisible(staff);
    ui_->FactoryCombo->setVisible(staff);
    ui_->MonthRadio->setVisible(birthdays);
    ui_->MonthCombo->setVisible(birthdays);
    ui_->DaysRadio->setVisible(birthdays);
    ui_->DaysSpin->setVisible(birthdays);
    ui_->YearLbl->setVisible(year);
    ui_->YearSpin->setVisible(year);
    ui_->FromLbl->setVisible(period);
    ui_->FromEdit->setVisible(period);
    ui_->ToLbl->setVisible(period);
    ui_->ToEdit->setVisible(period);
}

void TReportForm::RunBtnClick()
{
    const report::ReportParameters p = parameters();
    // Only the reports with a period are checked, so dates left in hidden fields cannot block the
    // others. Equal dates pass and mean a single day.
    if ((chosenReport() == report::ReportKind::Leave ||
         chosenReport() == report::ReportKind::Appointments) &&
        p.from > p.to) {
        controls::showErrorBox(this, QStringLiteral("Начало периода позже его конца."));
        return;
    }
    auto database = db::Database::forAlias(QStringLiteral("s"));
    // The range 0 to 0 gives a busy indicator, since the number of rows is not known beforehand.
    QProgressDialog progress(QStringLiteral("Отчет составляется..."), QStringLiteral("Отмена"), 0,
                             0, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    std::optional<report::ReportResult> found =
        report::runReport(*database, chosenReport(), p, [&progress](qint64 read) {
            // On a window-modal dialog setValue also processes events, which is how a click on the
            // cancel button gets noticed. The remainder keeps the value within int: 250 rows read
            // give 50.
            progress.setValue(static_cast<int>(read % 100));
            return !progress.wasCanceled();
        });
    progress.close();
    // A cancelled run returns nothing, and the grid keeps the former result.
    if (found)
        showResult(std::move(*found));
}

void TReportForm::showResult(report::ReportResult result)
{
    // Spans belong to row numbers of the view, so old ones would otherwise stretch over unrelated
    // new rows. The sort indicator is also reset before the new result goes in, because changing
    // it makes the view ask the model to sort.
    ui_->ResultGrid->clearSpans();
    ui_->ResultGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    model_->setResult(std::move(result));
    // The parameter has been moved from, so everything below reads the model's copy.
    const report::ReportResult& shown = model_->result();
    // As wide as the column's characters, and never narrower than its title.
    const QFontMetrics cells = ui_->ResultGrid->fontMetrics();
    const QFontMetrics titles = ui_->ResultGrid->horizontalHeader()->fontMetrics();
    // For example, a width of 10 at 7 pixels a character gives 84; a title 60 pixels wide and 16
    // high gives 60 + 48 = 108, and the column gets 108.
    for (int c = 0; c < shown.columns.size(); ++c)
        ui_->ResultGrid->setColumnWidth(
            c, std::max((shown.columns[c].width + 2) * cells.averageCharWidth(),
                        titles.horizontalAdvance(shown.columns[c].title) + 3 * titles.height()));
    int spans = 0;
    // Lines that are not records stretch over all columns; with one column there is nothing to
    // join. Past the limit such lines stay in ordinary cells.
    for (std::size_t r = 0; r < shown.rows.size() && spans < MaxSpans; ++r) {
        if (shown.rows[r].kind != report::ReportRow::Kind::Record && shown.columns.size() > 1) {
            ui_->ResultGrid->setSpan(static_cast<int>(r), 0, 1, int(shown.columns.size()));
            ++spans;
        }
    }
    ui_->ResultGrid->scrollToTop();
    ui_->CountLbl->setText(QStringLiteral("Количество записей: %1").arg(shown.records()));
    // Columns decide, not rows: a report that found nothing can still be printed and saved.
    const bool any = !shown.columns.isEmpty();
    ui_->PrintBtn->setEnabled(any);
    ui_->XlsxBtn->setEnabled(any);
    ui_->CsvBtn->setEnabled(any);
}

void TReportForm::PrintBtnClick()
{
    QPrinter& printer = printer_.device();
    // The printer object outlives this call, so a page range from an earlier print is cleared
    // before the dialog opens.
    printer.setPrintRange(QPrinter::AllPages);
    QPrintDialog dialog(&printer, this);
    print::keepFileChoice(dialog, printer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!report::printReport(model_->result(), printer, QDate::currentDate()))
        controls::showErrorBox(this, QStringLiteral("Не удалось начать печать."));
}

// The file name offered is the report's title plus the suffix, and the suffix is all that differs
// between the two save buttons.
void TReportForm::save(const QString& suffix)
{
    const auto rows = model_->result().tableRows();
    controls::saveTableAs(this, *rows, model_->result().title + suffix);
}

void TReportForm::XlsxBtnClick()
{
    save(QStringLiteral(".xlsx"));
}

void TReportForm::CsvBtnClick()
{
    save(QStringLiteral(".csv"));
}

void TReportForm::ExitBtnClick()
{
    close();
}
