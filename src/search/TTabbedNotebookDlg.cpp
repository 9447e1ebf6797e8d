#include "TTabbedNotebookDlg.h"

#include "controls/DataGrid.h"
#include "controls/ErrorReport.h"
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/Pictures.h"
#include "controls/SaveAsTable.h"
#include "controls/WindowBehaviour.h"
#include "db/Engine.h"
#include "db/Table.h"
#include "db/Views.h"
#include "ui_TTabbedNotebookDlg.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <utility>

namespace
{

constexpr int ViewPage = 1;
// Cards of the table read in one step of a run that shows its rows as they come: a few
// milliseconds at a time.
constexpr int StepCards = 20000;

// The wait cursor and the grid's redrawing are given back however the search ends.
class SearchInProgress
{
public:
    explicit SearchInProgress(QWidget* grid) : grid_(grid)
    {
        grid_->setUpdatesEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~SearchInProgress() { end(); }
    void end()
    {
        if (!grid_)
            return;
        grid_->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
        grid_ = nullptr;
    }
    SearchInProgress(const SearchInProgress&) = delete;
    SearchInProgress& operator=(const SearchInProgress&) = delete;

private:
    QWidget* grid_;
};

int chosenItem(const QWidget* radioGroup)
{
    const auto items = radioGroup->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return i;
    }
    return -1;
}

db::Condition condition(const char* field, db::Condition::Op op, const QVariant& value)
{
    return db::Condition{QString::fromLatin1(field), op, value};
}

} // namespace

TTabbedNotebookDlg::TTabbedNotebookDlg(QWidget* parent)
    : BuiltOnShow(parent), ui_(std::make_unique<Ui::TTabbedNotebookDlg>())
{
    setObjectName(QStringLiteral("TabbedNotebookDlg"));
    auto* behaviour = new controls::WindowBehaviour(this);
    behaviour->onActivate(this, &TTabbedNotebookDlg::FormActivate);

    createDataComponents();

    FormCreate();
}

void TTabbedNotebookDlg::makeWidgets()
{
    ui_->setupUi(this);
    // A dialog border: the window keeps its size.
    setFixedSize(size());
    ui_->QueryBtn->setIcon(controls::picture(controls::Picture::Search));
    // The result is read-only: the grid only shows and scrolls.
    ui_->DBGrid1->setOptions(controls::DataGrid::Options(controls::DataGrid::DefaultOptions) &
                             ~controls::DataGrid::Options(controls::DataGrid::Editing |
                                                          controls::DataGrid::ConfirmDelete));
    ui_->DBGrid1->setDataSource(SQuery_);
    controls::offerSaveAsTable(ui_->DBGrid1, QStringLiteral("Результат поиска.xlsx"));

    controls::connectHandler(ui_->QueryBtn, &QAbstractButton::clicked, this,
                             &TTabbedNotebookDlg::QueryBtnClick);
    controls::connectHandler(ui_->OKBtn, &QAbstractButton::clicked, this,
                             &TTabbedNotebookDlg::OKBtnClick);
    for (const CriterionRow& row : criterionRows())
        row.edit->installEventFilter(this);
    controls::connectHandler(ui_->TabbedNotebook1, &QTabWidget::currentChanged, this,
                             &TTabbedNotebookDlg::runOwedQuery);
    // Created on its search page.
    ui_->TabbedNotebook1->setCurrentIndex(0);
}

TTabbedNotebookDlg::~TTabbedNotebookDlg() = default;

QString TTabbedNotebookDlg::doubleQuoteRefusal()
{
    // The next-to-last letter of the last word is a Latin e.
    return QStringLiteral("Использовать символы <\"> в запросах не допустимо, запрос по номеру "
                          "выполнен не буд\u0065т.");
}

