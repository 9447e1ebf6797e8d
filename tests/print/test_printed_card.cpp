// The printed card and its listings, drawn on a recording canvas.

#include "CardFixture.h"
#include "RecordingCanvas.h"
#include "controls/PictureLoader.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "print/CardPrint.h"
#include "print/PageFlow.h"
#include "support/TempAlias.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPrinter>
#include <QRect>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using print::Variant;
using Mark = RecordingCanvas::Mark;
// photographThatCannotLoad_data passes this enum as a test column, and QTest keeps column values
// by their registered type.
Q_DECLARE_METATYPE(print::PhotoLoad)

namespace
{

// The captions below are Cyrillic literals, so this source has to stay saved as UTF-8; any other
// encoding would make the expected texts differ from the printed ones.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Expected reference texts are asked of the fixture instead of being spelt out here, so a change
// of the fixture's wording needs no change in the tests.
QString ref(const char* table, int code = 0)
{
    // The fixture's cards carry the codes 101 to 112 in field order.
    return fixture::referenceText(table, code);
}

// Printable height, in the card's units, of a page with 10 mm margins.
int printableHeight(QPageSize::PageSizeId size)
{
    // QPageLayout takes the margins off the page and converts what is left to pixels at
    // UnitsPerInch, so one pixel is one unit of the card. Portrait matters: landscape would swap
    // height and width.
    const QPageLayout page(QPageSize(size), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
    return page.paintRectPixels(print::UnitsPerInch).height();
}

// Printable size, in the card's units, of a page with 10 mm margins.
QSize printableSize(QPageSize::PageSizeId size)
{
    // Built exactly like the page in printableHeight, so both helpers speak of the same paper;
    // change the margins in both or the height and the full size drift apart.
    const QPageLayout page(QPageSize(size), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
    return page.paintRectPixels(print::UnitsPerInch).size();
}

// A text of `size` characters of `letter`: words of seven with blanks between them, or one
// word as long as the field holds.
QString filled(QChar letter, int size, bool oneWord)
{
    // With blanks they stand at positions 7, 15, 23 and so on: a text of 20 holds 18 letters and 2
    // blanks, one of 100 holds 88 letters and 12 blanks. The single-word form has no place to
    // break, which forces the print to split inside a word.
    QString value;
    for (int i = 0; i < size; ++i)
        value += !oneWord && i % 8 == 7 ? QChar(u' ') : letter;
    return value;
}

// How many times each Latin letter stands in `text`; the card's captions have none.
void countLetters(const QString& text, QMap<QChar, int>& counts)
{
    // Blanks, digits and Cyrillic are passed over. A blank dropped at a line break therefore does
    // not change the count, and neither does a number field, while a lost or repeated piece of a
    // value does. A letter is entered in the map only when it is met, so no entry starts out at
    // zero.
    for (const QChar c : text)
        if (c.unicode() < 128 && c.isLetter())
            ++counts[c];
}

// The box a drawn mark covers on its page.
QRect boxOf(const RecordingCanvas& canvas, qsizetype index)
{
    // A mark without text is an image and covers the size it was drawn at. A text covers one line
    // pitch in height and the width it was actually drawn with, which may be less than its natural
    // width.
    const Mark& m = canvas.marks()[index];
    if (m.text.isEmpty())
        return QRect(QPoint(m.x, m.y), m.image);
    return QRect(m.x, m.y, canvas.drawnWidth(index), print::LinePitch);
}

// Texts with their vertical extent, to check that none runs into another.
bool overlaps(const Mark& a, const Mark& b)
{
    // Only page and height are compared, not x, so callers first pick marks of one column. Lines
    // exactly one pitch apart do not overlap: with a pitch of 40, one at 2940 ends where the one
    // at 2980 begins.
    return a.page == b.page && a.y < b.y + print::LinePitch && b.y < a.y + print::LinePitch;
}

} // namespace

// Each test stores cards and rows through the fixture, prints through CardPrint onto a
// RecordingCanvas and compares the recorded marks: page, x, y, text and image size. Without a page
// size the canvas is one endless strip, which shows where the card puts things; with one, it shows
// how they are broken over pages. Two tests print to a real PDF instead, since only a device can
// refuse or cut short a job.
class PrintedCardTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // QTest pairs a slot with the slot of the same name ending in _data and runs it once for each
    // row added there, so the two names must be changed together.
    void captionsAndValues_data();
    void captionsAndValues();
    void cardDrawsNothingElse();
    void family_data();
    void family();
    void emptyValuesAndMissingEntries();
    void photograph_data();
    void photograph();
    void photographThatCannotLoad_data();
    void photographThatCannotLoad();
    void deviceThatRefusesTheJob();
    void fileCutShortByAFullDisk();
    void listings_data();
    void listings();
    void listingStopsAtAnotherNumber();
    void secondRunAfterAWalkToTheEnd();
    void partialIsFullWithoutListings();
    void sectionsMakeRoomForLongListings();
    void longFurtherInformationKeepsToThePage_data();
    void longFurtherInformationKeepsToThePage();
    void pagesBreakBetweenLines();
    void partialStaysOnOnePage_data();
    void partialStaysOnOnePage();
    void flowBreaks_data();
    void flowBreaks();
    void roomBeforeTheNextOnTheLine_data();
    void roomBeforeTheNextOnTheLine();
    void handlesOpenAndCloseInOrder();
    void readableAtMaximumLengths_data();
    void readableAtMaximumLengths();
    void recordsKeptTogether_data();
    void recordsKeptTogether();
    void photographFitsItsBox_data();
    void photographFitsItsBox();
    void noPageForTheSignatureAlone_data();
    void noPageForTheSignatureAlone();
    void formT2RowsAndEmptyCells();
    void formT2ReadableAtMaximumLengths();

private:
    // Adds card 7 with every text at its longest, long reference entries, four family
    // members, a photograph larger than its box and `rows` rows of each listing at their
    // longest; the letters of every value it holds that the full print draws, counted.
    QMap<QChar, int> addLongestCard(int rows, QMap<QChar, int>* partialLetters);

    // Prints the card of `typed` on a canvas of `pageHeight` and `pageWidth`.
    RecordingCanvas printed(const QString& typed, Variant variant = Variant::Full,
                            int pageHeight = std::numeric_limits<int>::max() / 2,
                            int pageWidth = std::numeric_limits<int>::max() / 2);

    // Declared before card_, so that it is also destroyed after it: members go in reverse order,
    // and the print object's table handles must not outlive the alias.
    std::unique_ptr<TempAlias> alias_;
    // Made anew for each test and data row. Within one test it stays open between prints, which
    // secondRunAfterAWalkToTheEnd depends on.
    std::unique_ptr<print::CardPrint> card_;
    // The full letter count of the last addLongestCard call, kept for
    // formT2ReadableAtMaximumLengths, which does not use the returned map.
    QMap<QChar, int> addLongestCardLetters_;
};

// QTest calls this before every test function and again before every data row, so no card, row or
// file is carried from one to the next. The alias comes first, because the fixture then fills the
// tables that the print object reads.
void PrintedCardTest::init()
{
    alias_ = std::make_unique<TempAlias>();
    fixture::fillReferenceTables();
    card_ = std::make_unique<print::CardPrint>();
}

// Runs after a failed test as well. The order is the reverse of init: the print object lets go of
// its handles while the alias still stands.
void PrintedCardTest::cleanup()
{
    card_.reset();
    alias_.reset();
}

// The one path that most tests print through: open, find, load the photograph, print. The default
// page is half the largest int in each direction, which leaves room to add a line or a width to it
// without overflow. The handles are left open, so a second call in the same test prints from
// tables already in use.
RecordingCanvas PrintedCardTest::printed(const QString& typed, Variant variant, int pageHeight,
                                         int pageWidth)
{
    RecordingCanvas canvas(pageHeight, pageWidth);
    card_->open();
    // A card that is not found gives an empty canvas and a warning, not a failure. A test that
    // only checks that something is absent would still pass, so pair such checks with one for a
    // text that must be there.
    if (!card_->findCard(typed)) {
        qWarning("no card %s", qPrintable(typed));
        return canvas;
    }
    QString error;
    // A photograph that does not load is only reported; the card is printed regardless. Tests that
    // care about the result call loadPhoto themselves.
    if (card_->loadPhoto(&error) != print::PhotoLoad::Loaded)
        qWarning("photograph: %s", qPrintable(error));
    card_->print(canvas, variant);
    return canvas;
}

// Every caption and value of the card, for a card with all fields filled and no history.
static QList<Mark> fullCard()
{
    // The entries are page, x, y and text, with the image size left out. In the fixture's card a
    // text field holds "f" and its field number, so "f13" at (500, 120) is field 13, and number
    // fields 21 to 23 hold their own field number. Codes 101 to 112 belong to fields 1 to 12; 109,
    // the sex, is not in the list, because this print does not show it. The two listing headings
    // are absent too, as the card has no rows.
    return {
        {0, 500, 30, u("ЛИЧНАЯ КАРТОЧКА № ")},
        {0, 200, 80, u("Табельный номер")},
        {0, 500, 80, u("0017")},
        {0, 200, 120, u("Фамилия")},
        {0, 500, 120, u("f13")},
        {0, 200, 160, u("Имя Отчество")},
        {0, 500, 160, u("f14")},
        {0, 200, 200, u("Дата рождения")},
        {0, 500, 200, u("f15")},
        {0, 200, 240, u("Место рождения")},
        {0, 500, 240, u("f16")},
        {0, 200, 280, u("Национальность")},
        {0, 500, 280, ref("NATION.DB", 101)},
        {0, 200, 320, u("Партийность")},
        {0, 500, 320, u("f18")},
        {0, 200, 360, u("Член профсоюза")},
        {0, 500, 360, ref("TUNION.DB", 102)},
        {0, 800, 400, u("Образование")},
        {0, 1100, 400, ref("EDUCATE.DB", 103)},
        {0, 800, 440, u("Название")},
        {0, 1100, 440, ref("NAME_ED.DB", 104)},
        {0, 800, 480, u("Дата окончания")},
        {0, 1100, 480, u("f17")},
        {0, 800, 520, u("Вид обучения")},
        {0, 1100, 520, ref("KIND.DB", 107)},
        {0, 800, 560, u("Специальность по диплому")},
        {0, 1120, 560, ref("SPETIAL.DB", 105)},
        {0, 800, 600, u("Квалификация по диплому")},
        {0, 1120, 600, ref("QUALIF.DB", 106)},
        {0, 800, 640, u("Диплом")},
        {0, 1100, 640, u("f19")},
        {0, 800, 680, u("Дата заполнения")},
        {0, 1100, 680, u("f20")},
        {0, 200, 400, u("Основная профессия (Должность)")},
        {0, 570, 400, ref("POST.DB", 108)},
        {0, 200, 440, u("Стаж работы по основой профессии")},
        {0, 570, 440, u("21")},
        {0, 200, 480, u("Общий стаж")},
        {0, 500, 480, u("22")},
        {0, 200, 520, u("Непрерывный стаж")},
        {0, 500, 520, u("23")},
        {0, 200, 560, u("Последнее место работы, должность")},
        {0, 570, 560, u("f24")},
        {0, 200, 600, u("Дата увольнения")},
        {0, 500, 600, u("f43")},
        {0, 200, 640, u("Причина увольнения")},
        {0, 520, 640, u("f42")},
        {0, 200, 680, u("Предприятие")},
        {0, 500, 680, ref("PREDPR.DB", 110)},
        {0, 200, 740, u(" 2. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ")},
        {0, 200, 780, u("Группа учета")},
        {0, 500, 780, u("f44")},
        {0, 200, 820, u("Категория учета")},
        {0, 500, 820, u("f45")},
        {0, 200, 860, u("Состав")},
        {0, 500, 860, u("f46")},
        {0, 200, 900, u("Воинское звание")},
        {0, 500, 900, ref("ZVANIE.DB", 112)},
        {0, 200, 940, u("Военно-учетная специальность")},
        {0, 560, 940, u("f47")},
        {0, 200, 980, u("Годность к военной службе")},
        {0, 560, 980, ref("GODNOST.DB", 111)},
        {0, 200, 1020, u("Название райвоенкомата по месту жительства")},
        {0, 600, 1020, u("f48")},
        {0, 200, 1060, u("Состоит на специальном учете № ")},
        {0, 560, 1060, u("f49")},
        {0, 200, 2000, u("СЕМЕЙНОЕ ПОЛОЖЕНИЕ ")},
        {0, 200, 2040, u("f25")},
        {0, 200, 2080, u("f26")},
        {0, 200, 2120, u("f27")},
        {0, 800, 2160, u("f28")},
        {0, 800, 2200, u("f29")},
        {0, 800, 2240, u("f30")},
        {0, 200, 2280, u("f31")},
        {0, 200, 2320, u("f32")},
        {0, 200, 2360, u("f33")},
        {0, 800, 2400, u("f34")},
        {0, 800, 2440, u("f35")},
        {0, 800, 2480, u("f36")},
        {0, 200, 2520, u("Паспорт(Серия)")},
        {0, 500, 2520, u("f37")},
        {0, 200, 2560, u("Дата выдачи")},
        {0, 500, 2560, u("f38")},
        {0, 200, 2600, u("Кем выдан")},
        {0, 500, 2600, u("f39")},
        {0, 200, 2640, u("Домашний адрес")},
        {0, 500, 2640, u("f40")},
        {0, 200, 2680, u("Домашний телефон")},
        {0, 500, 2680, u("f41")},
        {0, 600, 5000, u("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ")},
        {0, 200, 5400, u("f50")},
        {0, 1000, 8000, u("Личная подпись")},
    };
}

// One data row for each mark, named by place and text, so that a failure tells at once which
// caption or value moved.
void PrintedCardTest::captionsAndValues_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("text");
    for (const Mark& m : fullCard())
        QTest::addRow("%d,%d %s", m.x, m.y, qPrintable(m.text)) << m.x << m.y << m.text;
}

