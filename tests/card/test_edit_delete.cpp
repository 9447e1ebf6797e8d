// The selection window, which opens a card in the card dialog for editing, and the deletion
// window, driven as a user drives them: clicking rows, typing numbers, pressing buttons and
// answering boxes, with the stored rows read back through cursors of their own.
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/BuiltOnShow.h"
#include "controls/DataGrid.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/Error.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>
#include <optional>

namespace
{

// The statement with which another program deletes the card numbered `number`.
QString deletingCard(int number)
{
    return QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = %1").arg(number);
}

const QString cardTable = QStringLiteral("PRESCARD.DB");
const QString wrongNumber = QStringLiteral("Неверно введен табельный номер");

void storeCard(int number, const QString& name, const QString& phone = QStringLiteral("11-22"))
{
    QVariantList values{
        number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, name, QStringLiteral("Иван Петрович")};
    while (values.size() < 52)
        values << QVariant();
    values[37] = QStringLiteral("паспорт %1").arg(number);
    values[40] = QStringLiteral("адрес %1").arg(number);
    values[41] = phone;
    db::Table writer(cardTable);
    writer.Open();
    writer.InsertRecord(values);
}

std::optional<QStringList> storedCard(int number)
{
    db::Table reader(cardTable);
    reader.Open();
    if (!reader.FindKey(number))
        return std::nullopt;
    QStringList fields;
    for (int i = 0; i < reader.FieldCount(); ++i)
        fields << reader.Fields(i).AsString();
    return fields;
}

QList<int> storedNumbers(const QString& table = cardTable)
{
    db::Table reader(table);
    reader.Open();
    QList<int> numbers;
    for (reader.First(); !reader.Eof(); reader.Next())
        numbers << reader.Fields(0).AsInteger();
    return numbers;
}

QStringList columnTitles(const QTableView* grid)
{
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
}

// Types text key by key into whatever has the focus inside `target`, as a user does.
void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types into the grid's current cell: the first key opens its editor, the rest go there.
QWidget* typeIntoCell(QTableView* grid, const QString& text)
{
    typeText(grid, text.left(1));
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    if (editor)
        typeText(editor, text.mid(1));
    return editor;
}

void show(QWidget* window)
{
    controls::showWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Clicks a cell of a grid, as a user picks a row.
void clickCell(QTableView* grid, int row, int column)
{
    const QModelIndex cell = grid->model()->index(row, column);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
}

} // namespace

class TestEditDelete : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { controls::useProgramFont(); }
    void init();
    void cleanup();

    void selectionWindowShowsFourteenColumns();
    void choosingARowFillsTheNumber();
    void aRowGoneElsewhereIsNotChosen();
    void editRefusesAWrongNumber_data();
    void editRefusesAWrongNumber();
    void editRunsTheCardDialogModally();
    void aShownCardDialogCannotBeMadeModal();
    void closingDropsAChangeNotStored_data();
    void closingDropsAChangeNotStored();
    void aGridChangeIsStoredBeforeEditSearches();

