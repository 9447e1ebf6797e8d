// The whole-table browser driven as a user drives it: the navigator's buttons, the grid's keys
// and cells, the exit button and showing the window again.
#include "controls/BuiltOnShow.h"
#include "controls/DataGrid.h"
#include "controls/DataNavigator.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/Table.h"
#include "search/TTotalForm.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace
{

// One row of test data. The member called name holds the family name and surname holds the given
// name and patronymic, as in "Иванов" and "Иван Петрович"; the table's columns and the form's
// labels are split the same way.
struct Card {
    int number;
    const char* name;
    const char* surname;
};

// Stored out of number order: the browser shows them in the table's own order.
const Card cards[] = {
    {30, "Сидоров", "Олег Сергеевич"},
    {10, "Иванов", "Иван Петрович"},
    {20, "Петрова", "Мария Ивановна"},
};

// Stores a card through a table object of its own, opened for this one insert. init uses it to
// fill the table before the form exists, and exitThenShowOpensAgain uses it to add a row while the
// form's table is closed.
void addCard(const Card& c)
{
    // The list starts as 52 invalid variants, and an index is a field's position in the table. The
    // positions not assigned below stay without a value, which is why a card's address reads back
    // as empty text in editInPlaceStoredWhenRowIsLeft.
    QVariantList v(52);
    v[0] = c.number;
    v[13] = QString::fromUtf8(c.name);
    v[14] = QString::fromUtf8(c.surname);
    v[15] = QStringLiteral("01.01.1970");
    db::Table writer(QStringLiteral("PRESCARD.DB"));
    writer.Open();
    writer.InsertRecord(v);
}

} // namespace

// Qt Test calls init before and cleanup after each test function and each data row, so tests share
// no form or cards. A test that only looks at what creation sets works on the form straight from
// init; the others call showForm first, act through press, keys or clicks, and then compare labels
// and table state.
class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAsBuilt();
    void columnSettings();
    void navigatorMovesAndRefreshesLabels_data();
    void navigatorMovesAndRefreshesLabels();
    void labelsFollowTheGrid();
    void editInPlaceStoredWhenRowIsLeft();
    void gridColumns();
    void emptyTable();
    void exitThenShowOpensAgain();
    void closeBoxKeepsPosition();

private:
    // Finds a control by object name and type anywhere below the form. A wrong name or type ends
    // the whole run through qFatal, so callers use the result without checking it for null.
    template <typename T> T* child(const char* name) const
    {
        T* found = form_->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // This is the form's own table, not a second reader: calling FindKey on it moves the form's
    // current card, and the labels with it.
    db::Table* table() const { return child<db::Table>("CardTable"); }
    // Returns number, family name and given names, in that order. The family name is in NameLbl1,
    // although the caption control NameLbl reads "Имя Отчество", so the control names do not pair
    // captions with values.
    QStringList labels() const
    {
        return {child<QLabel>("TabLbl1")->text(), child<QLabel>("NameLbl1")->text(),
                child<QLabel>("SurnameLbl")->text()};
    }
    void press(const char* button) const;
    void showForm() const;

    // Members are destroyed in reverse order, so the form goes first and the alias last, the same
    // order cleanup follows.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<TTotalForm> form_;
};

void TestBrowser::initTestCase()
{
    // Set once, before init builds the first form, so that all forms of the run are created with
    // the same font.
    controls::useProgramFont();
}

// The order matters: the alias has to exist before cards can be stored, and the cards have to be
// stored before the form is built, because creating the form opens the table and fills the labels
// from the first card.
void TestBrowser::init()
{
    alias_ = std::make_unique<TempAlias>();
    for (const Card& c : cards)
        addCard(c);
    main_ = std::make_unique<QWidget>();
    main_->resize(200, 50);
    form_ = std::make_unique<TTotalForm>();
    // windowAsBuilt and columnSettings look up controls by name without showing the form, so this
    // step belongs to the set-up and not to showForm.
    controls::withWidgets(form_.get());
}

// Also runs after a failed test, which may have left a message box open. The form goes before the
// alias because its table may still be open on the data there.
void TestBrowser::cleanup()
{
    closeLeftoverModals();
    form_.reset();
    main_.reset();
    alias_.reset();
}