// The card is stored under 17 and asked for as "0017". The count is checked before the place, so a
// text drawn twice fails even if one of the two stands correctly. The texts in fullCard must
// therefore stay distinct.
void PrintedCardTest::captionsAndValues()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, text);
    fixture::addCard(fixture::card(17));

    // The number is printed as typed, not as the card stores it.
    const RecordingCanvas canvas = printed(QStringLiteral("0017"));
    const QList<Mark> found = canvas.find(text);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first(), (Mark{0, x, y, text, {}}));
}

// The counterpart of captionsAndValues: that test finds marks that are missing or misplaced, this
// one also finds marks nobody expects.
void PrintedCardTest::cardDrawsNothingElse()
{
    fixture::addCard(fixture::card(17));
    QList<Mark> drawn = printed(QStringLiteral("0017")).marks();
    QList<Mark> expected = fullCard();
    // Both lists are sorted the same way, since the order in which the card draws is not what is
    // tested here. Page comes first, then height, then x, so a mismatch is reported near its place
    // on the page.
    const auto byPlace = [](const Mark& a, const Mark& b) {
        return std::tie(a.page, a.y, a.x, a.text) < std::tie(b.page, b.y, b.x, b.text);
    };
    std::sort(drawn.begin(), drawn.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    QCOMPARE(drawn, expected);
}

// The members printed are one unbroken run: absent ones before the first present member are
// skipped, and the first gap after it ends the list. With 1, 2 and 4 present, only 1 and 2 are
// printed; with 2 and 4, only 2.
void PrintedCardTest::family_data()
{
    QTest::addColumn<QString>("present");    // members with a family name, 1 to 4
    QTest::addColumn<QList<int>>("members"); // members printed, in slot order
    QTest::addColumn<QList<QPoint>>("places");

    // Places go by position in the run, not by member number. The second one stands at b (x 800)
    // when the run starts with member 1, and at e (x 600) when it starts later: 2, 3, 4 land on a,
    // e, c.
    const QPoint a(200, 2040), b(800, 2160), c(200, 2280), d(800, 2400), e(600, 2160);
    QTest::addRow("all four") << "1234" << QList<int>{1, 2, 3, 4} << QList<QPoint>{a, b, c, d};
    QTest::addRow("1 2 3") << "123" << QList<int>{1, 2, 3} << QList<QPoint>{a, b, c};
    QTest::addRow("1 2 4: ends at 3") << "124" << QList<int>{1, 2} << QList<QPoint>{a, b};
    QTest::addRow("1 3: ends at 2") << "13" << QList<int>{1} << QList<QPoint>{a};
    QTest::addRow("2 3 4") << "234" << QList<int>{2, 3, 4} << QList<QPoint>{a, e, c};
    QTest::addRow("2 4: ends at 3") << "24" << QList<int>{2} << QList<QPoint>{a};
    QTest::addRow("3 4") << "34" << QList<int>{3, 4} << QList<QPoint>{a, e};
    QTest::addRow("3") << "3" << QList<int>{3} << QList<QPoint>{a};
    QTest::addRow("4") << "4" << QList<int>{4} << QList<QPoint>{a};
    QTest::addRow("none") << "" << QList<int>{} << QList<QPoint>{};
}

void PrintedCardTest::family()
{
    QFETCH(QString, present);
    QFETCH(QList<int>, members);
    QFETCH(QList<QPoint>, places);

    QVariantList changes;
    for (int member = 1; member <= 4; ++member) {
        // Each member takes three fields from 25 on, so the first fields are 25, 28, 31 and 34.
        // Only that first field is emptied for an absent member.
        const int first = 25 + (member - 1) * 3;
        // An absent member's other lines are filled: they must not print either.
        if (!present.contains(QString::number(member)))
            changes << first << QString();
    }
    fixture::addCard(fixture::card(5, changes));
    const RecordingCanvas canvas = printed(QStringLiteral("5"));

    QList<Mark> family;
    // Strictly between the heading at 2000 and the passport line at 2520, so neither is collected.
    for (const Mark& m : canvas.marks())
        if (m.y > 2000 && m.y < 2520)
            family << m;
    QList<Mark> expected;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const int first = 25 + (members[i] - 1) * 3;
        for (int line = 0; line < 3; ++line)
            expected << Mark{0,
                             places[i].x(),
                             places[i].y() + 40 * line,
                             QStringLiteral("f%1").arg(first + line),
                             {}};
    }
    QCOMPARE(family, expected);
}