    void deletionWindowShowsSixColumns();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletingTheLastCardGoesToTheOneBefore();
    void deleteTakesOnlyTheChosenCard();
    void deleteRefusesACardStoredAnewUnderItsNumber();
    void aClickOnRowsMovedElsewhereChoosesNothing();
    void deleteOnAnEmptyTable();
    void gridDeleteAsksFirst_data();
    void gridDeleteAsksFirst();
    void exitAndShowAgain();

private:
    template <typename T> T* child(QWidget* window, const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    controls::DataGrid* editGrid() const
    {
        return child<controls::DataGrid>(editForm_.get(), "DBGrid1");
    }
    controls::DataGrid* delGrid() const
    {
        return child<controls::DataGrid>(delForm_.get(), "DBGrid1");
    }
    QLineEdit* numEdit() const { return child<QLineEdit>(editForm_.get(), "NumEdit"); }
    QLineEdit* dialogEdit(const char* name) const { return child<QLineEdit>(dialog_.get(), name); }
    void typeNumber(const QString& number) const
    {
        numEdit()->clear();
        typeText(numEdit(), number);
    }
    void pressEdit() const
    {
        QTest::mouseClick(child<QAbstractButton>(editForm_.get(), "EditBtn"), Qt::LeftButton);
    }
    bool dialogInAddingMode() const
    {
        return dialog_->AddBtn()->isEnabled() && dialog_->CancelBtn()->isEnabled() &&
               !dialog_->EditBtn()->isEnabled();
    }

    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<TOtpuskForm> otpusk_;
    std::unique_ptr<TNasnForm> nasn_;
    std::unique_ptr<TTabbedNotebookDlg1> dialog_;
    std::unique_ptr<TEditForm> editForm_;
    std::unique_ptr<TDelForm> delForm_;
};

void TestEditDelete::init()
{
    alias_ = std::make_unique<TempAlias>();
    storeCard(30, QStringLiteral("Сидоров"));
    storeCard(10, QStringLiteral("Иванов"));
    storeCard(20, QStringLiteral("Петров"));
    otpusk_ = std::make_unique<TOtpuskForm>();
    controls::withWidgets(otpusk_.get());
    nasn_ = std::make_unique<TNasnForm>();
    controls::withWidgets(nasn_.get());
    controls::WindowRef otpuskRef;
    controls::WindowRef nasnRef;
    controls::WindowRef dialogRef;
    otpuskRef.set(otpusk_.get());
    nasnRef.set(nasn_.get());
    delForm_ = std::make_unique<TDelForm>();
    controls::withWidgets(delForm_.get());
    editForm_ = std::make_unique<TEditForm>(dialogRef);
    controls::withWidgets(editForm_.get());
    dialog_ = std::make_unique<TTabbedNotebookDlg1>(otpuskRef, nasnRef);
    controls::withWidgets(dialog_.get());
    dialogRef.set(dialog_.get());
    dialog_->prepareForAdding();
}

void TestEditDelete::cleanup()
{
    closeLeftoverModals();
    editForm_.reset();
    delForm_.reset();
    dialog_.reset();
    nasn_.reset();
    otpusk_.reset();
    alias_.reset();
}

void TestEditDelete::selectionWindowShowsFourteenColumns()
{
    QCOMPARE(editForm_->pos(), QPoint(200, 171));
    QCOMPARE(child<QWidget>(editForm_.get(), "Panel1")->geometry(), QRect(0, 0, 449, 33));
    auto* editBtn = child<QAbstractButton>(editForm_.get(), "EditBtn");
    auto* closeBtn = child<QAbstractButton>(editForm_.get(), "CloseBtn");
    QCOMPARE(editBtn->parentWidget()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(editBtn->geometry(), QRect(13, 6, 20, 20));
    QCOMPARE(closeBtn->geometry(), QRect(38, 6, 20, 20));
    QCOMPARE(editBtn->toolTip(), QStringLiteral("Редактирование"));
    QCOMPARE(closeBtn->toolTip(), QStringLiteral("Выход"));
    QVERIFY(!editBtn->icon().isNull() && !closeBtn->icon().isNull());
    QCOMPARE(editGrid()->geometry(), QRect(0, 38, 321, 136));
    QCOMPARE(child<QLabel>(editForm_.get(), "Label1")->text(), QStringLiteral("Табельный номер"));
    QCOMPARE(numEdit()->geometry(), QRect(346, 74, 96, 23));
    QVERIFY(editForm_->Number().isEmpty());

    const QStringList expected{"Таб. Номер", "GODNOST", "ZVANIE",     "Фамилия", "Имя Отчество",
                               "WHOSWID",    "GROUP",   "KATEGORIYA", "SOSTAV",  "SPECVOIN",
                               "RAIVOENKOM", "UCHET",   "DOPSVED",    "FOTO"};
    QCOMPARE(columnTitles(editGrid()), expected);
    QVERIFY(editGrid()->options().testFlag(controls::DataGrid::Editing));
    // In personnel-number order, the codes shown as numbers.
    QCOMPARE(editGrid()->model()->index(0, 0).data().toString(), QStringLiteral("10"));
    QCOMPARE(editGrid()->model()->index(2, 3).data().toString(), QStringLiteral("Сидоров"));
    QCOMPARE(editGrid()->model()->index(0, 1).data().toString(), QStringLiteral("1"));

    // Closed and shown again: the same columns, on the first card.
    show(editForm_.get());
    clickCell(editGrid(), 2, 0);
    QTest::mouseClick(child<QAbstractButton>(editForm_.get(), "CloseBtn"), Qt::LeftButton);
    QVERIFY(!editForm_->isVisible());
    QVERIFY(!editForm_->Table1()->Active());
    show(editForm_.get());
    QVERIFY(editForm_->Table1()->Active());
    QCOMPARE(columnTitles(editGrid()), expected);
    QCOMPARE(editForm_->Table1()->Fields(0).AsInteger(), 10);
}

void TestEditDelete::choosingARowFillsTheNumber()
{
    show(editForm_.get());
    QVERIFY(numEdit()->text().isEmpty()); // showing the window chooses nothing
    clickCell(editGrid(), 1, 3);
    QCOMPARE(numEdit()->text(), QStringLiteral("20"));
    QTest::keyClick(editGrid(), Qt::Key_Down);
    QCOMPARE(numEdit()->text(), QStringLiteral("30"));
    // Clicking the row that is already current chooses it too.
    typeNumber(QStringLiteral("7"));
    clickCell(editGrid(), 2, 0);
    QCOMPARE(numEdit()->text(), QStringLiteral("30"));
    // Entering a column takes the row's number as the window's own.
    QTest::keyClick(editGrid(), Qt::Key_Right);
    QCOMPARE(editForm_->Number(), QStringLiteral("30"));
}

// The chosen card is deleted by another program while the officer is elsewhere; coming back,
// the grid reads the cards again and stands on the next one, which nobody chose: the number
// stays the chosen one, and Edit says it is wrong instead of opening another employee's card.
void TestEditDelete::aRowGoneElsewhereIsNotChosen()
{
    show(editForm_.get());
    clickCell(editGrid(), 1, 3);
    QCOMPARE(numEdit()->text(), QStringLiteral("20"));
    QVERIFY(editGrid()->hasFocus());
    show(delForm_.get());
    QVERIFY(alias_->writeAsAnotherProgram({deletingCard(20)}));
    show(editForm_.get());
    QTRY_VERIFY(editGrid()->hasFocus());
    QCOMPARE(editForm_->Table1()->Fields(0).AsInteger(), 30);
    QCOMPARE(numEdit()->text(), QStringLiteral("20"));

    ModalAnswer answer(QStringLiteral("&Cancel"));
    pressEdit();
    QCOMPARE(answer.texts(), QStringList{wrongNumber});
    QVERIFY(!dialog_->isVisible());

    // A row the officer moves to is chosen as before.
    show(editForm_.get());
    clickCell(editGrid(), 1, 3);
    QCOMPARE(numEdit()->text(), QStringLiteral("30"));
    QTest::keyClick(editGrid(), Qt::Key_Up);
    QCOMPARE(numEdit()->text(), QStringLiteral("10"));
    QTest::keyClick(editGrid(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(numEdit()->text(), QStringLiteral("30"));
}

void TestEditDelete::editRefusesAWrongNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addRow("no such card") << "15"
                                  << "Error" << wrongNumber;
    QTest::addRow("empty") << ""
                           << "Error" << wrongNumber;
    QTest::addRow("not a whole number")
        << "2o"
        << "Личная карта" << db::Error::notInteger(QStringLiteral("2o"), "NUMBER ID").text();
}

void TestEditDelete::editRefusesAWrongNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, title);
    QFETCH(QString, text);
    show(editForm_.get());
    typeNumber(number);
    ModalAnswer answer(title == QLatin1String("Error") ? QStringLiteral("&Cancel")
                                                       : QStringLiteral("OK"));
    pressEdit();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.seen().at(0).title, title);
    QCOMPARE(answer.seen().at(0).text, text);
    // The card dialog is not touched.
    QVERIFY(!dialog_->isVisible());
    QVERIFY(dialogInAddingMode());
    QVERIFY(dialogEdit("TabNumEdit")->text().isEmpty());
    QCOMPARE(editForm_->Number(), number);
}

