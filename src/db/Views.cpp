/*
 * Decides how tables look in the program's grids: which fields show, under what captions and how
 * wide. Constant column lists are paired with table names to form views, some exposed as named
 * constants in `views`, while those of the reference tables are found by table name through
 * `views::reference`. A caller picks a view and hands it to an `applyView` overload, which copies
 * the list onto a cursor's fields or into a query's column settings. The views are never changed
 * once built, so one view can serve several cursors.
 */
#include "Views.h"

#include "Dataset.h"
#include "Field.h"
#include "Query.h"

#include <array>

namespace db
{

namespace
{

// The browser: NUMBER ID, NAME and SURNAME are shown in labels beside the grid instead; FOTO
// is neither titled nor hidden.
const ColumnView browserColumns[] = {
    hidden("NUMBER ID"),
    hidden("NAME"),
    hidden("SURNAME"),
    titled("BIRTHDAY", "Дата рождения", 13),
    titled("PLACEOFBIRTH", "Место рождения", 14),
    titled("PASPORT", "Паспорт(серия,№)", 16),
    titled("ADRESS", "Домашний адрес", 40),
    titled("PHONE", "Телефон", 7),
    titled("NATIONALITY", "Национальность"),
    hidden("PARTY"),
    hidden("TRADE_UNION"),
    hidden("EDUCATION"),
    hidden("NAME_ED"),
    hidden("DATA"),
    hidden("KIND_TEACH"),
    hidden("SPETIALITY_DIP"),
    hidden("QUALIFICATIO_DIP"),
    titled("DIPLOM", "Диплом", 20),
    titled("DATA_DIP", "Дата Заполнения", 15),
    titled("POST", "Основная должность"),
    titled("TENGHT", "Стаж работы по основной должности", 33),
    titled("TOTAL TENGHT", "Общий стаж работы", 17),
    titled("UNBROKEN_REC", "Непрерывный стаж", 16),
    titled("CASE UVOLN", "Причина увольнения", 20),
    titled("DATA UVOLN", "Дата уволнения", 14),
    hidden("WHOSWID"),
    titled("LASTPLACE", "Последнее место работы", 22),
    hidden("DATA_PASP"),
    hidden("FAM_NAME1"),
    hidden("FAM_SURNAME1"),
    hidden("FAM_YEAR1"),
    hidden("FAM_NAME2"),
    hidden("FAM_SURNAME"),
    hidden("FAM_YEAR2"),
    hidden("FAM_NAME3"),
    hidden("FAM_SURNAME3"),
    hidden("FAM_YEAR3"),
    hidden("FAM_NAME4"),
    hidden("FAM_SURNAME4"),
    hidden("FAM_YEAR4"),
    hidden("POL"),
    hidden("FACTORY"),
    hidden("GODNOST"),
    hidden("ZVANIE"),
    hidden("GROUP"),
    hidden("KATEGORIYA"),
    hidden("SOSTAV"),
    hidden("SPECVOIN"),
    hidden("RAIVOENKOM"),
    hidden("UCHET"),
    hidden("DOPSVED"),
};

// POL, FACTORY and FOTO are neither titled nor hidden: they show with their field names.
const ColumnView deletionColumns[] = {
    titled("NUMBER ID", "ТАБЕЛЬНЫЙ НОМЕР", 17),
    titled("NAME", "ФАМИЛИЯ", 20),
    titled("SURNAME", "ИМЯ ОТЧЕСТВО", 30),
    hidden("BIRTHDAY"),
    hidden("PLACEOFBIRTH"),
    hidden("PASPORT"),
    hidden("ADRESS"),
    hidden("PHONE"),
    hidden("DIPLOM"),
    hidden("NATIONALITY"),
    hidden("PARTY"),
    hidden("TRADE_UNION"),
    hidden("EDUCATION"),
    hidden("NAME_ED"),
    hidden("DATA"),
    hidden("KIND_TEACH"),
    hidden("SPETIALITY_DIP"),
    hidden("QUALIFICATIO_DIP"),
    hidden("DATA_DIP"),
    hidden("POST"),
    hidden("TENGHT"),
    hidden("TOTAL TENGHT"),
    hidden("UNBROKEN_REC"),
    hidden("LASTPLACE"),
    hidden("DATA_PASP"),
    hidden("FAM_NAME1"),
    hidden("FAM_SURNAME1"),
    hidden("FAM_YEAR1"),
    hidden("FAM_NAME2"),
    hidden("FAM_SURNAME"),
    hidden("FAM_YEAR2"),
    hidden("FAM_NAME3"),
    hidden("FAM_SURNAME3"),
    hidden("FAM_YEAR3"),
    hidden("FAM_NAME4"),
    hidden("FAM_SURNAME4"),
    hidden("FAM_YEAR4"),
    hidden("DATA UVOLN"),
    hidden("CASE UVOLN"),
    hidden("WHOSWID"),
    hidden("GODNOST"),
    hidden("ZVANIE"),
    hidden("GROUP"),
    hidden("KATEGORIYA"),
    hidden("SOSTAV"),
    hidden("SPECVOIN"),
    hidden("RAIVOENKOM"),
    hidden("UCHET"),
    hidden("DOPSVED"),
};

// Fields this list does not name, such as WHOSWID, GODNOST, DOPSVED and FOTO, are not touched by
// applyView and keep the display settings the cursor already has. To keep a field out of the grid
// it has to be listed as hidden; leaving it out is not enough.
const ColumnView selectionColumns[] = {
    titled("NUMBER ID", "Таб. Номер"),
    titled("NAME", "Фамилия"),
    titled("SURNAME", "Имя Отчество"),
    hidden("BIRTHDAY"),
    hidden("PLACEOFBIRTH"),
    hidden("PASPORT"),
    hidden("ADRESS"),
    hidden("PHONE"),
    hidden("NATIONALITY"),
    hidden("TRADE_UNION"),
    hidden("PARTY"),
    hidden("EDUCATION"),
    hidden("NAME_ED"),
    hidden("DATA"),
    hidden("KIND_TEACH"),
    hidden("SPETIALITY_DIP"),
    hidden("QUALIFICATIO_DIP"),
    hidden("DIPLOM"),
    hidden("DATA_DIP"),
    hidden("POST"),
    hidden("TENGHT"),
    hidden("TOTAL TENGHT"),
    hidden("UNBROKEN_REC"),
    hidden("LASTPLACE"),
    hidden("DATA_PASP"),
    hidden("FAM_NAME1"),
    hidden("FAM_SURNAME1"),
    hidden("FAM_YEAR1"),
    hidden("FAM_NAME2"),
    hidden("FAM_SURNAME"),
    hidden("FAM_YEAR2"),
    hidden("FAM_NAME3"),
    hidden("FAM_SURNAME3"),
    hidden("FAM_YEAR3"),
    hidden("FAM_NAME4"),
    hidden("FAM_SURNAME4"),
    hidden("FAM_YEAR4"),
    hidden("CASE UVOLN"),
    hidden("DATA UVOLN"),
    hidden("POL"),
    hidden("FACTORY"),
};

// Close to the deletion list but not interchangeable with it: POL, FACTORY and FOTO are hidden
// here, while GODNOST and ZVANIE are not named and so stay as the cursor has them.
const ColumnView transferMainColumns[] = {
    titled("NUMBER ID", "ТАБЕЛЬНЫЙ НОМЕР", 17),
    titled("NAME", "ФАМИЛИЯ", 20),
    titled("SURNAME", "ИМЯ ОТЧЕСТВО", 30),
    hidden("BIRTHDAY"),
    hidden("PLACEOFBIRTH"),
    hidden("PASPORT"),
    hidden("ADRESS"),
    hidden("PHONE"),
    hidden("DIPLOM"),
    hidden("NATIONALITY"),
    hidden("PARTY"),
    hidden("TRADE_UNION"),
    hidden("EDUCATION"),
    hidden("NAME_ED"),
    hidden("DATA"),
    hidden("KIND_TEACH"),
    hidden("SPETIALITY_DIP"),
    hidden("QUALIFICATIO_DIP"),
    hidden("DATA_DIP"),
    hidden("POST"),
    hidden("POL"),
    hidden("FACTORY"),
    hidden("TENGHT"),
    hidden("TOTAL TENGHT"),
    hidden("UNBROKEN_REC"),
    hidden("LASTPLACE"),
    hidden("DATA_PASP"),
    hidden("FAM_NAME1"),
    hidden("FAM_SURNAME1"),
    hidden("FAM_YEAR1"),
    hidden("FAM_NAME2"),
    hidden("FAM_SURNAME"),
    hidden("FAM_YEAR2"),
    hidden("FAM_NAME3"),
    hidden("FAM_SURNAME3"),
    hidden("FAM_YEAR3"),
    hidden("FAM_NAME4"),
    hidden("FAM_SURNAME4"),
    hidden("FAM_YEAR4"),
    hidden("DATA UVOLN"),
    hidden("CASE UVOLN"),
    hidden("WHOSWID"),
    hidden("GROUP"),
    hidden("KATEGORIYA"),
    hidden("SOSTAV"),
    hidden("SPECVOIN"),
    hidden("RAIVOENKOM"),
    hidden("UCHET"),
    hidden("DOPSVED"),
    hidden("FOTO"),
};

// The subsidiary's names add the digit 1, except that FAM_SURNAME is FAM_SURNAME21 there.
const ColumnView transferSubsidiaryColumns[] = {
    titled("NUMBER ID1", "ТАБЕЛЬНЫЙ НОМЕР", 17),
    titled("NAME1", "ФАМИЛИЯ", 20),
    titled("SURNAME1", "ИМЯ ОТЧЕСТВО", 30),
    hidden("BIRTHDAY1"),
    hidden("PLACEOFBIRTH1"),
    hidden("PASPORT1"),
    hidden("ADRESS1"),
    hidden("PHONE1"),
    hidden("DIPLOM1"),
    hidden("NATIONALITY1"),
    hidden("PARTY1"),
    hidden("TRADE_UNION1"),
    hidden("EDUCATION1"),
    hidden("NAME_ED1"),
    hidden("DATA1"),
    hidden("KIND_TEACH1"),
    hidden("SPETIALITY_DIP1"),
    hidden("QUALIFICATIO_DIP1"),
    hidden("DATA_DIP1"),
    hidden("POST1"),
    hidden("FACTORY1"),
    hidden("POL1"),
    hidden("TENGHT1"),
    hidden("TOTAL TENGHT1"),
    hidden("UNBROKEN_REC1"),
    hidden("LASTPLACE1"),
    hidden("DATA_PASP1"),
    hidden("FAM_NAME11"),
    hidden("FAM_SURNAME11"),
    hidden("FAM_YEAR11"),
    hidden("FAM_NAME21"),
    hidden("FAM_SURNAME21"),
    hidden("FAM_YEAR21"),
    hidden("FAM_NAME31"),
    hidden("FAM_SURNAME31"),
    hidden("FAM_YEAR31"),
    hidden("FAM_NAME41"),
    hidden("FAM_SURNAME41"),
    hidden("FAM_YEAR41"),
    hidden("DATA UVOLN1"),
    hidden("CASE UVOLN1"),
    hidden("WHOSWID1"),
    hidden("GROUP1"),
    hidden("KATEGORIYA1"),
    hidden("SOSTAV1"),
    hidden("SPECVOIN1"),
    hidden("RAIVOENKOM1"),
    hidden("UCHET1"),
    hidden("DOPSVED1"),
    hidden("FOTO1"),
};

// The search result: nine columns; the other result fields stay out of the grid.
const ColumnView searchColumns[] = {
    titled("NUMBER ID", "Табельный номер", 15),
    titled("NATIONALITY", "Национальность", 14),
    titled("TRADE_UNION", "Проф.союз"),
    titled("NAME", "Фамилия"),
    titled("SURNAME", "Имя Отчество"),
    titled("BIRTHDAY", "Дата рождения", 14),
    titled("PLACEOFBIRTH", "Место рождения"),
    titled("PARTY", "Партийность", 12),
    titled("DIPLOM", "Диплом"),
    hidden("EDUCATION"),
    hidden("NAME_ED"),
    hidden("SPETIALITY_DIP"),
    hidden("QUALIFICATIO_DIP"),
    hidden("KIND_TEACH"),
    hidden("POST"),
    hidden("POL"),
    hidden("FACTORY"),
    hidden("DATA"),
    hidden("DATA_DIP"),
    hidden("TENGHT"),
};

// The history windows title every field of their tables.
const ColumnView leaveColumns[] = {
    titled("NUM", "ТАБЕЛЬНЫЙ НОМЕР", 17),
    titled("OTPUSK", "ВИД", 4),
    titled("PERIOD", "ПЕРИОД", 10),
    titled("DATAn.o.", "ДАТА НАЧАЛА ОТПУСКА", 20),
    titled("DATAo.o.", "ДАТА ОКОНЧАНИЯ ОТПУСКА", 20),
    titled("OSNOVANIE", "ОСНОВАНИЕ", 30),
};

// The first string of an entry is the key used to look the field up, the second only a caption. An
// odd spelling such as PORFFESSIYA therefore cannot be changed here alone, while its caption can.
const ColumnView appointmentsColumns[] = {
    titled("NUM", "ТАБЕЛЬНЫЙ НОМЕР", 17),          titled("DATA", "ДАТА", 10),
    titled("OTDEL", "ОТДЕЛ, ЦЕХ, УЧАСТОК", 30),    titled("PORFFESSIYA", "ПРОФЕССИЯ", 30),
    titled("TARIF", "ТАРИФНЫЙ РАЗРЯД, ОКЛАД", 22), titled("OSNOVANIE", "ОСНОВАНИЕ", 30),
};

// The reference editors: the number and the text of each entry.
const ColumnView ref_zvanieColumns[] = {
    titled("NUM", "Номер", 5),
    titled("ZVAN", "Воинское звание", 50),
};

const ColumnView ref_godnostColumns[] = {
    titled("NUM", "Номер", 5),
    titled("GODNOST", "Годность к военной службе", 50),
};

const ColumnView ref_vidColumns[] = {
    titled("NUM", "Номер", 5),
    titled("VID", "Вид отпуска", 50),
};

const ColumnView ref_spetialColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("SPETIAL", "СПЕЦИАЛЬНОСТЬ ПО ДИПЛОМУ", 35),
};

const ColumnView ref_qualifColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("QUALIFICATE", "КВАЛИФИКАЦИЯ", 35),
};

