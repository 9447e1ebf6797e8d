// The transfer window driven as a user drives it: double-clicks on the subsidiary's cards, a
// number typed into the number box, the answers to its questions.
#include "controls/BuiltOnShow.h"
#include "controls/DataEdit.h"
#include "controls/DataGrid.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"
#include "transfer/TCopyForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <memory>

namespace
{

// Positions run from 0 to 51. The same count sizes the cards written here and bounds the
// field-by-field comparison in transferUnderOwnNumber.
constexpr int CardFields = 52;

// Decides both what a filled position holds and what a blank one must turn into after a transfer,
// so it has to agree with the field types of the card tables.
bool isNumberPosition(int i)
{
    return i <= 12 || (i >= 21 && i <= 23);
}

// A subsidiary card with every field filled, but for the positions in `blank`.
QVariantList subsidiaryCard(int number, const QString& name, const QList<int>& blank = {})
{
    // The list starts out as invalid QVariants, so a position skipped below stays null and is
    // written as a blank field.
    QVariantList v(CardFields);
    for (int i = 0; i < CardFields; ++i) {
        if (blank.contains(i))
            continue;
        // The value carries its own position, so a value copied into the wrong field shows up:
        // position 5 holds 105, position 30 holds "т30".
        v[i] = isNumberPosition(i) ? QVariant(100 + i) : QVariant(QStringLiteral("т%1").arg(i));
    }
    // These three are set after the loop and therefore stay filled even if `blank` names 0, 13 or
    // 51.
    v[0] = number;
    v[13] = name;
    v[51] = QStringLiteral("/home/kadry/фото/%1.bmp").arg(number);
    return v;
}

void addTo(const char* table, const QVariantList& values)
{
    db::Table writer(QString::fromLatin1(table));
    writer.Open();
    writer.InsertRecord(values);
}

// The values of a stored card by position, as text; nullopt when the card is not there.
std::optional<QStringList> storedCard(const char* table, int number)
{
    // The card is read through a table of its own, not through the window's. A number applied in
    // the window but not yet stored is therefore not seen here, and several tests below rest on
    // that difference.
    db::Table reader(QString::fromLatin1(table));
    reader.Open();
    if (!reader.FindKey(number))
        return std::nullopt;
    QStringList values;
    for (int i = 0; i < reader.FieldCount(); ++i)
        values << (reader.Fields(i).IsNull() ? QStringLiteral("<blank>")
                                             : reader.Fields(i).AsString());
    return values;
}

qint64 rowCount(const char* table)
{
    db::Table reader(QString::fromLatin1(table));
    reader.Open();
    return reader.RecordCount();
}

} // namespace

// Qt Test runs init and cleanup around each test function, and around each data row, so a test
// starts from the same three cards whatever the one before it did. The tests act through form_ and
// then check the result twice: in the window's own tables and, through storedCard and rowCount, in
// what was actually stored.
class TestTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAsBuilt();
    void transferUnderOwnNumber();
    void sameCardTwiceIsRefused();
    void typedNumberThenNoDiscardsIt();
    void typedNumberStoredWhenAnotherRowIsChosen();
    void typedNumberDroppedWhenTheWindowGoes();
    void typedNumberRefused();
    void cardWithoutNumberIsRefused_data();
    void cardWithoutNumberIsRefused();
    void okThenShowOpensAgain();
    void enterCloses();

private:
    // Looks through the whole child tree, which is how the tables are reached as well as the
    // controls. A missing name ends the program through qFatal, so callers use the result without
    // a null check.
    template <typename T> T* child(const char* name) const
    {
        T* found = form_->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    controls::DataGrid* grid(const char* name) const { return child<controls::DataGrid>(name); }
    db::Table* table(const char* name) const { return child<db::Table>(name); }
    QStringList titles(const char* gridName) const;
    QPoint cellCentre(const char* gridName, int row) const;
    void showForm() const;
    void clickRow(int row) const;
    // Double-clicks a row of the subsidiary grid and answers what comes up, in order.
    QList<ModalAnswer::Seen> transferRow(int row, const QStringList& answers) const;
    void typeNumber(const QString& text) const;

    // Members are destroyed in reverse order, so the form goes before the alias even without
    // cleanup.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<QWidget> main_;
    std::unique_ptr<TCopyForm> form_;
};

