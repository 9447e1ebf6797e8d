#pragma once

#include "db/Table.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class QPagedPaintDevice;

namespace print
{

class PageCanvas;
class PageFlow;

enum class Variant {
    Full,    // the card with the leave and appointment listings
    Partial, // the card without them, its further information higher up
    FormT2,  // the unified personal card of the employee, form T-2, as ruled tables
};

// What came of loading the card's photograph.
enum class PhotoLoad {
    Loaded,  // the card's photograph, or none where the card names no file
    Missing, // the file named is not there or cannot be read
    Invalid, // the file is there but is not a picture the loader takes
};

// What a print run works on: the print window's own handles on the card table, the
// reference tables that turn the card's codes into text and the leave and appointment
// tables, the number as the user typed it and the card's photograph; and the drawing of the
// card from them.
class CardPrint
{
public:
    static constexpr int HandleCount = 17;

    // The handles are children of `owner`, the window they belong to, when one is given.
    explicit CardPrint(QObject* owner = nullptr);
    CardPrint(const CardPrint&) = delete;
    CardPrint& operator=(const CardPrint&) = delete;

    // The handles in the order in which they are opened and closed; the form T-2's handles
    // on the leave window's table follow them.
    std::array<db::Table*, HandleCount> handlesInOrder();
    void open();
    void close();

    // Keeps `typed` as the number the card and its listings are printed for and puts the card
    // table on the card with that number. False when there is none.
    bool findCard(const QString& typed);
    const QString& TabNumText() const { return tabNumText_; }

    // Loads the photograph that the card names. A card without one prints without one; a
    // file that is not there or cannot be read is Missing, one the loader refuses is
    // Invalid, with the graphics layer's message in `error`. The card prints without a
    // photograph after either.
    PhotoLoad loadPhoto(QString* error);
    const QImage& photo() const { return photo_; }
    // The file the card names as its photograph.
    QString photoFile();

    // Places the card found last, in the variant's form, on `flow`, for the pages of
    // `canvas`: the further information takes as many lines of their width as it needs.
    void draw(PageFlow& flow, Variant variant, const PageCanvas& canvas);
    // Draws the card on the pages of `canvas`.
    void print(PageCanvas& canvas, Variant variant);
    // Prints the card as one job on `device`; false when the device refused or failed it.
    bool print(QPagedPaintDevice& device, Variant variant);

    db::Table& CardTable() { return cardTable_; }

private:
    // Each returns the lowest point of what it drew.
    int drawCard(PageFlow& flow, const PageCanvas& canvas);
    int drawFamily(PageFlow& flow, const PageCanvas& canvas, int top);
    int drawListings(PageFlow& flow, const PageCanvas& canvas, int top);
    // The employee's rows of a leave table (kind, period, start, end, grounds) and of the
    // appointments (date, department, post, tariff, grounds); none where the table has no row
    // for the number, an empty list where the rows found carry it spelt otherwise.
    std::optional<QList<QStringList>> leaveRows(db::Table& rows, db::Table& kinds);
    std::optional<QList<QStringList>> appointmentRows();
    // The form T-2, on its own file.
    void drawFormT2(PageFlow& flow, const PageCanvas& canvas);
    // The employee's leave rows for the form: those of the leave window, then the others
    // that are not among them.
    QList<QStringList> formLeaveRows();
    void drawFurtherInformation(PageFlow& flow, Variant variant, const PageCanvas& canvas,
                                int above);
    // Sets RowOffset to 0 and puts `table` on the employee's first row; false when there is
    // none.
    bool startListing(db::Table& table);
    bool carriesNumber(db::Table& table);

    QString cardText(int field);
    // Line 0, 1 or 2 of family member 0 to 3.
    QString familyText(int member, int line);
    static QString referenceText(db::Table& reference);

    db::Table cardTable_;
    db::Table nationTable_;
    db::Table tuTable_;
    db::Table edTable_;
    db::Table nameEdTable_;
    db::Table kindTable_;
    db::Table spetialTable_;
    db::Table qualifTable_;
    db::Table postTable_;
    db::Table predprTable_;
    db::Table zvanTable_;
    db::Table godnostTable_;
    db::Table polTable_;
    db::Table otpuskTable_;
    db::Table vidTable_;
    db::Table nasnTable_;
    db::Table table1_;
    db::Table leaveTable_;
    db::Table leaveVidTable_;

    QString tabNumText_;
    // Vertical offset of the listing row being drawn from the listing's first. 32 bits: 16
    // would wrap after a hundred rows.
    int rowOffset_ = 0;
    // The record of the listings' last row, which the further information keeps on its page
    // when it follows it.
    int lastRowRecord_ = -1;
    QImage photo_;
};

} // namespace print
