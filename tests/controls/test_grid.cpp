// The data grid over a real card table: the model under Qt's model tester, columns from the
// display settings, the current row both ways, editing in place, the grid's Insert and
// Ctrl+Del, row notices that keep the view's place, and the bounded row cache.
#include "controls/CursorModel.h"
#include "controls/DataGrid.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using controls::CursorModel;
using controls::DataGrid;
using db::Table;

namespace
{

const QString cards = QStringLiteral("PRESCARD.DB");

QVariantList card(int number, const QString& name = QStringLiteral("Иванов"))
{
    return {number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, name, QStringLiteral("Иван Иванович")};
}

void fill(int count, int step = 10)
{
    auto database = db::Database::forAlias(QStringLiteral("s"));
    Table t(cards);
    t.Open();
    db::Transaction transaction(*database);
    for (int i = 1; i <= count; ++i)
        t.InsertRecord(card(i * step, QStringLiteral("Фамилия%1").arg(i)));
    transaction.commit();
}

QString cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

int numberAt(const QAbstractItemModel& model, int row)
{
    return cell(model, row, 0).toInt();
}

// A grid shown in a window of its own, over its own cursor on the card table; narrow: only
// NUMBER ID, NAME and SURNAME shown (columns 0, 1, 2).
struct Shown {
    Table table{cards};
    QWidget window;
    DataGrid* grid;
    QLineEdit* other; // another control of the window, to leave the grid for

    explicit Shown(bool narrow = true)
    {
        grid = new DataGrid(&window);
        grid->setGeometry(0, 0, 500, 300);
        other = new QLineEdit(&window);
        other->setGeometry(0, 310, 100, 20);
        window.resize(520, 340);
        table.Open();
        for (int i = 0; narrow && i < table.FieldCount(); ++i)
            table.Fields(i).SetVisible(i == 0 || i == 13 || i == 14);
        grid->setDataSource(&table);
        window.show();
        grid->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QPoint cellCentre(int row, int column) const
    {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
};

// Qt's complaints that an item view was handed an editor it no longer holds, caught while the
// object lives; the messages of every other kind go on as before.
class EditorWarnings
{
public:
    EditorWarnings() { previous_ = qInstallMessageHandler(&EditorWarnings::handle); }
    ~EditorWarnings() { qInstallMessageHandler(previous_); }
    static QStringList seen;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(QLatin1String("does not belong to this view")))
            seen << text;
        previous_(type, context, text);
    }
    static QtMessageHandler previous_;
};
QStringList EditorWarnings::seen;
QtMessageHandler EditorWarnings::previous_ = nullptr;

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        closeLeftoverModals();
        alias_.reset();
    }

    void modelPassesTheTesterThroughChanges();
    void columnsFollowDisplaySettings();
    void currentRowBothWays();
    void rowNoticesKeepTheViewsPlace();
    void editInPlaceStoresWhenTheRowIsLeft();
    void refusedValueKeepsTheTypedText();
    void refusedValueWithTheGridsCommands_data();
    void refusedValueWithTheGridsCommands();
    void editorTextTakenBeforeTheGridsCommands_data();
    void editorTextTakenBeforeTheGridsCommands();
    void refusedMoveKeepsTheViewOnTheCursorsRow();
    void storeThatMovesTheLeftRow_data();
    void storeThatMovesTheLeftRow();
    void insertKeyAddsARow();
    void ctrlDelAsksAndDeletes();
    void leavingTheGridDropsAnUntouchedNewRow();
    void eventsTheWindowsHook();
    void columnEnteredOnlyByTheUsersMove_data();
    void columnEnteredOnlyByTheUsersMove();
    void readsOnlyABoundedNumberOfRows();
    void firstRowsPaintedBeforeTheCount_data();
    void firstRowsPaintedBeforeTheCount();
    void rowsWaitForTheFirstShow_data();
    void rowsWaitForTheFirstShow();
    void queryResultIsReadOnly();
    void queryResultReadInSteps_data();
    void queryResultReadInSteps();
    void anotherProgramsRowNoticesKeepTheEditor();
    void editorTextKeptWhenAnotherProgramWrites_data();
    void editorTextKeptWhenAnotherProgramWrites();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestGrid::modelPassesTheTesterThroughChanges()
{
    Table table(cards);
    CursorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataset(&table);
    QCOMPARE(model.rowCount(), 0); // closed
    table.Open();
    QCOMPARE(model.rowCount(), 0); // empty
    QCOMPARE(model.columnCount(), 52);
    table.InsertRecord(card(5));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(numberAt(model, 0), 5);

    Table writer(cards);
    writer.Open();
    for (int n : {1, 9, 3})
        writer.InsertRecord(card(n));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(numberAt(model, 1), 3);
    QVERIFY(writer.FindKey(3));
    writer.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
    writer.Post();
    QCOMPARE(cell(model, 1, 13), QStringLiteral("Петров"));
    // A new key moves the row to its new place.
    writer.FieldByName(QStringLiteral("NUMBER ID")).SetAsString(QStringLiteral("7"));
    writer.Post();
    QList<int> order;
    for (int r = 0; r < model.rowCount(); ++r)
        order << numberAt(model, r);
    QCOMPARE(order, QList<int>({1, 5, 7, 9}));
    writer.Delete();
    QCOMPARE(model.rowCount(), 3);

    // A new row being inserted stands in the model before the current row.
    QVERIFY(table.FindKey(5));
    table.Insert();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(cell(model, 1, 0), QString());
    QCOMPARE(model.currentRow(), 1);
    table.FieldByName(QStringLiteral("NUMBER ID")).SetAsString(QStringLiteral("4"));
    QCOMPARE(cell(model, 1, 0), QStringLiteral("4"));
    table.Post();
    order.clear();
    for (int r = 0; r < model.rowCount(); ++r)
        order << numberAt(model, r);
    QCOMPARE(order, QList<int>({1, 4, 5, 9}));
    table.Insert();
    table.Cancel();
    QCOMPARE(model.rowCount(), 4);

    table.Fields(1).SetVisible(false);
    QCOMPARE(model.columnCount(), 51);
    table.Close();
    QCOMPARE(model.rowCount(), 0);
    table.Open();
    QCOMPARE(model.columnCount(), 52);
    QCOMPARE(model.rowCount(), 4);
}

