// The search and view dialog driven as a user drives it: criteria typed and checked, radio
// items chosen, the search button pressed, the found cards read through the dialog's own
// result query.
#include "controls/BuiltOnShow.h"
#include "controls/DataGrid.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "search/TTabbedNotebookDlg.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>
#include <optional>

namespace
{

// The four criteria rows. The index is shared by these names, boxNames, the captions in
// dialogAsCreated and both arguments of setCriteria, so the order must stay the same everywhere.
// Row 0, NameEdit, is the family name and row 1, SurnameEdit, the given names.
const char* const editNames[] = {"NameEdit", "SurnameEdit", "BirthdayEdit", "AdresEdit"};
const char* const boxNames[] = {"NameCheckBox", "SurnameCheckBox", "BirthdayCheckBox",
                                "AdresCheckBox"};

// One card of test data; name is the family name and surname the given names. Several cards have a
// special part: number 0 must stay out of all results, 4 has neither sex nor enterprise, 5 carries
// the literal texts the query compares with before the first search, and 6 has two blanks in its
// address.
struct Card {
    int number;
    const char* name;
    const char* surname;
    const char* birthday;
    const char* adress;
    int pol; // 0: blank
    int factory;
};

// Stored out of number order, so that the result's order is the query's own.
const Card cards[] = {
    {6, "Ёлкин", "Иван", "03.03.1990", "ул.  Речная 6", 1, 1},
    {3, "ИВАНЕНКО", "Пётр Иванович", "01.01.1970", "ул. Лесная 3", 1, 2},
    {1, "Иванов", "Иван Петрович", "01.01.1970", "ул. Речная 1", 1, 1},
    {4, "Петров", "Олег", "", "", 0, 0},
    {2, "Иванова", "Мария Ивановна", "02.02.1980", "ул. Речная 2", 2, 2},
    {5, "%q%", "%w%", "%e%", "%r%", 1, 1},
    {0, "Нулев", "Иван", "01.01.1970", "ул. Речная 0", 1, 1},
};

// Lays a card out as a full row of 52 values in the table's field order, for addCard and for the
// bulk insert alike. Positions not assigned here stay without a value.
QVariantList cardValues(const Card& c)
{
    QVariantList v(52);
    v[0] = c.number;
    // Zero becomes an invalid variant, a blank field, rather than the number 0. Card 4 is
    // therefore found neither under men nor women, and under neither company.
    v[9] = c.pol ? QVariant(c.pol) : QVariant();
    v[10] = c.factory ? QVariant(c.factory) : QVariant();
    v[13] = QString::fromUtf8(c.name);
    v[14] = QString::fromUtf8(c.surname);
    v[15] = QString::fromUtf8(c.birthday);
    v[40] = QString::fromUtf8(c.adress);
    return v;
}

// The text Status shows after a search, including its two leading blanks: countText(3) gives "
// Количество записей: 3".
QString countText(int count)
{
    return QStringLiteral("  Количество записей: ") + QString::number(count);
}

} // namespace

// Each test and data row gets new cards and a new dialog from init. A typical test calls
// showDialog, fills the form with setCriteria and choose, presses the button through search, and
// then compares found with status. Tests about running the query again add a card behind the
// dialog's back: if it turns up in found, the query was run again; if not, the old rows were kept.
class TestSearchDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogAsCreated();
    void firstRunWaitsUntilRowsAreShown();
    void searchSlots_data();
    void searchSlots();
    void refusalBox();
    void searchEndsOnFirstPage();
    void doubleClickWrapsInWildcards_data();
    void doubleClickWrapsInWildcards();
    void okThenShowRunsQueryAgain();
    void shownAgainShowsRowsAsTheyCome();
    void closeBoxKeepsResult();
    void enterInEditClosesWithoutSearch();
    void failedSearchReportsClosedQuery();

