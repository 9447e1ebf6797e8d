#pragma once

#include <QString>
#include <QVariantList>

// Fills the tables a printed card reads from: one entry in each reference table whose text
// names the table, so that each reference text on the card shows where it came from.
namespace fixture
{

// The text of reference table `table`'s entry with code `code`.
QString referenceText(const char* table, int code);
void fillReferenceTables();

// A card whose every text field holds "f<position>", its numbers 21, 22 and 23, its codes
// 1 to 12 as the reference tables above give them, its family members and photograph as
// given; `changes` replaces single fields: {position, value, position, value, ...}.
QVariantList card(int number, const QVariantList& changes = {});
void addCard(const QVariantList& values);

void addLeave(int number, const QString& period);
void addAppointment(int number, const QString& date);

} // namespace fixture
