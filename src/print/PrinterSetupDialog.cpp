/*
 * Lets the user choose a printer or a PDF file, the paper, its orientation and the margins for a
 * QPrinter that the caller owns. The constructor builds the fields, connects them and fills them
 * from the printer through showPrinter. From then on a change in a field leads to updateState,
 * which allows OK only for a setup that can be printed. The printer is written to in accept alone,
 * so cancelling leaves it as it was.
 */
#include "PrinterSetupDialog.h"

#include "PageCanvas.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace print
{

namespace
{

// The paper list shows these in this order. The ids travel as item data, so the displayed names
// can follow Qt's own wording without affecting the choice.
constexpr QPageSize::PageSizeId paperSizes[] = {
    QPageSize::A4,     QPageSize::A5,    QPageSize::A3,        QPageSize::B5,
    QPageSize::Letter, QPageSize::Legal, QPageSize::Executive,
};

} // namespace

QString PrinterSetupDialog::pdfChoice()
{
    return QStringLiteral("Файл PDF");
}

PrinterSetupDialog::PrinterSetupDialog(QPrinter& printer, QWidget* parent)
    : QDialog(parent), printer_(printer)
{
    setWindowTitle(QStringLiteral("Установка принтера"));

    auto* printerGroup = new QGroupBox(QStringLiteral("Принтер"), this);
    printerBox_ = new QComboBox(printerGroup);
    printerBox_->setObjectName(QStringLiteral("printerName"));
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames()) {
        // The bare name goes along as item data, because the label of the default printer has a
        // suffix. showPrinter searches by that data and accept hands it to the printer.
        printerBox_->addItem(
            name == defaultPrinter ? QStringLiteral("%1 (по умолчанию)").arg(name) : name, name);
    }
    // This entry has to stay last: pdfChosen and showPrinter recognise it by its position, not by
    // its text. Where no printers are installed it is the only entry, at index 0, and so is chosen
    // from the start.
    printerBox_->addItem(pdfChoice(), QString());
    fileEdit_ = new QLineEdit(printerGroup);
    fileEdit_->setObjectName(QStringLiteral("outputFile"));
    browseButton_ = new QToolButton(printerGroup);
    browseButton_->setObjectName(QStringLiteral("browse"));
    browseButton_->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit_);
    fileRow->addWidget(browseButton_);
    auto* printerForm = new QFormLayout(printerGroup);
    printerForm->addRow(QStringLiteral("&Имя:"), printerBox_);
    // A row of two widgets has no buddy of its own: the label names the file box.
    auto* fileLabel = new QLabel(QStringLiteral("&Файл:"), printerGroup);
    fileLabel->setBuddy(fileEdit_);
    printerForm->addRow(fileLabel, fileRow);

    auto* pageGroup = new QGroupBox(QStringLiteral("Бумага"), this);
    paperBox_ = new QComboBox(pageGroup);
    paperBox_->setObjectName(QStringLiteral("paperSize"));
    for (const QPageSize::PageSizeId id : paperSizes)
        paperBox_->addItem(QPageSize::name(id), int(id));
    portrait_ = new QRadioButton(QStringLiteral("&Книжная"), pageGroup);
    portrait_->setObjectName(QStringLiteral("portrait"));
    landscape_ = new QRadioButton(QStringLiteral("&Альбомная"), pageGroup);
    landscape_->setObjectName(QStringLiteral("landscape"));
    auto* orientationRow = new QHBoxLayout;
    orientationRow->addWidget(portrait_);
    orientationRow->addWidget(landscape_);
    auto* pageForm = new QFormLayout(pageGroup);
    pageForm->addRow(QStringLiteral("&Размер:"), paperBox_);
    pageForm->addRow(QStringLiteral("Ориентация:"), orientationRow);
    // The order left, top, right, bottom is shared by the labels, the values in showPrinter, the
    // indices in marginsLeaveRoom and the QMarginsF built in accept. Changing it here means
    // changing it in all of them.
    const char* marginNames[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
    const char* marginLabels[] = {
        "Поле слева, мм:", "Поле сверху, мм:", "Поле справа, мм:", "Поле снизу, мм:"};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(pageGroup);
        margins_[i]->setObjectName(QString::fromLatin1(marginNames[i]));
        // The spin box pulls a value outside this range to the nearer end and rounds to tenths, so
        // a printer margin of 4.23 mm is shown, and later written back, as 4.2.
        margins_[i]->setRange(0, 100);
        margins_[i]->setDecimals(1);
        pageForm->addRow(QString::fromUtf8(marginLabels[i]), margins_[i]);
    }

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(printerGroup);
    layout->addWidget(pageGroup);
    layout->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &PrinterSetupDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &PrinterSetupDialog::reject);
    connect(browseButton_, &QToolButton::clicked, this, &PrinterSetupDialog::choosePdfFile);
    connect(printerBox_, &QComboBox::currentIndexChanged, this, &PrinterSetupDialog::updateState);
    connect(fileEdit_, &QLineEdit::textChanged, this, &PrinterSetupDialog::updateState);
    connect(paperBox_, &QComboBox::currentIndexChanged, this, &PrinterSetupDialog::updateState);
    // One of the two buttons is enough: they share a parent and exclude each other, so choosing
    // either one toggles this one.
    connect(landscape_, &QRadioButton::toggled, this, &PrinterSetupDialog::updateState);
    for (QDoubleSpinBox* margin : margins_)
        connect(margin, &QDoubleSpinBox::valueChanged, this, &PrinterSetupDialog::updateState);

    // Comes last because it needs the filled lists and all the widgets that updateState reads.
    showPrinter();
}

