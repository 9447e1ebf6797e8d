#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace db
{

// Dates are stored as the officer typed them. These are the forms read as dates: day, month
// and year separated by points, slashes or hyphens (one kind in a date), day and month of one
// or two digits, the year of four digits or of two (00-29 as 20xx, 30-99 as 19xx); blanks
// around the text are ignored. Anything else, or a day the month does not have, is no date.
std::optional<QDate> parseDateText(const QString& text);

// Whether a stored field holds a date typed as text (the card's dates, the leave's first and
// last day, an appointment's date).
bool isDateField(const QString& table, const QString& field);

} // namespace db
