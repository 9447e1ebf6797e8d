#include "TCopyForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "ui_TCopyForm.h"

#include <QKeyEvent>

namespace
{

constexpr int CardFieldCount = 52;

// Hidden on both tables in this order; the subsidiary's names add the digit 1, except that
// FAM_SURNAME is FAM_SURNAME21 there.
const char* const hiddenOld[] = {
    "BIRTHDAY",     "PLACEOFBIRTH", "PASPORT",    "ADRESS",         "PHONE",
    "DIPLOM",       "NATIONALITY",  "PARTY",      "TRADE_UNION",    "EDUCATION",
    "NAME_ED",      "DATA",         "KIND_TEACH", "SPETIALITY_DIP", "QUALIFICATIO_DIP",
    "DATA_DIP",     "POST",         "POL",        "FACTORY",        "TENGHT",
    "TOTAL TENGHT", "UNBROKEN_REC", "LASTPLACE",  "DATA_PASP",      "FAM_NAME1",
    "FAM_SURNAME1", "FAM_YEAR1",    "FAM_NAME2",  "FAM_SURNAME",    "FAM_YEAR2",
    "FAM_NAME3",    "FAM_SURNAME3", "FAM_YEAR3",  "FAM_NAME4",      "FAM_SURNAME4",
    "FAM_YEAR4",    "DATA UVOLN",   "CASE UVOLN", "WHOSWID",        "GROUP",
    "KATEGORIYA",   "SOSTAV",       "SPECVOIN",   "RAIVOENKOM",     "UCHET",
    "DOPSVED",      "FOTO",         nullptr};
const char* const hiddenDop[] = {"BIRTHDAY1",     "PLACEOFBIRTH1",   "PASPORT1",
                                 "ADRESS1",       "PHONE1",          "DIPLOM1",
                                 "NATIONALITY1",  "PARTY1",          "TRADE_UNION1",
                                 "EDUCATION1",    "NAME_ED1",        "DATA1",
                                 "KIND_TEACH1",   "SPETIALITY_DIP1", "QUALIFICATIO_DIP1",
                                 "DATA_DIP1",     "POST1",           "FACTORY1",
                                 "POL1",          "TENGHT1",         "TOTAL TENGHT1",
                                 "UNBROKEN_REC1", "LASTPLACE1",      "DATA_PASP1",
                                 "FAM_NAME11",    "FAM_SURNAME11",   "FAM_YEAR11",
                                 "FAM_NAME21",    "FAM_SURNAME21",   "FAM_YEAR21",
                                 "FAM_NAME31",    "FAM_SURNAME31",   "FAM_YEAR31",
                                 "FAM_NAME41",    "FAM_SURNAME41",   "FAM_YEAR41",
                                 "DATA UVOLN1",   "CASE UVOLN1",     "WHOSWID1",
                                 "GROUP1",        "KATEGORIYA1",     "SOSTAV1",
                                 "SPECVOIN1",     "RAIVOENKOM1",     "UCHET1",
                                 "DOPSVED1",      "FOTO1",           nullptr};

// How a position of the subsidiary card is read for the new card.
enum class Reading { Number, Integer, Text };

Reading readingOf(int position)
{
    if (position == 0)
        return Reading::Number;
    if ((position >= 1 && position <= 12) || (position >= 21 && position <= 23))
        return Reading::Integer; // the codes and the lengths of service, blank as 0
    return Reading::Text;
}

} // namespace