// Shows the main window and then the form, waiting each time until the window is active, since
// activation arrives through the event loop. A second call in the same test repeats both steps, so
// the form is shown again from the main window.
void TestBrowser::showForm() const
{
    controls::showWindow(main_.get());
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());
    controls::showWindow(form_.get());
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
}

// The enabled check makes a click on a greyed button fail under that button's name instead of
// passing as a click without effect. A failed QVERIFY returns from this helper only; the calling
// test carries on.
void TestBrowser::press(const char* button) const
{
    auto* b = child<controls::DataNavigator>("Navigator")->findChild<QToolButton*>(button);
    QVERIFY(b);
    QVERIFY2(b->isEnabled(), button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The form is not shown here, so size and position are the ones set at creation, before a window
// manager could move or resize anything.
void TestBrowser::windowAsBuilt()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("Основная форма"));
    QCOMPARE(form_->size(), QSize(558, 339));
    QCOMPARE(form_->pos(), QPoint(126, 105));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    const struct {
        const char* name;
        const char* text;
    } captions[] = {
        {"TabLbl", "Табельный номер"}, {"FamLbl", "Фамилия"}, {"NameLbl", "Имя Отчество"}};
    for (const auto& c : captions)
        QCOMPARE(child<QLabel>(c.name)->text(), QString::fromUtf8(c.text));
    QCOMPARE(child<QAbstractButton>("BitBtn1")->text(), QStringLiteral("Выход"));
    QVERIFY(!child<QAbstractButton>("BitBtn1")->icon().isNull());

    QStringList hints;
    for (const char* b : {"First", "Prior", "Next", "Last"})
        hints << child<controls::DataNavigator>("Navigator")->findChild<QToolButton*>(b)->toolTip();
    QCOMPARE(hints, (QStringList{"First record", "Prior record", "Next record", "Last record"}));

    // Creation opens the table on its first card and fills the labels from it.
    QVERIFY(table()->Active());
    // Card 10 comes first although it was stored second: the table orders its rows by number.
    QCOMPARE(labels(), (QStringList{"10", "Иванов", "Иван Петрович"}));
}

// Checks the table's fields directly, without the grid. The list below serves twice: its names
// look up each field for the width check, and its titles, in order, must equal the titles of the
// visible fields.
void TestBrowser::columnSettings()
{
    struct Column {
        const char* field;
        const char* title;
        int width;
    };
    // Sixteen columns in the table's field order; FOTO untitled, at its default width.
    const Column shown[] = {
        {"NATIONALITY", "Национальность", -1},
        {"POST", "Основная должность", -1},
        {"BIRTHDAY", "Дата рождения", 13},
        {"PLACEOFBIRTH", "Место рождения", 14},
        {"DIPLOM", "Диплом", 20},
        {"DATA_DIP", "Дата Заполнения", 15},
        {"TENGHT", "Стаж работы по основной должности", 33},
        {"TOTAL TENGHT", "Общий стаж работы", 17},
        {"UNBROKEN_REC", "Непрерывный стаж", 16},
        {"LASTPLACE", "Последнее место работы", 22},
        {"PASPORT", "Паспорт(серия,№)", 16},
        {"ADRESS", "Домашний адрес", 40},
        {"PHONE", "Телефон", 7},
        {"CASE UVOLN", "Причина увольнения", 20},
        {"DATA UVOLN", "Дата уволнения", 14},
        {"FOTO", "FOTO", -1},
    };
    QStringList expected;
    QStringList visible;
    for (const Column& c : shown) {
        expected << QString::fromUtf8(c.title);
        db::Field& f = table()->FieldByName(QString::fromLatin1(c.field));
        QCOMPARE(f.ExplicitWidth(), c.width);
    }
    // Walks all fields rather than the sixteen listed, so a field left visible by mistake shows up
    // as an extra title, and a wrong order fails as well.
    for (int i = 0; i < table()->FieldCount(); ++i) {
        if (table()->Fields(i).Visible())
            visible << table()->Fields(i).DisplayLabel();
    }
    QCOMPARE(visible, expected);
}

