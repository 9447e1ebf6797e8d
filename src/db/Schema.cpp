#include "Schema.h"

#include <array>
#include <string>
#include <vector>

namespace db
{

namespace
{

constexpr FieldDef int32(const char* name)
{
    return {name, FieldKind::Int32, 0};
}
constexpr FieldDef int16(const char* name)
{
    return {name, FieldKind::Int16, 0};
}
constexpr FieldDef text(const char* name, int size)
{
    return {name, FieldKind::Text, size};
}

// Sizes the card leaves open, chosen generously.
constexpr int DateSize = 20;
constexpr int ShortSize = 40;
constexpr int NameSize = 50;
constexpr int LongSize = 100;
constexpr int NoteSize = 255;

// The personal card: 52 fields whose order is relied on by storing and printing.
constexpr std::array<FieldDef, 52> cardFields{{
    int32("NUMBER ID"),
    int16("NATIONALITY"),
    int16("TRADE_UNION"),
    int32("EDUCATION"),
    int32("NAME_ED"),
    int32("SPETIALITY_DIP"),
    int32("QUALIFICATIO_DIP"),
    int32("KIND_TEACH"),
    int32("POST"),
    int32("POL"),
    int32("FACTORY"),
    int32("GODNOST"),
    int32("ZVANIE"),
    text("NAME", 25),
    text("SURNAME", 50),
    text("BIRTHDAY", 10),
    text("PLACEOFBIRTH", 50),
    text("DATA", DateSize),
    text("PARTY", 20),
    text("DIPLOM", 15),
    text("DATA_DIP", DateSize),
    int32("TENGHT"),
    int32("TOTAL TENGHT"),
    int32("UNBROKEN_REC"),
    text("LASTPLACE", LongSize),
    text("FAM_NAME1", NameSize),
    text("FAM_SURNAME1", NameSize),
    text("FAM_YEAR1", DateSize),
    text("FAM_NAME2", NameSize),
    text("FAM_SURNAME", NameSize), // no digit: the name as the card table has always had it
    text("FAM_YEAR2", DateSize),
    text("FAM_NAME3", NameSize),
    text("FAM_SURNAME3", NameSize),
    text("FAM_YEAR3", DateSize),
    text("FAM_NAME4", NameSize),
    text("FAM_SURNAME4", NameSize),
    text("FAM_YEAR4", DateSize),
    text("PASPORT", ShortSize),
    text("DATA_PASP", DateSize),
    text("WHOSWID", LongSize),
    text("ADRESS", LongSize),
    text("PHONE", ShortSize),
    text("CASE UVOLN", LongSize),
    text("DATA UVOLN", DateSize),
    text("GROUP", ShortSize),
    text("KATEGORIYA", ShortSize),
    text("SOSTAV", ShortSize),
    text("SPECVOIN", ShortSize),
    text("RAIVOENKOM", LongSize),
    text("UCHET", ShortSize),
    text("DOPSVED", NoteSize),
    text("FOTO", NoteSize),
}};

// The subsidiary's card table: the same layout, every name followed by "1"; field 29 is
// FAM_SURNAME21 there.
const std::vector<FieldDef>& subsidiaryFields()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const FieldDef& f : cardFields)
            out.push_back(std::string(f.name) + "1");
        out[29] = "FAM_SURNAME21";
        return out;
    }();
    static const std::vector<FieldDef> fields = [] {
        std::vector<FieldDef> out;
        for (std::size_t i = 0; i < cardFields.size(); ++i)
            out.push_back({names[i].c_str(), cardFields[i].kind, cardFields[i].size});
        return out;
    }();
    return fields;
}

#define REFERENCE_FIELDS(var, num, txt)                                                            \
    constexpr std::array<FieldDef, 2> var                                                          \
    {                                                                                              \
        {                                                                                          \
            int32(num), text(txt, LongSize)                                                        \
        }                                                                                          \
    }