private:
    // Looks a control up by object name and type. A failed lookup ends the run through qFatal, so
    // the result is used unchecked.
    template <typename T> T* child(const char* name) const
    {
        T* found = dialog_->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    db::Query* query() const { return child<db::Query>("SQuery"); }
    // A table the dialog keeps open next to the query. Whether it is active tells the two ways of
    // leaving apart: OK closes it, the window's close box does not.
    db::Table* sTable() const { return child<db::Table>("STable"); }
    QTabWidget* notebook() const { return child<QTabWidget>("TabbedNotebook1"); }
    // Empty until a search has been run. Rows read by opening the grid's page or by showing the
    // dialog again do not change it, so it can differ from the number of rows in the grid.
    QString status() const { return child<QLabel>("Status")->text(); }
    void choose(const char* group, int item) const;
    void setCriteria(const QStringList& texts, const QString& boxes) const;
    // Presses the search button and answers `messages` boxes; returns their texts.
    QStringList search(int messages = 0) const;
    // The personnel numbers of the result, in the order the grid shows them.
    QList<int> found() const;
    void addCard(const Card& card) const;
    void showDialog() const;

    // Declared so that destruction runs from the dialog back to the alias, as in cleanup.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<TTabbedNotebookDlg> dialog_;
};

void TestSearchDialog::initTestCase()
{
    controls::useProgramFont();
}

// Alias, then cards, then dialog: creating the dialog already opens STable, so the data has to be
// in place by then.
void TestSearchDialog::init()
{
    alias_ = std::make_unique<TempAlias>();
    for (const Card& c : cards)
        addCard(c);
    main_ = std::make_unique<QWidget>();
    main_->resize(200, 50);
    dialog_ = std::make_unique<TTabbedNotebookDlg>();
    controls::withWidgets(dialog_.get());
}

// Message boxes left by a failed test are closed first. The dialog is destroyed before the alias
// because it holds a table, and often a query, open on it.
void TestSearchDialog::cleanup()
{
    closeLeftoverModals();
    dialog_.reset();
    main_.reset();
    alias_.reset();
}

// Writes through a separate table object, so a card can be added while the dialog is open or
// hidden without going through the dialog's own data objects.
void TestSearchDialog::addCard(const Card& card) const
{
    db::Table writer(QStringLiteral("PRESCARD.DB"));
    writer.Open();
    writer.InsertRecord(cardValues(card));
}

void TestSearchDialog::showDialog() const
{
    // Shown from the main window, as the program does.
    controls::showWindow(main_.get());
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());
    controls::showWindow(dialog_.get());
    QTRY_COMPARE(QApplication::activeWindow(), dialog_.get());
}

// Items count from 0 in the order dialogAsCreated lists them. The item for no restriction differs
// between the groups: 0 in PolRadioGroup, 2 in PredprRadioGroup.
void TestSearchDialog::choose(const char* group, int item) const
{
    const auto items = child<QGroupBox>(group)->findChildren<QRadioButton*>();
    QTest::mouseClick(items.at(item), Qt::LeftButton);
    QVERIFY(items.at(item)->isChecked());
}

// Sets all four rows, so nothing is left over from an earlier search in the same test. texts may
// be shorter than four, and rows without an entry become empty; boxes needs four characters, as
// at() does not allow for fewer. {"", "%иван%"} with ".x.." fills and checks row 1 and clears the
// others.
void TestSearchDialog::setCriteria(const QStringList& texts, const QString& boxes) const
{
    for (int row = 0; row < 4; ++row) {
        child<QLineEdit>(editNames[row])->setText(texts.value(row));
        auto* box = child<QCheckBox>(boxNames[row]);
        // A click toggles the box, so it is clicked only when its state differs from the wanted
        // one.
        if (box->isChecked() != (boxes.at(row) == QLatin1Char('x')))
            QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), boxes.at(row) == QLatin1Char('x'));
    }
}

// The answerer has to exist before the click, because a modal box runs its own event loop and the
// click does not return until the box is closed. With the default of 0 the call expects no box at
// all.
QStringList TestSearchDialog::search(int messages) const
{
    ModalAnswer answer(QStringLiteral("OK"), messages);
    QTest::mouseClick(child<QAbstractButton>("QueryBtn"), Qt::LeftButton);
    // QTRY_COMPARE leaves the enclosing function with a plain return on failure, which does not
    // compile in a function returning a list. The lambda returns nothing, so the macro can be used
    // inside it.
    [&] { QTRY_COMPARE(answer.count(), messages); }();
    return answer.texts();
}