void PrintedCardTest::emptyValuesAndMissingEntries()
{
    // An empty telephone leaves out its caption too; other empty values and a code without
    // an entry leave only their caption.
    fixture::addCard(fixture::card(5, {41, QString(), 13, QString(), 12, 999, 21, QString()}));
    // The changes above are pairs of field and value: telephone, family name and a number are
    // emptied, and field 12, the military rank, gets code 999, which has no entry.
    const RecordingCanvas canvas = printed(QStringLiteral("5"));
    QVERIFY(canvas.find(u("Домашний телефон")).isEmpty());
    QVERIFY(canvas.find(u("f41")).isEmpty());
    for (const char* caption : {"Фамилия", "Воинское звание", "Стаж работы по основой профессии"})
        QCOMPARE(canvas.find(u(caption)).size(), 1);
    // The places where fullCard has f13, the rank and field 21. Looking for any mark there also
    // catches a stray zero or the bare code printed in place of the missing text.
    for (const QPoint& empty : {QPoint(500, 120), QPoint(500, 900), QPoint(570, 440)}) {
        for (const Mark& m : canvas.marks())
            QVERIFY2(QPoint(m.x, m.y) != empty, qPrintable(m.text));
    }
    // The neighbouring field 11 still shows its entry, so one code without an entry does not upset
    // the other lookups.
    QCOMPARE(canvas.find(ref("GODNOST.DB", 111)).size(), 1);
}

// An invalid QSize means that no fixed size is expected; such a row is only compared with what the
// picture loader gives.
void PrintedCardTest::photograph_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addRow("bitmap") << "python.bmp" << QSize(16, 16);
    QTest::addRow("icon") << "idle.ico" << QSize();
    QTest::addRow("metafile") << "clipart-van.wmf" << QSize();
}

void PrintedCardTest::photograph()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const QString path = QStringLiteral(KARTOTEKA_TEST_DATA "/") + file;
    fixture::addCard(fixture::card(5, {51, path}));
    const RecordingCanvas canvas = printed(QStringLiteral("5"));

    QList<Mark> images;
    for (const Mark& m : canvas.marks())
        if (m.text.isEmpty())
            images << m;
    QCOMPARE(images.size(), 1);
    QCOMPARE(QPoint(images.first().x, images.first().y), QPoint(800, 100));
    // At the size the card dialog's loader gives it, one pixel to one unit.
    const QSize loaded = controls::loadPicture(path).image.size();
    // Without this check a file that failed to load could give two empty sizes, and the comparison
    // after it would prove nothing.
    QVERIFY(!loaded.isEmpty());
    QCOMPARE(images.first().image, loaded);
    if (size.isValid())
        QCOMPARE(loaded, size);
}

// The contents column decides what is put on disk: a null array leaves the path without a file,
// the bytes "fifo" make a named pipe, and anything else is written as it stands. The error column
// is a part of the message, not the whole of it.
void PrintedCardTest::photographThatCannotLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // none: no file
    QTest::addColumn<print::PhotoLoad>("load");
    QTest::addColumn<QString>("error");
    QTest::addRow("missing") << "gone.bmp" << QByteArray() << print::PhotoLoad::Missing << "";
    QTest::addRow("not a bitmap") << "text.bmp" << QByteArray("not a picture")
                                  << print::PhotoLoad::Invalid << "Bitmap image is not valid";
    QTest::addRow("unknown kind") << "photo.gif" << QByteArray("GIF89a")
                                  << print::PhotoLoad::Invalid
                                  << "Unknown picture file extension (.gif)";
    // A pipe nobody writes to is refused at once; the print run does not wait on it.
    QTest::addRow("pipe") << "pipe.bmp" << QByteArray("fifo") << print::PhotoLoad::Invalid
                          << u("это не обычный файл");
}

void PrintedCardTest::photographThatCannotLoad()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(print::PhotoLoad, load);
    QFETCH(QString, error);
    const QString path = alias_->root() + QLatin1Char('/') + name;
    // A pipe without a writer blocks a plain open for reading, so a loader that opened it that way
    // would hang the test here instead of failing it.
    if (contents == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!contents.isNull()) {
        // The file object ends with this block, which closes the file, so the contents are on disk
        // before loadPhoto reads them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    fixture::addCard(fixture::card(5, {51, path}));
    // The steps of printed are done by hand, because here the result and the message of loadPhoto
    // are what is tested.
    card_->open();
    QVERIFY(card_->findCard(QStringLiteral("5")));
    QString message;
    QCOMPARE(card_->loadPhoto(&message), load);
    QVERIFY2(message.contains(error), qPrintable(message));
    // After a failed load the picture is null while the file name is kept, so a caller can still
    // name the file it could not show.
    QVERIFY(card_->photo().isNull());
    QCOMPARE(card_->photoFile(), path);
    // Printed all the same, the card has no image.
    RecordingCanvas canvas;
    // Printing is allowed after a failed load. The signature is looked for as well, because an
    // empty canvas would also be one without images.
    card_->print(canvas, Variant::Full);
    QVERIFY(canvas.imagesGiven().isEmpty());
    QVERIFY(!canvas.find(u("Личная подпись")).isEmpty());
}

