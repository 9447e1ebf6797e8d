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
class TPrintForm;
}

// The print window: prints the personal card of the number typed, in full or without the
// leave and appointment listings, on the program's one printer. It keeps its own handles on
// the card and reference tables, open while the window is.
class TPrintForm : public controls::BuiltOnShow<QDialog>
{
    Q_OBJECT
public:
    explicit TPrintForm(print::ProgramPrinter& printer, QWidget* parent = nullptr);
    ~TPrintForm() override;

    print::ProgramPrinter& printer() const { return printer_; }
    print::CardPrint& cardPrint() { return card_; }

    QLineEdit* TabNumEdit() const;
    QAbstractButton* AllBtn() const;
    QAbstractButton* CHASTBtn() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void TabNumEditDblClick();
    void AllBtnClick();
    void CHASTBtnClick();

private:
    void makeWidgets() override;
    Ui::TPrintForm* ui() const
    {
        buildWidgets();
        return ui_.get();
    }

    void printRun(print::Variant variant);

    print::ProgramPrinter& printer_;
    const std::unique_ptr<Ui::TPrintForm> ui_;
    print::CardPrint card_;
};
