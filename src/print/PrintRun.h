#pragma once

#include "CardPrint.h"

class QDialog;
class QLineEdit;
class QPrintDialog;
class QPrinter;

namespace print
{

class ProgramPrinter;

// The print run of the windows that print a card by the number typed in `edit`: checks the
// number, finds the card, loads its photograph, shows the printer set-up and the print
// dialog and prints the variant on the program's printer. Cancelling the print dialog closes
// `window`, its handles with it.
void runPrint(QDialog& window, QLineEdit& edit, CardPrint& card, ProgramPrinter& printer,
              Variant variant);

// Qt's print dialog opens on the system's default printer, and makes it the printer's, even
// where the printer set-up chose a PDF file: given the dialog before it is shown, this turns
// it to its own entry for a PDF file, with the file chosen before.
void keepFileChoice(QPrintDialog& dialog, const QPrinter& printer);

} // namespace print