TCopyForm::TCopyForm(QWidget* parent) : BuiltOnShow(parent), ui_(std::make_unique<Ui::TCopyForm>())
{
    setObjectName(QStringLiteral("CopyForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TCopyForm::FormActivate);
    move(200, 99);

    TableDop_ = new db::Table(QStringLiteral("PERSCARD.DB"), this);
    TableDop_->setObjectName(QStringLiteral("TableDop"));
    TableOld_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    TableOld_->setObjectName(QStringLiteral("TableOld"));

    FormCreate();
}

void TCopyForm::makeWidgets()
{
    ui_->setupUi(this);
    ui_->BitBtn1->setIcon(controls::picture(controls::Picture::CheckMarks));
    ui_->BitBtn2->setIcon(controls::picture(controls::Picture::Ok));
    // Leaving a grid keeps a changed row, the applied number among them: it is stored when
    // the row is left, or dropped when the window closes its tables.
    for (controls::DataGrid* grid : {ui_->DBGrid1, ui_->DBGrid2})
        grid->setOptions(grid->options() &
                         ~controls::DataGrid::Options(controls::DataGrid::CancelOnExit));
    ui_->DBGrid1->setDataSource(TableDop_);
    ui_->DBGrid2->setDataSource(TableOld_);
    ui_->TubNumEdit->bind(TableDop_, QStringLiteral("NUMBER ID1"));

    // A double-click in the upper grid transfers; typing still changes a cell in place.
    ui_->DBGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    // On a cell, below the rows too, and in a grid without rows.
    controls::connectHandler(ui_->DBGrid1, &controls::DataGrid::gridDoubleClicked, this,
                             &TCopyForm::DBGrid1DblClick);

    // The button takes the focus, and so applies the typed number; it does nothing more.
    controls::connectHandler(ui_->BitBtn1, &QAbstractButton::clicked, this,
                             &TCopyForm::BitBtn1Click);
    controls::connectHandler(ui_->BitBtn2, &QAbstractButton::clicked, this,
                             &TCopyForm::BitBtn2Click);
}

TCopyForm::~TCopyForm()
{
    dropPendingNumber();
}

QString TCopyForm::duplicateNumberText()
{
    // The next-to-last letter of the word before the mark is a Latin e.
    return QStringLiteral("Такой табельный номер уже существу\u0065т!");
}

void TCopyForm::applyColumnSettings(db::Table& table, const char* suffix, const char* const* hidden)
{
    struct Titled {
        const char* field;
        const char* title;
        int width;
    };
    const Titled titled[] = {
        {"NUMBER ID", "ТАБЕЛЬНЫЙ НОМЕР", 17},
        {"NAME", "ФАМИЛИЯ", 20},
        {"SURNAME", "ИМЯ ОТЧЕСТВО", 30},
    };
    for (const Titled& t : titled) {
        db::Field& field = table.FieldByName(QString::fromLatin1(t.field) + QLatin1String(suffix));
        field.SetDisplayLabel(QString::fromUtf8(t.title));
        field.SetDisplayWidth(t.width);
    }
    for (const char* const* name = hidden; *name; ++name)
        table.FieldByName(QString::fromLatin1(*name)).SetVisible(false);
}

void TCopyForm::openTables()
{
    TableDop_->SetActive(true);
    TableOld_->SetActive(true);
    applyColumnSettings(*TableDop_, "1", hiddenDop);
    applyColumnSettings(*TableOld_, "", hiddenOld);
}

void TCopyForm::dropPendingNumber()
{
    if (TableDop_->Active())
        TableDop_->Cancel();
}

void TCopyForm::closeTables()
{
    // A number typed and applied but not yet stored goes with the window's tables.
    dropPendingNumber();
    TableDop_->SetActive(false);
    TableOld_->SetActive(false);
    hide();
}

QVariantList TCopyForm::transferredValues() const
{
    QVariantList values;
    values.reserve(CardFieldCount);
    for (int i = 0; i < CardFieldCount; ++i) {
        db::Field& field = TableDop_->Fields(i);
        switch (readingOf(i)) {
        case Reading::Number:
            values << field.Text();
            break;
        case Reading::Integer:
            values << field.AsInteger();
            break;
        case Reading::Text:
            values << field.AsString();
            break;
        }
    }
    return values;
}

void TCopyForm::FormCreate()
{
    controls::runReported(this, [this] { openTables(); });
}

void TCopyForm::FormActivate()
{
    if (!TableDop_->Active() || !TableOld_->Active())
        openTables();
}

void TCopyForm::DBGrid1DblClick()
{
    const QVariantList values = transferredValues();
    TableOld_->SetIndexFieldNames(QStringLiteral("NUMBER ID"));
    if (TableOld_->FindKey(values.at(0)))
        controls::showErrorBox(this, duplicateNumberText());
    else
        TableOld_->InsertRecord(values); // a card without a number is refused here
    if (!controls::confirm(this, QStringLiteral("Хотите добавить еще одну запись?!")))
        closeTables();
}

void TCopyForm::BitBtn1Click()
{
    ui_->BitBtn1->setFocus(Qt::OtherFocusReason);
}

void TCopyForm::BitBtn2Click()
{
    closeTables();
}

void TCopyForm::keyPressEvent(QKeyEvent* event)
{
    // The OK button is the window's default button: Enter that no control took presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ui_->BitBtn2->click();
        return;
    }
    BuiltOnShow::keyPressEvent(event);
}