void PrintedCardTest::deviceThatRefusesTheJob()
{
    // A file in a folder that does not exist: the run says so rather than report success.
    fixture::addCard(fixture::card(5));
    card_->open();
    QVERIFY(card_->findCard(QStringLiteral("5")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(alias_->root() + QStringLiteral("/no/such/folder/card.pdf"));
    // The same printer and the same open card are used for both runs. Only the file name changes,
    // so the first result is due to the folder, and a refused job does not spoil the next one.
    QVERIFY(!card_->print(printer, Variant::Full));
    printer.setOutputFileName(alias_->root() + QStringLiteral("/card.pdf"));
    QVERIFY(card_->print(printer, Variant::Full));
    QVERIFY(QFileInfo(printer.outputFileName()).size() > 0);
}

void PrintedCardTest::fileCutShortByAFullDisk()
{
    // The disk fills while the file is written: what is there is no whole PDF, and the run
    // says so.
    fixture::addCard(fixture::card(5));
    card_->open();
    QVERIFY(card_->findCard(QStringLiteral("5")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(alias_->root() + QStringLiteral("/card.pdf"));
    // A file size limit stands in for the full disk: writes past it fail as they would there.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because a failing QVERIFY returns at once. The limit
    // and the signal handler belong to the whole process and must be put back first, or later
    // tests would write under them.
    const bool printed = card_->print(printer, Variant::Full);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    // Shows that the limit really took hold during the run; the printed result would mean little
    // if the file had been written elsewhere or in full.
    QVERIFY(QFileInfo(printer.outputFileName()).size() <= 4096);
    QVERIFY(!printed);
}

// The two counts differ in the last two rows on purpose of coverage: pairs with only a leave row
// and pairs with only an appointment row are spaced differently from full pairs.
void PrintedCardTest::listings_data()
{
    QTest::addColumn<int>("leaveRows");
    QTest::addColumn<int>("appointmentRows");
    QTest::addRow("none") << 0 << 0;
    QTest::addRow("one of each") << 1 << 1;
    QTest::addRow("three leave, none else") << 3 << 0;
    QTest::addRow("three appointments, one leave") << 1 << 3;
}

void PrintedCardTest::listings()
{
    QFETCH(int, leaveRows);
    QFETCH(int, appointmentRows);
    fixture::addCard(fixture::card(5));
    // Rows of the numbers on either side stand next to the employee's in the index.
    fixture::addLeave(4, QStringLiteral("before"));
    // Card 5 has neighbours on both sides: leave of number 4 and an appointment of number 6.
    // Neither may be listed, which is checked further down.
    fixture::addAppointment(6, QStringLiteral("after"));
    for (int i = 0; i < leaveRows; ++i)
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
    for (int i = 0; i < appointmentRows; ++i)
        fixture::addAppointment(5, QStringLiteral("A%1").arg(i));
    const RecordingCanvas canvas = printed(QStringLiteral("5"));

    // A heading appears once when its listing has rows and not at all when it has none,
    // independently of the other listing.
    QCOMPARE(canvas.find(u("4. ОТПУСК")).size(), leaveRows > 0 ? 1 : 0);
    QCOMPARE(canvas.find(u("3. НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ")).size(), appointmentRows > 0 ? 1 : 0);
    if (leaveRows > 0)
        QCOMPARE(canvas.find(u("4. ОТПУСК")).first(), (Mark{0, 200, 2900, u("4. ОТПУСК"), {}}));
    // Rows side by side: a leave row's lines span 300 units, an appointment row's with its
    // signature 340; a blank line before the next pair.
    QList<int> offsets{0};
    // A pair with an appointment takes 340 + 40 = 380 units, one with leave alone 300 + 40 = 340.
    // Three appointments with one leave row give 0, 380, 760 and 1140; three leave rows alone give
    // 0, 340, 680 and 1020. The last offset has no row.
    for (int i = 0; i < std::max(leaveRows, appointmentRows); ++i)
        offsets << offsets.last() + (i < appointmentRows ? 340 : 300) + 40;
    // The first row starts at 2940, one line below the heading. The period at 2980 is followed by
    // a wider step to 3120, so the lines of a row are not evenly spaced.
    for (int i = 0; i < leaveRows; ++i) {
        const int b = offsets[i];
        const QString p = QStringLiteral("L%1").arg(i);
        const QList<Mark> row = {
            {0, 200, b + 2940, u("Вид отпуска")},
            {0, 500, b + 2940, ref("VID.DB", 113)},
            {0, 200, b + 2980, u("За какой период")},
            {0, 600, b + 2980, p},
            {0, 200, b + 3120, u("Дата начала отпуска")},
            {0, 600, b + 3120, u("start ") + p},
            {0, 200, b + 3160, u("Дата окончания отпуска")},
            {0, 600, b + 3160, u("end ") + p},
            {0, 200, b + 3200, u("Основание")},
            {0, 500, b + 3200, u("grounds ") + p},
        };
        for (const Mark& m : row)
            QVERIFY2(canvas.marks().contains(m),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(m.text).arg(m.x).arg(m.y)));
    }
    // An appointment uses the same heights as the leave row beside it and adds a sixth caption,
    // the signature line, at 3240. That extra line is why a pair with an appointment is 40 units
    // taller.
    for (int i = 0; i < appointmentRows; ++i) {
        // The signature line directly under the row.
        const int b = offsets[i];
        const QString d = QStringLiteral("A%1").arg(i);
        const QList<Mark> row = {
            {0, 800, b + 2940, u("Дата")},
            {0, 1100, b + 2940, d},
            {0, 800, b + 2980, u("Цех, отдел участок ")},
            {0, 1100, b + 2980, u("dept ") + d},
            {0, 800, b + 3120, u("Профессия")},
            {0, 1100, b + 3120, ref("POST.DB", 108)},
            {0, 800, b + 3160, u("Тарифный разряд, оклад")},
            {0, 1100, b + 3160, u("tariff ") + d},
            {0, 800, b + 3200, u("Основание")},
            {0, 1100, b + 3200, u("order ") + d},
            {0, 1000, b + 3240, u("Подпись владельца трудовой книжки")},
        };
        for (const Mark& m : row)
            QVERIFY2(canvas.marks().contains(m),
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(m.text).arg(m.x).arg(m.y)));
    }
    // With the counts checked, the rows found above are all the rows there are; an extra one at
    // some other place would show here.
    QCOMPARE(canvas.find(u("Вид отпуска")).size(), leaveRows);
    QCOMPARE(canvas.find(u("Подпись владельца трудовой книжки")).size(), appointmentRows);
    QVERIFY(canvas.find(u("before")).isEmpty());
    QVERIFY(canvas.find(u("after")).isEmpty());

    // No row's lines meet another row's lines or its signature line.
    QList<Mark> listing;
    // Captions of the right column and signature lines only. The values at x 1100 are left out,
    // since they share a height with their captions and overlaps, which ignores x, would report
    // them.
    for (const Mark& m : canvas.marks())
        if (m.y >= 2900 && m.y < 5000 && (m.x == 800 || m.x == 1000))
            listing << m;
    for (qsizetype i = 0; i < listing.size(); ++i)
        for (qsizetype j = i + 1; j < listing.size(); ++j)
            QVERIFY2(!overlaps(listing[i], listing[j]),
                     qPrintable(listing[i].text + u(" / ") + listing[j].text));
}

void PrintedCardTest::listingStopsAtAnotherNumber()
{
    // Found through the number's value, but spelt otherwise than typed: the heading only.
    fixture::addCard(fixture::card(5));
    fixture::addLeave(5, QStringLiteral("L0"));
    fixture::addAppointment(5, QStringLiteral("A0"));
    // "05" has the value 5, so the card is found and both headings are drawn, but it differs as
    // text from the number in the rows, so no row follows.
    const RecordingCanvas canvas = printed(QStringLiteral("05"));
    QCOMPARE(canvas.find(u("4. ОТПУСК")).size(), 1);
    QCOMPARE(canvas.find(u("3. НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ")).size(), 1);
    QVERIFY(canvas.find(u("Вид отпуска")).isEmpty());
    // The card has other captions that begin with this word, such as the date of birth. The check
    // works because find compares whole texts.
    QVERIFY(canvas.find(u("Дата")).isEmpty());
}

void PrintedCardTest::secondRunAfterAWalkToTheEnd()
{
    // The first card's rows end the tables, so its walk runs off their end; the next run on
    // the same handles lists the second card's rows all the same.
    fixture::addCard(fixture::card(5));
    fixture::addCard(fixture::card(9));
    fixture::addLeave(5, QStringLiteral("p5"));
    fixture::addLeave(9, QStringLiteral("p9"));
    fixture::addAppointment(5, QStringLiteral("p5"));
    fixture::addAppointment(9, QStringLiteral("p9"));
    // Card 9 goes first because its rows are the last in both tables. The count of 2 is its leave
    // period plus its appointment date; texts such as "start p9" are different texts and are not
    // counted.
    QCOMPARE(printed(QStringLiteral("9")).find(u("p9")).size(), 2);
    const RecordingCanvas second = printed(QStringLiteral("5"));
    QCOMPARE(second.find(u("p5")).size(), 2);
    QVERIFY(second.find(u("p9")).isEmpty());
}

// The partial print has the same card lines as the full one, but neither listing, and its closing
// part moves up directly under the card.
void PrintedCardTest::partialIsFullWithoutListings()
{
    fixture::addCard(fixture::card(5));
    fixture::addLeave(5, QStringLiteral("L0"));
    fixture::addAppointment(5, QStringLiteral("A0"));
    const QList<Mark> full = printed(QStringLiteral("5"), Variant::Full).marks();
    const QList<Mark> partial = printed(QStringLiteral("5"), Variant::Partial).marks();

    const QString section = u("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ");
    const QString signature = u("Личная подпись");
    QList<Mark> fullCardPart;
    // In the full print the listings start at 2900, so the height alone cuts them off, along with
    // the further information far below.
    for (const Mark& m : full)
        if (m.y < 2900 && m.text != section && m.text != signature)
            fullCardPart << m;
    QList<Mark> partialCardPart;
    // In the partial print the closing lines stand above 2900 and have to be left out by their
    // text. A listing line drawn by mistake would stay in and make the comparison fail.
    for (const Mark& m : partial)
        if (m.text != section && m.text != u("f50") && m.text != signature)
            partialCardPart << m;
    QCOMPARE(partialCardPart, fullCardPart);
    // The card's last line is at 2680. One blank line below it comes the section at 2760, its text
    // at 2800, and after another blank line the signature at 2880.
    QVERIFY(partial.contains((Mark{0, 600, 2760, section, {}})));
    QVERIFY(partial.contains((Mark{0, 200, 2800, u("f50"), {}})));
    // One blank line below the further information, on the same page.
    QVERIFY(partial.contains((Mark{0, 1000, 2880, signature, {}})));
}

// The section and the signature have fixed places, 5000 and 8000, which serve only as the highest
// they may stand. Longer listings push them down, each on its own account.
void PrintedCardTest::sectionsMakeRoomForLongListings()
{
    fixture::addCard(fixture::card(5));
    // Eight leave rows reach below 5000; twenty below 8000.
    for (int i = 0; i < 20; ++i)
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
    fixture::addCard(fixture::card(6));
    for (int i = 0; i < 8; ++i)
        fixture::addLeave(6, QStringLiteral("M%1").arg(i));

    const QString section = u("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ");
    const QString signature = u("Личная подпись");
    {
        const RecordingCanvas canvas = printed(QStringLiteral("6"));
        // The last row's last line: 3200 + 7 * 340; one blank line below it.
        const int bottom = 3200 + 7 * 340 + 40;
        QCOMPARE(canvas.find(section), (QList<Mark>{{0, 600, bottom + 40, section, {}}}));
        QCOMPARE(canvas.find(u("f50")), (QList<Mark>{{0, 200, bottom + 440, u("f50"), {}}}));
        QCOMPARE(canvas.find(signature), (QList<Mark>{{0, 1000, 8000, signature, {}}}));
    }
    {
        const RecordingCanvas canvas = printed(QStringLiteral("5"));
        // Twenty rows give 9700: the section goes to 9740 and its text to 10140. This passes 8000,
        // so the signature follows one blank line below, at 10220.
        const int bottom = 3200 + 19 * 340 + 40;
        QCOMPARE(canvas.find(section).first().y, bottom + 40);
        QCOMPARE(canvas.find(u("f50")).first().y, bottom + 440);
        QCOMPARE(canvas.find(signature).first().y, bottom + 440 + 80);
        // Nothing overprints anything else in the left column.
        QList<Mark> left;
        // Captions at 200, values at 500 and 600 and the section's heading at 600. A caption and
        // its value share a height, so equal heights are let through below and only partly
        // overlapping lines count.
        for (const Mark& m : canvas.marks())
            if (m.y >= 2900 && m.x <= 600)
                left << m;
        for (qsizetype i = 0; i < left.size(); ++i)
            for (qsizetype j = i + 1; j < left.size(); ++j)
                QVERIFY2(left[i].y == left[j].y || !overlaps(left[i], left[j]),
                         qPrintable(left[i].text + u(" / ") + left[j].text));
    }
}

void PrintedCardTest::longFurtherInformationKeepsToThePage_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<int>("firstY");
    QTest::addColumn<int>("signatureY");
    // Three lines from the first one down: the partial print's signature one blank line below
    // the last, the full print's where it always stands.
    QTest::addRow("partial") << Variant::Partial << 2800 << 2800 + 2 * 40 + 80;
    QTest::addRow("full") << Variant::Full << 5400 << 8000;
}

void PrintedCardTest::longFurtherInformationKeepsToThePage()
{
    // The strip stays endless in height and only its width is limited, so line breaking is tested
    // apart from page breaking.
    QFETCH(Variant, variant);
    QFETCH(int, firstY);
    QFETCH(int, signatureY);
    // 60 characters of room from x = 200 on a page 1400 wide, where the card's lines fit.
    constexpr int width = 200 + 60 * RecordingCanvas::CharWidth;
    const QString info = u("Награждена медалью «За трудовую доблесть». Окончила курсы "
                           "повышения квалификации судоводителей в 1990 году. Член "
                           "совета ветеранов пароходства, наставник молодых матросов.");
    fixture::addCard(fixture::card(5, {50, info}));
    const RecordingCanvas canvas =
        printed(QStringLiteral("5"), variant, std::numeric_limits<int>::max() / 2, width);

    QStringList lines;
    int y = firstY;
    for (const Mark& m : canvas.marks()) {
        // Skips the card and the section's heading, which stand above the first line, and the
        // signature. What remains must be the wrapped text alone.
        if (m.y < firstY || m.text == u("Личная подпись"))
            continue;
        QCOMPARE(m.x, 200);
        QCOMPARE(m.y, y);
        QVERIFY2(m.x + m.text.size() * RecordingCanvas::CharWidth <= width, qPrintable(m.text));
        lines << m.text;
        y += 40;
    }
    // Every word, in its order, broken only at blanks.
    QCOMPARE(lines.size(), 3);
    // Joining the lines with one blank gives back the whole text, so each break takes up exactly
    // one blank and no word is lost, cut or moved.
    QCOMPARE(lines.join(QLatin1Char(' ')), info);
    QCOMPARE(canvas.find(u("Личная подпись")),
             (QList<Mark>{{0, 1000, signatureY, u("Личная подпись")}}));
    // Text that fits stays on its one line.
    fixture::addCard(fixture::card(6, {50, u("Награждена медалью.")}));
    QCOMPARE(printed(QStringLiteral("6"), variant, std::numeric_limits<int>::max() / 2, width)
                 .find(u("Награждена медалью.")),
             (QList<Mark>{{0, 200, firstY, u("Награждена медалью.")}}));
}

// The same card is printed on the strip and on A4 pages, and the paged marks are followed one by
// one along the strip. Twelve rows of each listing are enough for at least three pages.
void PrintedCardTest::pagesBreakBetweenLines()
{
    fixture::addCard(fixture::card(5, {51, QStringLiteral(KARTOTEKA_TEST_DATA "/idle.ico")}));
    for (int i = 0; i < 12; ++i)
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
    for (int i = 0; i < 12; ++i)
        fixture::addAppointment(5, QStringLiteral("A%1").arg(i));
    const int height = printableHeight(QPageSize::A4);
    const QList<Mark> strip = printed(QStringLiteral("5")).marks();
    const RecordingCanvas paged = printed(QStringLiteral("5"), Variant::Full, height);

    // With equal counts no line is dropped or drawn twice at a break, and the loop below can
    // compare by index.
    QCOMPARE(paged.marks().size(), strip.size());
    QVERIFY(paged.pages() >= 3);
    // In the order of the strip; each line whole on its page at its own x; on one page the
    // distances between lines are the strip's.
    QList<Mark> sortedStrip = strip;
    // The paged print gives its marks from the top down. The sort is stable, so that marks of one
    // height, a caption and its value for instance, keep the order in which the card drew them.
    std::stable_sort(sortedStrip.begin(), sortedStrip.end(),
                     [](const Mark& a, const Mark& b) { return a.y < b.y; });
    int pageTop = 0;
    for (qsizetype i = 0; i < paged.marks().size(); ++i) {
        const Mark& on = paged.marks()[i];
        const Mark& was = sortedStrip[i];
        QCOMPARE(on.text, was.text);
        QCOMPARE(on.x, was.x);
        QVERIFY(on.y >= 0);
        // A text needs its full 40 units above the bottom edge and the photograph its whole
        // height, so nothing is cut at the edge of the page.
        QVERIFY2(on.y + (on.text.isEmpty() ? on.image.height() : 40) <= height,
                 qPrintable(on.text));
        // Pages follow each other without gaps. The strip height of the first mark on a page
        // becomes that page's zero: if it was at 3000, a mark at 3120 must now stand at 120.
        if (i > 0 && on.page != paged.marks()[i - 1].page) {
            QCOMPARE(on.page, paged.marks()[i - 1].page + 1);
            QCOMPARE(on.y, 0); // a new page starts with the line that did not fit, or its record
            pageTop = was.y;
        }
        QCOMPARE(on.y, was.y - pageTop);
    }
    // The card's own lines and the photograph stand on the first page where the card puts
    // them.
    for (const Mark& m : paged.marks())
        if (m.page == 0)
            QVERIFY(strip.contains(m));
}

void PrintedCardTest::partialStaysOnOnePage_data()
{
    QTest::addColumn<int>("height");
    QTest::addRow("A4") << printableHeight(QPageSize::A4);
    QTest::addRow("Letter") << printableHeight(QPageSize::Letter);
}

// The partial print has no listing to grow, so it fits one sheet. Comparing with the strip also
// shows that nothing was shifted to make it fit.
void PrintedCardTest::partialStaysOnOnePage()
{
    QFETCH(int, height);
    fixture::addCard(fixture::card(5));
    fixture::addLeave(5, QStringLiteral("L0"));
    const RecordingCanvas canvas = printed(QStringLiteral("5"), Variant::Partial, height);
    QCOMPARE(canvas.pages(), 1);
    QCOMPARE(canvas.marks(), printed(QStringLiteral("5"), Variant::Partial).marks());
}

// A line needs its pitch of 40 below its y, so on a page of 100 it may start at 60 at the latest.
void PrintedCardTest::flowBreaks_data()
{
    // Lines at the given heights on the strip, pages 100 high: where each one lands.
    QTest::addColumn<QList<int>>("ys");
    QTest::addColumn<QList<QPoint>>("landed"); // page, y
    QTest::addRow("all fit") << QList<int>{0, 40} << QList<QPoint>{{0, 0}, {0, 40}};
    QTest::addRow("exactly to the bottom") << QList<int>{60} << QList<QPoint>{{0, 60}};
    // Worked through: 0 and 40 fit; 80 would end at 120, so it opens page 1 and becomes its zero.
    // 130 is then at 50 and fits. 150 would be at 70 and end at 110, so it opens page 2.
    QTest::addRow("break keeps the gaps after it")
        << QList<int>{0, 40, 80, 130, 150}
        << QList<QPoint>{{0, 0}, {0, 40}, {1, 0}, {1, 50}, {2, 0}};
    // The lines are laid out by height, whatever order they were given in: 0 stays on the first
    // page and 80 moves to the next.
    QTest::addRow("out of order") << QList<int>{80, 0} << QList<QPoint>{{0, 0}, {1, 0}};
    // Empty strip makes no empty pages. However far down the line stands, there is one break and
    // the line starts the next page.
    QTest::addRow("far down") << QList<int>{1000} << QList<QPoint>{{1, 0}};
}

void PrintedCardTest::flowBreaks()
{
    QFETCH(QList<int>, ys);
    QFETCH(QList<QPoint>, landed);
    print::PageFlow flow;
    // The text of each line is its own strip height, so a landed mark tells which line it was. The
    // x of 7 must come through unchanged.
    for (int y : ys)
        flow.textOut(7, y, QString::number(y));
    RecordingCanvas canvas(100);
    flow.layOut(canvas);

    QList<int> sorted = ys;
    // The same order that the layout gives, so that the marks can be compared with the expected
    // places by index.
    std::stable_sort(sorted.begin(), sorted.end());
    QCOMPARE(canvas.marks().size(), landed.size());
    for (qsizetype i = 0; i < landed.size(); ++i) {
        const Mark& m = canvas.marks()[i];
        QCOMPARE(m.text, QString::number(sorted[i]));
        QCOMPARE(QPoint(m.page, m.y), landed[i]);
        QCOMPARE(m.x, 7);
    }
}

// The room is the distance to the next thing on the same line, less the gap: a caption at 200 with
// its value at 500 has 300 less the gap, a post at 570 before the right column at 800 has 230 less
// the gap.
void PrintedCardTest::roomBeforeTheNextOnTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("room"); // 0: nothing to its right
    constexpr int gap = print::PageFlow::Gap;
    QTest::addRow("caption before its value") << u("Табельный номер") << 300 - gap;
    QTest::addRow("value before the photograph") << u("f13") << 300 - gap;
    QTest::addRow("value before the right column") << ref("POST.DB", 108) << 230 - gap;
    QTest::addRow("long caption") << u("Название райвоенкомата по месту жительства") << 400 - gap;
    QTest::addRow("right column's value") << ref("EDUCATE.DB", 103) << 0;
    // This value stands at 780, below the photograph that ends at 400, so nothing limits it.
    QTest::addRow("value below the photograph") << u("f44") << 0;
}