void TestGrid::columnsFollowDisplaySettings()
{
    fill(3);
    Shown s(false);
    Table& t = s.table;
    auto* header = s.grid->horizontalHeader();
    const auto title = [&](int c) {
        return s.grid->model()->headerData(c, Qt::Horizontal).toString();
    };
    QCOMPARE(title(0), QStringLiteral("NUMBER ID"));
    // The default width comes from the field's size: NAME holds 25 characters.
    QCOMPARE(header->sectionSize(13), s.grid->columnWidthFor(25));

    t.FieldByName(QStringLiteral("NAME")).SetDisplayLabel(QStringLiteral("ФАМИЛИЯ"));
    t.FieldByName(QStringLiteral("NAME")).SetDisplayWidth(20);
    t.FieldByName(QStringLiteral("POL")).SetVisible(false);
    QCOMPARE(s.grid->model()->columnCount(), 51);
    QCOMPARE(title(12), QStringLiteral("ФАМИЛИЯ"));
    QCOMPARE(header->sectionSize(12), s.grid->columnWidthFor(20));
    QVERIFY(s.grid->columnWidthFor(20) > s.grid->columnWidthFor(10));

    // Closing the table drops the settings; the grid shows the defaults again.
    t.Close();
    t.Open();
    QCOMPARE(s.grid->model()->columnCount(), 52);
    QCOMPARE(title(13), QStringLiteral("NAME"));
    QCOMPARE(header->sectionSize(13), s.grid->columnWidthFor(25));
}

void TestGrid::currentRowBothWays()
{
    fill(200);
    Shown s;
    QCOMPARE(s.grid->currentIndex().row(), 0);

    // A click moves the cursor.
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(3, 0));
    QCOMPARE(s.table.Fields(0).AsInteger(), 40);

    // The cursor's moves move the grid, and bring the row into view.
    QVERIFY(s.table.FindKey(1500));
    QCOMPARE(s.grid->currentIndex().row(), 149);
    QVERIFY(s.grid->visualRect(s.grid->currentIndex()).intersects(s.grid->viewport()->rect()));
    s.table.Last();
    QCOMPARE(s.grid->currentIndex().row(), 199);
    s.table.First();
    QCOMPARE(s.grid->currentIndex().row(), 0);

    // Keys: Ctrl+End and Ctrl+Home, a page down, the arrows.
    QTest::keyClick(s.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(s.table.Fields(0).AsInteger(), 2000);
    QCOMPARE(s.grid->currentIndex().row(), 199);
    QTest::keyClick(s.grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(s.table.Fields(0).AsInteger(), 10);
    QTest::keyClick(s.grid, Qt::Key_PageDown);
    const int paged = s.grid->currentIndex().row();
    QVERIFY(paged > 1);
    QCOMPARE(s.table.Fields(0).AsInteger(), (paged + 1) * 10);
    QTest::keyClick(s.grid, Qt::Key_Up);
    QCOMPARE(s.table.Fields(0).AsInteger(), paged * 10);
}

void TestGrid::rowNoticesKeepTheViewsPlace()
{
    fill(300);
    Shown s;
    QVERIFY(s.table.FindKey(2000));
    const int scroll = s.grid->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    QSignalSpy resets(s.grid->model(), &QAbstractItemModel::modelReset);

    // Another window changes, adds and removes single rows: no reset, the view stays.
    Table other(cards);
    other.Open();
    QVERIFY(other.FindKey(2000));
    other.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Петров"));
    other.Post();
    QCOMPARE(cell(*s.grid->model(), 199, 1), QStringLiteral("Петров"));
    other.InsertRecord(card(2005));
    other.InsertRecord(card(2995));
    QVERIFY(other.FindKey(2990));
    other.Delete();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(s.grid->currentIndex().row(), 199);
    QCOMPARE(s.grid->verticalScrollBar()->value(), scroll);
    QCOMPARE(s.table.Fields(0).AsInteger(), 2000);

    // A row inserted before the current one moves the current row down by one, and an editor
    // open on it stays open with what was typed.
    s.grid->setCurrentIndex(s.grid->model()->index(199, 1));
    QTest::keyClick(s.grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("Набрано"));
    other.InsertRecord(card(15));
    QCOMPARE(s.grid->currentIndex().row(), 200);
    QCOMPARE(numberAt(*s.grid->model(), 200), 2000);
    QVERIFY(s.grid->isEditingCell());
    QCOMPARE(editor->text(), QStringLiteral("Набрано"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!s.grid->isEditingCell());

    // Another program's commit reads everything again, laid out around the cursor's row.
    QSignalSpy layouts(s.grid->model(), &QAbstractItemModel::layoutChanged);
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" < 100")}));
    s.table.Resync();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(s.grid->model()->rowCount(), 292);
    QCOMPARE(s.grid->currentIndex().row(), 190);
    QCOMPARE(numberAt(*s.grid->model(), 190), 2000);
}

