#include "TCopyForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "db/Views.h"
#include "ui_TCopyForm.h"

#include <QKeyEvent>

namespace
{

constexpr int CardFieldCount = 52;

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

void TCopyForm::openTables()
{
    TableDop_->SetActive(true);
    TableOld_->SetActive(true);
    db::applyView(*TableDop_, db::views::transferSubsidiary);
    db::applyView(*TableOld_, db::views::transferMain);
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
    // A viewer is refused at once, before the duplicate check and the question after it.
    TableOld_->CheckCanModify();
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