void TestEditDelete::editRunsTheCardDialogModally()
{
    show(editForm_.get());
    clickCell(editGrid(), 1, 0);
    QCOMPARE(numEdit()->text(), QStringLiteral("20"));

    bool modal = false;
    QString shownNumber;
    QString shownName;
    bool editMode = false;
    ModalAnswer run([&](QWidget* widget) {
        modal = widget == dialog_.get() && dialog_->isModal();
        shownNumber = dialogEdit("TabNumEdit")->text();
        shownName = dialogEdit("NameEdit")->text();
        editMode = dialog_->EditBtn()->isEnabled() && !dialog_->AddBtn()->isEnabled() &&
                   !dialog_->CancelBtn()->isEnabled();
        dialogEdit("PhonEdit")->clear();
        typeText(dialogEdit("PhonEdit"), QStringLiteral("77-88"));
        QTest::mouseClick(dialog_->EditBtn(), Qt::LeftButton);
        // The user closes the dialog with Esc.
        QTest::keyClick(dialogEdit("NameEdit"), Qt::Key_Escape);
    });
    pressEdit();
    QCOMPARE(run.count(), 1);
    QVERIFY(modal);
    QCOMPARE(shownNumber, QStringLiteral("20"));
    QCOMPARE(shownName, QStringLiteral("Петров"));
    QVERIFY(editMode);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(storedCard(20)->at(41), QStringLiteral("77-88"));
    QCOMPARE(storedCard(20)->at(13), QStringLiteral("Петров"));
    QCOMPARE(storedNumbers(), (QList<int>{10, 20, 30}));

    // The dialog stays in the editing mode until the selection window is closed.
    QVERIFY(!dialogInAddingMode());
    QTest::mouseClick(child<QAbstractButton>(editForm_.get(), "CloseBtn"), Qt::LeftButton);
    QVERIFY(dialogInAddingMode());
    QVERIFY(!editForm_->Table1()->Active());
}

