#include "CardFields.h"
#include "CardPrint.h"
#include "PageFlow.h"

#include <QList>
#include <algorithm>

// The unified personal card of an employee, form T-2, drawn as ruled tables from the card and
// its history. What the card does not hold (the taxpayer and insurance numbers, the contract,
// the marital state and the like) is an empty cell, to be filled in by hand.

namespace print
{

namespace
{

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Inner margin of a cell, on each side of its text.
constexpr int CellPad = 10;
// Above and below the text of a row, within its rules.
constexpr int RowPad = 6;
// Rows the listings have at least, the ones beyond the card's to be filled in by hand.
constexpr int ListingRowsAtLeast = 3;
// Rows of the family table: the card holds four members.
constexpr int FamilyRows = 4;

// One cell: its share of the width in hundredths, its text.
struct Cell {
    int share;
    QString text;
};

enum class Kind {
    FormName, // a line at the right edge
    Title,    // a line in the middle
    Heading,  // a section's heading in the middle, a blank line above it
    Row,      // ruled cells side by side
    Signature // a caption and lines to sign on, their captions beneath
};

struct Entry {
    Kind kind;
    QList<Cell> cells;     // for Row; for Signature, the lines and their captions
    QString text;          // for the other kinds; for Signature, the caption
    bool withNext = false; // kept on the page of the entry that follows it
};

Entry row(QList<Cell> cells, bool withNext = false)
{
    return {Kind::Row, std::move(cells), {}, withNext};
}

// A caption and its value: the caption takes a third of the width.
Entry line(const char* caption, const QString& value)
{
    return row({{35, text(caption)}, {65, value}});
}

// Captions of a table's columns, kept with the table's first row.
Entry columns(std::initializer_list<std::pair<int, const char*>> captions)
{
    QList<Cell> cells;
    for (const auto& [share, caption] : captions)
        cells.append({share, text(caption)});
    return row(cells, true);
}

Entry heading(const char* title)
{
    return {Kind::Heading, {}, text(title), true};
}

// The lines `value` takes where each may be `width` wide, broken at blanks and, a word wider
// than that, where the line is full.
QStringList wrapped(const QString& value, int width, const PageCanvas& canvas)
{
    if (value.isEmpty())
        return {};
    if (canvas.textWidth(value) <= width)
        return {value};
    QStringList lines;
    QString current;
    for (QString word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        while (word.size() > 1 && canvas.textWidth(word) > width) {
            if (!current.isEmpty()) {
                lines << current;
                current.clear();
            }
            qsizetype fits = 1;
            while (fits + 1 < word.size() && canvas.textWidth(word.left(fits + 1)) <= width)
                ++fits;
            lines << word.left(fits);
            word = word.mid(fits);
        }
        const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (current.isEmpty() || canvas.textWidth(longer) <= width) {
            current = longer;
            continue;
        }
        lines << current;
        current = word;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

// Draws `entry` from `y` on across the width; where the next entry begins.
int place(PageFlow& flow, const PageCanvas& canvas, const Entry& entry, int y)
{
    const int width = canvas.pageWidth();
    const auto centred = [&](const QString& value, int top) {
        for (const QString& part : wrapped(value, width, canvas)) {
            flow.textOut(std::max(0, (width - canvas.textWidth(part)) / 2), top, part);
            top += LinePitch;
        }
        return top;
    };
    switch (entry.kind) {
    case Kind::FormName:
        flow.textOut(std::max(0, width - canvas.textWidth(entry.text)), y, entry.text);
        return y + LinePitch;
    case Kind::Title:
        return centred(entry.text, y) + LinePitch;
    case Kind::Heading:
        return centred(entry.text, y + LinePitch) + RowPad;
    case Kind::Row: {
        // Each cell's text within its rules; the row as high as its fullest cell.
        QList<int> edges{0};
        int share = 0;
        for (const Cell& cell : entry.cells) {
            share += cell.share;
            edges << width * share / 100;
        }
        edges.last() = width - 1;
        int lines = 1;
        QList<QStringList> texts;
        for (qsizetype i = 0; i < entry.cells.size(); ++i) {
            texts << wrapped(entry.cells[i].text, edges[i + 1] - edges[i] - 2 * CellPad, canvas);
            lines = std::max(lines, static_cast<int>(texts.last().size()));
        }
        const int bottom = y + lines * LinePitch + 2 * RowPad;
        for (qsizetype i = 0; i < texts.size(); ++i)
            for (qsizetype l = 0; l < texts[i].size(); ++l)
                flow.textOut(edges[i] + CellPad, y + RowPad + static_cast<int>(l) * LinePitch,
                             texts[i][l]);
        flow.line(0, y, width - 1, y);
        flow.line(0, bottom, width - 1, bottom);
        for (const int x : edges)
            flow.line(x, y, x, bottom);
        // The next row's top rule a unit lower, on the same line to the eye: where a page
        // breaks between the two, each keeps its own.
        return bottom + 1;
    }
    case Kind::Signature: {
        // A blank line above; the caption, then each line to sign on with what goes on it
        // beneath.
        y += LinePitch;
        flow.textOut(0, y, entry.text);
        int x = canvas.textWidth(entry.text) + 2 * CellPad;
        const int room = std::max(1, width - x);
        const int lineY = y + LinePitch;
        for (const Cell& cell : entry.cells) {
            const int length = room * cell.share / 100;
            const int end = std::min(width - 1, x + length - 2 * CellPad);
            flow.line(x, lineY, end, lineY);
            const QString under = cell.text;
            const int underX = x + std::max(0, (end - x - canvas.textWidth(under)) / 2);
            flow.textOut(underX, lineY + RowPad, under);
            x += length;
        }
        return lineY + RowPad + LinePitch + LinePitch;
    }
    }
    return y;
}

} // namespace

QList<QStringList> CardPrint::formLeaveRows()
{
    // The leave window records leave in one table; rows come in another as well. A row that
    // stands in both is one leave.
    QList<QStringList> rows = leaveRows(leaveTable_, leaveVidTable_).value_or(QList<QStringList>{});
    const qsizetype recorded = rows.size();
    for (const QStringList& other :
         leaveRows(otpuskTable_, vidTable_).value_or(QList<QStringList>{})) {
        if (!std::any_of(rows.cbegin(), rows.cbegin() + recorded,
                         [&other](const QStringList& row) { return row == other; }))
            rows.append(other);
    }
    return rows;
}

void CardPrint::drawFormT2(PageFlow& flow, const PageCanvas& canvas)
{
    const auto field = [this](int position) { return cardText(position); };
    const QString familyName = field(NAME);

    std::vector<Entry> form = {
        {Kind::FormName, {}, text("Унифицированная форма № Т-2")},
        line("Наименование организации", referenceText(predprTable_)),
        columns({{12, "Дата составления"},
                 {12, "Табельный номер"},
                 {18, "Идентификационный номер налогоплательщика"},
                 {18, "Номер страхового свидетельства государственного пенсионного страхования"},
                 {10, "Алфавит"},
                 {10, "Характер работы"},
                 {10, "Вид работы"},
                 {10, "Пол"}}),
        row({{12, field(DATA_DIP)},
             {12, tabNumText_},
             {18, {}},
             {18, {}},
             {10, familyName.left(1)},
             {10, {}},
             {10, {}},
             {10, referenceText(polTable_)}}),
        {Kind::Title, {}, text("ЛИЧНАЯ КАРТОЧКА РАБОТНИКА № ") + tabNumText_},
        row({{35, text("Трудовой договор: номер")}, {20, {}}, {15, text("дата")}, {30, {}}}),
        heading("I. ОБЩИЕ СВЕДЕНИЯ"),
        line("1. Фамилия", familyName),
        line("Имя, отчество", field(SURNAME)),
        line("2. Дата рождения", field(BIRTHDAY)),
        line("3. Место рождения", field(PLACEOFBIRTH)),
        line("4. Гражданство", {}),
        line("Национальность", referenceText(nationTable_)),
        line("5. Знание иностранного языка", {}),
        line("6. Образование", referenceText(edTable_)),
        columns({{40, "Наименование образовательного учреждения"},
                 {30, "Документ об образовании: наименование, серия, номер"},
                 {15, "Год окончания"},
                 {15, "Вид обучения"}}),
        row({{40, referenceText(nameEdTable_)},
             {30, field(DIPLOM)},
             {15, field(DATA)},
             {15, referenceText(kindTable_)}}),
        columns({{50, "Квалификация по документу об образовании"},
                 {50, "Направление или специальность по документу об образовании"}}),
        row({{50, referenceText(qualifTable_)}, {50, referenceText(spetialTable_)}}),
        line("7. Послевузовское профессиональное образование", {}),
        line("8. Профессия основная", referenceText(postTable_)),
        line("Профессия другая", {}),
        columns({{20, "9. Стаж работы"},
                 {20, "Общий"},
                 {20, "Непрерывный"},
                 {20, "Дающий право на надбавку за выслугу лет"},
                 {20, "По основной профессии"}}),
        row({{20, {}},
             {20, field(TOTAL_TENGHT)},
             {20, field(UNBROKEN_REC)},
             {20, {}},
             {20, field(TENGHT)}}),
        line("10. Состояние в браке", {}),
        columns({{30, "11. Состав семьи: степень родства"},
                 {50, "Фамилия, имя, отчество"},
                 {20, "Год рождения"}}),
    };
    // The members the card holds, in their order, then empty rows up to four.
    int members = 0;
    for (int member = 0; member < FamilyRows; ++member) {
        const int first = FAM_NAME1 + member * 3;
        if (field(first).isEmpty())
            continue;
        const QString name = field(first) + QLatin1Char(' ') + field(first + 1);
        form.push_back(row({{30, {}}, {50, name.trimmed()}, {20, field(first + 2)}}));
        ++members;
    }
    for (; members < FamilyRows; ++members)
        form.push_back(row({{30, {}}, {50, {}}, {20, {}}}));

    const std::vector<Entry> personal = {
        line("12. Паспорт: серия, номер", field(PASPORT)),
        line("Дата выдачи", field(DATA_PASP)),
        line("Выдан", field(WHOSWID)),
        line("13. Адрес места жительства по паспорту", {}),
        line("Адрес места жительства фактический", field(ADRESS)),
        line("Дата регистрации по месту жительства", {}),
        line("Номер телефона", field(PHONE)),
        heading("II. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ"),
        line("1. Категория запаса", field(KATEGORIYA)),
        line("2. Воинское звание", referenceText(zvanTable_)),
        line("3. Состав (профиль)", field(SOSTAV)),
        line("4. Полное кодовое обозначение ВУС", field(SPECVOIN)),
        line("5. Категория годности к военной службе", referenceText(godnostTable_)),
        line("6. Наименование военного комиссариата по месту жительства", field(RAIVOENKOM)),
        line("7. Группа учета", field(GROUP)),
        line("Состоит на специальном воинском учете №", field(UCHET)),
        heading("III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ"),
        columns({{12, "Дата"},
                 {22, "Структурное подразделение"},
                 {20, "Профессия (должность)"},
                 {14, "Тарифная ставка (оклад), надбавка"},
                 {18, "Основание"},
                 {14, "Личная подпись владельца трудовой книжки"}}),
    };
    form.insert(form.end(), personal.begin(), personal.end());
    const QList<QStringList> appointments = appointmentRows().value_or(QList<QStringList>{});
    for (const QStringList& r : appointments)
        form.push_back(row({{12, r[0]}, {22, r[1]}, {20, r[2]}, {14, r[3]}, {18, r[4]}, {14, {}}}));
    for (qsizetype i = appointments.size(); i < ListingRowsAtLeast; ++i)
        form.push_back(row({{12, {}}, {22, {}}, {20, {}}, {14, {}}, {18, {}}, {14, {}}}));

    form.push_back(heading("VIII. ОТПУСК"));
    form.push_back(columns({{20, "Вид отпуска"},
                            {18, "За период работы"},
                            {12, "Количество календарных дней"},
                            {13, "Дата начала"},
                            {13, "Дата окончания"},
                            {24, "Основание"}}));
    const QList<QStringList> leave = formLeaveRows();
    for (const QStringList& r : leave)
        form.push_back(row({{20, r[0]}, {18, r[1]}, {12, {}}, {13, r[2]}, {13, r[3]}, {24, r[4]}}));
    for (qsizetype i = leave.size(); i < ListingRowsAtLeast; ++i)
        form.push_back(row({{20, {}}, {18, {}}, {12, {}}, {13, {}}, {13, {}}, {24, {}}}));

    const std::vector<Entry> closing = {
        heading("X. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ"),
        row({{100, field(DOPSVED)}}),
        heading("XI. ОСНОВАНИЯ ПРЕКРАЩЕНИЯ ТРУДОВОГО ДОГОВОРА (УВОЛЬНЕНИЯ)"),
        line("Основание (причина) увольнения", field(CASE_UVOLN)),
        line("Дата увольнения", field(DATA_UVOLN)),
        line("Приказ (распоряжение): номер, дата", {}),
        {Kind::Signature,
         {{34, text("(должность)")},
          {33, text("(личная подпись)")},
          {33, text("(расшифровка подписи)")}},
         text("Работник кадровой службы"),
         true},
        {Kind::Signature, {{50, text("(личная подпись)")}, {50, text("(дата)")}}, text("Работник")},
    };
    form.insert(form.end(), closing.begin(), closing.end());

    // Each entry is a record of its own, or of the one before it that keeps it.
    int y = 0;
    bool keptOn = false;
    for (const Entry& entry : form) {
        if (!keptOn)
            flow.beginRecord();
        y = place(flow, canvas, entry, y);
        keptOn = entry.withNext;
        if (!keptOn)
            flow.endRecord();
    }
    flow.endRecord();
}

} // namespace print