void TestTransfer::initTestCase()
{
    controls::useProgramFont();
}

// The alias comes first because the cards are written and the form is built on top of it. The
// tests count on these cards: rows 0 and 1 of the upper grid are 7 and 8, and the lower table
// starts with the single card 1. Card 7 has four blank number positions (2, 5, 11, 22) and two
// blank text ones (30, 45).
void TestTransfer::init()
{
    alias_ = std::make_unique<TempAlias>();
    addTo("PERSCARD.DB", subsidiaryCard(7, QStringLiteral("Жуков"), {2, 5, 11, 22, 30, 45}));
    addTo("PERSCARD.DB", subsidiaryCard(8, QStringLiteral("Лосев")));
    addTo("PRESCARD.DB", subsidiaryCard(1, QStringLiteral("Иванов")));
    main_ = std::make_unique<QWidget>();
    main_->resize(200, 50);
    form_ = std::make_unique<TCopyForm>();
    // Needed before the first lookup by name: windowAsBuilt reads labels and buttons before it
    // shows the window.
    controls::withWidgets(form_.get());
}

// Runs after a failed test too, when a message box may still be open, so boxes are closed before
// the form under them is destroyed. The alias goes last, once no window is left that uses its
// tables.
void TestTransfer::cleanup()
{
    closeLeftoverModals();
    form_.reset();
    main_.reset();
    alias_.reset();
}

// Waits until each window is really active, because typeNumber and the focus checks need the form
// to hold the keyboard focus.
void TestTransfer::showForm() const
{
    controls::showWindow(main_.get());
    QTRY_COMPARE(QApplication::activeWindow(), main_.get());
    controls::showWindow(form_.get());
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
}