// The canvas records the room passed along with each text. Here the photograph is drawn at its
// natural 240 by 300, so it reaches from 100 down to 400 beside the left column.
void PrintedCardTest::roomBeforeTheNextOnTheLine()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    // A 300-pixel photograph stands beside the lines from 100 to 400.
    const QString photo = alias_->root() + QStringLiteral("/photo.bmp");
    QImage(240, 300, QImage::Format_RGB32).save(photo, "BMP");
    fixture::addCard(fixture::card(5, {51, photo}));
    QCOMPARE(printed(QStringLiteral("5")).roomOf(text), room);
}

void PrintedCardTest::handlesOpenAndCloseInOrder()
{
    QStringList seen;
    // Every change of state is noted as a sign and the handle's name, which gives one list for
    // opening and closing together. The slot refers to the local list, so the handles have to be
    // closed before this method returns.
    for (db::Table* handle : card_->handlesInOrder())
        connect(handle, &db::Dataset::activeChanged, this, [&seen, handle](bool active) {
            seen << (active ? u("+") : u("-")) + handle->objectName();
        });
    card_->open();
    // A second open must not signal anything; a handle reopened here would add entries and break
    // the comparison.
    card_->open(); // open ones stay as they are
    card_->close();
    // Handles are closed in the order in which they were opened, not in reverse; the expected list
    // is built from this one order twice.
    const QStringList order = {
        "CardTable", "EdTable",     "KindTable",   "QualifTable", "SpetialTable", "PolTable",
        "TUTable",   "PostTable",   "NationTable", "PredprTable", "NameEdTable",  "GodnostTable",
        "ZvanTable", "OtpuskTable", "VidTable",    "NasnTable",   "Table1"};
    QStringList expected;
    for (const QString& name : order)
        expected << u("+") + name;
    for (const QString& name : order)
        expected << u("-") + name;
    QCOMPARE(seen, expected);
}

