#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QToolButton;

namespace print
{

// The printer set-up: which of the system's printers the program prints on, or a PDF file,
// and the page: paper size, orientation and margins. OK makes the choice the printer's;
// Cancel leaves the printer as it was.
class PrinterSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrinterSetupDialog(QPrinter& printer, QWidget* parent = nullptr);

    void accept() override;

    // The choice in the printer list that stands for a PDF file.
    static QString pdfChoice();

private:
    void showPrinter();
    void choosePdfFile();
    void updateState();
    bool pdfChosen() const;
    bool marginsLeaveRoom() const;

    QPrinter& printer_;
    QComboBox* printerBox_ = nullptr;
    QLineEdit* fileEdit_ = nullptr;
    QToolButton* browseButton_ = nullptr;
    QComboBox* paperBox_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    QDoubleSpinBox* margins_[4] = {}; // left, top, right, bottom, in millimetres
    QDialogButtonBox* buttons_ = nullptr;
};

} // namespace print