void TestGrid::editInPlaceStoresWhenTheRowIsLeft()
{
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 1));
    QTest::keyClick(s.grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("Сидоров"));
    QTest::keyClick(editor, Qt::Key_Return); // the editor's text is taken once the key is done
    // A pending change of the cursor's row, shown in the grid, not stored yet.
    QTRY_COMPARE(s.table.state(), db::Dataset::State::Editing);
    QCOMPARE(cell(*s.grid->model(), 1, 1), QStringLiteral("Сидоров"));
    Table check(cards);
    check.Open();
    QVERIFY(check.FindKey(20));
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Фамилия2"));

    // Leaving the row stores it.
    QTest::keyClick(s.grid, Qt::Key_Down);
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.table.Fields(0).AsInteger(), 30);
    QVERIFY(check.FindKey(20));
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Сидоров"));

    // A change the table refuses when the row is left: reported, and the grid stays on the
    // row with the change still pending; Esc drops it.
    s.table.Fields(0).SetAsInteger(10);
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(s.grid, Qt::Key_Up);
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.seen().front().text.startsWith(QStringLiteral("Key violation")));
    }
    QCOMPARE(s.grid->currentIndex().row(), 2);
    QCOMPARE(s.table.state(), db::Dataset::State::Editing);
    QTest::keyClick(s.grid, Qt::Key_Escape);
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.table.Fields(0).AsInteger(), 30);
    QCOMPARE(numberAt(*s.grid->model(), 2), 30);
}

void TestGrid::refusedValueKeepsTheTypedText()
{
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(0, 0));
    QTest::keyClick(s.grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("12a"));
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().front().text,
                 QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'"));
    }
    // The cell is still being edited with the text as typed; nothing changed.
    QVERIFY(s.grid->isEditingCell());
    QCOMPARE(editor->text(), QStringLiteral("12a"));
    QCOMPARE(s.table.Fields(0).AsInteger(), 10);
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);

    // Mended, it is taken.
    editor->setText(QStringLiteral("15"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!s.grid->isEditingCell());
    s.table.Post();
    QVERIFY(s.table.FindKey(15));
}

void TestGrid::refusedValueWithTheGridsCommands_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<bool>("mended"); // else dropped with Esc
    QTest::newRow("a stored row, Esc") << false << false;
    QTest::newRow("the new row, Esc") << true << false;
    QTest::newRow("a stored row, mended") << false << true;
    QTest::newRow("the new row, mended") << true << true;
}

// A refused value is reported once; Enter again, Insert and Ctrl+End leave the cell as typed
// and ask nothing; Esc drops the text, and once mended Insert takes it. Qt is never handed
// an editor the grid let go.
void TestGrid::refusedValueWithTheGridsCommands()
{
    QFETCH(bool, newRow);
    QFETCH(bool, mended);
    fill(3);
    Shown s;
    EditorWarnings::seen.clear();
    const EditorWarnings watch;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 0));
    if (newRow)
        QTest::keyClick(s.grid, Qt::Key_Insert);
    const int rows = s.grid->model()->rowCount();
    QTest::keyClick(s.grid, Qt::Key_1); // typing opens the editor
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("2a"));
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().front().text,
                 QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'"));
    }
    {
        ModalAnswer none(QStringLiteral("OK"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(none.count(), 0);
    }
    QVERIFY(editor);
    QVERIFY(s.grid->isEditingCell());
    QCOMPARE(editor->text(), QStringLiteral("12a"));
    QCOMPARE(s.grid->model()->rowCount(), rows);
    QCOMPARE(s.grid->currentIndex().row(), 1);
    QCOMPARE(s.table.state(),
             newRow ? db::Dataset::State::Inserting : db::Dataset::State::Browsing);

    if (mended) {
        editor->setText(QStringLiteral("15"));
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(!s.grid->isEditingCell());
        QCOMPARE(s.table.state(), db::Dataset::State::Inserting); // the next new row
        Table check(cards);
        check.Open();
        QVERIFY(check.FindKey(15));
        // The stored row took the new number; the new row is stored beside the others.
        QCOMPARE(check.RecordCount(), newRow ? 4 : 3);
        QCOMPARE(check.FindKey(20), newRow);
    } else {
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!s.grid->isEditingCell());
        QCOMPARE(cell(*s.grid->model(), 1, 0), newRow ? QString() : QStringLiteral("20"));
    }
    QTest::qWait(20); // the editor let go is deleted
    QCOMPARE(EditorWarnings::seen, QStringList());
}

void TestGrid::editorTextTakenBeforeTheGridsCommands_data()
{
    QTest::addColumn<bool>("newRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("cursorAt"); // the card the cursor stands on after; 0: the new row
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("stored row, Insert") << false << int(Qt::Key_Insert) << 0 << 0;
    QTest::newRow("stored row, Ctrl+End") << false << int(Qt::Key_End) << ctrl << 30;
    QTest::newRow("stored row, Ctrl+Home") << false << int(Qt::Key_Home) << ctrl << 10;
    QTest::newRow("new row, Insert") << true << int(Qt::Key_Insert) << 0 << 0;
    QTest::newRow("new row, Ctrl+End") << true << int(Qt::Key_End) << ctrl << 0;
    QTest::newRow("new row, Ctrl+Home") << true << int(Qt::Key_Home) << ctrl << 0;
}

// Insert, Ctrl+End and Ctrl+Home typed in a cell editor take its text into the row it was
// typed in first, as Enter would. A new row that cannot be stored (it has no personnel
// number) keeps the text and the grid stays on it; no other card takes the text.
void TestGrid::editorTextTakenBeforeTheGridsCommands()
{
    QFETCH(bool, newRow);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, cursorAt);
    fill(3);
    Shown s;
    EditorWarnings::seen.clear();
    const EditorWarnings watch;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 1));
    if (newRow)
        QTest::keyClick(s.grid, Qt::Key_Insert);
    QTest::keyClick(s.grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("Жуков"));
    {
        ModalAnswer report(QStringLiteral("OK"));
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(50);
        QCOMPARE(report.texts(),
                 newRow ? QStringList{QStringLiteral("Field 'NUMBER ID' must have a value")}
                        : QStringList{});
    }
    QVERIFY(!s.grid->isEditingCell());

    Table check(cards);
    check.Open();
    QVERIFY(check.FindKey(20));
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(),
             newRow ? QStringLiteral("Фамилия2") : QStringLiteral("Жуков"));
    QCOMPARE(check.RecordCount(), 3);
    if (cursorAt == 0) {
        QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
        QCOMPARE(s.grid->currentIndex().row(), 1);
        QCOMPARE(cell(*s.grid->model(), 1, 1), newRow ? QStringLiteral("Жуков") : QString());
    } else {
        QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
        QCOMPARE(s.table.Fields(0).AsInteger(), cursorAt);
    }
    QTest::qWait(20);
    QCOMPARE(EditorWarnings::seen, QStringList());
}