// Walks the dialog's own query and leaves it at its end. A closed query also gives an empty list,
// so where the difference matters a test must check Active itself.
QList<int> TestSearchDialog::found() const
{
    QList<int> numbers;
    db::Query* q = query();
    if (!q->Active())
        return numbers;
    for (q->First(); !q->Eof(); q->Next())
        numbers << q->FieldByName(QStringLiteral("NUMBER ID")).AsInteger();
    return numbers;
}

// Works on the dialog as init leaves it, not shown and with no search run.
void TestSearchDialog::dialogAsCreated()
{
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Поиск и просмотр"));
    QCOMPARE(dialog_->size(), QSize(427, 313));
    QCOMPARE(child<QAbstractButton>("QueryBtn")->toolTip(), QStringLiteral("SQL-поиск"));
    QVERIFY(child<QAbstractButton>("QueryBtn")->text().isEmpty());
    QCOMPARE(notebook()->count(), 2);
    QCOMPARE(notebook()->tabText(0), QStringLiteral("Поиск"));
    QCOMPARE(notebook()->tabText(1), QStringLiteral("Просмотр"));
    QCOMPARE(notebook()->currentIndex(), 0);

    const struct {
        const char* group;
        QString title;
        QStringList items;
        int chosen;
    } groups[] = {
        {"PolRadioGroup", QString(), {"Все", "Мужчины", "Женщины"}, 0},
        {"PredprRadioGroup",
         QStringLiteral("По предприятию"),
         {"Миравское речное пароходство", "Толвинское речное  пароходство", "Всё"},
         2},
    };
    // The radio buttons are compared in the order findChildren returns them, the same order choose
    // relies on for its item numbers. The preselected items, 0 and 2, are the ones that do not
    // restrict the search.
    for (const auto& g : groups) {
        auto* box = child<QGroupBox>(g.group);
        QCOMPARE(box->title(), g.title);
        const auto items = box->findChildren<QRadioButton*>();
        QStringList texts;
        for (const QRadioButton* item : items)
            texts << item->text();
        QCOMPARE(texts, g.items);
        QVERIFY(items.at(g.chosen)->isChecked());
    }

    const char* const captions[] = {"Фамилия", "Имя Отчество", "Дата рождения", "Адрес"};
    for (int row = 0; row < 4; ++row) {
        auto* edit = child<QLineEdit>(editNames[row]);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!child<QCheckBox>(boxNames[row])->isChecked());
        QVERIFY(child<QCheckBox>(boxNames[row])->text().isEmpty());
        const auto labels = dialog_->findChildren<QLabel*>();
        // A caption counts only if it is the buddy of that very edit, so correct texts attached to
        // the wrong rows fail.
        const bool captioned = std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->buddy() == edit && label->text() == QString::fromUtf8(captions[row]);
        });
        QVERIFY2(captioned, captions[row]);
    }

    auto* ok = child<QPushButton>("OKBtn");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // Being the default button is what makes Enter in an edit act as OK;
    // enterInEditClosesWithoutSearch depends on it.
    QVERIFY(ok->isDefault());
    QVERIFY(ok->font().bold());
    QVERIFY(status().isEmpty());
    QVERIFY(sTable()->Active());
}

void TestSearchDialog::firstRunWaitsUntilRowsAreShown()
{
    // Creation leaves the full scan for later; the rows are read when the grid's page shows.
    QVERIFY(!query()->Active());
    showDialog();
    QVERIFY(!query()->Active());
    notebook()->setCurrentIndex(1);
    // Checked without waiting: switching the page runs the query within setCurrentIndex.
    QVERIFY(query()->Active());
    // The creation-time slots: plain equality with the four texts.
    QCOMPARE(found(), QList<int>{5});
    QVERIFY(status().isEmpty());

    // The columns belong to the query, titled and sized once.
    const QStringList titles{"Табельный номер", "Национальность", "Проф.союз",
                             "Фамилия",         "Имя Отчество",   "Дата рождения",
                             "Место рождения",  "Партийность",    "Диплом"};
    // Collects titles in field order from the visible fields only: nine of the query's twenty, as
    // the checks below show.
    QStringList shown;
    for (int i = 0; i < query()->FieldCount(); ++i) {
        if (query()->Fields(i).Visible())
            shown << query()->Fields(i).DisplayLabel();
    }
    QCOMPARE(shown, titles);
    // The grid shows them, and the rows found.
    const QAbstractItemModel* grid = child<controls::DataGrid>("DBGrid1")->model();
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, titles);
    // The single row is card 5, whose texts equal the ones the query compares with at creation.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->index(0, 0).data().toString(), QStringLiteral("5"));
    QCOMPARE(query()->FieldCount(), 20);
    QCOMPARE(query()->FieldByName(QStringLiteral("NUMBER ID")).DisplayWidth(), 15);
    QCOMPARE(query()->FieldByName(QStringLiteral("BIRTHDAY")).DisplayWidth(), 14);
    QCOMPARE(query()->FieldByName(QStringLiteral("PARTY")).DisplayWidth(), 12);
    QCOMPARE(query()->FieldByName(QStringLiteral("SURNAME")).DisplayWidth(), 50);
}