void TestEditDelete::aShownCardDialogCannotBeMadeModal()
{
    // Opened by the main window's Add and not closed.
    show(dialog_.get());
    show(editForm_.get());
    typeNumber(QStringLiteral("30"));
    ModalAnswer report(QStringLiteral("OK"));
    pressEdit();
    QCOMPARE(report.texts(), QStringList{QStringLiteral("Cannot make a visible window modal")});
    QCOMPARE(report.seen().at(0).title, QStringLiteral("Личная карта"));
    // Filled and in the editing mode, it stays shown modeless; its Edit works.
    QVERIFY(dialog_->isVisible());
    QVERIFY(!dialog_->isModal());
    QCOMPARE(dialogEdit("NameEdit")->text(), QStringLiteral("Сидоров"));
    QVERIFY(dialog_->EditBtn()->isEnabled());
    dialogEdit("NameEdit")->clear();
    typeText(dialogEdit("NameEdit"), QStringLiteral("Сидорова"));
    QTest::mouseClick(dialog_->EditBtn(), Qt::LeftButton);
    QCOMPARE(storedCard(30)->at(13), QStringLiteral("Сидорова"));
}

void TestEditDelete::closingDropsAChangeNotStored_data()
{
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<bool>("editorOpen"); // still typing in the cell, or the cell left
    QTest::addRow("Close, typing in the cell") << false << true;
    QTest::addRow("Close, cell done, row not left") << false << false;
    QTest::addRow("close box, typing in the cell") << true << true;
}