void TestGrid::refusedMoveKeepsTheViewOnTheCursorsRow()
{
    fill(3);
    Shown s;
    // The view's current row, its selection and the cursor all name the same row.
    const auto agree = [&](int row) {
        QCOMPARE(s.grid->currentIndex().row(), row);
        QCOMPARE(s.grid->cursorModel()->currentRow(), row);
        const QModelIndexList selected = s.grid->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().row(), row);
        QCOMPARE(s.grid->model()->headerData(row, Qt::Vertical).toString(),
                 s.table.state() == db::Dataset::State::Editing ? QStringLiteral("I")
                                                                : QStringLiteral("\u25B6"));
    };

    // The last card's key typed over with the first card's: the move up is refused.
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(2, 0));
    QTest::keyClick(s.grid, Qt::Key_F2);
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.grid->isEditingCell());
    QCOMPARE(s.table.state(), db::Dataset::State::Editing);
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(s.grid, Qt::Key_Up);
        QCOMPARE(answer.count(), 1);
        QVERIFY(answer.seen().front().text.startsWith(QStringLiteral("Key violation")));
    }
    QCOMPARE(s.table.state(), db::Dataset::State::Editing);
    agree(2);
    if (QTest::currentTestFailed())
        return;
    // So is a click on another row.
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(0, 1));
        QCOMPARE(answer.count(), 1);
    }
    agree(2);
    if (QTest::currentTestFailed())
        return;

    // Esc drops the change; the grid stays on that row.
    QTest::keyClick(s.grid, Qt::Key_Escape);
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.table.Fields(0).AsInteger(), 30);
    agree(2);
    if (QTest::currentTestFailed())
        return;

    // Ctrl+Del deletes the row shown as current.
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(s.table.RecordCount(), 2);
    QCOMPARE(numberAt(*s.grid->model(), 0), 10);
    QCOMPARE(numberAt(*s.grid->model(), 1), 20);
    agree(1);
}

void TestGrid::storeThatMovesTheLeftRow_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::addRow("click on the next row") << true;
    QTest::addRow("down arrow") << false;
}

// The first card's key typed over with a number after the others': leaving the row stores it
// at the end, and the rows below move up under the cell the user chose. The grid stands on the
// card chosen, and so does its highlight, which the next command acts on.
void TestGrid::storeThatMovesTheLeftRow()
{
    QFETCH(bool, byClick);
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(0, 0));
    QTest::keyClick(s.grid, Qt::Key_F2);
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("35"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.grid->isEditingCell());
    if (byClick)
        QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 1));
    else
        QTest::keyClick(s.grid, Qt::Key_Down);

    QCOMPARE(numberAt(*s.grid->model(), 0), 20);
    QCOMPARE(numberAt(*s.grid->model(), 2), 35);
    QCOMPARE(s.table.Fields(0).AsInteger(), 20);
    QCOMPARE(s.grid->currentIndex().row(), 0);
    const QModelIndexList selected = s.grid->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.front().row(), 0);
}

void TestGrid::insertKeyAddsARow()
{
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 0));
    QTest::keyClick(s.grid, Qt::Key_Insert);
    QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
    QCOMPARE(s.grid->model()->rowCount(), 4);
    QCOMPARE(s.grid->currentIndex().row(), 1);
    QCOMPARE(cell(*s.grid->model(), 1, 0), QString());

    // An empty new row left alone is dropped.
    QTest::keyClick(s.grid, Qt::Key_Down);
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.grid->model()->rowCount(), 3);
    QCOMPARE(s.table.Fields(0).AsInteger(), 20);

    QTest::keyClick(s.grid, Qt::Key_Insert);
    QTest::keyClick(s.grid, Qt::Key_2); // typing opens the editor
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!s.grid->isEditingCell());
    QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
    QTest::keyClick(s.grid, Qt::Key_Up); // leaving the row stores it
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.grid->model()->rowCount(), 4);
    QCOMPARE(numberAt(*s.grid->model(), 2), 25);
    QCOMPARE(s.table.Fields(0).AsInteger(), 10); // the row above the new one
    QCOMPARE(s.grid->currentIndex().row(), 0);
}

void TestGrid::ctrlDelAsksAndDeletes()
{
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(2, 0));
    {
        ModalAnswer answer(QStringLiteral("Cancel"));
        QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().front().title, QStringLiteral("Confirm"));
        QCOMPARE(answer.seen().front().text, QStringLiteral("Delete record?"));
        QCOMPARE(answer.seen().front().buttons, QStringList({"OK", "Cancel"}));
    }
    QCOMPARE(s.table.RecordCount(), 3);
    {
        ModalAnswer answer(QStringLiteral("OK"));
        QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(answer.count(), 1);
    }
    QCOMPARE(s.table.RecordCount(), 2);
    QCOMPARE(s.grid->model()->rowCount(), 2);
    // The last card went: the grid stands on the one before it.
    QCOMPARE(s.table.Fields(0).AsInteger(), 20);
    QCOMPARE(s.grid->currentIndex().row(), 1);

    // Without the confirmation option it deletes at once.
    s.grid->setOptions(s.grid->options() & ~DataGrid::ConfirmDelete);
    QTest::keyClick(s.grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(s.table.RecordCount(), 1);
}