QStringList TestTransfer::titles(const char* gridName) const
{
    QStringList out;
    const QAbstractItemModel* model = grid(gridName)->model();
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Column 3 is the surname in both grids. visualRect gives viewport coordinates, which is why the
// clicks are sent to viewport() and not to the grid itself.
QPoint TestTransfer::cellCentre(const char* gridName, int row) const
{
    controls::DataGrid* g = grid(gridName);
    return g->visualRect(g->model()->index(row, 3)).center();
}

void TestTransfer::clickRow(int row) const
{
    QTest::mouseClick(grid("DBGrid1")->viewport(), Qt::LeftButton, {}, cellCentre("DBGrid1", row));
}

// The answers are set up before the double-click, since the boxes may come up while it is still
// being handled. Give exactly one answer for each expected box: the wait ends when the count of
// answered boxes equals the length of the list.
QList<ModalAnswer::Seen> TestTransfer::transferRow(int row, const QStringList& answers) const
{
    ModalAnswer answer(answers);
    QTest::mouseDClick(grid("DBGrid1")->viewport(), Qt::LeftButton, {}, cellCentre("DBGrid1", row));
    // QTRY_COMPARE leaves its function with a plain return, which would not compile in a function
    // returning a list, hence the lambda.
    [&] { QTRY_COMPARE(answer.count(), static_cast<int>(answers.size())); }();
    return answer.seen();
}

// Replaces the text without applying it; that takes a click on BitBtn1 or leaving the box. An
// empty `text` leaves the box empty, which cardWithoutNumberIsRefused uses.
void TestTransfer::typeNumber(const QString& text) const
{
    auto* edit = child<controls::DataEdit>("TubNumEdit");
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void TestTransfer::windowAsBuilt()
{
    QCOMPARE(form_->windowTitle(), QStringLiteral("Перемещение данных из одной БД в другую"));
    QCOMPARE(form_->size(), QSize(600, 389));
    QCOMPARE(form_->pos(), QPoint(200, 99));
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("База данных  дочернего предприятия"));
    QCOMPARE(child<QLabel>("Label2")->text(),
             QStringLiteral("База данных  АО \"Миравское речное пароходство\""));
    QCOMPARE(child<QAbstractButton>("BitBtn1")->text(), QStringLiteral("Изменить  таб. номер"));
    QCOMPARE(child<QAbstractButton>("BitBtn2")->text(), QStringLiteral("OK"));

    // Five columns each: number, the two military codes under their field names, names.
    showForm();
    QCOMPARE(titles("DBGrid1"),
             (QStringList{"ТАБЕЛЬНЫЙ НОМЕР", "GODNOST1", "ZVANIE1", "ФАМИЛИЯ", "ИМЯ ОТЧЕСТВО"}));
    QCOMPARE(titles("DBGrid2"),
             (QStringList{"ТАБЕЛЬНЫЙ НОМЕР", "GODNOST", "ZVANIE", "ФАМИЛИЯ", "ИМЯ ОТЧЕСТВО"}));
    for (const char* t : {"TableDop", "TableOld"}) {
        QCOMPARE(table(t)->Fields(0).DisplayWidth(), 17);
        QCOMPARE(table(t)->Fields(13).DisplayWidth(), 20);
        QCOMPARE(table(t)->Fields(14).DisplayWidth(), 30);
    }
    // The box follows the current card, which after opening is the first one, number 7.
    QCOMPARE(child<controls::DataEdit>("TubNumEdit")->text(), QStringLiteral("7"));
}

void TestTransfer::transferUnderOwnNumber()
{
    showForm();
    const auto seen = transferRow(0, {"Yes"});
    QCOMPARE(seen.at(0).title, QStringLiteral("Confirm"));
    QCOMPARE(seen.at(0).text, QStringLiteral("Хотите добавить еще одну запись?!"));
    QCOMPARE(seen.at(0).icon, int(QMessageBox::Question));

    // Every position copied; the subsidiary's blank numbers arrive as 0, its blank texts empty.
    const auto stored = storedCard("PRESCARD.DB", 7);
    // Leaves the test when the card is missing, so the dereferences below are valid.
    QVERIFY(stored);
    // The blank positions must repeat those given to card 7 in init, or the expected values no
    // longer match the source.
    const QVariantList source = subsidiaryCard(7, QStringLiteral("Жуков"), {2, 5, 11, 22, 30, 45});
    for (int i = 0; i < CardFields; ++i) {
        // Position 2 is a blank number and must read "0", position 30 is a blank text and must
        // read "<blank>", and position 3 must read "103".
        const QString expected =
            source[i].isNull()
                ? (isNumberPosition(i) ? QStringLiteral("0") : QStringLiteral("<blank>"))
                : source[i].toString();
        QCOMPARE(stored->at(i), expected);
    }
    // The lower grid stands on the new card; the window stays for the next one.
    QVERIFY(form_->isVisible());
    QCOMPARE(table("TableOld")->Fields(0).AsInteger(), 7);
    // The lower table now holds 1 and 7 in number order, so the new card is row 1.
    QCOMPARE(grid("DBGrid2")->currentIndex().row(), 1);
}

void TestTransfer::sameCardTwiceIsRefused()
{
    showForm();
    transferRow(1, {"Yes"});
    QCOMPARE(rowCount("PRESCARD.DB"), 2);
    // The refusal does not end the exchange: Cancel answers the error box, then the usual question
    // still comes and No answers it. The count stays at 2, cards 1 and 8.
    const auto seen = transferRow(1, {"Cancel", "No"});
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).icon, int(QMessageBox::Critical));
    QCOMPARE(seen.at(0).text, TCopyForm::duplicateNumberText());
    QCOMPARE(seen.at(1).text, QStringLiteral("Хотите добавить еще одну запись?!"));
    QCOMPARE(rowCount("PRESCARD.DB"), 2);
    // No closes both tables and the window.
    QVERIFY(!form_->isVisible());
    QVERIFY(!table("TableDop")->Active());
    QVERIFY(!table("TableOld")->Active());

    const QString text = TCopyForm::duplicateNumberText();
    // The expected text has a Latin "e" (0x65) among Cyrillic letters. It is written as a code
    // because the two look alike; retyped in Cyrillic, the comparison would fail.
    QCOMPARE(text, QString(QStringLiteral("Такой табельный номер уже существу") + QChar(0x65) +
                           QStringLiteral("т!")));
}

