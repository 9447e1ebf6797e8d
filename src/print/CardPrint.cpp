#include "CardPrint.h"

#include "PageFlow.h"
#include "PainterCanvas.h"
#include "controls/PictureLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QStringList>
#include <algorithm>

namespace print
{

namespace
{

// Positions of the card's fields in the card table.
enum CardField {
    NAME = 13,
    SURNAME = 14,
    BIRTHDAY = 15,
    PLACEOFBIRTH = 16,
    DATA = 17,
    PARTY = 18,
    DIPLOM = 19,
    DATA_DIP = 20,
    TENGHT = 21,
    TOTAL_TENGHT = 22,
    UNBROKEN_REC = 23,
    LASTPLACE = 24,
    FAM_NAME1 = 25,
    PASPORT = 37,
    DATA_PASP = 38,
    WHOSWID = 39,
    ADRESS = 40,
    PHONE = 41,
    CASE_UVOLN = 42,
    DATA_UVOLN = 43,
    GROUP = 44,
    KATEGORIYA = 45,
    SOSTAV = 46,
    SPECVOIN = 47,
    RAIVOENKOM = 48,
    UCHET = 49,
    DOPSVED = 50,
    FOTO = 51,
};
// Each family member has three fields in a row: family name, first name and patronymic,
// birth date.
constexpr int FamilyFields = 3;

// Positions of the listings' fields.
constexpr int LeavePeriod = 2, LeaveStart = 3, LeaveEnd = 4, LeaveGrounds = 5;
constexpr int AppointmentDate = 1, AppointmentDepartment = 2, AppointmentTariff = 4,
              AppointmentGrounds = 5;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Where each section of the strip stands when nothing pushes it down.
constexpr int SectionFiveY = 5000;
constexpr int FurtherInfoY = 5400;
constexpr int PartialSectionFiveY = 2760;
constexpr int PartialFurtherInfoY = 2800;
constexpr int SignatureY = 8000;
constexpr int ListingTop = 2900;

// Whether a PDF file written by the printer is whole: it ends with the end-of-file mark. The
// PDF writer does not report a write that failed, so a file cut short by a full disk shows
// only in the file itself. What is not a plain file (a device) cannot be read back.
bool wholePdf(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 tail = 64;
    if (!file.seek(std::max<qint64>(0, file.size() - tail)))
        return false;
    return file.readAll().trimmed().endsWith("%%EOF");
}

// The lines `text` takes where each may be `width` units wide: the text whole where it fits,
// otherwise broken at blanks, a word wider than that on a line of its own.
QStringList linesOf(const QString& text, int width, const PageCanvas& canvas)
{
    if (canvas.textWidth(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || canvas.textWidth(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

CardPrint::CardPrint(QObject* owner)
    : cardTable_(QStringLiteral("PRESCARD.DB")), nationTable_(QStringLiteral("NATION.DB")),
      tuTable_(QStringLiteral("TUNION.DB")), edTable_(QStringLiteral("EDUCATE.DB")),
      nameEdTable_(QStringLiteral("NAME_ED.DB")), kindTable_(QStringLiteral("KIND.DB")),
      spetialTable_(QStringLiteral("SPETIAL.DB")), qualifTable_(QStringLiteral("QUALIF.DB")),
      postTable_(QStringLiteral("POST.DB")), predprTable_(QStringLiteral("PREDPR.DB")),
      zvanTable_(QStringLiteral("ZVANIE.DB")), godnostTable_(QStringLiteral("GODNOST.DB")),
      polTable_(QStringLiteral("POL.DB")), otpuskTable_(QStringLiteral("OTPUSK1.DB")),
      vidTable_(QStringLiteral("VID.DB")), nasnTable_(QStringLiteral("NASNACH.DB")),
      table1_(QStringLiteral("POST.DB"))
{
    const struct {
        db::Table& handle;
        const char* name;
    } names[] = {
        {cardTable_, "CardTable"},
        {nationTable_, "NationTable"},
        {tuTable_, "TUTable"},
        {edTable_, "EdTable"},
        {nameEdTable_, "NameEdTable"},
        {kindTable_, "KindTable"},
        {spetialTable_, "SpetialTable"},
        {qualifTable_, "QualifTable"},
        {postTable_, "PostTable"},
        {predprTable_, "PredprTable"},
        {zvanTable_, "ZvanTable"},
        {godnostTable_, "GodnostTable"},
        {polTable_, "PolTable"},
        {otpuskTable_, "OtpuskTable"},
        {vidTable_, "VidTable"},
        {nasnTable_, "NasnTable"},
        {table1_, "Table1"},
    };
    for (const auto& [handle, name] : names) {
        handle.setObjectName(QString::fromLatin1(name));
        handle.setParent(owner);
    }

    // A reference handle stands on the entry whose number its master's row carries.
    const struct {
        db::Table& handle;
        const char* index;
        db::Table& master;
        const char* masterField;
    } links[] = {
        {nationTable_, "NUM", cardTable_, "NATIONALITY"},
        {tuTable_, "Num", cardTable_, "TRADE_UNION"},
        {edTable_, "NUM", cardTable_, "EDUCATION"},
        {nameEdTable_, "NUM", cardTable_, "NAME_ED"},
        {kindTable_, "NUM", cardTable_, "KIND_TEACH"},
        {spetialTable_, "NUM", cardTable_, "SPETIALITY_DIP"},
        {qualifTable_, "NUM", cardTable_, "QUALIFICATIO_DIP"},
        {postTable_, "NUM", cardTable_, "POST"},
        {predprTable_, "NUM", cardTable_, "FACTORY"},
        {zvanTable_, "NUM", cardTable_, "ZVANIE"},
        {godnostTable_, "NUM", cardTable_, "GODNOST"},
        {polTable_, "NUM", cardTable_, "POL"},
        {vidTable_, "NUM", otpuskTable_, "OTPUSK"},
        {table1_, "NUM", nasnTable_, "PORFFESSIYA"},
    };
    for (const auto& link : links) {
        link.handle.SetIndexFieldNames(QString::fromLatin1(link.index));
        link.handle.SetMasterSource(&link.master);
        link.handle.SetMasterFields(QString::fromLatin1(link.masterField));
    }
}

std::array<db::Table*, CardPrint::HandleCount> CardPrint::handlesInOrder()
{
    return {&cardTable_,   &edTable_,      &kindTable_, &qualifTable_, &spetialTable_,
            &polTable_,    &tuTable_,      &postTable_, &nationTable_, &predprTable_,
            &nameEdTable_, &godnostTable_, &zvanTable_, &otpuskTable_, &vidTable_,
            &nasnTable_,   &table1_};
}

void CardPrint::open()
{
    for (db::Table* handle : handlesInOrder())
        handle->SetActive(true);
}

void CardPrint::close()
{
    for (db::Table* handle : handlesInOrder())
        handle->SetActive(false);
}

bool CardPrint::findCard(const QString& typed)
{
    tabNumText_ = typed;
    cardTable_.SetIndexFieldNames(QStringLiteral("NUMBER ID"));
    return cardTable_.FindKey(typed);
}

bool CardPrint::loadPhoto(QString* error)
{
    photo_ = QImage();
    const QString fileName = cardText(FOTO);
    if (fileName.isEmpty())
        return true;
    // The loader the card dialog shows the photograph with, so that whatever the dialog
    // accepted also prints.
    const controls::LoadedPicture picture = controls::loadPicture(fileName);
    if (!picture.ok()) {
        if (error)
            *error = picture.error;
        return false;
    }
    photo_ = picture.image;
    return true;
}

QString CardPrint::cardText(int field)
{
    return cardTable_.Fields(field).AsString();
}

QString CardPrint::referenceText(db::Table& reference)
{
    // The entry's text follows its number; no entry, no text.
    return reference.Fields(1).AsString();
}

void CardPrint::drawCard(PageFlow& flow)
{
    // A caption and, after it, a card field, the text of a reference handle or the number
    // as typed; a heading has no value.
    enum Source { None, Typed, Field, Reference };
    const struct {
        int captionX, captionY;
        const char* caption;
        int valueX, valueY;
        Source source;
        int field;      // for Field
        db::Table* ref; // for Reference
    } lines[] = {
        {500, 30, "ЛИЧНАЯ КАРТОЧКА № ", 0, 0, None, 0, nullptr},
        {200, 80, "Табельный номер", 500, 80, Typed, 0, nullptr},
        {200, 120, "Фамилия", 500, 120, Field, NAME, nullptr},
        {200, 160, "Имя Отчество", 500, 160, Field, SURNAME, nullptr},
        {200, 200, "Дата рождения", 500, 200, Field, BIRTHDAY, nullptr},
        {200, 240, "Место рождения", 500, 240, Field, PLACEOFBIRTH, nullptr},
        {200, 280, "Национальность", 500, 280, Reference, 0, &nationTable_},
        {200, 320, "Партийность", 500, 320, Field, PARTY, nullptr},
        {200, 360, "Член профсоюза", 500, 360, Reference, 0, &tuTable_},
        {800, 400, "Образование", 1100, 400, Reference, 0, &edTable_},
        {800, 440, "Название", 1100, 440, Reference, 0, &nameEdTable_},
        {800, 480, "Дата окончания", 1100, 480, Field, DATA, nullptr},
        {800, 520, "Вид обучения", 1100, 520, Reference, 0, &kindTable_},
        {800, 560, "Специальность по диплому", 1120, 560, Reference, 0, &spetialTable_},
        {800, 600, "Квалификация по диплому", 1120, 600, Reference, 0, &qualifTable_},
        {800, 640, "Диплом", 1100, 640, Field, DIPLOM, nullptr},
        {800, 680, "Дата заполнения", 1100, 680, Field, DATA_DIP, nullptr},
        {200, 400, "Основная профессия (Должность)", 570, 400, Reference, 0, &postTable_},
        {200, 440, "Стаж работы по основой профессии", 570, 440, Field, TENGHT, nullptr},
        {200, 480, "Общий стаж", 500, 480, Field, TOTAL_TENGHT, nullptr},
        {200, 520, "Непрерывный стаж", 500, 520, Field, UNBROKEN_REC, nullptr},
        {200, 560, "Последнее место работы, должность", 570, 560, Field, LASTPLACE, nullptr},
        {200, 600, "Дата увольнения", 500, 600, Field, DATA_UVOLN, nullptr},
        {200, 640, "Причина увольнения", 520, 640, Field, CASE_UVOLN, nullptr},
        {200, 680, "Предприятие", 500, 680, Reference, 0, &predprTable_},
        {200, 740, " 2. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ", 0, 0, None, 0, nullptr},
        {200, 780, "Группа учета", 500, 780, Field, GROUP, nullptr},
        {200, 820, "Категория учета", 500, 820, Field, KATEGORIYA, nullptr},
        {200, 860, "Состав", 500, 860, Field, SOSTAV, nullptr},
        {200, 900, "Воинское звание", 500, 900, Reference, 0, &zvanTable_},
        {200, 940, "Военно-учетная специальность", 560, 940, Field, SPECVOIN, nullptr},
        {200, 980, "Годность к военной службе", 560, 980, Reference, 0, &godnostTable_},
        {200, 1020, "Название райвоенкомата по месту жительства", 600, 1020, Field, RAIVOENKOM,
         nullptr},
        {200, 1060, "Состоит на специальном учете № ", 560, 1060, Field, UCHET, nullptr},
        {200, 2000, "СЕМЕЙНОЕ ПОЛОЖЕНИЕ ", 0, 0, None, 0, nullptr},
        {200, 2520, "Паспорт(Серия)", 500, 2520, Field, PASPORT, nullptr},
        {200, 2560, "Дата выдачи", 500, 2560, Field, DATA_PASP, nullptr},
        {200, 2600, "Кем выдан", 500, 2600, Field, WHOSWID, nullptr},
        {200, 2640, "Домашний адрес", 500, 2640, Field, ADRESS, nullptr},
    };
    for (const auto& line : lines) {
        flow.textOut(line.captionX, line.captionY, text(line.caption));
        switch (line.source) {
        case None:
            break;
        case Typed:
            flow.textOut(line.valueX, line.valueY, tabNumText_);
            break;
        case Field:
            flow.textOut(line.valueX, line.valueY, cardText(line.field));
            break;
        case Reference:
            flow.textOut(line.valueX, line.valueY, referenceText(*line.ref));
            break;
        }
    }
    flow.draw(800, 100, photo_);
    drawFamily(flow);

    // Without a telephone number the line is left out altogether.
    const QString phone = cardText(PHONE);
    if (!phone.isEmpty()) {
        flow.textOut(200, 2680, text("Домашний телефон"));
        flow.textOut(500, 2680, phone);
    }
}

void CardPrint::drawFamily(PageFlow& flow)
{
    const auto present = [this](int member) { return !familyText(member, 0).isEmpty(); };
    const auto place = [this, &flow](int member, int x, int y) {
        for (int line = 0; line < FamilyFields; ++line)
            flow.textOut(x, y + line * LinePitch, familyText(member, line));
    };
    // The first member present decides the slots; the members after it follow while each
    // is present.
    struct Slot {
        int x, y;
    };
    static constexpr Slot fromFirst[] = {{200, 2040}, {800, 2160}, {200, 2280}, {800, 2400}};
    static constexpr Slot fromLater[] = {{200, 2040}, {600, 2160}, {200, 2280}};
    int first = 0;
    while (first < 4 && !present(first))
        ++first;
    const Slot* seats = first == 0 ? fromFirst : fromLater;
    for (int member = first, slot = 0; member < 4 && present(member); ++member, ++slot)
        place(member, seats[slot].x, seats[slot].y);
}

QString CardPrint::familyText(int member, int line)
{
    return cardText(FAM_NAME1 + member * FamilyFields + line);
}

bool CardPrint::startListing(db::Table& table)
{
    rowOffset_ = 0;
    return table.FindKey(tabNumText_);
}

bool CardPrint::carriesNumber(db::Table& table)
{
    // Only the rows that carry the number exactly as typed.
    return table.FieldByName(QStringLiteral("NUM")).AsString() == tabNumText_;
}

int CardPrint::drawLeave(PageFlow& flow)
{
    if (!startListing(otpuskTable_))
        return 0;
    const std::size_t first = flow.size();
    flow.textOut(200, ListingTop, text("4. ОТПУСК"));
    // The search stood the cursor on a row; from there on each move forward says whether it
    // went past the last one.
    for (bool onRow = true; onRow && carriesNumber(otpuskTable_); onRow = !otpuskTable_.Eof()) {
        const int b = rowOffset_;
        const auto field = [this](int i) { return otpuskTable_.Fields(i).AsString(); };
        flow.textOut(200, b + 2940, text("Вид отпуска"));
        flow.textOut(500, b + 2940, referenceText(vidTable_));
        flow.textOut(200, b + 2980, text("За какой период"));
        flow.textOut(600, b + 2980, field(LeavePeriod));
        flow.textOut(200, b + 3120, text("Дата начала отпуска"));
        flow.textOut(600, b + 3120, field(LeaveStart));
        flow.textOut(200, b + 3160, text("Дата окончания отпуска"));
        flow.textOut(600, b + 3160, field(LeaveEnd));
        flow.textOut(200, b + 3200, text("Основание"));
        flow.textOut(500, b + 3200, field(LeaveGrounds));
        otpuskTable_.Next();
        rowOffset_ += LeaveRowDistance;
    }
    return flow.bottom(first);
}

int CardPrint::drawAppointments(PageFlow& flow)
{
    if (!startListing(nasnTable_))
        return 0;
    const std::size_t first = flow.size();
    flow.textOut(800, ListingTop, text("3. НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ"));
    for (bool onRow = true; onRow && carriesNumber(nasnTable_); onRow = !nasnTable_.Eof()) {
        const int b = rowOffset_;
        const auto field = [this](int i) { return nasnTable_.Fields(i).AsString(); };
        flow.textOut(800, b + 2940, text("Дата"));
        flow.textOut(1100, b + 2940, field(AppointmentDate));
        flow.textOut(800, b + 2980, text("Цех, отдел участок "));
        flow.textOut(1100, b + 2980, field(AppointmentDepartment));
        flow.textOut(800, b + 3120, text("Профессия"));
        flow.textOut(1100, b + 3120, referenceText(table1_));
        flow.textOut(800, b + 3160, text("Тарифный разряд, оклад"));
        flow.textOut(1100, b + 3160, field(AppointmentTariff));
        flow.textOut(800, b + 3200, text("Основание"));
        flow.textOut(1100, b + 3200, field(AppointmentGrounds));
        flow.textOut(1000, b + 4240, text("Подпись владельца трудовой книжки"));
        nasnTable_.Next();
        rowOffset_ += AppointmentRowDistance;
    }
    return flow.bottom(first);
}

void CardPrint::draw(PageFlow& flow, Variant variant, const PageCanvas& canvas)
{
    drawCard(flow);
    // The further information runs on below its first line as far as it does not fit the
    // page's width; the top of its last line comes back.
    const auto furtherInformation = [this, &flow, &canvas](int headingY, int valueY) {
        constexpr int x = 200;
        flow.textOut(600, headingY, text("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ"));
        int y = valueY - LinePitch;
        for (const QString& line : linesOf(cardText(DOPSVED), canvas.pageWidth() - x, canvas))
            flow.textOut(x, y += LinePitch, line);
        return std::max(y, valueY);
    };
    if (variant == Variant::Partial) {
        const int lastY = furtherInformation(PartialSectionFiveY, PartialFurtherInfoY);
        // One blank line below the further information, so that the card keeps to its page.
        flow.textOut(1000, lastY + 2 * LinePitch, text("Личная подпись"));
        return;
    }

    // Sections 5 and the signature make room, one blank line below, for listings that
    // would reach into them; everything else stays where it is.
    const int leaveBottom = drawLeave(flow);
    const int listingsBottom = std::max(leaveBottom, drawAppointments(flow));
    int sectionY = SectionFiveY;
    int infoY = FurtherInfoY;
    if (listingsBottom > SectionFiveY) {
        sectionY = listingsBottom + LinePitch;
        infoY = sectionY + (FurtherInfoY - SectionFiveY);
    }
    const int lastY = furtherInformation(sectionY, infoY);
    const int above = std::max(listingsBottom, lastY + LinePitch);
    flow.textOut(1000, std::max(SignatureY, above + LinePitch), text("Личная подпись"));
}

void CardPrint::print(PageCanvas& canvas, Variant variant)
{
    PageFlow flow;
    draw(flow, variant, canvas);
    flow.layOut(canvas);
}

bool CardPrint::print(QPagedPaintDevice& device, Variant variant)
{
    PainterCanvas canvas(device);
    if (!canvas.started())
        return false;
    print(canvas, variant);
    if (!canvas.finish())
        return false;
    const auto* printer = dynamic_cast<const QPrinter*>(&device);
    if (printer && printer->outputFormat() == QPrinter::PdfFormat)
        return wholePdf(printer->outputFileName());
    return true;
}

} // namespace print