void TestGrid::leavingTheGridDropsAnUntouchedNewRow()
{
    fill(2);
    Shown s;
    QTest::keyClick(s.grid, Qt::Key_Insert);
    QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
    s.other->setFocus();
    QCOMPARE(s.table.state(), db::Dataset::State::Browsing);
    QCOMPARE(s.grid->model()->rowCount(), 2);

    // A typed change stays pending when the grid is left (a search stores it), and so does a
    // new row with something typed into it.
    s.grid->setFocus();
    s.table.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Другой"));
    s.other->setFocus();
    QCOMPARE(s.table.state(), db::Dataset::State::Editing);
    QVERIFY(s.table.FindKey(20));
    QVERIFY(s.table.FindKey(10));
    QCOMPARE(s.table.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Другой"));
    s.grid->setFocus();
    QTest::keyClick(s.grid, Qt::Key_Insert);
    s.table.Fields(0).SetAsInteger(5);
    s.other->setFocus();
    QCOMPARE(s.table.state(), db::Dataset::State::Inserting);

    // Without the option even an untouched new row stays.
    s.table.Cancel();
    s.grid->setOptions(s.grid->options() & ~DataGrid::CancelOnExit);
    s.grid->setFocus();
    QTest::keyClick(s.grid, Qt::Key_Insert);
    s.other->setFocus();
    QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
}

void TestGrid::eventsTheWindowsHook()
{
    fill(3);
    Shown s;
    QSignalSpy rowChanged(s.grid, &DataGrid::currentRowChanged);
    QSignalSpy column(s.grid, &DataGrid::columnEntered);
    QSignalSpy doubleClicked(s.grid, &DataGrid::cellDoubleClicked);

    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 1));
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(column.count(), 1);
    QCOMPARE(column.takeFirst().at(0).toInt(), 13);
    QTest::keyClick(s.grid, Qt::Key_Right);
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(column.takeFirst().at(0).toInt(), 14);
    QVERIFY(s.table.FindKey(30));
    QCOMPARE(rowChanged.count(), 2);
    s.grid->setOptions(s.grid->options() & ~DataGrid::Editing);
    QTest::mouseDClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(0, 0));
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(!s.grid->isEditingCell()); // no editing in this grid
    // Typing neither edits nor searches the rows.
    QTest::keyClick(s.grid, Qt::Key_3);
    QCOMPARE(s.grid->currentIndex().row(), 0);
    QCOMPARE(s.table.Fields(0).AsInteger(), 10);
}

void TestGrid::columnEnteredOnlyByTheUsersMove_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from"); // the current column before
    QTest::addColumn<QString>("act");
    QTest::addColumn<QList<int>>("entered"); // fields of the columns entered
    QTest::addColumn<int>("column");         // the current column after
    // The narrow grid shows NUMBER ID, NAME and SURNAME: fields 0, 13 and 14.
    QTest::newRow("right arrow") << 3 << 0 << "right" << QList<int>{13} << 1;
    QTest::newRow("left arrow") << 3 << 2 << "left" << QList<int>{13} << 1;
    QTest::newRow("down arrow") << 3 << 1 << "down" << QList<int>{} << 1;
    QTest::newRow("Tab") << 3 << 1 << "tab" << QList<int>{14} << 2;
    QTest::newRow("Tab in an editor") << 3 << 0 << "editor tab" << QList<int>{13} << 1;
    QTest::newRow("click in another column") << 3 << 0 << "click 0 2" << QList<int>{14} << 2;
    QTest::newRow("click in another row and column")
        << 3 << 0 << "click 2 1" << QList<int>{13} << 1;
    QTest::newRow("click in the same column") << 3 << 1 << "click 2 1" << QList<int>{} << 1;
    QTest::newRow("first row stored in an empty grid, then a move")
        << 0 << 0 << "first row, right" << QList<int>{13} << 1;
    QTest::newRow("Insert in an empty grid") << 0 << 0 << "insert" << QList<int>{} << 0;
    QTest::newRow("rows read again") << 3 << 1 << "reset" << QList<int>{} << 1;
    QTest::newRow("table opened again") << 3 << 1 << "reopen" << QList<int>{} << 0;
    QTest::newRow("current column hidden") << 3 << 1 << "hide" << QList<int>{} << 0;
}

