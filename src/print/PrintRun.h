#pragma once

#include "CardPrint.h"

class QDialog;
class QLineEdit;

namespace print
{

class ProgramPrinter;

// The print run of the windows that print a card by the number typed in `edit`: checks the
// number, finds the card, loads its photograph, shows the printer set-up and the print
// dialog and prints the variant on the program's printer. Cancelling the print dialog closes
// `window`, its handles with it.
void runPrint(QDialog& window, QLineEdit& edit, CardPrint& card, ProgramPrinter& printer,
              Variant variant);

} // namespace print