// Each value is filled with a letter of its own, so counting letters on the canvas shows which
// value lost or repeated a part. Lengths come from the table definitions, not from numbers typed
// here. The fixture's reference tables must already be filled; the entries added here use codes
// from 200 up, away from the fixture's own.
QMap<QChar, int> PrintedCardTest::addLongestCard(int rows, QMap<QChar, int>* partialLetters)
{
    QMap<QChar, int> letters;
    const db::TableDef& cards = *db::findTable(QStringLiteral("PRESCARD.DB"));
    const auto sizeOf = [](const db::TableDef& table, int field) {
        return table.fields[static_cast<std::size_t>(field)].size;
    };
    // Each reference entry the card's code 1 to 12 and the leave kind point to, 100 letters.
    const char* const references[] = {
        "NATION.DB", "TUNION.DB", "EDUCATE.DB", "NAME_ED.DB", "SPETIAL.DB", "QUALIF.DB", "KIND.DB",
        "POST.DB",   "POL.DB",    "PREDPR.DB",  "GODNOST.DB", "ZVANIE.DB",  "VID.DB"};
    QMap<QString, QString> entries;
    // The table at index i gets code 200 + i and the letters m to y. The first twelve names must
    // stay in the order of the card's fields 1 to 12, and the last is the leave kind with code
    // 212. One entry in three is a single unbroken word.
    for (int i = 0; i < 13; ++i) {
        const QString name = QString::fromLatin1(references[i]);
        entries[name] = filled(QChar(u'm' + i), 100, i % 3 == 0);
        db::Table table(name);
        table.SetActive(true);
        table.InsertRecord({200 + i, entries[name]});
    }
    QVariantList values;
    values << 7;
    // Field 1 points to code 200, field 12 to 211, matching the entries just stored.
    for (int code = 1; code <= 12; ++code)
        values << 199 + code;
    for (int field = 13; field <= 50; ++field) {
        // A ten-digit number takes up width like a long text but adds no letters to the count.
        if (cards.fields[static_cast<std::size_t>(field)].isNumber()) {
            values << 1234567890;
            continue;
        }
        // Fields 13 to 38 take A to Z and fields 39 to 50 take a to l, which leaves m to y to the
        // reference entries.
        const QChar letter =
            field - 13 < 26 ? QChar(u'A' + (field - 13)) : QChar(u'a' + (field - 39));
        // Each fifth field is one unbroken word, so both ways of wrapping occur on the same card.
        values << filled(letter, sizeOf(cards, field), field % 5 == 0);
    }
    // A photograph three times as wide and high as its box.
    const QString photo = alias_->root() + QStringLiteral("/large.bmp");
    QImage(1200, 900, QImage::Format_RGB32).save(photo, "BMP");
    values << photo;
    fixture::addCard(values);
    // The position in the list equals the field number: the card's number at 0, codes at 1 to 12,
    // texts and numbers at 13 to 50, the photograph at 51.
    for (int field = 13; field <= 50; ++field)
        countLetters(values[field].toString(), letters);
    // The entry for the sex, POL.DB, is stored but not counted, since neither the full nor the
    // partial print shows it.
    for (const char* name :
         {"NATION.DB", "TUNION.DB", "EDUCATE.DB", "NAME_ED.DB", "SPETIAL.DB", "QUALIF.DB",
          "KIND.DB", "POST.DB", "PREDPR.DB", "GODNOST.DB", "ZVANIE.DB"})
        countLetters(entries[QString::fromLatin1(name)], letters);
    // Copied before the listing rows are counted, because the partial print has no listings. A
    // null pointer means that the caller does not need it.
    if (partialLetters)
        *partialLetters = letters;

    const db::TableDef& leave = *db::findTable(QStringLiteral("OTPUSK1.DB"));
    const db::TableDef& appointments = *db::findTable(QStringLiteral("NASNACH.DB"));
    db::Table leaveRows(QStringLiteral("OTPUSK1.DB"));
    db::Table appointmentRows(QStringLiteral("NASNACH.DB"));
    leaveRows.SetActive(true);
    appointmentRows.SetActive(true);
    // The grounds are an unbroken word in even leave rows and in odd appointment rows, so in each
    // pair one side breaks at blanks while the other has to split a word.
    for (int row = 0; row < rows; ++row) {
        const QVariantList leaveRow = {7,
                                       212,
                                       filled(u'L', sizeOf(leave, 2), false),
                                       filled(u'S', sizeOf(leave, 3), true),
                                       filled(u'E', sizeOf(leave, 4), false),
                                       filled(u'G', sizeOf(leave, 5), row % 2 == 0)};
        leaveRows.InsertRecord(leaveRow);
        const QVariantList appointmentRow = {7,
                                             filled(u'D', sizeOf(appointments, 1), true),
                                             filled(u'O', sizeOf(appointments, 2), false),
                                             207,
                                             filled(u'T', sizeOf(appointments, 4), false),
                                             filled(u'B', sizeOf(appointments, 5), row % 2 == 1)};
        appointmentRows.InsertRecord(appointmentRow);
        // Fields 0 and 1 of a leave row are codes and hold no letters of their own. In an
        // appointment row field 3 is the code of the post, 207, and is passed over in the same
        // way.
        for (int field = 2; field < 6; ++field)
            countLetters(leaveRow[field].toString(), letters);
        for (int field : {1, 2, 4, 5})
            countLetters(appointmentRow[field].toString(), letters);
        // Each row prints the text behind its code again, so these entries are counted once for
        // every row, on top of the card's own use of POST.DB.
        countLetters(entries[QStringLiteral("VID.DB")], letters);
        countLetters(entries[QStringLiteral("POST.DB")], letters);
    }
    addLongestCardLetters_ = letters;
    return letters;
}

// A5 is narrow enough to force the most wrapping. Both variants run on each paper, because they
// draw different sets of letters.
void PrintedCardTest::readableAtMaximumLengths_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<Variant>("variant");
    const struct {
        const char* name;
        QPageSize::PageSizeId size;
    } pages[] = {{"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}};
    for (const auto& page : pages) {
        QTest::addRow("%s full", page.name) << printableSize(page.size) << Variant::Full;
        QTest::addRow("%s partial", page.name) << printableSize(page.size) << Variant::Partial;
    }
}

void PrintedCardTest::readableAtMaximumLengths()
{
    QFETCH(QSize, page);
    QFETCH(Variant, variant);
    QMap<QChar, int> partialLetters;
    const QMap<QChar, int> fullLetters = addLongestCard(20, &partialLetters);
    const RecordingCanvas canvas =
        printed(QStringLiteral("7"), variant, page.height(), page.width());
    // Even the partial print must take more than one page here, so that breaks inside a long card
    // are really tested.
    QVERIFY(canvas.pages() > 1);

    // Every letter of every value is drawn, each once.
    QMap<QChar, int> drawn;
    for (const Mark& m : canvas.marks())
        countLetters(m.text, drawn);
    // Equal maps mean that no letter of a value is missing and none is drawn twice, wherever the
    // lines and pages were broken.
    QCOMPARE(drawn, variant == Variant::Full ? fullLetters : partialLetters);

    // Nothing runs off its page or into anything else; values are drawn at their own width.
    const QRect paper(QPoint(0, 0), page);
    // Each mark is tested against the paper and then against the marks after it, so each pair is
    // compared once. QRect ends one unit before the next box starts, so lines that merely touch do
    // not count as meeting.
    for (qsizetype i = 0; i < canvas.marks().size(); ++i) {
        const Mark& m = canvas.marks()[i];
        const QRect box = boxOf(canvas, i);
        QVERIFY2(paper.contains(box), qPrintable(QStringLiteral("%1 at %2,%3 on page %4")
                                                     .arg(m.text)
                                                     .arg(m.x)
                                                     .arg(m.y)
                                                     .arg(m.page)));
        QMap<QChar, int> own;
        countLetters(m.text, own);
        // A mark with Latin letters is a value and must have its natural width. Captions have none
        // and may be drawn narrower to fit their room; the image has no text and is passed over
        // too.
        if (!own.isEmpty())
            QVERIFY2(box.width() == canvas.textWidth(m.text), qPrintable(m.text));
        for (qsizetype j = i + 1; j < canvas.marks().size(); ++j) {
            if (canvas.marks()[j].page == m.page && box.intersects(boxOf(canvas, j)))
                QFAIL(qPrintable(QStringLiteral("\"%1\" at %2,%3 meets \"%4\" at %5,%6 on page %7")
                                     .arg(m.text)
                                     .arg(m.x)
                                     .arg(m.y)
                                     .arg(canvas.marks()[j].text)
                                     .arg(canvas.marks()[j].x)
                                     .arg(canvas.marks()[j].y)
                                     .arg(m.page)));
        }
    }
}

void PrintedCardTest::recordsKeptTogether_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addRow("A4") << printableSize(QPageSize::A4);
    QTest::addRow("A5") << printableSize(QPageSize::A5);
    QTest::addRow("Letter") << printableSize(QPageSize::Letter);
}