// Entering a column is the user's move from a cell of one column to a cell of another, by keys
// or the mouse; the grid taking a current cell by itself enters none.
void TestGrid::columnEnteredOnlyByTheUsersMove()
{
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(QString, act);
    QFETCH(QList<int>, entered);
    QFETCH(int, column);
    fill(rows);
    Shown s;
    if (rows > 0)
        s.grid->setCurrentIndex(s.grid->model()->index(0, from));
    QSignalSpy spy(s.grid, &DataGrid::columnEntered);

    const QStringList words = act.split(QLatin1Char(' '));
    if (act == QLatin1String("right")) {
        QTest::keyClick(s.grid, Qt::Key_Right);
    } else if (act == QLatin1String("left")) {
        QTest::keyClick(s.grid, Qt::Key_Left);
    } else if (act == QLatin1String("down")) {
        QTest::keyClick(s.grid, Qt::Key_Down);
    } else if (act == QLatin1String("tab")) {
        QTest::keyClick(s.grid, Qt::Key_Tab);
    } else if (act == QLatin1String("editor tab")) {
        QTest::keyClick(s.grid, Qt::Key_F2);
        QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else if (words.first() == QLatin1String("click")) {
        QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {},
                          s.cellCentre(words.at(1).toInt(), words.at(2).toInt()));
    } else if (act == QLatin1String("first row, right")) {
        Table other(cards);
        other.Open();
        other.InsertRecord(card(10));
        QCOMPARE(s.grid->currentIndex(), s.grid->model()->index(0, 0));
        QCOMPARE(spy.count(), 0);
        QTest::keyClick(s.grid, Qt::Key_Right);
    } else if (act == QLatin1String("insert")) {
        QTest::keyClick(s.grid, Qt::Key_Insert);
        QCOMPARE(s.table.state(), db::Dataset::State::Inserting);
        QCOMPARE(s.grid->currentIndex().row(), 0);
    } else if (act == QLatin1String("reset")) {
        QSignalSpy layouts(s.grid->model(), &QAbstractItemModel::layoutChanged);
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 30")}));
        s.table.Resync();
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(s.grid->model()->rowCount(), 2);
    } else if (act == QLatin1String("reopen")) {
        s.table.Close();
        s.table.Open();
        for (int i = 0; i < s.table.FieldCount(); ++i)
            s.table.Fields(i).SetVisible(i == 0 || i == 13 || i == 14);
    } else if (act == QLatin1String("hide")) {
        s.table.FieldByName(QStringLiteral("NAME")).SetVisible(false);
    } else {
        QFAIL(qPrintable(QStringLiteral("no action ") + act));
    }

    QList<int> fields;
    for (const QList<QVariant>& signal : spy)
        fields << signal.at(0).toInt();
    QCOMPARE(fields, entered);
    QVERIFY(s.grid->currentIndex().isValid());
    QCOMPARE(s.grid->currentIndex().column(), column);
}

