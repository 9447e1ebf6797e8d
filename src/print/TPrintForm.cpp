#include "TPrintForm.h"

#include "PrinterSetupDialog.h"
#include "ProgramPrinter.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "ui_TPrintForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace
{

// An edit box is read as at most this many characters.
constexpr int MaxText = 255;

// Qt's print dialog opens on the system's default printer, and makes it the printer's, even
// where the printer set-up chose a PDF file. As it shows, it is turned to its own entry for a
// PDF file, with the file chosen before it was made.
class FileChoiceKeeper : public QObject
{
public:
    FileChoiceKeeper(QPrintDialog& dialog, const QString& fileName)
        : QObject(&dialog), fileName_(fileName)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            turnToFile(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    void turnToFile(QWidget* dialog) const
    {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        if (!printers || printers->count() == 0)
            return;
        const int toFile =
            printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
        printers->setCurrentIndex(toFile >= 0 ? toFile : printers->count() - 1);
        // Without a file of its own the dialog offers its default one.
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (file && !fileName_.isEmpty())
            file->setText(fileName_);
    }

    QString fileName_;
};

QString printerDescription(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName()
                                                         : printer.printerName();
}

} // namespace

TPrintForm::TPrintForm(print::ProgramPrinter& printer, QWidget* parent)
    : BuiltOnShow(parent), printer_(printer), ui_(std::make_unique<Ui::TPrintForm>()), card_(this)
{
    setObjectName(QStringLiteral("PrintForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TPrintForm::FormActivate);
    behaviour->onClose(this, &TPrintForm::FormClose);
    move(248, 185);

    FormCreate();
}

void TPrintForm::makeWidgets()
{
    ui_->setupUi(this);
    setFixedSize(369, 183);

    // A check mark as on buttons of the yes kind, a double one as on those of the all kind.
    ui_->AllBtn->setIcon(controls::picture(controls::Picture::Ok));
    ui_->CHASTBtn->setIcon(controls::picture(controls::Picture::CheckMarks));
    ui_->TabNumEdit->installEventFilter(this);
    controls::connectHandler(ui_->AllBtn, &QAbstractButton::clicked, this,
                             &TPrintForm::AllBtnClick);
    controls::connectHandler(ui_->CHASTBtn, &QAbstractButton::clicked, this,
                             &TPrintForm::CHASTBtnClick);
}

TPrintForm::~TPrintForm() = default;

QLineEdit* TPrintForm::TabNumEdit() const
{
    return ui()->TabNumEdit;
}

QAbstractButton* TPrintForm::AllBtn() const
{
    return ui()->AllBtn;
}

QAbstractButton* TPrintForm::CHASTBtn() const
{
    return ui()->CHASTBtn;
}

void TPrintForm::FormCreate()
{
    controls::runReported(this, [this] { card_.open(); });
}

void TPrintForm::FormActivate()
{
    // A handle that is open already stays on its row.
    card_.open();
}

void TPrintForm::FormClose()
{
    card_.close();
}

bool TPrintForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->TabNumEdit && event->type() == QEvent::MouseButtonDblClick) {
        controls::runReported(this, [this] { TabNumEditDblClick(); });
        return true;
    }
    return BuiltOnShow::eventFilter(watched, event);
}

void TPrintForm::TabNumEditDblClick()
{
    printRun(print::Variant::Full);
}

void TPrintForm::AllBtnClick()
{
    printRun(print::Variant::Full);
}

void TPrintForm::CHASTBtnClick()
{
    printRun(print::Variant::Partial);
}

void TPrintForm::printRun(print::Variant variant)
{
    const QString typed = ui()->TabNumEdit->text().left(MaxText);
    if (typed.isEmpty()) {
        controls::showErrorBox(this, QStringLiteral("Данные не были введены!"));
        return;
    }
    if (!card_.findCard(typed)) {
        controls::showErrorBox(this, QStringLiteral("Такой записи не существует!"));
        ui()->TabNumEdit->clear();
        return;
    }
    // A photograph that cannot be loaded stops the run before any dialog.
    QString error;
    if (!card_.loadPhoto(&error)) {
        controls::showErrorReport(this, error);
        return;
    }

    QPrinter& printer = printer_.device();
    {
        // Whether confirmed or cancelled, the run goes on to the print dialog.
        print::PrinterSetupDialog setup(printer, this);
        setup.setObjectName(QStringLiteral("PrinterSetupDialog1"));
        setup.exec();
    }
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const QString fileName = printer.outputFileName();
    // Pages chosen for one card are no choice for the next one: each print offers them all.
    printer.setPrintRange(QPrinter::AllPages);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    if (toFile)
        new FileChoiceKeeper(dialog, fileName);
    if (dialog.exec() != QDialog::Accepted) {
        controls::showErrorBox(this, QStringLiteral("Принтер не установлен."));
        card_.close();
        close();
        ui()->TabNumEdit->clear();
        return;
    }
    if (!card_.print(printer, variant)) {
        controls::showErrorReport(
            this,
            QStringLiteral("Не удалось напечатать на \"%1\".").arg(printerDescription(printer)));
        return;
    }
    ui()->TabNumEdit->clear();
}