void TTabbedNotebookDlg::createDataComponents()
{
    STable_ = new db::Table(QStringLiteral("PRESCARD.DB"), this);
    STable_->setObjectName(QStringLiteral("STable"));

    SQuery_ = new db::Query(this);
    SQuery_->setObjectName(QStringLiteral("SQuery"));
    SQuery_->SetTable(QStringLiteral("PRESCARD.DB"));
    SQuery_->SetDistinct(true);
    // The result query is open from creation; its first run waits until its rows are shown.
    queryRunOwed_ = true;
    SQuery_->SetColumns({
        QStringLiteral("NUMBER ID"),
        QStringLiteral("NATIONALITY"),
        QStringLiteral("TRADE_UNION"),
        QStringLiteral("EDUCATION"),
        QStringLiteral("NAME_ED"),
        QStringLiteral("SPETIALITY_DIP"),
        QStringLiteral("QUALIFICATIO_DIP"),
        QStringLiteral("KIND_TEACH"),
        QStringLiteral("POST"),
        QStringLiteral("POL"),
        QStringLiteral("FACTORY"),
        QStringLiteral("NAME"),
        QStringLiteral("SURNAME"),
        QStringLiteral("BIRTHDAY"),
        QStringLiteral("PLACEOFBIRTH"),
        QStringLiteral("DATA"),
        QStringLiteral("PARTY"),
        QStringLiteral("DIPLOM"),
        QStringLiteral("DATA_DIP"),
        QStringLiteral("TENGHT"),
    });
    // The nine columns of the grid; the other result fields stay out of it.
    db::applyView(*SQuery_, db::views::search);

    // The slots as the dialog is created; the four texts are plain equalities.
    using Op = db::Condition::Op;
    slots_[KeySlot] = condition("NUMBER ID", Op::Greater, 0);
    slots_[SexSlot] = condition("POL", Op::Greater, 0);
    slots_[NameSlot] = condition("NAME", Op::Equal, QStringLiteral("%q%"));
    slots_[SurnameSlot] = condition("SURNAME", Op::Equal, QStringLiteral("%w%"));
    slots_[BirthdaySlot] = condition("BIRTHDAY", Op::Equal, QStringLiteral("%e%"));
    slots_[AdresSlot] = condition("ADRESS", Op::Equal, QStringLiteral("%r%"));
    slots_[FactorySlot] = condition("FACTORY", Op::Greater, 0);
}

std::array<TTabbedNotebookDlg::CriterionRow, 4> TTabbedNotebookDlg::criterionRows() const
{
    return {{
        {ui_->NameEdit, ui_->NameCheckBox, "NAME", NameSlot},
        {ui_->SurnameEdit, ui_->SurnameCheckBox, "SURNAME", SurnameSlot},
        {ui_->BirthdayEdit, ui_->BirthdayCheckBox, "BIRTHDAY", BirthdaySlot},
        {ui_->AdresEdit, ui_->AdresCheckBox, "ADRESS", AdresSlot},
    }};
}

void TTabbedNotebookDlg::executeQuery(bool inSteps)
{
    std::vector<db::Condition> conditions;
    for (const auto& slot : slots_) {
        if (slot)
            conditions.push_back(*slot);
    }
    SQuery_->SetConditions(std::move(conditions));
    queryRunOwed_ = false;
    ++run_;
    // The cards found before stay until the new search is done: a search the user cancels
    // keeps them.
    SQuery_->Reopen(inSteps ? StepCards : 0);
    if (inSteps)
        readOn();
}

void TTabbedNotebookDlg::readOn()
{
    if (SQuery_->AllRead())
        return;
    // Each step waits for what the message loop has to do first: painting, the user's input.
    QTimer::singleShot(0, this, [this, run = run_] {
        if (run != run_)
            return;
        controls::runReported(this, [this] {
            if (SQuery_->FetchMore())
                readOn();
        });
    });
}

void TTabbedNotebookDlg::runOwedQuery()
{
    if (queryRunOwed_ && isVisible() && ui_->TabbedNotebook1->currentIndex() == ViewPage) {
        // A full scan at a million cards: the wait cursor says so, as a search does.
        SearchInProgress reading(ui_->DBGrid1);
        executeQuery(true);
    }
}

void TTabbedNotebookDlg::FormCreate()
{
    controls::runReported(this, [this] { STable_->SetActive(true); });
}

void TTabbedNotebookDlg::FormActivate()
{
    if (STable_->Active())
        return;
    STable_->SetActive(true);
    // Reopening STable runs the result query again, if it is open, with the slots it holds.
    if (SQuery_->Active())
        queryRunOwed_ = true;
    if (queryRunOwed_ && ui_->TabbedNotebook1->currentIndex() == ViewPage) {
        // The window is drawn first, then the rows are read (see paintEvent).
        runWhenDrawn_ = true;
        update();
    }
}

