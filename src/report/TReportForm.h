#pragma once

#include "Reports.h"
#include "controls/BuiltOnShow.h"

#include <QDialog>
#include <memory>

namespace Ui
{
class TReportForm;
}

namespace print
{
class ProgramPrinter;
}

namespace report
{
class ReportModel;
}

namespace controls
{
class WindowBehaviour;
}

// Lists and reports: a choice of report and its parameters, the rows found in a read-only
// grid with their count, and the commands to print them and to save them as a workbook or as
// CSV.
class TReportForm : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    explicit TReportForm(print::ProgramPrinter& printer, QWidget* parent = nullptr);
    ~TReportForm() override;

    const report::ReportResult& result() const;
    // The report chosen and its parameters as the window's controls give them.
    report::ReportKind chosenReport() const;
    report::ReportParameters parameters() const;

private:
    void makeWidgets() override;
    Ui::TReportForm* ui() const
    {
        buildWidgets();
        return ui_.get();
    }

    void FormActivate();
    void ReportComboChange();
    void RunBtnClick();
    void PrintBtnClick();
    void XlsxBtnClick();
    void CsvBtnClick();
    void ExitBtnClick();

    void fillFactories();
    void showResult(report::ReportResult result);
    void save(const QString& suffix);

    print::ProgramPrinter& printer_;
    const std::unique_ptr<Ui::TReportForm> ui_;
    report::ReportModel* model_;
    controls::WindowBehaviour* behaviour_ = nullptr;
};
