#pragma once

#include "CardPrint.h"
#include "controls/BuiltOnShow.h"

#include <QDialog>
#include <memory>

class QAbstractButton;
class QLineEdit;

namespace print
{
class ProgramPrinter;
}

namespace Ui
{
class TT2Form;
}

// The form T-2 window: prints the unified personal card of the employee whose number is
// typed, from the same card and tables as the print window, on the program's one printer. It
// keeps its own handles on them, open while the window is.
class TT2Form : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    explicit TT2Form(print::ProgramPrinter& printer, QWidget* parent = nullptr);
    ~TT2Form() override;

    print::ProgramPrinter& printer() const { return printer_; }
    print::CardPrint& cardPrint() { return card_; }

    QLineEdit* TabNumEdit() const;
    QAbstractButton* PrintBtn() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void PrintBtnClick();

private:
    void makeWidgets() override;
    Ui::TT2Form* ui() const
    {
        buildWidgets();
        return ui_.get();
    }

    print::ProgramPrinter& printer_;
    const std::unique_ptr<Ui::TT2Form> ui_;
    print::CardPrint card_;
};