// Each row names a search and the card numbers it must find, in result order. boxes has one
// character per criteria row, pol and predpr are item numbers for choose, and messages is how many
// refusal boxes appear.
void TestSearchDialog::searchSlots_data()
{
    QTest::addColumn<QString>("before"); // family-name pattern of a search run first, if any
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("boxes"); // x: checked
    QTest::addColumn<int>("pol");
    QTest::addColumn<int>("predpr");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QList<int>>("numbers");

    // Card 0 is absent: the query takes only numbers above 0, so it is missing even where its
    // birth date or given name would match.
    const QList<int> everyCard{1, 2, 3, 4, 5, 6};
    QTest::newRow("nothing chosen: every card numbered above 0")
        << "" << QStringList{} << "...." << 0 << 2 << 0 << everyCard;
    // Without wildcards the text must match the whole field, so "Иванов" finds card 1 but not
    // "Иванова", card 2.
    QTest::newRow("family name as typed is exact")
        << "" << QStringList{"Иванов"} << "x..." << 0 << 2 << 0 << QList<int>{1};
    QTest::newRow("wrapped family name, any case")
        << "" << QStringList{"%Иван%"} << "x..." << 0 << 2 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("small letters find capitals")
        << "" << QStringList{"иван%"} << "x..." << 0 << 2 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("one character")
        << "" << QStringList{"Иванов_"} << "x..." << 0 << 2 << 0 << QList<int>{2};
    // An empty text sets no condition even when its box is checked, so it does not ask for cards
    // with a blank family name.
    QTest::newRow("checked box, empty edit")
        << "" << QStringList{""} << "x..." << 0 << 2 << 0 << everyCard;
    QTest::newRow("text, cleared box")
        << "" << QStringList{"Петров"} << "...." << 0 << 2 << 0 << everyCard;
    // The pattern may match anywhere in the field: "Иван Петрович", "Мария Ивановна", "Пётр
    // Иванович" and "Иван" give cards 1, 2, 3 and 6.
    QTest::newRow("given names") << "" << QStringList{"", "%иван%"} << ".x.." << 0 << 2 << 0
                                 << QList<int>{1, 2, 3, 6};
    QTest::newRow("birth date") << "" << QStringList{"", "", "01.01.1970"} << "..x." << 0 << 2 << 0
                                << QList<int>{1, 3};
    // Blanks count exactly. Card 6 has two of them after "ул." and does not match the pattern with
    // one.
    QTest::newRow("blanks in the address match themselves")
        << "" << QStringList{"", "", "", "ул. Речная%"} << "...x" << 0 << 2 << 0
        << QList<int>{1, 2};
    QTest::newRow("men, any enterprise")
        << "" << QStringList{} << "...." << 1 << 2 << 0 << QList<int>{1, 3, 5, 6};
    QTest::newRow("women") << "" << QStringList{} << "...." << 2 << 2 << 0 << QList<int>{2};
    QTest::newRow("first company, both sexes")
        << "" << QStringList{} << "...." << 0 << 0 << 0 << QList<int>{1, 5, 6};
    QTest::newRow("second company")
        << "" << QStringList{} << "...." << 0 << 1 << 0 << QList<int>{2, 3};
    // Conditions are joined with and. Cards 1, 2 and 3 have the family name, 1 and 3 of them the
    // birth date, and of these two only card 3 belongs to the second company.
    QTest::newRow("criteria combined")
        << "" << QStringList{"%иван%", "", "01.01.1970"} << "x.x." << 1 << 1 << 0 << QList<int>{3};
    // A refused text leaves its row's condition as it was. Before the first search that is the
    // equality set at creation, so card 5 is found, while the three unchecked rows no longer
    // restrict anything.
    QTest::newRow("double quote at the first search keeps the creation equality")
        << "" << QStringList{"Ив\"анов"} << "x..." << 0 << 2 << 1 << QList<int>{5};
    // One box is shown per refused row, hence two messages. Both rows keep their creation
    // equality, and card 5 satisfies both.
    QTest::newRow("two refused rows")
        << "" << QStringList{"\"", "a\"b"} << "xx.." << 0 << 2 << 2 << QList<int>{5};
    // The first search with "%ов" finds "Иванов" and "Петров", cards 1 and 4. The refused quote
    // leaves that condition standing, so the second search finds the same two.
    QTest::newRow("refused row keeps the previous search's condition")
        << "%ов" << QStringList{"\""} << "x..." << 0 << 2 << 1 << QList<int>{1, 4};
    // The refused family name still asks for card 5's text, while the valid birth date asks for
    // cards 1 and 3. No card meets both, so the result is empty.
    QTest::newRow("refused row beside a valid one")
        << "" << QStringList{"\"", "", "01.01.1970"} << "x.x." << 0 << 2 << 1 << QList<int>{};
    // A text longer than 255 characters is taken whole, its end included.
    const QString longRun(300, QLatin1Char('%'));
    // The family name begins at character 301. Cut at 255, the pattern would hold nothing but
    // percent signs and match all names instead of card 1 alone.
    QTest::newRow("long text searched whole")
        << "" << QStringList{longRun + "Иванов"} << "x..." << 0 << 2 << 0 << QList<int>{1};
    // The quote is the 301st character, so it is refused only if the check reads past 255
    // characters.
    QTest::newRow("double quote at the end of a long text")
        << "" << QStringList{longRun + "\""} << "x..." << 0 << 2 << 1 << QList<int>{5};
}