void TTabbedNotebookDlg::paintEvent(QPaintEvent* event)
{
    BuiltOnShow::paintEvent(event);
    // The run waits until the window's picture, drawn in this round, is on the screen.
    if (std::exchange(runWhenDrawn_, false)) {
        QTimer::singleShot(0, this,
                           [this] { controls::runReported(this, [this] { runOwedQuery(); }); });
    }
}

void TTabbedNotebookDlg::setSlotsFromCriteria()
{
    using Op = db::Condition::Op;
    for (const CriterionRow& row : criterionRows()) {
        const QString text = row.edit->text();
        if (!row.box->isChecked() || text.isEmpty()) {
            slots_[row.slot].reset();
            continue;
        }
        // A refused row keeps the condition it had.
        if (text.contains(QLatin1Char('"'))) {
            controls::showSystemMessage(QStringLiteral("Ошибка"), doubleQuoteRefusal());
            continue;
        }
        slots_[row.slot] = condition(row.field, Op::Like, text);
    }
    switch (chosenItem(ui_->PolRadioGroup)) {
    case 1:
        slots_[SexSlot] = condition("POL", Op::Equal, 1);
        break;
    case 2:
        slots_[SexSlot] = condition("POL", Op::Equal, 2);
        break;
    default:
        slots_[SexSlot].reset();
    }
    switch (chosenItem(ui_->PredprRadioGroup)) {
    case 0:
        slots_[FactorySlot] = condition("FACTORY", Op::Equal, 1);
        break;
    case 1:
        slots_[FactorySlot] = condition("FACTORY", Op::Equal, 2);
        break;
    default:
        slots_[FactorySlot].reset();
    }
}

void TTabbedNotebookDlg::QueryBtnClick()
{
    SearchInProgress search(ui_->DBGrid1);
    queryRunOwed_ = false;
    ++run_;
    // A failure while the slots are set or the query runs is not reported by itself: the query
    // is closed, and counting its rows below reports that. A search the user cancelled keeps
    // the cards found before.
    try {
        setSlotsFromCriteria();
        executeQuery(false);
    } catch (const db::EngineError& error) {
        if (error.kind() != db::ErrorKind::Cancelled)
            SQuery_->SetActive(false);
    } catch (const db::Error&) {
        SQuery_->SetActive(false);
    } catch (const std::exception&) {
        SQuery_->SetActive(false);
    }
    search.end();
    const qint64 count = SQuery_->RecordCount();
    ui_->Status->setText(QStringLiteral("  Количество записей: ") + QString::number(count));
    ui_->TabbedNotebook1->setCurrentIndex(0);
}

void TTabbedNotebookDlg::wrapInWildcards(QLineEdit* edit)
{
    QString text = edit->text();
    if (!text.startsWith(QLatin1Char('%')))
        text.prepend(QLatin1Char('%'));
    if (!text.endsWith(QLatin1Char('%')))
        text.append(QLatin1Char('%'));
    edit->setText(text);
}

void TTabbedNotebookDlg::NameEditDblClick()
{
    wrapInWildcards(ui_->NameEdit);
}

void TTabbedNotebookDlg::SurnameEditDblClick()
{
    wrapInWildcards(ui_->SurnameEdit);
}

void TTabbedNotebookDlg::BirthdayEditDblClick()
{
    wrapInWildcards(ui_->BirthdayEdit);
}

void TTabbedNotebookDlg::AdresEditDblClick()
{
    wrapInWildcards(ui_->AdresEdit);
}

void TTabbedNotebookDlg::OKBtnClick()
{
    STable_->SetActive(false);
    hide();
}

bool TTabbedNotebookDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The double-click wraps the text instead of selecting a word of it, so that typing
        // on goes to the end of the text.
        if (watched == ui_->NameEdit)
            NameEditDblClick();
        else if (watched == ui_->SurnameEdit)
            SurnameEditDblClick();
        else if (watched == ui_->BirthdayEdit)
            BirthdayEditDblClick();
        else if (watched == ui_->AdresEdit)
            AdresEditDblClick();
        else
            return BuiltOnShow::eventFilter(watched, event);
        return true;
    }
    return BuiltOnShow::eventFilter(watched, event);
}