// Each row gives the buttons to press from card 10, the number of the card reached and the enabled
// state of the four buttons there. For "last, prior" the path is 10, 30, 20, and a middle card
// leaves all four enabled: "1111". On the first card First and Prior are off, "0011"; on the last
// card Next and Last are off, "1100".
void TestBrowser::navigatorMovesAndRefreshesLabels_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("enabled"); // First, Prior, Next, Last afterwards
    QTest::addRow("none") << QStringList{} << 10 << "0011";
    QTest::addRow("last") << QStringList{"Last"} << 30 << "1100";
    QTest::addRow("next") << QStringList{"Next"} << 20 << "1111";
    QTest::addRow("last, prior") << QStringList{"Last", "Prior"} << 20 << "1111";
    QTest::addRow("next, next: the last card") << QStringList{"Next", "Next"} << 30 << "1100";
    QTest::addRow("last, prior, prior: the first card")
        << QStringList{"Last", "Prior", "Prior"} << 10 << "0011";
    QTest::addRow("next, next, first") << QStringList{"Next", "Next", "First"} << 10 << "0011";
}

void TestBrowser::navigatorMovesAndRefreshesLabels()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, number);
    showForm();
    for (const QString& b : buttons)
        press(qPrintable(b));
    QCOMPARE(table()->FieldByName(QStringLiteral("NUMBER ID")).AsInteger(), number);
    QCOMPARE(labels().at(0), QString::number(number));
    // The array is not sorted by number, so the card is searched for. Each number in the data rows
    // is one of the three cards, so the result can be dereferenced.
    const Card* card = std::find_if(std::begin(cards), std::end(cards),
                                    [&](const Card& c) { return c.number == number; });
    QCOMPARE(labels().at(1), QString::fromUtf8(card->name));
    QCOMPARE(labels().at(2), QString::fromUtf8(card->surname));

    QFETCH(QString, enabled);
    // Writes one digit per button in the order First, Prior, Next, Last. It is a lambda so that
    // QTRY_COMPARE can evaluate it repeatedly until the buttons have settled.
    const auto buttonsEnabled = [this] {
        QString states;
        for (const char* b : {"First", "Prior", "Next", "Last"}) {
            states +=
                child<controls::DataNavigator>("Navigator")->findChild<QToolButton*>(b)->isEnabled()
                    ? QLatin1Char('1')
                    : QLatin1Char('0');
        }
        return states;
    };
    QTRY_COMPARE(buttonsEnabled(), enabled);
}

void TestBrowser::labelsFollowTheGrid()
{
    showForm();
    auto* grid = child<controls::DataGrid>("DBGrid1");
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    // Down a row in the same column: the labels name the highlighted card.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(labels(), (QStringList{"20", "Петрова", "Мария Ивановна"}));
    // Another column on the same row: still that card.
    const int column = grid->currentIndex().column();
    QTest::keyClick(grid, Qt::Key_Right);
    // Confirms that the key really moved the cell; otherwise the unchanged label below would prove
    // nothing.
    QCOMPARE(grid->currentIndex().column(), column + 1);
    QCOMPARE(labels().at(0), QStringLiteral("20"));
    // A click on another row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 0)).center());
    QCOMPARE(labels(), (QStringList{"30", "Сидоров", "Олег Сергеевич"}));
}