void TestTransfer::typedNumberThenNoDiscardsIt()
{
    showForm();
    typeNumber(QStringLiteral("555"));
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(table("TableDop")->Fields(0).AsInteger(), 555);
    // Into the grid and out again: the applied number stays.
    grid("DBGrid1")->setFocus();
    QTRY_VERIFY(grid("DBGrid1")->hasFocus());
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(table("TableDop")->Fields(0).AsInteger(), 555);
    // The double-click lands on the row that is already current, so the changed number is not
    // stored by a move to another card. The transfer takes 555 from the unsaved record, and No
    // then closes the tables without keeping it.
    transferRow(0, {"No"});
    const auto stored = storedCard("PRESCARD.DB", 555);
    QVERIFY(stored);
    QCOMPARE(stored->at(13), QStringLiteral("Жуков"));
    // The subsidiary card keeps its own number.
    QVERIFY(storedCard("PERSCARD.DB", 7));
    QVERIFY(!storedCard("PERSCARD.DB", 555));
}

// The counterpart of the discarding tests: moving to another row stores the pending number in the
// subsidiary's table, so 7 becomes 556 there for good.
void TestTransfer::typedNumberStoredWhenAnotherRowIsChosen()
{
    showForm();
    typeNumber(QStringLiteral("556"));
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    clickRow(1);
    QVERIFY(storedCard("PERSCARD.DB", 556));
    QVERIFY(!storedCard("PERSCARD.DB", 7));
    QCOMPARE(child<controls::DataEdit>("TubNumEdit")->text(), QStringLiteral("8"));
    // The changed number moved the first card after the clicked one.
    QCOMPARE(grid("DBGrid1")->currentIndex().row(), 0);
    // Row 0 is now card 8, since the table holds 8 and 556.
    transferRow(0, {"Yes"});
    QVERIFY(storedCard("PRESCARD.DB", 8));
    QVERIFY(!storedCard("PRESCARD.DB", 556));
}

void TestTransfer::typedNumberDroppedWhenTheWindowGoes()
{
    // Transferred under a typed number, Yes, and the program ends: the number goes with the
    // window's tables, as it does when they are closed with OK.
    showForm();
    typeNumber(QStringLiteral("557"));
    QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
    transferRow(0, {"Yes"});
    QVERIFY(storedCard("PRESCARD.DB", 557));
    // Destroys the window without OK or No. The later reset in cleanup then finds an empty
    // pointer, which is harmless.
    form_.reset();
    QVERIFY(storedCard("PERSCARD.DB", 7));
    QVERIFY(!storedCard("PERSCARD.DB", 557));
}