const ColumnView ref_predprColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("FACTORY", "ПРЕДПРИЯТИЕ", 50),
};

const ColumnView ref_postColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("POST", "ДОЛЖНОСТЬ", 35),
};

const ColumnView ref_nationColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("NATION", "НАЦИОНАЛЬНОСТЬ", 35),
};

// Captions belong to a view, not to a field name: NAME is the name of an educational institution
// here, but the card lists title a field of the same name as the surname.
const ColumnView ref_nameedColumns[] = {
    titled("NUM", "НОМЕР", 5),
    titled("NAME", "НАЗВАНИЕ УЧ. ЗАВЕДЕНИЯ", 35),
};

const ColumnView ref_educateColumns[] = {
    titled("NUM", "Номер", 5),
    titled("EDUCAT", "Образование", 50),
};

// Lets lists of different types share one table: each column array has its own length in its type,
// and the span reduces them to one type. It owns nothing, so the arrays it points at must outlive
// it, as these namespace-level constants do.
struct ReferenceView {
    const char* table;
    std::span<const ColumnView> columns;
};
// The journal: the row's identity is the engine's, of no use to the officer.
const ColumnView journalColumns[] = {
    titled("ENTRY", "№", 7),
    titled("TIME", "Когда", 19),
    titled("OFFICER", "Кто", 12),
    titled("TABLE", "Таблица", 12),
    titled("ACTION", "Действие", 10),
    hidden("ROW"),
    titled("KEY", "Ключ", 8),
    titled("NUMBER ID", "Таб. номер", 10),
    titled("CHANGES", "Изменения (поле: [было, стало])", 60),
};