// Checks one search in three places: the numbers in the dialog's query, the count in Status and
// the rows in the grid. The grid comes last because the search ends on the first page.
void TestSearchDialog::searchSlots()
{
    QFETCH(QString, before);
    QFETCH(QStringList, texts);
    QFETCH(QString, boxes);
    QFETCH(int, pol);
    QFETCH(int, predpr);
    QFETCH(int, messages);
    QFETCH(QList<int>, numbers);

    showDialog();
    // Gives a data row a previous search to build on. It must raise no box, since it is there only
    // to leave a family-name condition behind.
    if (!before.isEmpty()) {
        setCriteria({before}, QStringLiteral("x..."));
        QVERIFY(search().isEmpty());
    }
    setCriteria(texts, boxes);
    choose("PolRadioGroup", pol);
    choose("PredprRadioGroup", predpr);
    const QStringList shown = search(messages);
    for (const QString& text : shown)
        QCOMPARE(text, TTabbedNotebookDlg::doubleQuoteRefusal());
    QCOMPARE(found(), numbers);
    QCOMPARE(status(), countText(static_cast<int>(numbers.size())));
    notebook()->setCurrentIndex(1);
    QCOMPARE(child<controls::DataGrid>("DBGrid1")->model()->rowCount(), numbers.size());
}

