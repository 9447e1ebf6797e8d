#include "CardFixture.h"

#include "db/Table.h"

namespace fixture
{

namespace
{

// Each reference table with the card field position whose code points into it.
const struct {
    const char* table;
    int code;
} references[] = {
    {"NATION.DB", 1},   {"TUNION.DB", 2},  {"EDUCATE.DB", 3}, {"NAME_ED.DB", 4}, {"SPETIAL.DB", 5},
    {"QUALIF.DB", 6},   {"KIND.DB", 7},    {"POST.DB", 8},    {"POL.DB", 9},     {"PREDPR.DB", 10},
    {"GODNOST.DB", 11}, {"ZVANIE.DB", 12}, {"VID.DB", 13},
};

} // namespace

QString referenceText(const char* table, int code)
{
    // Short enough for the narrowest column it is printed in.
    return QStringLiteral("%1 #%2")
        .arg(QString::fromLatin1(table).remove(QLatin1String(".DB")))
        .arg(code);
}

void fillReferenceTables()
{
    for (const auto& ref : references) {
        db::Table table(QString::fromLatin1(ref.table));
        table.SetActive(true);
        // KIND.DB, POL.DB and TUNION.DB come with entries of their own; the card's code is
        // one more than any of them.
        table.InsertRecord({ref.code + 100, referenceText(ref.table, ref.code + 100)});
    }
}

QVariantList card(int number, const QVariantList& changes)
{
    QVariantList values;
    values << number;
    for (int code = 1; code <= 12; ++code)
        values << code + 100;
    // Positions 13 to 51 hold their own position as text, so a printed "f37" points back to field
    // 37; the three numbers and the empty photograph then overwrite some of them.
    for (int field = 13; field < 52; ++field)
        values << QStringLiteral("f%1").arg(field);
    values[21] = 21;
    values[22] = 22;
    values[23] = 23;
    values[51] = QString(); // no photograph
    // The pairs are applied last and so win over the defaults; a trailing position without a value
    // is ignored.
    for (qsizetype i = 0; i + 1 < changes.size(); i += 2)
        values[changes[i].toInt()] = changes[i + 1];
    return values;
}

void addCard(const QVariantList& values)
{
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.SetActive(true);
    cards.InsertRecord(values);
}

void addLeave(int number, const QString& period)
{
    db::Table leave(QStringLiteral("OTPUSK1.DB"));
    leave.SetActive(true);
    // 113 is the code of the VID.DB entry, 13 + 100.
    leave.InsertRecord({number, 113, period, QStringLiteral("start %1").arg(period),
                        QStringLiteral("end %1").arg(period),
                        QStringLiteral("grounds %1").arg(period)});
}

void addAppointment(int number, const QString& date)
{
    db::Table appointments(QStringLiteral("NASNACH.DB"));
    appointments.SetActive(true);
    appointments.InsertRecord({number, date, QStringLiteral("dept %1").arg(date), 108,
                               QStringLiteral("tariff %1").arg(date),
                               QStringLiteral("order %1").arg(date)});
}

} // namespace fixture