// Uses more rows than one page holds, so that breaks fall into the listings. Every record must
// then be whole on one page with its inner distances unchanged.
void PrintedCardTest::recordsKeptTogether()
{
    QFETCH(QSize, page);
    fixture::addCard(fixture::card(5));
    for (int i = 0; i < 20; ++i) {
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
        fixture::addAppointment(5, QStringLiteral("A%1").arg(i));
    }
    const RecordingCanvas canvas =
        printed(QStringLiteral("5"), Variant::Full, page.height(), page.width());
    QVERIFY(canvas.pages() >= 3);
    // The caption for the grounds stands in both columns, so the x tells a leave row's from an
    // appointment's.
    const auto column = [&canvas](const char* text, int x) {
        QList<Mark> found;
        for (const Mark& m : canvas.find(u(text)))
            if (m.x == x)
                found << m;
        return found;
    };
    // A leave row's five lines on one page.
    const QList<Mark> kinds = column("Вид отпуска", 200);
    const QList<Mark> leaveGrounds = column("Основание", 200);
    QCOMPARE(kinds.size(), 20);
    QCOMPARE(leaveGrounds.size(), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(leaveGrounds[i].page, kinds[i].page);
        // The distance between the first and last line of a leave row on the strip, 3200 less
        // 2940.
        QCOMPARE(leaveGrounds[i].y, kinds[i].y + 260);
        QCOMPARE(canvas.find(QStringLiteral("L%1").arg(i)).first().page, kinds[i].page);
    }
    // An appointment row's lines and, directly under them, its signature line on one page.
    const QList<Mark> dates = column("Дата", 800);
    const QList<Mark> grounds = column("Основание", 800);
    const QList<Mark> signatures = column("Подпись владельца трудовой книжки", 1000);
    QCOMPARE(signatures.size(), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(grounds[i].page, dates[i].page);
        QCOMPARE(signatures[i].page, dates[i].page);
        QCOMPARE(signatures[i].y, grounds[i].y + print::LinePitch);
        // Side by side with its leave row, a blank line below the row above.
        QCOMPARE(dates[i].page, kinds[i].page);
        QCOMPARE(dates[i].y, kinds[i].y);
        // Rows on one page are 80 units from signature to next date, one blank line between them.
        // Across a page break there is no such distance, so only rows on the same page are
        // compared.
        if (i + 1 < 20 && dates[i + 1].page == dates[i].page)
            QCOMPARE(dates[i + 1].y, signatures[i].y + 2 * print::LinePitch);
    }
    // A family member's three lines on one page.
    for (int member = 0; member < 4; ++member) {
        // The members' first fields are 25, 28, 31 and 34; the two fields after each must land on
        // the same page.
        const int page = canvas.find(QStringLiteral("f%1").arg(25 + 3 * member)).first().page;
        for (int line = 1; line < 3; ++line)
            QCOMPARE(canvas.find(QStringLiteral("f%1").arg(25 + 3 * member + line)).first().page,
                     page);
    }
}

void PrintedCardTest::photographFitsItsBox_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<QSize>("drawn");
    // The box runs from (800, 100) to the right edge and down to 400.
    QTest::addRow("fits: natural size") << QSize(240, 300) << 2244 << QSize(240, 300);
    QTest::addRow("small: never larger") << QSize(40, 30) << 2244 << QSize(40, 30);
    // The factor is 300 / 1200, a quarter, for both directions, so a width of 600 becomes 150.
    QTest::addRow("too high") << QSize(600, 1200) << 2244 << QSize(150, 300);
    // The box is 2244 - 800 = 1444 wide. Both width and height are twice too large, and half the
    // size fills the box exactly.
    QTest::addRow("too wide for A4") << QSize(2888, 600) << 2244 << QSize(1444, 300);
    // The height would fit, but the width of 1512 - 800 = 712 is half of 1424. Width sets the
    // factor, and the height shrinks with it to 150.
    QTest::addRow("too wide for A5") << QSize(1424, 300) << 1512 << QSize(712, 150);
}

void PrintedCardTest::photographFitsItsBox()
{
    QFETCH(QSize, image);
    QFETCH(int, pageWidth);
    QFETCH(QSize, drawn);
    const QString photo = alias_->root() + QStringLiteral("/photo.bmp");
    QImage(image, QImage::Format_RGB32).save(photo, "BMP");
    fixture::addCard(fixture::card(5, {51, photo}));
    const RecordingCanvas canvas =
        printed(QStringLiteral("5"), Variant::Full, std::numeric_limits<int>::max() / 2, pageWidth);
    // The card hands over the picture with all its pixels and asks for a smaller size on paper; it
    // does not scale the image itself, which would lose detail on a fine printer.
    QCOMPARE(canvas.imagesGiven(), QList<QSize>{image});
    QList<Mark> images;
    for (const Mark& m : canvas.marks())
        if (m.text.isEmpty())
            images << m;
    QCOMPARE(images, (QList<Mark>{{0, 800, 100, {}, drawn}}));
    // The education block below it stays where it stands.
    QVERIFY(canvas.marks().contains((Mark{0, 800, 400, u("Образование")})));
}

void PrintedCardTest::noPageForTheSignatureAlone_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages"); // 0: as many as it takes
    const struct {
        const char* name;
        QPageSize::PageSizeId size;
    } sizes[] = {{"A4", QPageSize::A4}, {"A5", QPageSize::A5}, {"Letter", QPageSize::Letter}};
    for (const auto& size : sizes) {
        const QSize page = printableSize(size.size);
        // Without rows the card takes one sheet on the larger papers and two on A5. With twenty
        // rows the number is left open and only the content of each page is checked.
        QTest::addRow("%s, no rows", size.name)
            << page << 0 << (size.size == QPageSize::A5 ? 2 : 1);
        QTest::addRow("%s, one row of each", size.name) << page << 1 << 2;
        QTest::addRow("%s, 20 rows of each", size.name) << page << 20 << 0;
    }
}

void PrintedCardTest::noPageForTheSignatureAlone()
{
    QFETCH(QSize, page);
    QFETCH(int, rows);
    QFETCH(int, pages);
    fixture::addCard(fixture::card(5));
    for (int i = 0; i < rows; ++i) {
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
        fixture::addAppointment(5, QStringLiteral("A%1").arg(i));
    }
    const RecordingCanvas canvas =
        printed(QStringLiteral("5"), Variant::Full, page.height(), page.width());
    if (pages > 0)
        QCOMPARE(canvas.pages(), pages);
    // Every page holds more than the further information and the signature.
    const QStringList closing = {u("5. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ"), u("f50"), u("Личная подпись")};
    // Three marks besides the closing ones are required on every page, so the closing part must
    // take some of the preceding content with it when it moves to a new page.
    for (int p = 0; p < canvas.pages(); ++p) {
        int others = 0;
        for (const Mark& m : canvas.marks())
            others += m.page == p && !closing.contains(m.text);
        QVERIFY2(others >= 3, qPrintable(QStringLiteral("page %1").arg(p)));
    }
    // The signature one blank line below what is above it on its page.
    const Mark signature = canvas.find(u("Личная подпись")).first();
    // The bottom of the lowest other line on the signature's page. On paper the signature closes
    // up to it, rather than keeping its fixed place at 8000 from the strip.
    int lowest = 0;
    for (const Mark& m : canvas.marks())
        if (m.page == signature.page && m.text != signature.text)
            lowest = std::max(lowest, m.y + print::LinePitch);
    QCOMPARE(signature.y, lowest + print::LinePitch);
}