void TestEditDelete::closingDropsAChangeNotStored()
{
    QFETCH(bool, byCloseBox);
    QFETCH(bool, editorOpen);
    show(editForm_.get());
    clickCell(editGrid(), 0, 3); // Иванов's name
    QWidget* editor = typeIntoCell(editGrid(), QStringLiteral("Кузнецов"));
    QVERIFY(editor);
    QVERIFY(editGrid()->isEditingCell());
    if (!editorOpen) {
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(editForm_->Table1()->Modified());
        QVERIFY(!editGrid()->isEditingCell());
    }
    ModalAnswer none(QStringLiteral("OK"));
    if (byCloseBox)
        QVERIFY(editForm_->close());
    else
        QTest::mouseClick(child<QAbstractButton>(editForm_.get(), "CloseBtn"), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(none.count(), 0);
    QVERIFY(!editForm_->isVisible());
    QVERIFY(!editForm_->Table1()->Active());
    QCOMPARE(storedCard(10)->at(13), QStringLiteral("Иванов"));
    QVERIFY(dialogInAddingMode());
}

void TestEditDelete::aGridChangeIsStoredBeforeEditSearches()
{
    show(editForm_.get());
    clickCell(editGrid(), 0, 3);
    QWidget* editor = typeIntoCell(editGrid(), QStringLiteral("Кузнецов"));
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(editForm_->Table1()->Modified());
    typeNumber(QStringLiteral("10"));
    ModalAnswer run([&](QWidget* widget) {
        if (widget == dialog_.get())
            QTest::mouseClick(child<QAbstractButton>(dialog_.get(), "ExitBtn"), Qt::LeftButton);
        else
            widget->close();
    });
    pressEdit();
    QCOMPARE(run.count(), 1);
    QCOMPARE(storedCard(10)->at(13), QStringLiteral("Кузнецов"));
    QCOMPARE(dialogEdit("NameEdit")->text(), QStringLiteral("Кузнецов"));
}

void TestEditDelete::deletionWindowShowsSixColumns()
{
    QCOMPARE(delForm_->windowTitle(), QStringLiteral("Удаление записи"));
    auto* button1 = child<QPushButton>(delForm_.get(), "Button1");
    auto* button2 = child<QPushButton>(delForm_.get(), "Button2");
    QCOMPARE(button1->text(), QStringLiteral("Удалить запись"));
    QCOMPARE(button1->geometry(), QRect(6, 6, 193, 27));
    QCOMPARE(button2->text(), QStringLiteral("Выход"));
    QCOMPARE(button2->geometry(), QRect(218, 6, 71, 27));
    QVERIFY(!button1->isDefault() && !button1->autoDefault());
    QVERIFY(!button2->isDefault() && !button2->autoDefault());
    QCOMPARE(delGrid()->geometry(), QRect(0, 51, 449, 231));
    QVERIFY(!delGrid()->options().testFlag(controls::DataGrid::Editing));
    QVERIFY(delGrid()->options().testFlag(controls::DataGrid::ConfirmDelete));

    QCOMPARE(columnTitles(delGrid()),
             (QStringList{"ТАБЕЛЬНЫЙ НОМЕР", "POL", "FACTORY", "ФАМИЛИЯ", "ИМЯ ОТЧЕСТВО", "FOTO"}));
    QCOMPARE(delGrid()->columnWidth(0), delGrid()->columnWidthFor(17));
    QCOMPARE(delGrid()->columnWidth(3), delGrid()->columnWidthFor(20));
    QCOMPARE(delGrid()->columnWidth(4), delGrid()->columnWidthFor(30));
}

void TestEditDelete::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("left");
    QTest::addRow("Yes") << "&Yes" << QList<int>{10, 30};
    QTest::addRow("No") << "&No" << QList<int>{10, 20, 30};
}

void TestEditDelete::deleteAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, left);
    // Card 20 has leave and appointment records; they stay whatever happens to the card.
    {
        db::Table leave(QStringLiteral("OTPUSK.DB"));
        leave.Open();
        leave.InsertRecord({20, 1, QStringLiteral("2 недели")});
        db::Table appointments(QStringLiteral("NASNACH.DB"));
        appointments.Open();
        appointments.InsertRecord({20, QStringLiteral("01.02.1990")});
    }
    show(delForm_.get());
    clickCell(delGrid(), 1, 3);
    ModalAnswer box(answer);
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(box.count(), 1);
    QCOMPARE(box.seen().at(0).title, QStringLiteral("Confirm"));
    QCOMPARE(box.seen().at(0).text, QStringLiteral("Вы уверены, что хотите удалить эту запись?!"));
    QCOMPARE(box.seen().at(0).icon, int(QMessageBox::Question));
    QCOMPARE(storedNumbers(), left);
    QCOMPARE(storedNumbers(QStringLiteral("OTPUSK.DB")), QList<int>{20});
    QCOMPARE(storedNumbers(QStringLiteral("NASNACH.DB")), QList<int>{20});
    // The grid goes on to the next card.
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), left.size() == 2 ? 30 : 20);
    QCOMPARE(delGrid()->currentIndex().row(), 1);
}