void TestGrid::readsOnlyABoundedNumberOfRows()
{
    fill(5000, 1);
    Shown s;
    auto* model = s.grid->cursorModel();
    QCOMPARE(model->rowCount(), 5000);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(s.grid, Qt::Key_PageDown);
    QTest::keyClick(s.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(s.table.Fields(0).AsInteger(), 5000);
    // What a grid of about fifteen rows keeps: its page twice over and two blocks.
    QVERIFY(model->cacheLimit() <= 4 * CursorModel::blockRows);
    QVERIFY(model->cachedRows() <= model->cacheLimit());
    // Rows far from anything read before are read at their place.
    for (int row : {2500, 17, 4999, 1234})
        QCOMPARE(numberAt(*model, row), row + 1);
    QVERIFY(model->cachedRows() <= model->cacheLimit());
}

void TestGrid::queryResultIsReadOnly()
{
    fill(5);
    db::Query query;
    query.SetTable(cards);
    query.SetConditions({{QStringLiteral("NUMBER ID"), db::Condition::Op::Greater, 20}});
    query.Open();
    CursorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataset(&query);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(numberAt(model, 2), 50);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(query.MoveTo(1));
    QCOMPARE(model.currentRow(), 1);
}

void TestGrid::queryResultReadInSteps_data()
{
    QTest::addColumn<QString>("pattern"); // on NAME; empty: no condition
    QTest::addColumn<int>("step");
    QTest::addRow("every card, steps of 4") << QString() << 4;
    QTest::addRow("some cards, none in the first step") << QStringLiteral("%ИЯ1_") << 5;
    QTest::addRow("no card at all") << QStringLiteral("нет такой") << 4;
    QTest::addRow("one step holds the table") << QString() << 100;
}

// A result read in steps shows its first rows at once and grows at its end, step by step, to
// the very rows of a run at once, in the same order.
void TestGrid::queryResultReadInSteps()
{
    QFETCH(QString, pattern);
    QFETCH(int, step);
    fill(25);
    const auto conditions = [&] {
        std::vector<db::Condition> c{{QStringLiteral("NUMBER ID"), db::Condition::Op::Greater, 0}};
        if (!pattern.isEmpty())
            c.push_back({QStringLiteral("NAME"), db::Condition::Op::Like, pattern});
        return c;
    };
    const auto numbers = [](const QAbstractItemModel& model) {
        QList<int> n;
        for (int row = 0; row < model.rowCount(); ++row)
            n << numberAt(model, row);
        return n;
    };
    db::Query whole;
    whole.SetTable(cards);
    whole.SetConditions(conditions());
    whole.Open();
    CursorModel wholeModel;
    wholeModel.setDataset(&whole);

    db::Query query;
    query.SetTable(cards);
    query.SetConditions(conditions());
    query.SetStep(step);
    CursorModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDataset(&query);
    query.Open();
    QVERIFY(model.rowCount() <= step);
    int steps = 1;
    while (!query.AllRead()) {
        const int before = model.rowCount();
        QVERIFY(query.FetchMore());
        QVERIFY(model.rowCount() >= before);
        QCOMPARE(numbers(model).mid(0, before), numbers(wholeModel).mid(0, before));
        ++steps;
    }
    QVERIFY(!query.FetchMore());
    // Each step reads `step` cards; the last one whatever is left after them, maybe none.
    QCOMPARE(steps, 25 / step + 1);
    QCOMPARE(numbers(model), numbers(wholeModel));
    QCOMPARE(query.RecordCount(), whole.RecordCount());
    // The cursor stands on the first row found, once there is one.
    QCOMPARE(query.HasCurrentRow(), whole.RecordCount() > 0);
    if (query.HasCurrentRow())
        QCOMPARE(query.Fields(0).AsInteger(), numbers(wholeModel).first());
}

void TestGrid::firstRowsPaintedBeforeTheCount_data()
{
    QTest::addColumn<QString>("before"); // what happens before the count
    QTest::newRow("nothing") << "";
    QTest::newRow("Ctrl+End") << "end";
    QTest::newRow("a card added far down") << "add";
    QTest::newRow("another program's commit") << "commit";
}

// A grid shown on a table paints the rows of its first block before anything counts the
// table; the count follows the first paint and adds the other rows after them. Whatever comes
// first, the grid stands on the real row and has every row, each once.
void TestGrid::firstRowsPaintedBeforeTheCount()
{
    QFETCH(QString, before);
    fill(300);
    Table table(cards);
    QWidget window;
    window.resize(520, 340);
    auto* grid = new DataGrid(&window);
    grid->setGeometry(0, 0, 500, 300);
    int paints = 0;
    int paintsAtCount = -1;
    struct Painted : QObject {
        int& paints;
        explicit Painted(int& p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } painted(paints);
    grid->viewport()->installEventFilter(&painted);
    const QAbstractItemModel* view = static_cast<QTableView*>(grid)->model();
    connect(view, &QAbstractItemModel::rowsInserted, this, [&] {
        if (paintsAtCount < 0)
            paintsAtCount = paints;
    });
    table.Open();
    grid->setDataSource(&table);
    window.show();
    QCOMPARE(view->rowCount(), CursorModel::blockRows); // nothing counted yet
    QCOMPARE(numberAt(*view, CursorModel::blockRows - 1), CursorModel::blockRows * 10);
    int last = 3000;
    if (before == QLatin1String("end")) {
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid->currentIndex().row(), 299);
        QCOMPARE(view->rowCount(), 300);
    } else if (before == QLatin1String("add")) {
        Table other(cards);
        other.Open();
        other.InsertRecord(card(2995));
    } else if (before == QLatin1String("commit")) {
        QVERIFY(alias_->writeAsAnotherProgram(
            {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 3000")}));
        table.Resync();
        last = 2990;
    } else {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(paintsAtCount >= 0);
        QVERIFY(paintsAtCount > 0);
    }
    const int rows = before == QLatin1String("add")      ? 301
                     : before == QLatin1String("commit") ? 299
                                                         : 300;
    QTRY_COMPARE(view->rowCount(), rows);
    QCOMPARE(grid->verticalScrollBar()->maximum() > 0, true);
    QSet<int> seen;
    for (int row = 0; row < rows; ++row)
        seen.insert(numberAt(*view, row));
    QCOMPARE(seen.size(), rows);
    QVERIFY(!seen.contains(0));
    QCOMPARE(numberAt(*view, rows - 1), last);
    QCOMPARE(numberAt(*view, grid->currentIndex().row()), table.Fields(0).AsInteger());
}

void TestGrid::rowsWaitForTheFirstShow_data()
{
    QTest::addColumn<bool>("show");
    QTest::newRow("shown") << true;
    QTest::newRow("model asked for through the grid") << false;
}

// A grid never shown has its columns but no rows and no current row; from its first show (or
// when its model is asked for through the grid) it has the rows as they are then and stands on
// the cursor's row, moved and changed before.
void TestGrid::rowsWaitForTheFirstShow()
{
    QFETCH(bool, show);
    fill(200);
    Table table(cards);
    QWidget window;
    window.resize(520, 340);
    auto* grid = new DataGrid(&window);
    grid->setGeometry(0, 0, 500, 300);
    QSignalSpy moved(grid, &DataGrid::currentRowChanged);
    table.Open();
    grid->setDataSource(&table);
    table.Last();
    Table other(cards);
    other.Open();
    QVERIFY(other.FindKey(10));
    other.Delete();

    const QAbstractItemModel* view = static_cast<QTableView*>(grid)->model();
    QCOMPARE(view->columnCount(), 52);
    QCOMPARE(view->headerData(0, Qt::Horizontal).toString(), QStringLiteral("NUMBER ID"));
    QCOMPARE(view->rowCount(), 0);
    QVERIFY(!grid->currentIndex().isValid());
    QCOMPARE(moved.count(), 0);

    if (show) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    } else {
        QCOMPARE(grid->cursorModel()->rowCount(), 199);
    }
    QCOMPARE(view->rowCount(), 199);
    QCOMPARE(grid->currentIndex().row(), 198);
    QCOMPARE(numberAt(*view, 198), 2000);
    QCOMPARE(moved.count(), 1);
}

// Another program's writes announced row by row (as a server's notices are): the rows it
// added, changed and removed come, change and go at their places, and the grid stays on its
// card with the open editor and the typed text, without reading every row again.
void TestGrid::anotherProgramsRowNoticesKeepTheEditor()
{
    fill(4); // 10, 20, 30, 40
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(2, 1));
    QTest::keyClick(s.grid, Qt::Key_F2);
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("Жуков"));
    editor->setModified(true);
    // The identities as the other program finds them, on a connection of its own (a cursor
    // of this program would notice its commit first).
    const auto rowidOf = [this](int number) {
        qint64 rowid = -1;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "rowids");
            other.setDatabaseName(alias_->databaseFile());
            other.open();
            QSqlQuery query(other);
            query.exec(QStringLiteral("SELECT rowid FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = %1")
                           .arg(number));
            if (query.next())
                rowid = query.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rowids"));
        return rowid;
    };
    const qint64 gone = rowidOf(10);
    const qint64 changed = rowidOf(40);
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral(
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (5, 'Новиков')"),
         QStringLiteral(
             "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (15, 'Белов')"),
         QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 10"),
         QStringLiteral(
             "UPDATE \"PRESCARD.DB\" SET \"NAME\" = 'Орлов' WHERE \"NUMBER ID\" = 40")}));
    using Change = db::RowChange;
    QSignalSpy resets(s.grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(s.grid->model(), &QAbstractItemModel::layoutChanged);
    auto database = s.table.database();
    database->notifyRowWritten(cards, nullptr, Change{Change::Kind::Inserted, rowidOf(5), {}, 5});
    database->notifyRowWritten(cards, nullptr, Change{Change::Kind::Inserted, rowidOf(15), {}, 15});
    database->notifyRowWritten(cards, nullptr, Change{Change::Kind::Removed, gone, 10, {}});
    database->notifyRowWritten(cards, nullptr, Change{Change::Kind::Changed, changed, 40, 40});

    QCOMPARE(resets.count() + layouts.count(), 0);
    const QAbstractItemModel& model = *s.grid->model();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(numberAt(model, 0), 5);
    QCOMPARE(numberAt(model, 1), 15);
    QCOMPARE(cell(model, 4, 1), QStringLiteral("Орлов"));
    QCOMPARE(s.grid->currentIndex(), model.index(3, 1));
    QCOMPARE(s.table.Fields(0).AsInteger(), 30);
    QVERIFY(s.grid->isEditingCell());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Жуков"));
    QTest::keyClick(editor, Qt::Key_Return);
    s.table.Close();

    Table check(cards);
    check.Open();
    QVERIFY(check.FindKey(30));
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Жуков"));
}