// Carries the printer's present settings into the fields. A printer name that is not in the list
// falls back to the first entry.
void PrinterSetupDialog::showPrinter()
{
    const bool pdf = printer_.outputFormat() == QPrinter::PdfFormat;
    int index = pdf ? printerBox_->count() - 1 : printerBox_->findData(printer_.printerName());
    printerBox_->setCurrentIndex(index < 0 ? 0 : index);
    fileEdit_->setText(printer_.outputFileName());

    const QPageLayout page = printer_.pageLayout();
    int paper = paperBox_->findData(int(page.pageSize().id()));
    if (paper < 0) {
        // A size the printer offers that is not in the list stays selectable.
        paperBox_->addItem(page.pageSize().name(), int(page.pageSize().id()));
        paper = paperBox_->count() - 1;
    }
    paperBox_->setCurrentIndex(paper);
    (page.orientation() == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
    const QMarginsF margins = page.margins(QPageLayout::Millimeter);
    const qreal values[] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    for (int i = 0; i < 4; ++i)
        margins_[i]->setValue(values[i]);
    // The setters above may already have run updateState with only some fields filled, and a
    // setter that changes nothing sends no signal. This call settles the buttons on the complete
    // set of values.
    updateState();
}

bool PrinterSetupDialog::pdfChosen() const
{
    return printerBox_->currentIndex() == printerBox_->count() - 1;
}

// One line is 40 * 25.4 / 300, about 3.39 mm. A4 upright is 210 mm wide, so side margins of 100
// and 100 leave 10 mm and pass; A5 is 148 mm wide, so 100 and 50 leave less than nothing and fail.
bool PrinterSetupDialog::marginsLeaveRoom() const
{
    // The paper as it lies, less the margins, has to hold at least one line of the card: a
    // page with less room than that would take a page of its own for every line.
    const auto id = static_cast<QPageSize::PageSizeId>(paperBox_->currentData().toInt());
    QPageSize size(id);
    if (!size.isValid()) // a size of the printer's own, not in the list
        size = printer_.pageLayout().pageSize();
    // The listed sizes are given upright, so width and height change places for landscape before
    // the margins are taken off. The left and right margins always count against the width as the
    // paper lies.
    QSizeF paper = size.size(QPageSize::Millimeter);
    if (landscape_->isChecked())
        paper.transpose();
    const qreal line = LinePitch * 25.4 / UnitsPerInch;
    return paper.width() - margins_[0]->value() - margins_[2]->value() >= line &&
           paper.height() - margins_[1]->value() - margins_[3]->value() >= line;
}

// accept does not check the fields again, so the state of the OK button is what keeps an empty
// file name or oversized margins from reaching the printer. A name of blanks counts as empty here,
// just as accept trims it. The file name stays in its box while a printer is chosen and is there
// again on return to PDF.
void PrinterSetupDialog::updateState()
{
    const bool pdf = pdfChosen();
    fileEdit_->setEnabled(pdf);
    browseButton_->setEnabled(pdf);
    // A PDF needs a file to go to.
    buttons_->button(QDialogButtonBox::Ok)
        ->setEnabled((!pdf || !fileEdit_->text().trimmed().isEmpty()) && marginsLeaveRoom());
}

void PrinterSetupDialog::choosePdfFile()
{
    QFileDialog dialog(this, QStringLiteral("Файл PDF"), fileEdit_->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    // Added only to a name picked in this dialog without a suffix: "card" becomes "card.pdf". A
    // name typed straight into the file box is used as it stands.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fileEdit_->setText(dialog.selectedFiles().constFirst());
}

void PrinterSetupDialog::accept()
{
    // The printer first: choosing one may give the page that printer's defaults.
    if (pdfChosen()) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(fileEdit_->text().trimmed());
    } else {
        // An empty file name ends output to a file; otherwise a name left from an earlier PDF
        // choice would stay in force for the printer.
        printer_.setOutputFileName(QString());
        printer_.setOutputFormat(QPrinter::NativeFormat);
        printer_.setPrinterName(printerBox_->currentData().toString());
    }
    const auto id = static_cast<QPageSize::PageSizeId>(paperBox_->currentData().toInt());
    printer_.setPageSize(QPageSize(id));
    printer_.setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
    // The margins follow size and orientation, because Qt measures them against the paper set at
    // that moment and may adjust margins that were set before the paper changed.
    printer_.setPageMargins(QMarginsF(margins_[0]->value(), margins_[1]->value(),
                                      margins_[2]->value(), margins_[3]->value()),
                            QPageLayout::Millimeter);
    // The base class closes the dialog with the accepted result, so the caller sees it only once
    // the printer has been set up.
    QDialog::accept();
}

} // namespace print