// The card holds nationality and trade union in 16 bits, so their tables' numbers are 16-bit
// too: an entry the card could not store is refused where it is made.
constexpr std::array<FieldDef, 2> nationFields{{int16("NUM"), text("NATION", LongSize)}};
constexpr std::array<FieldDef, 2> tunionFields{{int16("Num"), text("TradeUnion", LongSize)}};
REFERENCE_FIELDS(educateFields, "NUM", "EDUCAT");
REFERENCE_FIELDS(nameEdFields, "NUM", "NAME");
REFERENCE_FIELDS(spetialFields, "NUM", "SPETIAL");
REFERENCE_FIELDS(qualifFields, "NUM", "QUALIFICATE");
REFERENCE_FIELDS(kindFields, "NUM", "KIND");
REFERENCE_FIELDS(postFields, "NUM", "POST");
REFERENCE_FIELDS(polFields, "NUM", "POL");
REFERENCE_FIELDS(predprFields, "NUM", "FACTORY");
REFERENCE_FIELDS(godnostFields, "NUM", "GODNOST");
REFERENCE_FIELDS(zvanieFields, "NUM", "ZVAN");
REFERENCE_FIELDS(vidFields, "NUM", "VID");
#undef REFERENCE_FIELDS

// Leave rows; "DATAn.o." and "DATAo.o." are spelt with Latin letters.
constexpr std::array<FieldDef, 6> leaveFields{{
    int32("NUM"),
    int32("OTPUSK"),
    text("PERIOD", ShortSize),
    text("DATAn.o.", DateSize),
    text("DATAo.o.", DateSize),
    text("OSNOVANIE", LongSize),
}};

constexpr std::array<FieldDef, 6> appointmentFields{{
    int32("NUM"),
    text("DATA", DateSize),
    text("OTDEL", LongSize),
    int32("PORFFESSIYA"),
    text("TARIF", ShortSize),
    text("OSNOVANIE", LongSize),
}};

// The journal's row: its entry number (in the order written), when (the database's clock),
// who (the login name of the program that wrote), the table, what was done, the row's
// identity and key, the personnel number it concerns (card and history rows), and the
// changed fields' old and new values as a JSON object {"FIELD": [old, new], ...}.
constexpr std::array<FieldDef, 9> journalFields{{
    int32("ENTRY"),
    text("TIME", 19),
    text("OFFICER", 64),
    text("TABLE", 20),
    text("ACTION", 20),
    int32("ROW"),
    int32("KEY"),
    int32("NUMBER ID"),
    text("CHANGES", 1000000),
}};

const std::vector<TableDef>& tables()
{
    static const std::vector<TableDef> all = [] {
        const auto ref = [](const char* name, std::span<const FieldDef> fields) {
            return TableDef{name, fields, 0, KeyKind::Unique};
        };
        return std::vector<TableDef>{
            {"PRESCARD.DB", cardFields, 0, KeyKind::Unique},
            {"PERSCARD.DB", subsidiaryFields(), 0, KeyKind::Unique},
            ref("NATION.DB", nationFields),
            ref("TUNION.DB", tunionFields),
            ref("EDUCATE.DB", educateFields),
            ref("NAME_ED.DB", nameEdFields),
            ref("SPETIAL.DB", spetialFields),
            ref("QUALIF.DB", qualifFields),
            ref("KIND.DB", kindFields),
            ref("POST.DB", postFields),
            ref("POL.DB", polFields),
            ref("PREDPR.DB", predprFields),
            ref("GODNOST.DB", godnostFields),
            ref("ZVANIE.DB", zvanieFields),
            ref("VID.DB", vidFields),
            {"OTPUSK.DB", leaveFields, 0, KeyKind::Multiple},
            {"OTPUSK1.DB", leaveFields, 0, KeyKind::Multiple},
            {"NASNACH.DB", appointmentFields, 0, KeyKind::Multiple},
        };
    }();
    return all;
}

} // namespace

int TableDef::fieldIndex(const QString& fieldName) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fieldName.compare(QLatin1String(fields[i].name), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::span<const TableDef> allTables()
{
    return tables();
}

const TableDef* findTable(const QString& name)
{
    for (const TableDef& t : tables()) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const TableDef& journalTable()
{
    static const TableDef journal{"JOURNAL", journalFields, 0, KeyKind::Unique};
    return journal;
}

const TableDef* findReadableTable(const QString& name)
{
    if (const TableDef* table = findTable(name))
        return table;
    return name.compare(QLatin1String(journalTable().name), Qt::CaseInsensitive) == 0
               ? &journalTable()
               : nullptr;
}

QString quoted(const char* name)
{
    // Every cursor words its statements with these: built in one buffer.
    const QString text = QString::fromUtf8(name);
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        out += c;
        if (c == QLatin1Char('"'))
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace db