void TestTransfer::typedNumberRefused()
{
    showForm();
    typeNumber(QStringLiteral("12a"));
    // Must exist before the Tab key, because leaving the box is what triggers the conversion and
    // its error message.
    ModalAnswer answer(QStringLiteral("OK"));
    QTest::keyClick(child<controls::DataEdit>("TubNumEdit"), Qt::Key_Tab);
    QTRY_COMPARE(answer.count(), 1);
    QCOMPARE(answer.texts(),
             QStringList{"'12a' is not a valid integer value for field 'NUMBER ID1'"});
    // The focus is back in the box, as the window shows once it is active again.
    QTRY_COMPARE(form_->focusWidget(), child<controls::DataEdit>("TubNumEdit"));
    QCOMPARE(child<controls::DataEdit>("TubNumEdit")->text(), QStringLiteral("12a"));
    QCOMPARE(table("TableDop")->Fields(0).AsInteger(), 7);
}

void TestTransfer::cardWithoutNumberIsRefused_data()
{
    QTest::addColumn<bool>("emptyTable");
    QTest::addRow("subsidiary card without a number") << false;
    QTest::addRow("no subsidiary cards") << true;
}

void TestTransfer::cardWithoutNumberIsRefused()
{
    QFETCH(bool, emptyTable);
    // The form built by init is dropped before the table is rewritten; a new one is built on the
    // changed cards below.
    form_.reset();
    {
        db::Table dop(QStringLiteral("PERSCARD.DB"));
        dop.Open();
        // Deletes the current card until none is left, which removes both cards from init.
        while (!dop.IsEmpty())
            dop.Delete();
    }
    if (!emptyTable)
        addTo("PERSCARD.DB", subsidiaryCard(9, QStringLiteral("Безномерный")));
    form_ = std::make_unique<TCopyForm>();
    controls::withWidgets(form_.get());
    showForm();
    if (!emptyTable) {
        // Card 9 is stored with a number and loses it only here, in the window, by applying an
        // empty box.
        typeNumber(QString());
        QTest::mouseClick(child<QAbstractButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(table("TableDop")->Fields(0).IsNull());
    }
    ModalAnswer answer(QStringLiteral("OK"));
    // With no cards there is no cell to aim at, so the double-click goes to a fixed point inside
    // the grid.
    QTest::mouseDClick(grid("DBGrid1")->viewport(), Qt::LeftButton, {},
                       emptyTable ? QPoint(100, 80) : cellCentre("DBGrid1", 0));
    QTRY_COMPARE(answer.count(), 1);
    // The engine's own refusal, and no question after it.
    QCOMPARE(answer.texts(), QStringList{"Field 'NUMBER ID' must have a value"});
    // The wait above ends at the first box. This pause gives an unwanted question time to appear
    // before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(rowCount("PRESCARD.DB"), 1);
    QVERIFY(form_->isVisible());
}

void TestTransfer::okThenShowOpensAgain()
{
    showForm();
    // Moves off the first card, so the final check for "7" shows that reopening starts from the
    // first card again instead of keeping card 8.
    clickRow(1);
    QTest::mouseClick(child<QAbstractButton>("BitBtn2"), Qt::LeftButton);
    QVERIFY(!form_->isVisible());
    QVERIFY(!table("TableDop")->Active());
    showForm();
    QVERIFY(table("TableDop")->Active());
    QVERIFY(table("TableOld")->Active());
    QCOMPARE(titles("DBGrid1").at(0), QStringLiteral("ТАБЕЛЬНЫЙ НОМЕР"));
    QCOMPARE(titles("DBGrid2").size(), 5);
    QCOMPARE(child<controls::DataEdit>("TubNumEdit")->text(), QStringLiteral("7"));
}

// Return in the box closes the window and its tables. The typed 557 was never applied with
// BitBtn1, and the stored card keeps 7.
void TestTransfer::enterCloses()
{
    showForm();
    typeNumber(QStringLiteral("557"));
    QTest::keyClick(child<controls::DataEdit>("TubNumEdit"), Qt::Key_Return);
    QVERIFY(!form_->isVisible());
    QVERIFY(!table("TableDop")->Active());
    QVERIFY(storedCard("PERSCARD.DB", 7));
    QVERIFY(!storedCard("PERSCARD.DB", 557));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// here, after the class; without it the program does not link.
QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