void PrintedCardTest::formT2RowsAndEmptyCells()
{
    fixture::addCard(fixture::card(5));
    for (int i = 0; i < 20; ++i)
        fixture::addAppointment(5, QStringLiteral("A%1").arg(i));
    for (int i = 0; i < 3; ++i)
        fixture::addLeave(5, QStringLiteral("L%1").arg(i));
    // The leave window's own table: a row of its own and one that the other table has too.
    {
        // This second leave table is filled in its own block, so the handle is gone before
        // printing. The L1 row repeats, field by field, the row the fixture put into the other
        // table; W0 exists only here.
        db::Table recorded(QStringLiteral("OTPUSK.DB"));
        recorded.SetActive(true);
        recorded.InsertRecord({5, 113, QStringLiteral("W0"), QStringLiteral("start W0"),
                               QStringLiteral("end W0"), QStringLiteral("grounds W0")});
        recorded.InsertRecord({5, 113, QStringLiteral("L1"), QStringLiteral("start L1"),
                               QStringLiteral("end L1"), QStringLiteral("grounds L1")});
    }
    const QSize a4 = printableSize(QPageSize::A4);
    const RecordingCanvas canvas =
        printed(QStringLiteral("5"), Variant::FormT2, a4.height(), a4.width());
    QVERIFY(canvas.pages() >= 2);
    // The strip position of a mark: its page and its place on it.
    const auto at = [&a4](const Mark& m) { return qint64(m.page) * a4.height() + m.y; };

    // The sections in the form's order.
    const QStringList sections = {u("I. ОБЩИЕ СВЕДЕНИЯ"), u("II. СВЕДЕНИЯ О ВОИНСКОМ УЧЕТЕ"),
                                  u("III. ПРИЕМ НА РАБОТУ И ПЕРЕВОДЫ НА ДРУГУЮ РАБОТУ"),
                                  u("VIII. ОТПУСК"), u("X. ДОПОЛНИТЕЛЬНЫЕ СВЕДЕНИЯ")};
    qint64 previous = -1;
    // Each heading appears exactly once, and each stands below the one before it, over page breaks
    // too.
    for (const QString& section : sections) {
        const QList<Mark> found = canvas.find(section);
        QVERIFY2(found.size() == 1, qPrintable(section));
        QVERIFY2(at(found.first()) > previous, qPrintable(section));
        previous = at(found.first());
    }
    // One table row for each appointment, in the table's order, each whole on its page.
    previous = -1;
    for (int i = 0; i < 20; ++i) {
        const QString date = QStringLiteral("A%1").arg(i);
        const QList<Mark> found = canvas.find(date);
        QCOMPARE(found.size(), 1);
        QVERIFY(at(found.first()) > previous);
        previous = at(found.first());
        // Date and grounds are cells of one table row, so they share page and height, unlike on
        // the card, where they are lines below each other.
        const Mark grounds = canvas.find(QStringLiteral("order ") + date).first();
        QCOMPARE(grounds.page, found.first().page);
        QCOMPARE(grounds.y, found.first().y);
    }
    // The leave window's rows first, then the others; a row in both once.
    QList<Mark> leave;
    // L1 comes before L0 because it is also in the leave window's table, whose rows are listed
    // first; its copy in the other table is then left out.
    for (const char* period : {"W0", "L1", "L0", "L2"}) {
        const QList<Mark> found = canvas.find(QString::fromLatin1(period));
        QVERIFY2(found.size() == 1, period);
        leave << found.first();
    }
    for (qsizetype i = 1; i < leave.size(); ++i)
        QVERIFY(at(leave[i]) > at(leave[i - 1]));

    // The card's values in their cells; what the card does not hold, an empty ruled cell.
    const auto below = [&canvas](const QString& caption) {
        // The text in the cell under the caption's, or "" for none; -1 where no rules
        // close it in.
        // The caption's first line: a narrow cell breaks it.
        Mark head;
        // The first mark whose text begins the caption is taken, so a caption broken over several
        // lines is still found by its first one. A caption given here must not start with the text
        // of some earlier mark.
        for (const Mark& m : canvas.marks())
            if (!m.text.isEmpty() && caption.startsWith(m.text)) {
                head = m;
                break;
            }
        QList<int> rules;
        // Horizontal rules below the caption on its page. Once sorted and merged, the first closes
        // the caption's cell and the second the cell under it.
        for (const RecordingCanvas::Rule& r : canvas.rules())
            if (r.page == head.page && r.y1 == r.y2 && r.y1 > head.y)
                rules << r.y1;
        // One row's bottom rule and the next one's top a unit apart are one line.
        std::sort(rules.begin(), rules.end());
        // Rules at 100 and 101 are kept as 100 alone. Without this the pair would be taken for a
        // cell one unit high, and every cell would seem empty.
        rules.erase(
            std::unique(rules.begin(), rules.end(), [](int a, int b) { return b - a <= 1; }),
            rules.end());
        if (rules.size() < 2)
            return QStringLiteral("-1");
        // A vertical rule at most 20 units left of the caption must run along the whole lower
        // cell. One unit of play at the top allows for the paired rules merged above.
        bool leftRule = false;
        for (const RecordingCanvas::Rule& r : canvas.rules())
            leftRule |= r.page == head.page && r.x1 == r.x2 && r.x1 < head.x &&
                        head.x - r.x1 <= 20 && r.y1 <= rules[0] + 1 && r.y2 >= rules[1];
        if (!leftRule)
            return QStringLiteral("-1");
        QStringList texts;
        // Cell texts start at the same x as the caption over them, which keeps neighbouring cells
        // out. Wrapped lines are joined with blanks. An empty result thus means a cell that is
        // ruled but has no text, as opposed to "-1".
        for (const Mark& m : canvas.marks())
            if (m.page == head.page && m.x == head.x && m.y > rules[0] && m.y < rules[1])
                texts << m.text;
        return texts.join(QLatin1Char(' '));
    };
    QCOMPARE(below(u("Табельный номер")), QStringLiteral("5"));
    QCOMPARE(below(u("Пол")), ref("POL.DB", 109));
    QCOMPARE(below(u("Дата составления")), QStringLiteral("f20"));
    // The first letter of the family name, which is "f13" on this card.
    QCOMPARE(below(u("Алфавит")), QStringLiteral("f"));
    QCOMPARE(below(u("Характер работы")), QString());
    QCOMPARE(below(u("Вид работы")), QString());
    QCOMPARE(below(u("Общий")), QStringLiteral("22"));
    QCOMPARE(below(u("Дающий право на надбавку за выслугу лет")), QString());
    QCOMPARE(below(u("Год окончания")), QStringLiteral("f17"));
    // Each of the card's four family members on a row of its own.
    for (int member = 0; member < 4; ++member)
        QCOMPARE(
            canvas.find(QStringLiteral("f%1 f%2").arg(25 + 3 * member).arg(26 + 3 * member)).size(),
            1);
}

void PrintedCardTest::formT2ReadableAtMaximumLengths()
{
    addLongestCard(20, nullptr);
    // What the form shows: the full card's values without the party, the last place of work
    // and the trade union, with the sex and the first letter of the family name.
    QMap<QChar, int> expected;
    // Starts from the full card's letters, since the form shows the same listings, and then takes
    // off and adds what differs.
    const QMap<QChar, int> full = addLongestCardLetters_;
    expected = full;
    QMap<QChar, int> left;
    // The letters and lengths repeat what addLongestCard gave these values: F for field 18, L for
    // field 24, n for the trade union's entry. They have to be changed along with it.
    countLetters(filled(u'F', 20, false), left);
    countLetters(filled(u'L', 100, false), left);
    countLetters(filled(u'n', 100, false), left);
    // Subtracted, not removed: L also fills the period in the leave rows, and those letters must
    // remain in the expected count.
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        expected[it.key()] -= it.value();
    // The sex adds the 88 letters of its entry, and the family name, field 13, is filled with A,
    // so its initial adds one more A.
    countLetters(filled(u'u', 100, false), expected);
    ++expected[u'A'];
    // The sections' numbers: I, II, III, VIII, X, XI.
    countLetters(QStringLiteral("I II III VIII X XI"), expected);
    // Letters used up by the subtraction are left at zero, while the drawn map has no zero
    // entries; they must go for the maps to be equal.
    expected.removeIf([](const auto& count) { return count.value() == 0; });

    const QSize a4 = printableSize(QPageSize::A4);
    const RecordingCanvas canvas =
        printed(QStringLiteral("7"), Variant::FormT2, a4.height(), a4.width());
    QVERIFY(canvas.pages() >= 2);
    QMap<QChar, int> drawn;
    for (const Mark& m : canvas.marks())
        countLetters(m.text, drawn);
    // The twenty leave rows come in only two kinds, differing in their grounds. The count thus
    // also requires rows that are alike within one table to be printed each time.
    QCOMPARE(drawn, expected);

    // A page ends where the next row does not fit on it: each but the last is filled down
    // to within a row's height of its bottom.
    QList<int> lowest(canvas.pages(), 0);
    for (const Mark& m : canvas.marks())
        lowest[m.page] = std::max(lowest[m.page], m.y + print::LinePitch);
    // The last page may end anywhere. On the others the lowest text must reach past three quarters
    // of the height, which would fail if the form broke pages too early.
    for (int p = 0; p + 1 < canvas.pages(); ++p)
        QVERIFY2(lowest[p] > a4.height() * 3 / 4, qPrintable(QStringLiteral("page %1").arg(p)));

    const QRect paper(QPoint(0, 0), a4);
    for (qsizetype i = 0; i < canvas.marks().size(); ++i) {
        const Mark& m = canvas.marks()[i];
        const QRect box = boxOf(canvas, i);
        QVERIFY2(paper.contains(box), qPrintable(m.text));
        // Stricter than readableAtMaximumLengths: captions are held to their natural width here as
        // well, so in the form they have to wrap instead.
        QCOMPARE(box.width(), canvas.textWidth(m.text)); // nothing drawn narrower
        for (qsizetype j = i + 1; j < canvas.marks().size(); ++j)
            QVERIFY2(canvas.marks()[j].page != m.page || !box.intersects(boxOf(canvas, j)),
                     qPrintable(m.text + u(" / ") + canvas.marks()[j].text));
        // No rule runs through a text.
        for (const RecordingCanvas::Rule& r : canvas.rules()) {
            if (r.page != m.page)
                continue;
            // The comparisons are strict, so a rule may run along the edge of a text's box. One
            // that passes through the inside is reported, whether it is vertical or, in the next
            // test, horizontal.
            const bool across = r.x1 == r.x2 && r.x1 > box.left() && r.x1 < box.right() &&
                                std::min(r.y1, r.y2) < box.bottom() &&
                                std::max(r.y1, r.y2) > box.top();
            const bool along = r.y1 == r.y2 && r.y1 > box.top() && r.y1 < box.bottom() &&
                               std::min(r.x1, r.x2) < box.right() &&
                               std::max(r.x1, r.x2) > box.left();
            QVERIFY2(!across && !along, qPrintable(m.text));
        }
    }
}

// Supplies main with the application object that QPrinter needs. The class is declared in this
// source, so the generated moc code has to be included after it, or its slots would not link.
QTEST_MAIN(PrintedCardTest)
#include "test_printed_card.moc"