// A new reference table needs only its column list and an entry here, since reference() takes its
// size and contents from this array. Table names should be unique without regard to case: the
// search stops at the first match, so a later duplicate would never be found.
const ReferenceView referenceViews[] = {
    {"ZVANIE.DB", ref_zvanieColumns},  {"GODNOST.DB", ref_godnostColumns},
    {"VID.DB", ref_vidColumns},        {"SPETIAL.DB", ref_spetialColumns},
    {"QUALIF.DB", ref_qualifColumns},  {"PREDPR.DB", ref_predprColumns},
    {"POST.DB", ref_postColumns},      {"NATION.DB", ref_nationColumns},
    {"NAME_ED.DB", ref_nameedColumns}, {"EDUCATE.DB", ref_educateColumns},
};

} // namespace

namespace views
{
const View selection{"PRESCARD.DB", selectionColumns};
const View deletion{"PRESCARD.DB", deletionColumns};
const View browser{"PRESCARD.DB", browserColumns};
// The table name is not read by either applyView, so nothing there checks that a view fits the
// cursor or query it is given; matching them is up to the caller.
const View search{"PRESCARD.DB", searchColumns};
const View transferMain{"PRESCARD.DB", transferMainColumns};
// PERSCARD.DB and PRESCARD.DB differ only by two swapped letters, yet they name different tables.
// With the names exchanged, a view would list NUMBER ID1 for the table whose other views call that
// field NUMBER ID.
const View transferSubsidiary{"PERSCARD.DB", transferSubsidiaryColumns};
const View leave{"OTPUSK.DB", leaveColumns};
const View appointments{"NASNACH.DB", appointmentsColumns};
// Not among referenceViews, so reference("JOURNAL") gives nullptr and the journal's view is
// reached through this constant.
const View journal{"JOURNAL", journalColumns};

// Searches the reference views by full table name, ignoring case: "zvanie.db" finds ZVANIE.DB, but
// "ZVANIE" without the extension finds nothing. The result is nullptr for a table without a
// reference view, PRESCARD.DB included, so callers must test it. The view stays owned by this
// function and must not be deleted.
const View* reference(const QString& table)
{
    // Built once, on the first call, and kept until the program ends. The static storage is what
    // keeps the returned pointers valid; with an ordinary local array they would dangle as soon as
    // the function returned.
    static const auto all = [] {
        // The size follows referenceViews at compile time, ten entries giving ten views, so the
        // two arrays cannot get out of step.
        std::array<View, std::size(referenceViews)> made{};
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = View{referenceViews[i].table, referenceViews[i].columns};
        return made;
    }();
    // Must stay a reference: with a copy as the loop variable, the address returned below would be
    // that of a local object.
    for (const View& view : all) {
        if (table.compare(QLatin1String(view.table), Qt::CaseInsensitive) == 0)
            return &view;
    }
    return nullptr;
}
} // namespace views