void TestGrid::editorTextKeptWhenAnotherProgramWrites_data()
{
    QTest::addColumn<QString>("written"); // what the other program does
    QTest::addColumn<bool>("next");       // the window's Next, or the grid's own look (focus)
    QTest::addColumn<int>("cursorAt");
    QTest::addColumn<int>("row");          // the view row of the cursor's card afterwards
    QTest::addColumn<bool>("editorStays"); // the editor is still open with the typed text
    QTest::addColumn<QString>("stored20"); // the name stored for card 20 in the end
    const QString otherCard = QStringLiteral("UPDATE \"PRESCARD.DB\" SET \"SURNAME\" = 'Петрович' "
                                             "WHERE \"NUMBER ID\" = 30");
    const QString deleted20 =
        QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 20");
    QTest::newRow("another card changed, Next") << otherCard << true << 30 << 2 << false << "Жуков";
    QTest::newRow("another card changed, rows read again")
        << otherCard << false << 20 << 1 << true << "Жуков";
    QTest::newRow("a card added before it, rows read again")
        << "add 5" << false << 20 << 2 << true << "Жуков";
    QTest::newRow("a card before it deleted, rows read again")
        << "DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 10" << false << 20 << 0 << true
        << "Жуков";
    QTest::newRow("the edited card deleted, Next") << deleted20 << true << 30 << 1 << false << "";
    QTest::newRow("the edited card deleted, rows read again")
        << deleted20 << false << 30 << 1 << false << "";
}

// A text typed into a cell, its editor still open, when another program's write is noticed
// (the navigator's buttons leave the focus in the editor, the grid looks when it is focused):
// the rows are read again around the cursor's card, the editor stays open on it with the
// typed text and the current cell selected, and the text is a change of that card, stored
// with it; a command moving the cursor stores it and goes where it sends the cursor. A card
// the other program deleted takes the text with it.
void TestGrid::editorTextKeptWhenAnotherProgramWrites()
{
    QFETCH(QString, written);
    QFETCH(bool, next);
    QFETCH(int, cursorAt);
    QFETCH(int, row);
    QFETCH(bool, editorStays);
    QFETCH(QString, stored20);
    fill(3);
    Shown s;
    QTest::mouseClick(s.grid->viewport(), Qt::LeftButton, {}, s.cellCentre(1, 1));
    QTest::keyClick(s.grid, Qt::Key_F2);
    QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->setText(QStringLiteral("Жуков"));
    editor->setModified(true); // as typing leaves it
    if (written.startsWith(QLatin1String("add "))) {
        // Another program's own connection to the file stores a card.
        auto engine =
            db::Database::makeEngine(QStringLiteral("s"), db::EngineOptions::Mode::Program);
        engine->connect();
        const db::TableDef* def = db::findTable(cards);
        const db::RowSet rows{cards, def->fields, def->keyField, std::nullopt, false, cards};
        QVariantList values = card(written.mid(4).toInt(), QStringLiteral("Новиков"));
        while (values.size() < static_cast<int>(def->fields.size()))
            values << QVariant();
        engine->begin();
        engine->insertRow(rows, values);
        engine->commit();
    } else {
        QVERIFY(alias_->writeAsAnotherProgram({written}));
    }
    QSignalSpy resets(s.grid->model(), &QAbstractItemModel::modelReset);
    if (next)
        s.table.Next();
    else
        s.table.Resync();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(s.table.Fields(0).AsInteger(), cursorAt);
    QCOMPARE(s.grid->currentIndex().row(), row);
    QCOMPARE(s.grid->currentIndex().column(), 1);
    QCOMPARE(numberAt(*s.grid->model(), row), cursorAt);
    QVERIFY(s.grid->selectionModel()->isSelected(s.grid->currentIndex()));
    QCOMPARE(s.grid->isEditingCell(), editorStays);
    if (editorStays) {
        QVERIFY(editor);
        QCOMPARE(QApplication::focusWidget(), editor.data());
        QCOMPARE(editor->text(), QStringLiteral("Жуков"));
        QTRY_COMPARE(editor->geometry().center(),
                     s.grid->visualRect(s.grid->currentIndex()).center());
    }
    s.table.Close();

    Table check(cards);
    check.Open();
    QCOMPARE(check.FindKey(20) ? check.FieldByName(QStringLiteral("NAME")).AsString() : QString(),
             stored20);
    QVERIFY(check.FindKey(30));
    QCOMPARE(check.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Фамилия3"));
}

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
