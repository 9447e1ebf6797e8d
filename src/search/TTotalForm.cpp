#include "TTotalForm.h"

#include "controls/DataGrid.h"
#include "controls/Handlers.h"
#include "controls/Pictures.h"
#include "controls/SaveAsTable.h"
#include "controls/WindowBehaviour.h"
#include "db/Table.h"
#include "ui_TTotalForm.h"

namespace
{

struct ColumnSetting {
    const char* field;
    const char* title; // nullptr: hidden
    int width;         // characters, -1 for the default
};

// Applied in this order once the table is open; the table forgets them when it closes.
const ColumnSetting columnSettings[] = {
    {"NUMBER ID", nullptr, 0},
    {"NAME", nullptr, 0},
    {"SURNAME", nullptr, 0},
    {"BIRTHDAY", "Дата рождения", 13},
    {"PLACEOFBIRTH", "Место рождения", 14},
    {"PASPORT", "Паспорт(серия,№)", 16},
    {"ADRESS", "Домашний адрес", 40},
    {"PHONE", "Телефон", 7},
    {"NATIONALITY", "Национальность", -1},
    {"PARTY", nullptr, 0},
    {"TRADE_UNION", nullptr, 0},
    {"EDUCATION", nullptr, 0},
    {"NAME_ED", nullptr, 0},
    {"DATA", nullptr, 0},
    {"KIND_TEACH", nullptr, 0},
    {"SPETIALITY_DIP", nullptr, 0},
    {"QUALIFICATIO_DIP", nullptr, 0},
    {"DIPLOM", "Диплом", 20},
    {"DATA_DIP", "Дата Заполнения", 15},
    {"POST", "Основная должность", -1},
    {"TENGHT", "Стаж работы по основной должности", 33},
    {"TOTAL TENGHT", "Общий стаж работы", 17},
    {"UNBROKEN_REC", "Непрерывный стаж", 16},
    {"CASE UVOLN", "Причина увольнения", 20},
    {"DATA UVOLN", "Дата уволнения", 14},
    {"WHOSWID", nullptr, 0},
    {"LASTPLACE", "Последнее место работы", 22},
    {"DATA_PASP", nullptr, 0},
    {"FAM_NAME1", nullptr, 0},
    {"FAM_SURNAME1", nullptr, 0},
    {"FAM_YEAR1", nullptr, 0},
    {"FAM_NAME2", nullptr, 0},
    {"FAM_SURNAME", nullptr, 0},
    {"FAM_YEAR2", nullptr, 0},
    {"FAM_NAME3", nullptr, 0},
    {"FAM_SURNAME3", nullptr, 0},
    {"FAM_YEAR3", nullptr, 0},
    {"FAM_NAME4", nullptr, 0},
    {"FAM_SURNAME4", nullptr, 0},
    {"FAM_YEAR4", nullptr, 0},
    {"POL", nullptr, 0},
    {"FACTORY", nullptr, 0},
    {"GODNOST", nullptr, 0},
    {"ZVANIE", nullptr, 0},
    {"GROUP", nullptr, 0},
    {"KATEGORIYA", nullptr, 0},
    {"SOSTAV", nullptr, 0},
    {"SPECVOIN", nullptr, 0},
    {"RAIVOENKOM", nullptr, 0},
    {"UCHET", nullptr, 0},
    {"DOPSVED", nullptr, 0},
};

} // namespace

TTotalForm::TTotalForm(QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TTotalForm>())
{
    setObjectName(QStringLiteral("TotalForm"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->setOuterSizeFromLayout();
    behaviour->onActivate(this, &TTotalForm::FormActivate);
    move(126, 105);

    CardTable_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    CardTable_->setObjectName(QStringLiteral("CardTable"));
    // The labels name the card the grid highlights, however the current row moved.
    controls::connectHandler(CardTable_, &db::Dataset::currentChanged, this,
                             &TTotalForm::refreshValueLabels);

    FormCreate();
}

void TTotalForm::makeWidgets()
{
    ui_->setupUi(this);
    ui_->BitBtn1->setIcon(controls::picture(controls::Picture::CheckMarks));
    // Leaving the grid keeps a changed cell: it is stored when the row is left or the table
    // closes, as the engine does everywhere else.
    ui_->DBGrid1->setOptions(ui_->DBGrid1->options() &
                             ~controls::DataGrid::Options(controls::DataGrid::CancelOnExit));
    ui_->DBGrid1->setDataSource(CardTable_);
    controls::offerSaveAsTable(ui_->DBGrid1, QStringLiteral("Личные карточки.xlsx"));
    ui_->Navigator->setDataSource(CardTable_);

    controls::connectHandler(ui_->Navigator, &controls::DataNavigator::clicked, this,
                             &TTotalForm::NavigatorClick);
    controls::connectHandler(ui_->BitBtn1, &QAbstractButton::clicked, this,
                             &TTotalForm::BitBtn1Click);
    controls::connectHandler(ui_->DBGrid1, &controls::DataGrid::columnEntered, this,
                             &TTotalForm::DBGrid1ColEnter);
    refreshValueLabels();
}

TTotalForm::~TTotalForm() = default;

void TTotalForm::openBrowser()
{
    CardTable_->SetActive(true);
    applyColumnSettings();
    refreshValueLabels();
}

void TTotalForm::applyColumnSettings()
{
    for (const ColumnSetting& s : columnSettings) {
        db::Field& field = CardTable_->FieldByName(QString::fromLatin1(s.field));
        if (!s.title) {
            field.SetVisible(false);
            continue;
        }
        field.SetDisplayLabel(QString::fromUtf8(s.title));
        if (s.width > 0)
            field.SetDisplayWidth(s.width);
    }
}

void TTotalForm::refreshValueLabels()
{
    if (!widgetsBuilt())
        return;
    const auto text = [this](const char* field) {
        return CardTable_->Active() ? CardTable_->FieldByName(QString::fromLatin1(field)).Text()
                                    : QString();
    };
    ui_->TabLbl1->setText(text("NUMBER ID"));
    ui_->NameLbl1->setText(text("NAME"));
    ui_->SurnameLbl->setText(text("SURNAME"));
}

void TTotalForm::FormCreate()
{
    controls::runReported(this, [this] { openBrowser(); });
}

void TTotalForm::FormActivate()
{
    if (!CardTable_->Active())
        openBrowser();
}

void TTotalForm::NavigatorClick(controls::DataNavigator::Button)
{
    refreshValueLabels();
}

void TTotalForm::DBGrid1ColEnter()
{
    refreshValueLabels();
}

void TTotalForm::BitBtn1Click()
{
    CardTable_->SetActive(false);
    close();
}