// Changes only the fields the view lists, and it never makes a field visible again. Views
// therefore do not replace one another cleanly on one cursor: after `browser` has hidden NUMBER
// ID, applying `deletion` sets its caption and width but does not call SetVisible(true). The order
// of the list does not set the order of the columns either.
void applyView(Dataset& cursor, const View& view)
{
    for (const ColumnView& column : view.columns) {
        // The lookup gives a reference and there is no test for a missing field here, so each
        // listed name has to be a field of this cursor.
        Field& field = cursor.FieldByName(QString::fromLatin1(column.field));
        // A hidden column ends here; any title or width in its entry is ignored.
        if (!column.visible) {
            field.SetVisible(false);
            continue;
        }
        // Without a title the field keeps the label it has. Captions hold Cyrillic text in UTF-8,
        // unlike the plain ASCII field names above: read as Latin-1, the six letters of "Диплом"
        // would become twelve wrong characters.
        if (column.title)
            field.SetDisplayLabel(QString::fromUtf8(column.title));
        // A negative width means none was given and leaves the field's own; zero counts as a width
        // and is passed on.
        if (column.width >= 0)
            field.SetDisplayWidth(column.width);
    }
}

// Unlike the cursor overload, this one looks up no field and skips nothing: for each column it
// hands the query title, width and visibility together, hidden columns included.
void applyView(Query& query, const View& view)
{
    for (const ColumnView& column : view.columns) {
        // A missing title goes over as a null string and a negative width unchanged, so here it is
        // SetColumnDisplay that has to deal with both. The braces are filled by position: title,
        // width, visibility.
        query.SetColumnDisplay(QString::fromLatin1(column.field),
                               {column.title ? QString::fromUtf8(column.title) : QString(),
                                column.width, column.visible});
    }
}

} // namespace db
