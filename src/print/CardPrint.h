#pragma once

#include "db/Table.h"

#include <QImage>
#include <QString>
#include <array>

class QPagedPaintDevice;

namespace print
{

class PageCanvas;
class PageFlow;

enum class Variant {
    Full,    // the card with the leave and appointment listings
    Partial, // the card without them, its further information higher up
};

// What a print run works on: the print window's own handles on the card table, the
// reference tables that turn the card's codes into text and the leave and appointment
// tables, the number as the user typed it and the card's photograph; and the drawing of the
// card from them.
class CardPrint
{
public:
    static constexpr int HandleCount = 17;
    // Distance from one listing row to the next. A leave row's lines span 260 units; an
    // appointment row has its signature line 1300 units below its first line, and 447 is the
    // smallest distance at which no row's lines meet another row's signature line.
    static constexpr int LeaveRowDistance = 300;
    static constexpr int AppointmentRowDistance = 447;

    // The handles are children of `owner`, the window they belong to, when one is given.
    explicit CardPrint(QObject* owner = nullptr);
    CardPrint(const CardPrint&) = delete;
    CardPrint& operator=(const CardPrint&) = delete;

    // The handles in the order in which they are opened and closed.
    std::array<db::Table*, HandleCount> handlesInOrder();
    void open();
    void close();

    // Keeps `typed` as the number the card and its listings are printed for and puts the card
    // table on the card with that number. False when there is none.
    bool findCard(const QString& typed);
    const QString& TabNumText() const { return tabNumText_; }

    // Loads the photograph that the card names. A card without one prints without one; false,
    // with the graphics layer's message, when the named file cannot be loaded.
    bool loadPhoto(QString* error);
    const QImage& photo() const { return photo_; }

    // Places the card found last, in the variant's form, on `flow`, for the pages of
    // `canvas`: the further information takes as many lines of their width as it needs.
    void draw(PageFlow& flow, Variant variant, const PageCanvas& canvas);
    // Draws the card on the pages of `canvas`.
    void print(PageCanvas& canvas, Variant variant);
    // Prints the card as one job on `device`; false when the device refused or failed it.
    bool print(QPagedPaintDevice& device, Variant variant);

    db::Table& CardTable() { return cardTable_; }

private:
    void drawCard(PageFlow& flow);
    void drawFamily(PageFlow& flow);
    // The listing's lowest point, or 0 when it drew nothing.
    int drawLeave(PageFlow& flow);
    int drawAppointments(PageFlow& flow);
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

    QString tabNumText_;
    // Vertical offset of the listing row being drawn. 32 bits: at the appointments' row
    // distance 16 bits would wrap after 73 rows.
    int rowOffset_ = 0;
    QImage photo_;
};

} // namespace print
