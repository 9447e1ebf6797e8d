/*
 * Turns typed day-month-year text into a QDate in one left-to-right scan, and looks up in a fixed
 * list which stored fields hold such text.
 */
#include "DateText.h"

#include <QStringView>

namespace db
{

namespace
{

// Digits from `at` up to `most` of them; -1 when there is none.
int readNumber(QStringView text, qsizetype& at, int most, int* digits)
{
    int value = 0;
    int count = 0;
    // Stopping at `most` leaves a further digit unread for the caller to trip over: in
    // "123.1.2000" the day reads as 12 and the "3" then fails as a separator.
    while (at < text.size() && count < most && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at].unicode() - u'0');
        ++at;
        ++count;
    }
    *digits = count;
    // -1 keeps a missing number apart from a typed zero, such as the year "00".
    return count == 0 ? -1 : value;
}

} // namespace

std::optional<QDate> parseDateText(const QString& text)
{
    const QStringView date = QStringView(text).trimmed();
    qsizetype at = 0;
    int digits = 0;
    const int day = readNumber(date, at, 2, &digits);
    // The size check must come before date[at] is read, since the text may end after the day.
    if (day < 0 || at >= date.size())
        return std::nullopt;
    const QChar separator = date[at];
    if (separator != u'.' && separator != u'/' && separator != u'-')
        return std::nullopt;
    ++at;
    const int month = readNumber(date, at, 2, &digits);
    if (month < 0 || at >= date.size() || date[at] != separator)
        return std::nullopt;
    ++at;
    int year = readNumber(date, at, 4, &digits);
    // The digit count decides, not the value: "24" becomes 2024 below, while "0024" stays the year
    // 24.
    if (year < 0 || at != date.size() || (digits != 2 && digits != 4))
        return std::nullopt;
    if (digits == 2)
        year += year < 30 ? 2000 : 1900;
    // QDate refuses what the scan lets through, such as 31.02 or month 13.
    const QDate result(year, month, day);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool isDateField(const QString& table, const QString& field)
{
    struct DateField {
        const char* table;
        const char* field;
    };
    static const DateField dates[] = {
        {"PRESCARD.DB", "BIRTHDAY"},  {"PRESCARD.DB", "DATA"},      {"PRESCARD.DB", "DATA_DIP"},
        {"PRESCARD.DB", "FAM_YEAR1"}, {"PRESCARD.DB", "FAM_YEAR2"}, {"PRESCARD.DB", "FAM_YEAR3"},
        {"PRESCARD.DB", "FAM_YEAR4"}, {"PRESCARD.DB", "DATA_PASP"}, {"PRESCARD.DB", "DATA UVOLN"},
        {"OTPUSK.DB", "DATAn.o."},    {"OTPUSK.DB", "DATAo.o."},    {"OTPUSK1.DB", "DATAn.o."},
        {"OTPUSK1.DB", "DATAo.o."},   {"NASNACH.DB", "DATA"},
    };
    // Both names must match, so "DATA" counts only in the tables listed with it.
    for (const DateField& date : dates) {
        if (table.compare(QLatin1String(date.table), Qt::CaseInsensitive) == 0 &&
            field.compare(QLatin1String(date.field), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace db
