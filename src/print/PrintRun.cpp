#include "PrintRun.h"

#include "PrinterSetupDialog.h"
#include "ProgramPrinter.h"
#include "controls/MessageBoxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

namespace print
{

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

// Prints the variant; the form T-2 is a sheet of A4 upright whatever paper the card goes on,
// and the printer keeps its paper for the next card.
bool printVariant(CardPrint& card, QPrinter& printer, Variant variant)
{
    if (variant != Variant::FormT2)
        return card.print(printer, variant);
    const QPageLayout cardLayout = printer.pageLayout();
    QPageLayout formLayout = cardLayout;
    formLayout.setPageSize(QPageSize(QPageSize::A4));
    formLayout.setOrientation(QPageLayout::Portrait);
    printer.setPageLayout(formLayout);
    const bool printed = card.print(printer, variant);
    printer.setPageLayout(cardLayout);
    return printed;
}

} // namespace

void keepFileChoice(QPrintDialog& dialog, const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        new FileChoiceKeeper(dialog, printer.outputFileName());
}

void runPrint(QDialog& window, QLineEdit& edit, CardPrint& card, ProgramPrinter& printer,
              Variant variant)
{
    const QString typed = edit.text().left(MaxText);
    if (typed.isEmpty()) {
        controls::showErrorBox(&window, QStringLiteral("Данные не были введены!"));
        return;
    }
    if (!card.findCard(typed)) {
        controls::showErrorBox(&window, QStringLiteral("Такой записи не существует!"));
        edit.clear();
        return;
    }
    // The card's photograph is settled before any dialog: a file that is gone leaves the
    // choice to print without it, one that is no picture stops the run. The form T-2 has no
    // photograph.
    if (variant != Variant::FormT2) {
        QString error;
        switch (card.loadPhoto(&error)) {
        case PhotoLoad::Loaded:
            break;
        case PhotoLoad::Missing:
            if (!controls::confirm(&window,
                                   QStringLiteral("Файл фотографии %1 не найден. Печатать карточку "
                                                  "без фотографии?")
                                       .arg(card.photoFile())))
                return;
            break;
        case PhotoLoad::Invalid:
            controls::showErrorReport(&window, error);
            return;
        }
    }

    QPrinter& device = printer.device();
    {
        // Whether confirmed or cancelled, the run goes on to the print dialog.
        PrinterSetupDialog setup(device, &window);
        setup.setObjectName(QStringLiteral("PrinterSetupDialog1"));
        setup.exec();
    }
    // Pages chosen for one card are no choice for the next one: each print offers them all.
    device.setPrintRange(QPrinter::AllPages);
    QPrintDialog dialog(&device, &window);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    keepFileChoice(dialog, device);
    if (dialog.exec() != QDialog::Accepted) {
        controls::showErrorBox(&window, QStringLiteral("Принтер не установлен."));
        card.close();
        window.close();
        edit.clear();
        return;
    }
    if (!printVariant(card, device, variant)) {
        controls::showErrorReport(
            &window,
            QStringLiteral("Не удалось напечатать на \"%1\".").arg(printerDescription(device)));
        return;
    }
    edit.clear();
}

} // namespace print
