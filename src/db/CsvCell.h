#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace db
{

// One cell of a CSV export (RFC 4180, UTF-8), for every export of the program's tables.
//
// A spreadsheet opening the file runs a text cell that begins with =, +, - or @ as a formula
// (a tab or a carriage return before one hides it), so a text value beginning with one of
// these, or with an apostrophe, is written with one more apostrophe in front, inside quotes:
// the spreadsheet shows it as text, and importing removes exactly that one apostrophe again.
// Numbers of whole-number fields are written as they are (-5 stays -5).
QByteArray csvCell(const QString& value, bool textField);

// A text field's value as read from such a cell: without its one leading apostrophe.
QByteArrayView csvTextValue(QByteArrayView cell);

} // namespace db