void TestEditDelete::deletingTheLastCardGoesToTheOneBefore()
{
    show(delForm_.get());
    clickCell(delGrid(), 2, 0);
    ModalAnswer yes(QStringLiteral("&Yes"));
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(storedNumbers(), (QList<int>{10, 20}));
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 20);
    QCOMPARE(delGrid()->currentIndex().row(), 1);
}

// The chosen card is deleted by another program while the officer is in another window.
// The click on "Удалить запись" that brings the window back also reads the cards again, and
// the grid stands on the next card: that card, which nobody chose, is not deleted.
void TestEditDelete::deleteTakesOnlyTheChosenCard()
{
    show(delForm_.get());
    clickCell(delGrid(), 1, 3);
    QVERIFY(delGrid()->hasFocus());
    show(editForm_.get());
    QVERIFY(alias_->writeAsAnotherProgram({deletingCard(20)}));
    show(delForm_.get());
    QTRY_VERIFY(delGrid()->hasFocus());
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 30);

    ModalAnswer boxes(QStringList{QStringLiteral("&Yes"), QStringLiteral("OK")});
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.seen().at(1).title, QStringLiteral("Личная карта"));
    QCOMPARE(boxes.seen().at(1).text, db::Error::deletedElsewhere().text());
    QCOMPARE(storedNumbers(), (QList<int>{10, 30}));

    // The card now shown is deleted when asked for again.
    ModalAnswer yes(QStringLiteral("&Yes"));
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(yes.count(), 1);
    QCOMPARE(storedNumbers(), QList<int>{10});

    // Gone while the window stayed active, the card is found gone by the deletion itself; the
    // card shown then is the one asked for next.
    storeCard(40, QStringLiteral("Орлов"));
    show(delForm_.get());
    clickCell(delGrid(), 0, 3);
    QVERIFY(alias_->writeAsAnotherProgram({deletingCard(10)}));
    ModalAnswer refused(QStringList{QStringLiteral("&Yes"), QStringLiteral("OK")});
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(refused.texts().value(1), db::Error::deletedElsewhere().text());
    QCOMPARE(storedNumbers(), QList<int>{40});
    ModalAnswer yesAgain(QStringLiteral("&Yes"));
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(yesAgain.count(), 1);
    QCOMPARE(storedNumbers(), QList<int>{});
}

// Another officer replaces the chosen card (their card dialog's Edit: the card removed and
// stored anew under its number) while this officer looks at another window. The card shown
// on coming back has the same number but is not the row that was chosen: it is not deleted
// until it has been shown and asked for again.
void TestEditDelete::deleteRefusesACardStoredAnewUnderItsNumber()
{
    show(delForm_.get());
    clickCell(delGrid(), 0, 3);
    show(editForm_.get());
    QVERIFY(alias_->writeAsAnotherProgram(
        {deletingCard(10),
         QStringLiteral(
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (10, 'Заменён')")}));
    show(delForm_.get());
    QTRY_VERIFY(delGrid()->hasFocus());
    // Read again as a whole, the cards show the new one in the old one's place; told row by
    // row (a server's notices), the next card takes that place first. Neither was chosen.
    const int shown = delForm_->PerTable()->Fields(0).AsInteger();
    QVERIFY2(shown == 10 || shown == 20, qPrintable(QString::number(shown)));
    if (shown == 10)
        QCOMPARE(delForm_->PerTable()->FieldByName(QStringLiteral("NAME")).AsString(),
                 QStringLiteral("Заменён"));

    ModalAnswer boxes(QStringList{QStringLiteral("&Yes"), QStringLiteral("OK")});
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.seen().at(1).text, db::Error::deletedElsewhere().text());
    QCOMPARE(storedNumbers(), (QList<int>{10, 20, 30}));

    ModalAnswer yes(QStringLiteral("&Yes"));
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(yes.count(), 1);
    QCOMPARE(storedNumbers(), (shown == 10 ? QList<int>{20, 30} : QList<int>{10, 30}));
}

// Another program deletes a card above the one the officer then clicks, coming back to the
// window: the focus the click gives the grid reads the cards again, and the rows under the
// pointer move up before the click is handled. The card that came to the clicked place, which
// the officer never saw there, is not chosen: it is neither deleted nor taken as the number.
void TestEditDelete::aClickOnRowsMovedElsewhereChoosesNothing()
{
    storeCard(40, QStringLiteral("Орлов"));
    // Where the third card stands, as the officer saw it.
    const auto thirdRow = [](QTableView* grid) {
        return grid->visualRect(grid->model()->index(2, 0)).center();
    };
    show(delForm_.get());
    QCOMPARE(delGrid()->model()->index(2, 0).data().toString(), QStringLiteral("30"));
    const QPoint third = thirdRow(delGrid());
    show(editForm_.get()); // its grid takes the focus
    QVERIFY(alias_->writeAsAnotherProgram({deletingCard(10)}));
    QTest::mouseClick(delGrid()->viewport(), Qt::LeftButton, {}, third);
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 20); // where it stood, read again
    // The card chosen is gone, and the one shown was not chosen: nothing is deleted.
    ModalAnswer boxes(QStringList{QStringLiteral("&Yes"), QStringLiteral("OK")});
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QCOMPARE(boxes.texts().value(1), db::Error::deletedElsewhere().text());
    QCOMPARE(storedNumbers(), (QList<int>{20, 30, 40}));
    // Once the rows are on the screen, a click chooses the row under it.
    clickCell(delGrid(), 1, 0);
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 30);

    // The window active, its grid without the focus: the focus the click gives the grid reads
    // the cards again before the click is handled.
    storeCard(50, QStringLiteral("Белов")); // rows 20, 30, 40, 50; the grid stands on 30
    QTest::qWait(50);
    QCOMPARE(delGrid()->model()->index(2, 0).data().toString(), QStringLiteral("40"));
    const QPoint forty = thirdRow(delGrid());
    child<QAbstractButton>(delForm_.get(), "Button2")->setFocus();
    QVERIFY(alias_->writeAsAnotherProgram({deletingCard(20)}));
    QTest::mouseClick(delGrid()->viewport(), Qt::LeftButton, {}, forty);
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 30);
}

