#include "CardPrint.h"

#include "CardFields.h"
#include "PageFlow.h"
#include "PainterCanvas.h"
#include "controls/PictureLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace print
{

namespace
{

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
// Where the appointments listing's column begins, beside that of the leave.
constexpr int ListingColumnX = 800;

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
// otherwise broken at blanks, a word wider than a line broken where the line is full.
QStringList linesOf(const QString& text, int width, const PageCanvas& canvas)
{
    if (canvas.textWidth(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        while (word.size() > 1 && canvas.textWidth(word) > width) {
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            qsizetype fits = 1;
            while (fits + 1 < word.size() && canvas.textWidth(word.left(fits + 1)) <= width)
                ++fits;
            lines << word.left(fits);
            word = word.mid(fits);
        }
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

// Where the value after a caption begins: at its place, or further right where the caption,
// drawn as narrow as it may be, would reach that place.
int valueXAfter(int captionX, const QString& caption, int valueX, const PageCanvas& canvas)
{
    if (caption.isEmpty())
        return valueX;
    const int narrowest =
        static_cast<int>(std::ceil(canvas.textWidth(caption) * NarrowestText)) + PageFlow::Gap;
    return std::max(valueX, captionX + narrowest);
}

// Places `value` from (x, y) on as many lines as it takes where no line reaches past `right`;
// the lines it took, at least one.
int placeValue(PageFlow& flow, const PageCanvas& canvas, int x, int y, const QString& value,
               int right)
{
    const QStringList lines = linesOf(value, std::max(1, right - x), canvas);
    for (qsizetype i = 0; i < lines.size(); ++i)
        flow.textOut(x, y + static_cast<int>(i) * LinePitch, lines[i]);
    return std::max<int>(1, static_cast<int>(lines.size()));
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
      table1_(QStringLiteral("POST.DB")), leaveTable_(QStringLiteral("OTPUSK.DB")),
      leaveVidTable_(QStringLiteral("VID.DB"))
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
        {leaveTable_, "LeaveTable"},
        {leaveVidTable_, "LeaveVidTable"},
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
        {leaveVidTable_, "NUM", leaveTable_, "OTPUSK"},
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
    leaveTable_.SetActive(true);
    leaveVidTable_.SetActive(true);
}

void CardPrint::close()
{
    for (db::Table* handle : handlesInOrder())
        handle->SetActive(false);
    leaveTable_.SetActive(false);
    leaveVidTable_.SetActive(false);
}

bool CardPrint::findCard(const QString& typed)
{
    tabNumText_ = typed;
    cardTable_.SetIndexFieldNames(QStringLiteral("NUMBER ID"));
    return cardTable_.FindKey(typed);
}

QString CardPrint::photoFile()
{
    return cardText(FOTO);
}

PhotoLoad CardPrint::loadPhoto(QString* error)
{
    photo_ = QImage();
    const QString fileName = photoFile();
    if (fileName.isEmpty())
        return PhotoLoad::Loaded;
    // A file that is gone or out of reach is told apart from one that is there and is no
    // picture: the card can go out without the first, the second is a fault to be mended.
    // Only the name is looked at here; the loader alone opens what it leads to.
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isReadable())
        return PhotoLoad::Missing;
    // The loader the card dialog shows the photograph with, so that whatever the dialog
    // accepted also prints.
    const controls::LoadedPicture picture = controls::loadPicture(fileName);
    if (!picture.ok()) {
        if (error)
            *error = picture.error;
        return PhotoLoad::Invalid;
    }
    photo_ = picture.image;
    return PhotoLoad::Loaded;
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

int CardPrint::drawCard(PageFlow& flow, const PageCanvas& canvas)
{
    // The card is a stack of blocks. A block begins at its place or, where the blocks above
    // it grew into that place, at its least distance below them. Within a block, each column
    // runs down on its own: a value too long for its column takes further lines there, and
    // the rows below it in that column move down by as much.
    enum Block { Title, Personal, Studies, Military, Family, Passport };
    const struct {
        int top;
        int leastGap;
    } blocks[] = {{30, 0}, {80, 10}, {400, 0}, {740, 20}, {2000, 40}, {2520, 0}};
    enum Column {
        TitleColumn,
        PersonalColumn,
        EducationColumn,
        WorkColumn,
        MilitaryColumn,
        PassportColumn,
        ColumnCount
    };
    constexpr int RightColumnX = 800;
    const bool withPhoto = !photo_.isNull();
    const int pageRight = canvas.pageWidth();
    const int columnRight[ColumnCount] = {
        pageRight, withPhoto ? RightColumnX - PageFlow::Gap : pageRight,
        pageRight, RightColumnX - PageFlow::Gap,
        pageRight, pageRight,
    };
    const Block columnBlock[ColumnCount] = {Title, Personal, Studies, Studies, Military, Passport};

    // A caption and, after it, a card field, the text of a reference handle or the number
    // as typed; a heading has no value.
    enum Source { None, Typed, Field, Reference };
    const struct {
        Column column;
        int captionX, y;
        const char* caption;
        int valueX;
        Source source;
        int field;      // for Field
        db::Table* ref; // for Reference
    } lines[] = {
        {TitleColumn, 500, 30, "ЛИЧНАЯ КАРТОЧКА № ", 0, None, 0, nullptr},
        {PersonalColumn, 200, 80, "Табельный номер", 500, Typed, 0, nullptr},
        {PersonalColumn, 200, 120, "Фамилия", 500, Field, NAME, nullptr},
        {PersonalColumn, 200, 160, "Имя Отчество", 500, Field, SURNAME, nullptr},
        {PersonalColumn, 200, 200, "Дата рождения", 500, Field, BIRTHDAY, nullptr},
        {PersonalColumn, 200, 240, "Место рождения", 500, Field, PLACEOFBIRTH, nullptr},
        {PersonalColumn, 200, 280, "Национальность", 500, Reference, 0, &nationTable_},
        {PersonalColumn, 200, 320, "Партийность", 500, Field, PARTY, nullptr},
        {PersonalColumn, 200, 360, "Член профсоюза", 500, Reference, 0, &tuTable_},
        {EducationColumn, 800, 400, "Образование", 1100, Reference, 0, &edTable_},
        {EducationColumn, 800, 440, "Название", 1100, Reference, 0, &nameEdTable_},
        {EducationColumn, 800, 480, "Дата окончания", 1100, Field, DATA, nullptr},
        {EducationColumn, 800, 520, "Вид обучения", 1100, Reference, 0, &kindTable_},
        {EducationColumn, 800, 560, "Специальность по диплому", 1120, Reference, 0, &spetialTable_},
        {EducationColumn, 800, 600, "Квалификация по диплому", 1120, Reference, 0, &qualifTable_},
        {EducationColumn, 800, 640, "Диплом", 1100, Field, DIPLOM, nullptr},
        {EducationColumn, 800, 680, "Дата заполнения", 1100, Field, DATA_DIP, nullptr},
        {WorkColumn, 200, 400, "Основная профессия (Должность)", 570, Reference, 0, &postTable_},
        {WorkColumn, 200, 440, "Стаж работы по основой профессии", 570, Field, TENGHT, nullptr},
        {WorkColumn, 200, 480, "Общий стаж", 500, Field, TOTAL_TENGHT, nullptr},
        {WorkColumn, 200, 520, "Непрерывный стаж", 500, Field, UNBROKEN_REC, nullptr},
        {WorkColumn, 200, 560, "Последнее место работы, должность", 570, Field, LASTPLACE, nullptr},
        {WorkColumn, 200, 600, "Дата увольнения", 500, Field, DATA_UVOLN, nullptr},
        {WorkColumn, 200, 640, "Причина увольнения", 520, Field, CASE_UVOLN, nullptr},
        {WorkColumn, 200, 680, "Предприятие", 500, Reference, 0, &predprTable_},
        {MilitaryColumn, 200, 740, " 2. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ", 0, None, 0, nullptr},
        {MilitaryColumn, 200, 780, "Группа учета", 500, Field, GROUP, nullptr},
        {MilitaryColumn, 200, 820, "Категория учета", 500, Field, KATEGORIYA, nullptr},
        {MilitaryColumn, 200, 860, "Состав", 500, Field, SOSTAV, nullptr},
        {MilitaryColumn, 200, 900, "Воинское звание", 500, Reference, 0, &zvanTable_},
        {MilitaryColumn, 200, 940, "Военно-учетная специальность", 560, Field, SPECVOIN, nullptr},
        {MilitaryColumn, 200, 980, "Годность к военной службе", 560, Reference, 0, &godnostTable_},
        {MilitaryColumn, 200, 1020, "Название райвоенкомата по месту жительства", 600, Field,
         RAIVOENKOM, nullptr},
        {MilitaryColumn, 200, 1060, "Состоит на специальном учете № ", 560, Field, UCHET, nullptr},
        {PassportColumn, 200, 2520, "Паспорт(Серия)", 500, Field, PASPORT, nullptr},
        {PassportColumn, 200, 2560, "Дата выдачи", 500, Field, DATA_PASP, nullptr},
        {PassportColumn, 200, 2600, "Кем выдан", 500, Field, WHOSWID, nullptr},
        {PassportColumn, 200, 2640, "Домашний адрес", 500, Field, ADRESS, nullptr},
        // Without a telephone number the line is left out altogether.
        {PassportColumn, 200, 2680, "Домашний телефон", 500, Field, PHONE, nullptr},
    };

    int bottom = 0; // below everything drawn so far
    int shift = 0;  // by how much the current block moved down
    int block = -1;
    int extra[ColumnCount] = {}; // by how much a column's rows moved within its block
    for (const auto& line : lines) {
        const Block lineBlock = columnBlock[line.column];
        if (lineBlock != block) {
            // The family stands between the military record and the passport.
            if (lineBlock == Passport)
                bottom = std::max(bottom, drawFamily(flow, canvas, bottom));
            block = lineBlock;
            shift = std::max(0, bottom + blocks[block].leastGap - blocks[block].top);
            if (block == Personal && withPhoto) {
                // The photograph keeps to its box beside the personal lines, smaller where it
                // is larger than the box, never larger than it is.
                const QSize box(std::max(1, pageRight - RightColumnX), 300);
                const QSize size = photo_.width() <= box.width() && photo_.height() <= box.height()
                                       ? photo_.size()
                                       : photo_.size().scaled(box, Qt::KeepAspectRatio);
                flow.draw(RightColumnX, 100 + shift, photo_, size.expandedTo(QSize(1, 1)));
                bottom = std::max(bottom, 100 + shift + size.height());
            }
        }
        QString value;
        switch (line.source) {
        case None:
            break;
        case Typed:
            value = tabNumText_;
            break;
        case Field:
            value = cardText(line.field);
            break;
        case Reference:
            value = referenceText(*line.ref);
            break;
        }
        if (line.field == PHONE && line.source == Field && value.isEmpty())
            continue;
        const QString caption = text(line.caption);
        const int y = line.y + shift + extra[line.column];
        // A caption and the lines of its value stay on one page.
        flow.beginRecord();
        flow.textOut(line.captionX, y, caption);
        int taken = 1;
        if (line.source != None) {
            const int x = valueXAfter(line.captionX, caption, line.valueX, canvas);
            taken = placeValue(flow, canvas, x, y, value, columnRight[line.column]);
        }
        flow.endRecord();
        extra[line.column] += (taken - 1) * LinePitch;
        bottom = std::max(bottom, y + taken * LinePitch);
    }
    return bottom;
}

int CardPrint::drawFamily(PageFlow& flow, const PageCanvas& canvas, int above)
{
    constexpr int HeadingY = 2000;
    const int shift = std::max(0, above + LinePitch - HeadingY);
    flow.textOut(200, HeadingY + shift, text("СЕМЕЙНОЕ ПОЛОЖЕНИЕ "));
    int bottom = HeadingY + shift + LinePitch;

    const auto present = [this](int member) { return !familyText(member, 0).isEmpty(); };
    // A member's lines stay together; a line too long for the page takes further lines, and
    // the members below move down by as much.
    int extra = 0;
    const auto place = [&](int member, int x, int y) {
        flow.beginRecord();
        int lineY = y + shift + extra;
        for (int line = 0; line < FamilyFields; ++line)
            lineY += LinePitch * placeValue(flow, canvas, x, lineY, familyText(member, line),
                                            canvas.pageWidth());
        flow.endRecord();
        extra = lineY - (y + shift + FamilyFields * LinePitch);
        bottom = std::max(bottom, lineY);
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
    return bottom;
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

namespace
{

// One line of a listing row: its caption and value, and how far below the row's first line it
// stands when nothing above it in the row took further lines.
struct ListingLine {
    int offset;
    const char* caption;
    int valueX;
};

// Draws a listing row's lines from `top` within the column that ends at `right`; the row's
// lowest point.
int placeListingRow(PageFlow& flow, const PageCanvas& canvas, int captionX, int top, int right,
                    std::span<const ListingLine> lines, const QStringList& values)
{
    int extra = 0;
    int bottom = top;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString caption = text(lines[i].caption);
        const int y = top + lines[i].offset + extra;
        flow.textOut(captionX, y, caption);
        const int x = valueXAfter(captionX, caption, lines[i].valueX, canvas);
        const int taken = placeValue(flow, canvas, x, y, values[static_cast<qsizetype>(i)], right);
        extra += (taken - 1) * LinePitch;
        bottom = y + taken * LinePitch;
    }
    return bottom;
}

} // namespace

std::optional<QList<QStringList>> CardPrint::leaveRows(db::Table& rows, db::Table& kinds)
{
    if (!startListing(rows))
        return std::nullopt;
    QList<QStringList> found;
    // The search stood the cursor on a row; from there on each move forward says whether it
    // went past the last one.
    for (bool onRow = true; onRow && carriesNumber(rows); onRow = !rows.Eof()) {
        found.append({referenceText(kinds), rows.Fields(LeavePeriod).AsString(),
                      rows.Fields(LeaveStart).AsString(), rows.Fields(LeaveEnd).AsString(),
                      rows.Fields(LeaveGrounds).AsString()});
        rows.Next();
    }
    return found;
}

std::optional<QList<QStringList>> CardPrint::appointmentRows()
{
    if (!startListing(nasnTable_))
        return std::nullopt;
    QList<QStringList> found;
    for (bool onRow = true; onRow && carriesNumber(nasnTable_); onRow = !nasnTable_.Eof()) {
        const auto field = [this](int i) { return nasnTable_.Fields(i).AsString(); };
        found.append({field(AppointmentDate), field(AppointmentDepartment), referenceText(table1_),
                      field(AppointmentTariff), field(AppointmentGrounds)});
        nasnTable_.Next();
    }
    return found;
}

int CardPrint::drawListings(PageFlow& flow, const PageCanvas& canvas, int top)
{
    static constexpr ListingLine leaveLines[] = {
        {0, "Вид отпуска", 500},           {40, "За какой период", 600},
        {180, "Дата начала отпуска", 600}, {220, "Дата окончания отпуска", 600},
        {260, "Основание", 500},
    };
    static constexpr ListingLine appointmentLines[] = {
        {0, "Дата", 1100},        {40, "Цех, отдел участок ", 1100},
        {180, "Профессия", 1100}, {220, "Тарифный разряд, оклад", 1100},
        {260, "Основание", 1100},
    };
    const std::optional<QList<QStringList>> leave = leaveRows(otpuskTable_, vidTable_);
    const std::optional<QList<QStringList>> appointments = appointmentRows();
    if (!leave && !appointments)
        return 0;

    // Row by row side by side: the leave on the left, the appointments on the right, each
    // pair on one page with its headings before the first. A blank line at least between one
    // pair and the next.
    const int firstRow = top + LinePitch;
    int rowTop = firstRow;
    int bottom = firstRow;
    lastRowRecord_ = flow.beginRecord();
    if (leave)
        flow.textOut(200, top, text("4. ОТПУСК"));
    if (appointments)
        flow.textOut(ListingColumnX, top, text("3. НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ"));
    const qsizetype rows =
        std::max(leave ? leave->size() : 0, appointments ? appointments->size() : 0);
    for (qsizetype row = 0; row < rows; ++row) {
        if (row > 0)
            lastRowRecord_ = flow.beginRecord();
        rowOffset_ = rowTop - firstRow;
        int rowBottom = rowTop;
        if (leave && row < leave->size())
            rowBottom = placeListingRow(flow, canvas, 200, rowTop, ListingColumnX - PageFlow::Gap,
                                        leaveLines, leave->at(row));
        if (appointments && row < appointments->size()) {
            int below = placeListingRow(flow, canvas, ListingColumnX, rowTop, canvas.pageWidth(),
                                        appointmentLines, appointments->at(row));
            // The owner signs for this row, directly under it.
            flow.textOut(1000, below, text("Подпись владельца трудовой книжки"));
            rowBottom = std::max(rowBottom, below + LinePitch);
        }
        flow.endRecord();
        bottom = rowBottom;
        rowTop = rowBottom + LinePitch;
    }
    flow.endRecord();
    // The headings alone, where the rows found carry the number spelt otherwise.
    return rows == 0 ? top + LinePitch : bottom;
}

void CardPrint::drawFurtherInformation(PageFlow& flow, Variant variant, const PageCanvas& canvas,
                                       int above)
{
    const int pageHeight = canvas.pageHeight();
    const QStringList info = linesOf(cardText(DOPSVED), canvas.pageWidth() - 200, canvas);
    const int infoHeight = std::max<int>(1, static_cast<int>(info.size())) * LinePitch;

    // The partial card has section 5 right below the passport. The full card has it at its
    // place, or one blank line below the listings where they reach into it or where its
    // place would begin a page that holds nothing else.
    int sectionY = std::max(PartialSectionFiveY, above + LinePitch);
    int infoY = sectionY + LinePitch;
    if (variant == Variant::Full) {
        sectionY = std::max(SectionFiveY, above + LinePitch);
        infoY = sectionY + (FurtherInfoY - SectionFiveY);
        if (flow.wouldStartAPage(sectionY, infoY + infoHeight - sectionY, pageHeight)) {
            sectionY = above + LinePitch;
            infoY = sectionY + LinePitch;
        }
    }
    // The heading and its text stay together, and with the listings' last rows when they
    // follow them: a page never begins with the section alone.
    const int record = flow.beginRecord();
    if (sectionY == above + LinePitch)
        flow.joinRecords(record, lastRowRecord_);
    flow.textOut(600, sectionY, text("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ"));
    int y = infoY;
    for (const QString& line : info) {
        flow.textOut(200, y, line);
        y += LinePitch;
    }
    flow.endRecord();
    const int lastY = std::max(y - LinePitch, infoY);

    // The signature one blank line below what is above it; on the full card at its place
    // where that is on the page the card ends on.
    const int below = std::max(above, lastY + LinePitch) + LinePitch;
    int signatureY = below;
    if (variant == Variant::Full) {
        signatureY = std::max(SignatureY, below);
        if (flow.wouldStartAPage(signatureY, LinePitch, pageHeight))
            signatureY = below;
    }
    // Close to the text above, it goes with it.
    if (signatureY == below)
        flow.resumeRecord(record);
    flow.textOut(1000, signatureY, text("Личная подпись"));
    flow.endRecord();
}

void CardPrint::draw(PageFlow& flow, Variant variant, const PageCanvas& canvas)
{
    if (variant == Variant::FormT2) {
        drawFormT2(flow, canvas);
        return;
    }
    lastRowRecord_ = -1;
    int above = drawCard(flow, canvas);
    if (variant == Variant::Full) {
        // The two listings side by side below the passport, the leave on the left.
        const int top = std::max(ListingTop, above + LinePitch);
        above = std::max(above, drawListings(flow, canvas, top));
    }
    drawFurtherInformation(flow, variant, canvas, above);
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