void TestSearchDialog::refusalBox()
{
    const QString text = TTabbedNotebookDlg::doubleQuoteRefusal();
    QVERIFY(text.startsWith(QStringLiteral("Использовать символы <\"> в запросах не допустимо, "
                                           "запрос по номеру выполнен не буд")));
    // The next-to-last letter is the Latin e, not the Cyrillic е.
    QCOMPARE(text.right(3), QString(QStringLiteral("eт.")));
    QCOMPARE(text.at(text.size() - 3).unicode(), char16_t(0x65));

    showDialog();
    setCriteria({"\""}, QStringLiteral("x..."));
    // An optional tells a box without a parent, which holds nullptr, from a handler that was not
    // called, which leaves it empty.
    std::optional<QWidget*> owner;
    ModalAnswer answer([&](QWidget* box) {
        owner = box->parentWidget();
        box->findChild<QAbstractButton*>()->click();
    });
    // Clicked directly, because search would set up a second answerer next to the one above, which
    // is needed here to look at the box before closing it.
    QTest::mouseClick(child<QAbstractButton>("QueryBtn"), Qt::LeftButton);
    QTRY_COMPARE(answer.count(), 1);
    const ModalAnswer::Seen& seen = answer.seen().at(0);
    QCOMPARE(seen.className, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.title, QStringLiteral("Ошибка"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, int(QMessageBox::Information));
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QVERIFY(owner.has_value());
    QCOMPARE(*owner, nullptr);
    // The search goes on after the box.
    QCOMPARE(status(), countText(1));
}

// Starts the search from the grid's page to show that it returns to page 0. "%ов%" finds "Иванов",
// "Иванова" and "Петров", three cards. The null override cursor shows that a wait cursor, if one
// was set, was taken off again.
void TestSearchDialog::searchEndsOnFirstPage()
{
    showDialog();
    notebook()->setCurrentIndex(1);
    setCriteria({"%ов%"}, QStringLiteral("x..."));
    search();
    QCOMPARE(notebook()->currentIndex(), 0);
    QCOMPARE(status(), countText(3));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// A percent sign is added only at an end that has none. An empty text and a lone "%" both end up
// as a single "%", not as two.
void TestSearchDialog::doubleClickWrapsInWildcards_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("plain") << "Иван"
                           << "%Иван%";
    QTest::newRow("leading") << "%Иван"
                             << "%Иван%";
    QTest::newRow("trailing") << "Иван%"
                              << "%Иван%";
    QTest::newRow("percent alone") << "%"
                                   << "%";
    QTest::newRow("empty") << ""
                           << "%";
    QTest::newRow("inner blank kept") << "ул. Речная"
                                      << "%ул. Речная%";
}

// Repeats the double click on all four edits, as each has to react in the same way. The empty
// Status at the end shows that no search was started.
void TestSearchDialog::doubleClickWrapsInWildcards()
{
    QFETCH(QString, typed);
    QFETCH(QString, wrapped);
    showDialog();
    for (int row = 0; row < 4; ++row) {
        auto* edit = child<QLineEdit>(editNames[row]);
        edit->setText(typed);
        QTest::mouseDClick(edit, Qt::LeftButton);
        QCOMPARE(edit->text(), wrapped);
        // Wrapping only edits the text.
        QVERIFY(!child<QCheckBox>(boxNames[row])->isChecked());
    }
    QVERIFY(status().isEmpty());
}

// OK hides the dialog and closes STable but leaves the query open. When the dialog is shown again
// the query is run anew: after the window is up if the grid's page is in front, or on switching to
// that page otherwise.
void TestSearchDialog::okThenShowRunsQueryAgain()
{
    showDialog();
    // The second call shows a dialog that is already open, with no OK in between.
    showDialog();
    setCriteria({"%Иван%"}, QStringLiteral("x..."));
    search();
    notebook()->setCurrentIndex(1);
    QTest::mouseClick(child<QAbstractButton>("OKBtn"), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!sTable()->Active());
    QVERIFY(query()->Active());

    // Matches "%Иван%" and is added while the dialog is hidden, so it can appear only if the query
    // is run again.
    addCard({7, "Иваненко", "", "", "", 1, 1});
    showDialog();
    QVERIFY(sTable()->Active());
    // The rows are read again once the window is up, with the slots of the last search.
    QTRY_COMPARE(found(), (QList<int>{1, 2, 3, 7}));
    // Four cards are listed by now, but Status still holds the count of the last search.
    QCOMPARE(status(), countText(3));

    // Shown again from the search page: the run waits for the grid's page.
    notebook()->setCurrentIndex(0);
    QTest::mouseClick(child<QAbstractButton>("OKBtn"), Qt::LeftButton);
    addCard({8, "Иванидзе", "", "", "", 1, 1});
    showDialog();
    // Card 8 is not listed yet: the search page is in front, so the rows of the previous run are
    // still there.
    QCOMPARE(found(), (QList<int>{1, 2, 3, 7}));
    notebook()->setCurrentIndex(1);
    QCOMPARE(found(), (QList<int>{1, 2, 3, 7, 8}));
}

// With many cards, the query run again when the dialog is shown after OK reads the card table
// a part at a time from the message loop: the grid takes the rows in more than one step and
// ends with every card found, as a search would find them; Status keeps the last search's
// count.
void TestSearchDialog::shownAgainShowsRowsAsTheyCome()
{
    // The cards are numbered 1000 to 45999, well above the six found among the fixture's cards, so
    // they sort after them.
    constexpr int many = 45000;
    {
        auto database = db::Database::forAlias(QStringLiteral("s"));
        db::BulkInsert bulk(database, *db::findTable(QStringLiteral("PRESCARD.DB")));
        for (int number = 1000; number < 1000 + many; ++number)
            bulk.add(cardValues({number, "Петров", "", "", "", 1, 1}));
        bulk.commit();
    }
    showDialog();
    // Nothing is chosen, so all cards above 0 are found: 6 + 45000 = 45006 rows, which becomes the
    // value of before.
    search();
    const QString counted = status();
    notebook()->setCurrentIndex(1);
    auto* grid = child<QTableView>("DBGrid1");
    const int before = grid->model()->rowCount();
    QVERIFY(before > many);
    QTest::mouseClick(child<QAbstractButton>("OKBtn"), Qt::LeftButton);
    // Gets number 46000, the highest in the table, so it must come as the very last row, at index
    // 45006, once the new run is complete.
    addCard({1000 + many, "Петров", "", "", "", 1, 1});

    // Set up after the first reading and before the dialog is shown, so it counts only the
    // insertions of the new run. It watches the present model object, so the test relies on the
    // grid keeping that model.
    QSignalSpy steps(grid->model(), &QAbstractItemModel::rowsInserted);
    showDialog();
    QTRY_COMPARE(grid->model()->rowCount(), before + 1);
    QVERIFY2(steps.count() >= 2, qPrintable(QString::number(steps.count())));
    QCOMPARE(grid->model()->index(before, 0).data().toInt(), 1000 + many);
    QCOMPARE(status(), counted);
}

// Leaving by the close box keeps STable open and the result as it was, unlike OK, so card 7 must
// not appear although it matches the pattern.
void TestSearchDialog::closeBoxKeepsResult()
{
    showDialog();
    setCriteria({"%Иван%"}, QStringLiteral("x..."));
    search();
    notebook()->setCurrentIndex(1);
    QVERIFY(dialog_->close());
    QVERIFY(sTable()->Active());
    addCard({7, "Иваненко", "", "", "", 1, 1});
    showDialog();
    // Gives the event loop time in which a repeated run could start. Without the wait, the
    // unchanged list would not show that none was coming.
    QTest::qWait(50);
    QCOMPARE(found(), (QList<int>{1, 2, 3}));
}

// Enter triggers the default button, OK, and not the search: the dialog closes together with
// STable, and Status stays empty.
void TestSearchDialog::enterInEditClosesWithoutSearch()
{
    showDialog();
    auto* edit = child<QLineEdit>("NameEdit");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Petrov"));
    QCOMPARE(edit->text(), QStringLiteral("Petrov"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!sTable()->Active());
    QVERIFY(status().isEmpty());
}

// A failed search must report the error and otherwise leave the dialog usable. The query ends up
// closed, while Status keeps the earlier count and the grid's page stays in front, where a
// successful search would have gone to page 0.
void TestSearchDialog::failedSearchReportsClosedQuery()
{
    showDialog();
    setCriteria({"%Иван%"}, QStringLiteral("x..."));
    search();
    notebook()->setCurrentIndex(1);
    QCOMPARE(status(), countText(3));

    // The table goes from under the query: running it fails.
    db::Database::forAlias(QStringLiteral("s"))->exec(QStringLiteral("DROP TABLE \"PRESCARD.DB\""));
    // Exactly one box is expected: the error about the closed dataset, and no refusal, as the text
    // has no double quote.
    const QStringList shown = search(1);
    QCOMPARE(shown, QStringList{"Cannot perform this operation on a closed dataset"});
    QVERIFY(!query()->Active());
    QCOMPARE(status(), countText(3));
    QCOMPARE(notebook()->currentIndex(), 1);
    // The wait cursor and the grid's painting have to be restored on the failing path too;
    // otherwise the program would keep a busy cursor or a grid that no longer redraws.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(child<QWidget>("DBGrid1")->updatesEnabled());
}

// Supplies main and the QApplication the widgets need; the moc output follows because the test
// class is declared in a source file.
QTEST_MAIN(TestSearchDialog)
#include "test_search_dialog.moc"