// Return in the cell editor ends the cell edit but does not store the row. The row is stored when
// the user moves to another one, or when the exit button closes the table; both ways are tried, on
// cards 10 and 20.
void TestBrowser::editInPlaceStoredWhenRowIsLeft()
{
    showForm();
    auto* grid = child<controls::DataGrid>("DBGrid1");
    // The address column, on the first card.
    int column = -1;
    // The column is looked up by its title, so the test does not depend on its position. If no
    // title matches, column stays -1 and the check after the loop stops the test.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->model()->headerData(c, Qt::Horizontal).toString() ==
            QStringLiteral("Домашний адрес"))
            column = c;
    }
    QVERIFY(column >= 0);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, column));
    QTest::keyClick(grid, Qt::Key_F2);
    QTRY_VERIFY(grid->isEditingCell());
    // While a cell is being edited, the editor has the focus, so the typed keys must be sent to it
    // and not to the grid.
    auto* editor = QApplication::focusWidget();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("Rechnaya 5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Opens a fresh table on each call, so the answer comes from stored data and not from the row
    // the form is still editing.
    const auto storedAddress = [] {
        db::Table reader(QStringLiteral("PRESCARD.DB"));
        reader.Open();
        reader.FindKey(10);
        return reader.FieldByName(QStringLiteral("ADRESS")).AsString();
    };
    QVERIFY(storedAddress().isEmpty());
    // Moves to card 20 in the same column, which stores card 10. The second edit below starts from
    // this cell, and that is why the last lookup is for key 20.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(storedAddress(), QStringLiteral("Rechnaya 5"));

    // A change still on its row when the user leaves with "Выход" is stored as the table
    // closes, not dropped because the focus left the grid.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F2);
    QTRY_VERIFY(grid->isEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Lesnaya 7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    QVERIFY(!table()->Active());
    db::Table reader(QStringLiteral("PRESCARD.DB"));
    reader.Open();
    QVERIFY(reader.FindKey(20));
    QCOMPARE(reader.FieldByName(QStringLiteral("ADRESS")).AsString(), QStringLiteral("Lesnaya 7"));
}

void TestBrowser::gridColumns()
{
    // What the user sees: sixteen titled columns, the hidden fields nowhere.
    showForm();
    // columnSettings checks the fields, this test what the grid makes of them. Headers 0, 5 and 15
    // are the first, sixth and last entries of the list there.
    const QAbstractItemModel* model = child<controls::DataGrid>("DBGrid1")->model();
    QCOMPARE(model->columnCount(), 16);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Национальность"));
    QCOMPARE(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Дата Заполнения"));
    QCOMPARE(model->headerData(15, Qt::Horizontal).toString(), QStringLiteral("FOTO"));
}

// Replaces the form and alias from init with new ones and adds no cards. The old form must go
// before the old alias, because its table is open on it.
void TestBrowser::emptyTable()
{
    form_.reset();
    alias_.reset(); // before the next one takes the alias
    alias_ = std::make_unique<TempAlias>();
    form_ = std::make_unique<TTotalForm>();
    controls::withWidgets(form_.get());
    showForm();
    QVERIFY(table()->Active());
    QCOMPARE(labels(), (QStringList{"", "", ""}));
    // Without a card there is nowhere to move, so all four buttons are off, unlike on a single end
    // of a filled table.
    for (const char* b : {"First", "Prior", "Next", "Last"})
        QVERIFY2(
            !child<controls::DataNavigator>("Navigator")->findChild<QToolButton*>(b)->isEnabled(),
            b);
}

void TestBrowser::exitThenShowOpensAgain()
{
    showForm();
    // Leaves the first card on purpose, so that finding card 10 after reopening shows a fresh
    // start and not a kept position.
    press("Last");
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    QVERIFY(!table()->Active());

    // Stored while the form's table is closed; number 25 falls between 20 and 30.
    addCard({25, "Новиков", "Андрей Николаевич"});
    showForm();
    // Opened again: first card, the same columns, the new card among the rows.
    QVERIFY(table()->Active());
    QCOMPARE(labels(), (QStringList{"10", "Иванов", "Иван Петрович"}));
    QVERIFY(!table()->FieldByName(QStringLiteral("NAME")).Visible());
    QCOMPARE(table()->FieldByName(QStringLiteral("DATA UVOLN")).DisplayLabel(),
             QStringLiteral("Дата уволнения"));
    QVERIFY(table()->FindKey(25));
    QCOMPARE(labels().at(1), QStringLiteral("Новиков"));
}

// The counterpart of exitThenShowOpensAgain: closing the window hides it but leaves the table
// open, so card 30 is still current when the form is shown again.
void TestBrowser::closeBoxKeepsPosition()
{
    showForm();
    press("Last");
    QVERIFY(form_->close());
    QVERIFY(table()->Active());
    showForm();
    QCOMPARE(labels().at(0), QStringLiteral("30"));
}

// Generates main with its QApplication. The moc file has to be included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestBrowser)
#include "test_browser.moc"