void TestEditDelete::deleteOnAnEmptyTable()
{
    for (int n : {10, 20, 30}) {
        db::Table t(cardTable);
        t.Open();
        QVERIFY(t.FindKey(n));
        t.Delete();
    }
    show(delForm_.get());
    ModalAnswer answers(QStringLiteral("&Yes"), 2);
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button1"), Qt::LeftButton);
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.seen().at(1).title, QStringLiteral("Личная карта"));
    QCOMPARE(answers.seen().at(1).text, db::Error::emptyDataset().text());
    QVERIFY(delForm_->isVisible());
}

void TestEditDelete::gridDeleteAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("left");
    QTest::addRow("OK") << "OK" << QList<int>{10, 30};
    QTest::addRow("Cancel") << "Cancel" << QList<int>{10, 20, 30};
}

void TestEditDelete::gridDeleteAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, left);
    show(delForm_.get());
    clickCell(delGrid(), 1, 0);
    ModalAnswer box(answer);
    QTest::keyClick(delGrid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(box.count(), 1);
    QCOMPARE(box.seen().at(0).text, QStringLiteral("Delete record?"));
    QCOMPARE(storedNumbers(), left);
}

void TestEditDelete::exitAndShowAgain()
{
    show(delForm_.get());
    clickCell(delGrid(), 2, 0);
    QTest::mouseClick(child<QAbstractButton>(delForm_.get(), "Button2"), Qt::LeftButton);
    QVERIFY(!delForm_->isVisible());
    QVERIFY(!delForm_->PerTable()->Active());
    show(delForm_.get());
    QVERIFY(delForm_->PerTable()->Active());
    QCOMPARE(delForm_->PerTable()->Fields(0).AsInteger(), 10);
    QCOMPARE(columnTitles(delGrid()),
             (QStringList{"ТАБЕЛЬНЫЙ НОМЕР", "POL", "FACTORY", "ФАМИЛИЯ", "ИМЯ ОТЧЕСТВО", "FOTO"}));
    QCOMPARE(delGrid()->columnWidth(0), delGrid()->columnWidthFor(17));

    // Its close box only hides it: the table stays open.
    QVERIFY(delForm_->close());
    QVERIFY(delForm_->PerTable()->Active());
}

QTEST_MAIN(TestEditDelete)
#include "test_edit_delete.moc"
