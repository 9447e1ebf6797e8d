// The leave window and the appointments window, driven as a user drives them: typing the
// inputs, choosing in the picker, working in the grid and answering the boxes, with every
// stored row read back through a cursor of its own.
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/LookupCombo.h"
#include "controls/MessageBoxes.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/Field.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

namespace
{

// The Delete button and the grid's own way of deleting must both ask with this one text. It is
// compared exactly, punctuation included.
const QString sureToDelete = QStringLiteral("Вы уверены, что хотите удалить эту запись?!");

using Factory = std::function<std::unique_ptr<QWidget>()>;

// Wraps the construction of W in a callable, so the list of windows can be built without creating
// a widget. Each call makes a new window that the caller owns.
template <typename W> Factory make()
{
    return [] { return std::unique_ptr<QWidget>(std::make_unique<W>()); };
}

// One of the two windows as the user meets it.
struct Window {
    // Called only when a test is ready for the window, so rows stored beforehand are there when it
    // opens its tables.
    Factory create;
    QString className;
    QString objectName;
    QString caption;
    QSize size;
    QString table;
    QString lookupTable;
    QString picker;
    // Zero-based position of the picked code among the six stored fields. With 1, a leave row
    // reads number, code, period and so on; with 3, the code follows the number, the date and the
    // department.
    int codeField;
    // Label texts with the controls they stand before, top to bottom.
    QList<QPair<QString, QString>> lines;
    // Object names in Tab order. The first one is given the focus directly, and each later one has
    // to be reached by a single Tab.
    QStringList focusOrder;
    QStringList titles;
    // Display widths in field order, parallel to titles.
    QList<int> widths;
    // The position in this list is the button index press() takes: 0, 1 or 2. captions runs
    // parallel to it.
    QStringList buttons; // Add, Delete, Exit
    QStringList captions;
    QString gridDelete; // "column": moving to another column deletes; "double-click"
};

// Both windows with all that is expected of them. The tests loop over this list instead of naming
// controls themselves, so a renamed control or a changed caption is corrected here.
const QList<Window>& windows()
{
    // Static, because windowNamed() hands out references to the elements and current_ keeps a
    // pointer to one for the length of a test.
    static const QList<Window> all = {
        {make<TOtpuskForm>(),
         "TOtpuskForm",
         "OtpuskForm",
         "ОТПУСК",
         QSize(525, 424),
         "OTPUSK.DB",
         "VID.DB",
         "DBLookupCombo1",
         1,
         {{"Табельный номер ", "NumEdit"},
          {"Вид отпуска   ", "DBLookupCombo1"},
          {"За  какой период  ", "PeriodEdit"},
          {"Дата начала отпуска  ", "DataNEdit"},
          {"Дата окончания отпуска", "DataOEdit"},
          {"Основание  ", "OsnovanieEdit"}},
         {"NumEdit", "PeriodEdit", "DataNEdit", "DataOEdit", "OsnovanieEdit", "DBLookupCombo1",
          "DBGrid1", "AddBtn", "DelBtn", "CloseBtn"},
         {"ТАБЕЛЬНЫЙ НОМЕР", "ВИД", "ПЕРИОД", "ДАТА НАЧАЛА ОТПУСКА", "ДАТА ОКОНЧАНИЯ ОТПУСКА",
          "ОСНОВАНИЕ"},
         {17, 4, 10, 20, 20, 30},
         {"AddBtn", "DelBtn", "CloseBtn"},
         {"Запись", "Удаление", "Выход"},
         "column"},
        {make<TNasnForm>(),
         "TNasnForm",
         "NasnForm",
         "НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ",
         QSize(535, 437),
         "NASNACH.DB",
         "POST.DB",
         "ProfLookupCombo",
         3,
         {{"Табельный номер", "TabEdit"},
          {"Дата  ", "DataEdit"},
          {"Цех, отдел, участок  ", "OtdelEdit"},
          {"Профессия, должность", "ProfLookupCombo"},
          {"Тарифный разряд, оклад", "TarifEdit"},
          {"Основание", "OsnovanieEdit"}},
         {"DBGrid1", "TabEdit", "DataEdit", "OtdelEdit", "TarifEdit", "OsnovanieEdit",
          "ProfLookupCombo", "BitBtn1", "BitBtn2", "BitBtn3"},
         {"ТАБЕЛЬНЫЙ НОМЕР", "ДАТА", "ОТДЕЛ, ЦЕХ, УЧАСТОК", "ПРОФЕССИЯ", "ТАРИФНЫЙ РАЗРЯД, ОКЛАД",
          "ОСНОВАНИЕ"},
         {17, 10, 30, 30, 22, 30},
         {"BitBtn1", "BitBtn2", "BitBtn3"},
         {"Записать", "Удалить", "Выход"},
         "double-click"},
    };
    return all;
}

// Data rows carry only the class name, and each test turns it back into the description here. An
// unknown name ends the whole run through qFatal, which is why no return follows the loop.
const Window& windowNamed(const QString& className)
{
    for (const Window& w : windows()) {
        if (w.className == className)
            return w;
    }
    qFatal("no window %s", qPrintable(className));
}

// Every stored row as its six fields' texts, in the table's order.
QList<QStringList> storedRows(const QString& table)
{
    // A cursor opened for this call sees what is really stored, whatever row the window's own
    // cursor stands on or is still editing. An empty table gives an empty list, and a null field
    // is expected to read as an empty text.
    db::Table reader(table);
    reader.Open();
    QList<QStringList> rows;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        QStringList row;
        for (int i = 0; i < reader.FieldCount(); ++i)
            row << reader.Fields(i).AsString();
        rows << row;
    }
    return rows;
}

// Writes through a cursor other than the window's. Called before open(), it prepares the rows the
// window starts with; called afterwards, it acts as a change made elsewhere.
void store(const QString& table, const QVariantList& values)
{
    db::Table writer(table);
    writer.Open();
    writer.InsertRecord(values);
}

// A history row of the window's table whose code is `code` (blank: null) and whose
// personnel number is `number`.
QVariantList historyRow(const Window& w, const QString& number, const QVariant& code)
{
    // All fields start as empty texts and the code then overwrites its own position. Number 100
    // with code 9 gives 100, 9 and four blanks for the leave window, but 100, two blanks, 9 and
    // two blanks for the appointments window.
    QVariantList row{number, QString(), QString(), QString(), QString(), QString()};
    row[w.codeField] = code;
    return row;
}

// The counterpart of historyRow() as storedRows() reads it back: all texts, with a blank code
// written as an empty string.
QStringList expectedRow(const Window& w, const QString& number, const QString& code)
{
    QStringList row{number, QString(), QString(), QString(), QString(), QString()};
    row[w.codeField] = code;
    return row;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so no window or stored row passes from
// one to the next. A test either calls open() at once, or sets current_ first, stores rows and
// then opens the window on them.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window_data();
    void window();
    void addStoresInputsInFieldOrder_data();
    void addStoresInputsInFieldOrder();
    void storedCode_data();
    void storedCode();
    void addWithEmptyInputs_data();
    void addWithEmptyInputs();
    void numberNotInteger_data();
    void numberNotInteger();
    void deleteByButton_data();
    void deleteByButton();
    void enterOnAFocusedButton_data();
    void enterOnAFocusedButton();
    void deleteFromGrid_data();
    void deleteFromGrid();
    void leaveGridAsksOnlyForTheUsersMove_data();
    void leaveGridAsksOnlyForTheUsersMove();
    void deleteOnEmptyTable_data();
    void deleteOnEmptyTable();
    void gridEditsInPlace_data();
    void gridEditsInPlace();
    void exitLeavesTablesOpen_data();
    void exitLeavesTablesOpen();
    void takesInputWhileCardDialogRunsModally_data();
    void takesInputWhileCardDialogRunsModally();

private:
    void open(const Window& w);
    template <typename T> T* child(const QString& name) const;
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    controls::LookupCombo* picker() const { return child<controls::LookupCombo>(current_->picker); }
    db::Table* history() const;
    void type(const QString& editName, const QString& text) const;
    // Fills the five inputs with "<name>-text", the number input with `number`.
    void fillInputs(const QString& number) const;
    QList<ModalAnswer::Seen> press(int button, const QString& answer = QStringLiteral("OK")) const;
    void fillLookup() const;

    // Declared before the windows, so that implicit destruction, like cleanup(), takes it after
    // them.
    std::unique_ptr<TempAlias> alias_;
    // A second visible top-level window, which can take the activation away from the window under
    // test.
    std::unique_ptr<QWidget> mainWindow_;
    std::unique_ptr<QWidget> window_;
    // Points into windows(). The helpers below read it, fillLookup() included, so a test that
    // stores entries before open() has to set it by hand.
    const Window* current_ = nullptr;
};

void TestHistory::initTestCase()
{
    controls::useProgramFont();
}

void TestHistory::init()
{
    // The tests compare complete lists of stored rows, so each data row needs a fresh alias with
    // nothing left from the one before.
    alias_ = std::make_unique<TempAlias>();
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->show();
}

void TestHistory::cleanup()
{
    // A failed test can leave a box open, so boxes go first. The window goes before the alias
    // because its tables stay active even after Exit, and they must be gone before what they are
    // opened on.
    closeLeftoverModals();
    window_.reset();
    mainWindow_.reset();
    current_ = nullptr;
    alias_.reset();
}

void TestHistory::open(const Window& w)
{
    current_ = &w;
    window_ = w.create();
    controls::showWindow(window_.get());
    // Key presses and focus checks need an active window. Going on before the activation arrives
    // would make them depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// Searches the whole widget tree by object name and type. A missing control ends the run with both
// names in the message, so callers use the result without checking it.
template <typename T> T* TestHistory::child(const QString& name) const
{
    T* found = window_->findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s", qPrintable(current_->className), qPrintable(name));
    return found;
}

db::Table* TestHistory::history() const
{
    // Matches by table name, because the window can hold other cursors, such as one for the
    // picker's table. The result is the window's own cursor: moving it changes the row that Delete
    // works on.
    for (db::Table* t : window_->findChildren<db::Table*>()) {
        if (t->TableName() == current_->table)
            return t;
    }
    qFatal("no cursor on %s", qPrintable(current_->table));
}

void TestHistory::type(const QString& editName, const QString& text) const
{
    QLineEdit* target = edit(editName);
    target->setFocus();
    // Each character is sent as the text of a key event without a key code. This allows Cyrillic
    // input, such as the word typed in exitLeavesTablesOpen(), which has no matching Qt key.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TestHistory::fillInputs(const QString& number) const
{
    for (int i = 0; i < current_->lines.size(); ++i) {
        const QString& control = current_->lines.at(i).second;
        if (control == current_->picker)
            continue;
        // Every text names its own input, so two fields stored in each other's place would show
        // up. Only the first input gets the number, since its field takes integers.
        type(control, i == 0 ? number : control + QStringLiteral("-text"));
    }
}

QList<ModalAnswer::Seen> TestHistory::press(int button, const QString& answer) const
{
    // The answerer must exist before the click: a modal box opened by the click holds mouseClick()
    // until somebody closes it.
    ModalAnswer answering(answer);
    QTest::mouseClick(child<QAbstractButton>(current_->buttons.at(button)), Qt::LeftButton);
    // Runs the event loop a little longer while the answerer is still alive, so a box raised by a
    // queued event is caught too. An empty result means that no box appeared.
    QTest::qWait(20);
    return answering.seen();
}

// Entries 1 to 3 of the picker's table.
void TestHistory::fillLookup() const
{
    // Number 2 gets the text "запись 2", so a test can tell the shown text and the stored code
    // apart and still match them.
    for (int number : {1, 2, 3})
        store(current_->lookupTable, {number, QStringLiteral("запись %1").arg(number)});
}

void TestHistory::window_data()
{
    QTest::addColumn<QString>("window");
    // One data row per window. Most other data functions call this one and so run their test for
    // both windows.
    for (const Window& w : windows())
        QTest::newRow(qPrintable(w.className)) << w.className;
}

void TestHistory::window()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    open(w);
    QCOMPARE(QString::fromLatin1(window_->metaObject()->className()), w.className);
    QCOMPARE(window_->objectName(), w.objectName);
    QCOMPARE(window_->windowTitle(), w.caption);
    QCOMPARE(window_->frameGeometry().size(), w.size); // the outer size, frame included
    QVERIFY(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // Each label stands on the line of its control, left of it.
    for (const auto& [text, control] : w.lines) {
        QLabel* label = nullptr;
        for (QLabel* l : window_->findChildren<QLabel*>()) {
            // The text has to match in full, including the trailing spaces some labels have.
            if (l->text() == text)
                label = l;
        }
        QVERIFY2(label, qPrintable(text));
        QWidget* target = child<QWidget>(control);
        QCOMPARE(label->buddy(), target);
        QVERIFY(label->geometry().right() < target->x());
        // The centres may differ by up to 7 pixels, which leaves room for label and input heights
        // that are not the same.
        QVERIFY(qAbs(label->geometry().center().y() - target->geometry().center().y()) < 8);
    }

    // Tab goes through the controls in the window's focus order.
    child<QWidget>(w.focusOrder.first())->setFocus();
    for (int i = 1; i < w.focusOrder.size(); ++i) {
        // The key goes to whatever has the focus now, so a wrong step shows at once in the next
        // comparison. No rows are stored here, and Tab is expected to leave the empty grid; in a
        // filled one it moves to another cell.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), w.focusOrder.at(i));
    }

    for (int i = 0; i < w.buttons.size(); ++i) {
        auto* button = child<QPushButton>(w.buttons.at(i));
        QCOMPARE(button->text(), w.captions.at(i));
        QVERIFY(!button->icon().isNull());
        // Only Add is the default button, which is what lets Enter in an input add a row.
        QCOMPARE(button->isDefault(), i == 0);
    }

    db::Table* table = history();
    QVERIFY(table->Active());
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(table->Fields(i).DisplayLabel(), w.titles.at(i));
        QCOMPARE(table->Fields(i).DisplayWidth(), w.widths.at(i));
    }
}

void TestHistory::addStoresInputsInFieldOrder_data()
{
    window_data();
}

// Add hands the five texts as typed and the picked code to the table in field order, empties
// the inputs and keeps the picked entry for the next row, which Enter adds too.
void TestHistory::addStoresInputsInFieldOrder()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    open(w);
    // The entries are stored after the window has opened, so this also checks that the picker
    // finds entries it could not have read at opening. With nothing picked yet, the first Down
    // takes entry 1 and the second entry 2.
    fillLookup();
    QTest::keyClick(picker(), Qt::Key_Down);
    QTest::keyClick(picker(), Qt::Key_Down);
    QCOMPARE(picker()->currentText(), QStringLiteral("запись 2"));

    fillInputs(QStringLiteral("15"));
    QVERIFY(press(0).isEmpty());
    QStringList inFieldOrder;
    // The fields follow the inputs' order except that the code has its own position.
    for (const auto& [text, control] : w.lines) {
        if (control != w.picker)
            inFieldOrder << control + QStringLiteral("-text");
    }
    inFieldOrder[0] = QStringLiteral("15");
    // The list holds the five input texts at this point, and the code is slipped in at its field.
    // The leave row becomes 15, 2, PeriodEdit-text, DataNEdit-text, DataOEdit-text,
    // OsnovanieEdit-text; in the appointments row the 2 comes fourth.
    inFieldOrder.insert(w.codeField, QStringLiteral("2"));
    QCOMPARE(storedRows(w.table), QList<QStringList>{inFieldOrder});
    for (const auto& [text, control] : w.lines) {
        if (control != w.picker)
            QVERIFY2(edit(control)->text().isEmpty(), qPrintable(control));
    }
    // The grid stands on the new row and the picker shows its entry.
    QCOMPARE(history()->Fields(0).AsString(), QStringLiteral("15"));
    QCOMPARE(picker()->currentText(), QStringLiteral("запись 2"));

    type(w.lines.first().second, QStringLiteral("16"));
    // Only the number was typed this time. Code 2 in the second row therefore proves that the
    // picker kept its entry, and the four blanks that the inputs were emptied.
    QTest::keyClick(edit(w.lines.first().second), Qt::Key_Return);
    const QList<QStringList> rows = storedRows(w.table);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.last(), expectedRow(w, QStringLiteral("16"), QStringLiteral("2")));
}

void TestHistory::storedCode_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("entries");     // the reference table has entries 1 to 3
    QTest::addColumn<QVariant>("rowCode"); // the code of the row the grid stands on; none: no row
    QTest::addColumn<int>("picked");       // entries chosen by Down presses, 0: untouched
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    for (const Window& w : windows()) {
        // Starts a data row with the window's name already filled in and returns it, so each case
        // below adds only the remaining five values.
        const auto row = [&w](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", qPrintable(w.className), name) << w.className;
        };
        // The grid stands on a row with code 1, so the picker starts at entry 1 and one Down moves
        // it to entry 2. The picked entry wins over the row's code.
        row("entry picked") << true << QVariant(1) << 1 << "запись 2"
                            << "2";
        row("the grid row's entry") << true << QVariant(2) << 0 << "запись 2"
                                    << "2";
        // A code no entry has, a blank code, an empty reference table and a table without
        // rows show nothing, and what shows nothing stores a blank code.
        row("the grid row's code has no entry") << true << QVariant(9) << 0 << ""
                                                << "";
        // A typed but null value is still a valid QVariant, so a row with a blank code is stored.
        // The plain QVariant() of the last case is invalid and stores no row at all.
        row("the grid row's code is blank")
            << true << QVariant(QMetaType(QMetaType::Int)) << 0 << ""
            << "";
        row("no entries") << false << QVariant(2) << 0 << ""
                          << "";
        row("no rows") << true << QVariant() << 0 << ""
                       << "";
    }
}

// What the picker shows for the grid's current row, and the code Add stores for it.
void TestHistory::storedCode()
{
    QFETCH(QString, window);
    QFETCH(bool, entries);
    QFETCH(QVariant, rowCode);
    QFETCH(int, picked);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    const Window& w = windowNamed(window);
    // Set before open(), because fillLookup() needs it and the rows must be there when the window
    // opens and the picker follows the grid's row.
    current_ = &w;
    if (entries)
        fillLookup();
    if (rowCode.isValid())
        store(w.table, historyRow(w, QStringLiteral("100"), rowCode));
    open(w);
    for (int i = 0; i < picked; ++i)
        QTest::keyClick(picker(), Qt::Key_Down);
    QCOMPARE(picker()->currentText(), shown);

    type(w.lines.first().second, QStringLiteral("200"));
    // value(0) gives an empty entry when no box appeared. If one did, the failed comparison prints
    // its text.
    QCOMPARE(press(0).value(0).text, QString());
    const QList<QStringList> rows = storedRows(w.table);
    // Rows are kept in number order, so 200 comes after the prepared row 100 and is last in either
    // case.
    QCOMPARE(rows.last(), expectedRow(w, QStringLiteral("200"), stored));
}

void TestHistory::addWithEmptyInputs_data()
{
    window_data();
}

// Nothing is checked: a row whose only filled field is the code is stored, twice if asked.
void TestHistory::addWithEmptyInputs()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    current_ = &w;
    fillLookup();
    open(w);
    QTest::keyClick(picker(), Qt::Key_Down);
    QVERIFY(press(0).isEmpty());
    QVERIFY(press(0).isEmpty());
    const QStringList onlyCode = expectedRow(w, QString(), QStringLiteral("1"));
    // Both rows carry code 1 although it was picked once, because adding leaves the picker as it
    // is. Two identical rows may stand side by side.
    QCOMPARE(storedRows(w.table), (QList<QStringList>{onlyCode, onlyCode}));
}

void TestHistory::numberNotInteger_data()
{
    window_data();
}

// The table refuses the number; the inputs keep their text.
void TestHistory::numberNotInteger()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    open(w);
    fillInputs(QStringLiteral("12a"));
    const QList<ModalAnswer::Seen> seen = press(0);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().title, controls::applicationTitle());
    // The message comes from the integer check on the number field, the only input whose text is
    // restricted here.
    QCOMPARE(seen.first().text,
             QStringLiteral("'12a' is not a valid integer value for field 'NUM'"));
    QVERIFY(storedRows(w.table).isEmpty());
    // The inputs may be emptied only after the row has been stored, or a refused row would cost
    // the user everything typed. The first and the last input stand for all of them.
    QCOMPARE(edit(w.lines.first().second)->text(), QStringLiteral("12a"));
    QCOMPARE(edit(w.lines.last().second)->text(), w.lines.last().second + QStringLiteral("-text"));
}

void TestHistory::deleteByButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("left");
    for (const Window& w : windows()) {
        // The cursor will stand on row 2, so Yes leaves 1 and 3, while No leaves all three.
        QTest::addRow("%s: yes", qPrintable(w.className))
            << w.className << "&Yes" << QStringList{"1", "3"};
        QTest::addRow("%s: no", qPrintable(w.className))
            << w.className << "&No" << QStringList{"1", "2", "3"};
    }
}

void TestHistory::deleteByButton()
{
    QFETCH(QString, window);
    QFETCH(QString, answer);
    QFETCH(QStringList, left);
    const Window& w = windowNamed(window);
    current_ = &w;
    for (const char* number : {"1", "2", "3"})
        store(w.table, historyRow(w, QString::fromLatin1(number), QVariant()));
    open(w);
    history()->First();
    // Moves the window's own cursor to the middle row. Deleting the first or the last row by
    // mistake would then leave different numbers.
    history()->Next();
    const QList<ModalAnswer::Seen> seen = press(1, answer);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().text, sureToDelete);
    QCOMPARE(seen.first().title, QStringLiteral("Confirm"));
    QStringList numbers;
    for (const QStringList& row : storedRows(w.table))
        numbers << row.first();
    QCOMPARE(numbers, left);
}

void TestHistory::enterOnAFocusedButton_data()
{
    window_data();
}

// Enter on the focused Delete or Exit button presses that button, not the default Add.
void TestHistory::enterOnAFocusedButton()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    current_ = &w;
    store(w.table, historyRow(w, QStringLiteral("1"), QVariant()));
    open(w);
    // With a number waiting in the input, an Enter that reached the default Add button would store
    // a row 2 and show up in the comparisons below.
    type(w.lines.first().second, QStringLiteral("2"));

    auto* deleteButton = child<QPushButton>(w.buttons.at(1));
    deleteButton->setFocus();
    {
        ModalAnswer answering(QStringLiteral("No"));
        QTest::keyClick(deleteButton, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(answering.seen().size(), 1);
        QCOMPARE(answering.seen().first().text, sureToDelete);
    }
    // Row 1 is still there, so No was respected, and there is no row 2, so Add was not pressed.
    QCOMPARE(storedRows(w.table), QList<QStringList>{expectedRow(w, "1", "")});

    auto* exitButton = child<QPushButton>(w.buttons.at(2));
    exitButton->setFocus();
    QTest::keyClick(exitButton, Qt::Key_Return);
    QVERIFY(!window_->isVisible());
    QCOMPARE(storedRows(w.table), QList<QStringList>{expectedRow(w, "1", "")});
    // Exit only hides the window, so its inputs can still be read. The text would be gone if Add
    // had run, since adding empties the inputs.
    QCOMPARE(edit(w.lines.first().second)->text(), QStringLiteral("2"));
}

void TestHistory::deleteFromGrid_data()
{
    window_data();
}

// The leave window asks when the user moves to a cell of another column, the appointments
// window on a double-click; a move within the column asks nothing.
void TestHistory::deleteFromGrid()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    current_ = &w;
    for (const char* number : {"1", "2", "3"})
        store(w.table, historyRow(w, QString::fromLatin1(number), QVariant()));
    open(w);
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    // Gives the cell's centre in viewport coordinates, which is why the clicks go to the viewport
    // and not to the grid. It is worked out anew on each call, so it follows any scrolling.
    const auto cell = [grid](int row, int column) {
        return grid->visualRect(grid->model()->index(row, column)).center();
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0, 0));
    {
        ModalAnswer none(QStringLiteral("&No"));
        // Goes from row 0 to row 1 within column 0. Neither window may ask here, and the next
        // check shows that the window's cursor followed the click to row 2.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 0));
        QTest::qWait(20);
        QCOMPARE(none.count(), 0);
    }
    QCOMPARE(history()->Fields(0).AsString(), QStringLiteral("2"));

    ModalAnswer no(QStringLiteral("&No"));
    // The leave window has to be moved to column 2 to ask. The appointments window is
    // double-clicked in the cell it already stands on.
    if (w.gridDelete == QLatin1String("column"))
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 2));
    else
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 0));
    // The question may come from an event handled after the click has returned, so the count is
    // polled instead of being read once.
    QTRY_COMPARE(no.count(), 1);
    QCOMPARE(no.seen().first().text, sureToDelete);
    QCOMPARE(storedRows(w.table).size(), 3);

    // The window system gives the activation back once the box is closed.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    ModalAnswer yes(QStringLiteral("&Yes"));
    // After the refused question the leave grid stands in column 2, so going back to column 0 is
    // again a change of column and asks a second time.
    if (w.gridDelete == QLatin1String("column"))
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 0));
    else
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(1, 0));
    QTRY_COMPARE(yes.count(), 1);
    QStringList numbers;
    for (const QStringList& row : storedRows(w.table))
        numbers << row.first();
    QCOMPARE(numbers, (QStringList{"1", "3"}));
}

void TestHistory::leaveGridAsksOnlyForTheUsersMove_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("asks");
    // A right arrow or Tab changes the column and asks; a down arrow changes only the row and does
    // not. The last two cases start without rows, so the current cell first comes into being while
    // the grid has the focus.
    QTest::newRow("right arrow") << 2 << "right" << true;
    QTest::newRow("Tab") << 2 << "tab" << true;
    QTest::newRow("down arrow") << 2 << "down" << false;
    QTest::newRow("Insert in the empty grid") << 0 << "insert" << false;
    QTest::newRow("first row stored elsewhere while the grid has the focus")
        << 0 << "stored elsewhere" << false;
}

// In the leave window, with the focus in the grid: a move by keys to a cell of another column
// asks to delete the current row; the grid's first row appearing does not.
void TestHistory::leaveGridAsksOnlyForTheUsersMove()
{
    QFETCH(int, rows);
    QFETCH(QString, act);
    QFETCH(bool, asks);
    const Window& w = windowNamed(QStringLiteral("TOtpuskForm"));
    current_ = &w;
    for (int i = 1; i <= rows; ++i)
        store(w.table, historyRow(w, QString::number(i), QVariant()));
    open(w);
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QVERIFY(grid->hasFocus());

    // Answering No keeps the row count unchanged, so the last check can expect the prepared rows
    // even where the question came up.
    ModalAnswer no(QStringLiteral("&No"));
    if (act == QLatin1String("right"))
        QTest::keyClick(grid, Qt::Key_Right);
    else if (act == QLatin1String("tab"))
        QTest::keyClick(grid, Qt::Key_Tab);
    else if (act == QLatin1String("down"))
        QTest::keyClick(grid, Qt::Key_Down);
    else if (act == QLatin1String("insert"))
        QTest::keyClick(grid, Qt::Key_Insert);
    else if (act == QLatin1String("stored elsewhere"))
        store(w.table, historyRow(w, QStringLiteral("7"), QVariant()));
    else
        QFAIL(qPrintable(QStringLiteral("no action ") + act));
    // A box that should not come cannot be waited for, so a fixed time has to pass before the
    // texts are compared.
    QTest::qWait(50);
    QCOMPARE(no.texts(), asks ? QStringList{sureToDelete} : QStringList{});
    // The grid must have a current cell in every case, also when its first row was inserted or
    // stored through another cursor.
    QVERIFY(grid->currentIndex().isValid());
    // Insert only begins a new row in the grid and stores nothing, so the count stays 0. Only the
    // row stored elsewhere raises it to 1.
    QCOMPARE(storedRows(w.table).size(), act == QLatin1String("stored elsewhere") ? 1 : rows);
}

void TestHistory::deleteOnEmptyTable_data()
{
    window_data();
}

void TestHistory::deleteOnEmptyTable()
{
    QFETCH(QString, window);
    open(windowNamed(window));
    // Two boxes follow one another and need different answers: the question gets Yes, then the
    // error report gets OK. That is why the button is clicked directly and not through press(),
    // which takes one answer.
    ModalAnswer confirm(QStringLiteral("&Yes"));
    ModalAnswer report(QStringLiteral("OK"));
    QTest::mouseClick(child<QAbstractButton>(current_->buttons.at(1)), Qt::LeftButton);
    QTRY_COMPARE(report.count(), 1);
    // The question comes even though there is nothing to delete; only the confirmed deletion is
    // refused.
    QCOMPARE(confirm.seen().value(0).text, sureToDelete);
    QCOMPARE(report.seen().value(0).text,
             QStringLiteral("Cannot perform this operation on an empty dataset"));
}

void TestHistory::gridEditsInPlace_data()
{
    window_data();
}

// The grid's own commands: a typed cell is stored when the cursor leaves the row, and
// Ctrl+Del deletes the row after the grid's own question.
void TestHistory::gridEditsInPlace()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    current_ = &w;
    for (const char* number : {"1", "2"})
        store(w.table, historyRow(w, QString::fromLatin1(number), QVariant()));
    open(w);
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    const QPoint first = grid->visualRect(grid->model()->index(0, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first);
    QTest::keyClicks(grid, QStringLiteral("7"));
    // Typing opened an editor in the cell and moved the focus there, so Down goes to the focused
    // widget. Leaving the row is what stores the 7 in place of the 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Rows stand in personnel-number order.
    QCOMPARE(storedRows(w.table), (QList<QStringList>{expectedRow(w, QStringLiteral("2"), {}),
                                                      expectedRow(w, QStringLiteral("7"), {})}));

    ModalAnswer gridQuestion(QStringLiteral("OK"));
    // The edited row moved behind row 2, so which row is current now is read from the cursor
    // instead of being assumed. The remaining row must then be the other one.
    const QString highlighted = history()->Fields(0).AsString();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QTRY_COMPARE(gridQuestion.count(), 1);
    // This is the grid's own wording, different from the window's question, and it is the only box
    // expected.
    QCOMPARE(gridQuestion.seen().first().text, QStringLiteral("Delete record?"));
    const QList<QStringList> left = storedRows(w.table);
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().first() != highlighted);
}

void TestHistory::exitLeavesTablesOpen_data()
{
    window_data();
}

void TestHistory::exitLeavesTablesOpen()
{
    QFETCH(QString, window);
    const Window& w = windowNamed(window);
    open(w);
    type(w.lines.last().second, QStringLiteral("набрано"));
    QVERIFY(press(2).isEmpty());
    QVERIFY(!window_->isVisible());
    // Exit hides the window and closes no table, so the cursors and their fields stay usable while
    // it is out of sight.
    for (db::Table* t : window_->findChildren<db::Table*>())
        QVERIFY2(t->Active(), qPrintable(t->TableName()));
    QCOMPARE(history()->Fields(0).DisplayLabel(), w.titles.first());

    // Moves the activation to the other window first, so the window under test has to be shown and
    // activated anew. The typed text survives because it is the same object.
    mainWindow_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow_.get()));
    controls::showWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(edit(w.lines.last().second)->text(), QStringLiteral("набрано"));
}

void TestHistory::takesInputWhileCardDialogRunsModally_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("shownBefore");
    for (const Window& w : windows()) {
        // The two cases differ in order: the window first appears during the card's modal run, or
        // it is already on screen when that run begins.
        QTest::addRow("%s shown from the dialog", qPrintable(w.className)) << w.className << false;
        QTest::addRow("%s shown already", qPrintable(w.className)) << w.className << true;
    }
}

// The card dialog opened for editing runs modally; its buttons still show the leave and
// appointments windows, and the user works in them as in the adding mode. Input goes through
// the window as the window system delivers it, where a modal run blocks what is not its own.
void TestHistory::takesInputWhileCardDialogRunsModally()
{
    QFETCH(QString, window);
    QFETCH(bool, shownBefore);
    const Window& w = windowNamed(window);
    current_ = &w;
    // Created without open(), which would show the window at once; here that depends on
    // shownBefore.
    window_ = w.create();
    const bool leave = w.className == QLatin1String("TOtpuskForm");
    controls::WindowRef shown;
    shown.set(window_.get());
    // The card takes the leave window first and the appointments window second. Only the one under
    // test is passed, and the other reference stays empty.
    TTabbedNotebookDlg1 card(leave ? shown : controls::WindowRef(),
                             leave ? controls::WindowRef() : shown);
    if (shownBefore) {
        controls::showWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // runModal() does not return while the card is open, so the user's actions are queued
    // beforehand and run inside its event loop. The captured locals outlive them for the same
    // reason.
    QTimer::singleShot(0, &card, [&] {
        // A failed check returns from the lambda early. Without this guard the card would then
        // stay open and runModal() would never come back.
        const auto closeCard = qScopeGuard([&] { card.reject(); });
        QTRY_VERIFY(QApplication::activeModalWidget() == &card);
        QTest::mouseClick(card.findChild<QAbstractButton*>(leave
                                                               ? QStringLiteral("OtpuskBtn")
                                                               : QStringLiteral("NasnacheniyaBtn")),
                          Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // Events sent to the QWindow pass through Qt's modal blocking, while events sent straight
        // to a widget would get round it and prove nothing. The handle is taken after the window
        // is exposed, when it is sure to exist.
        QWindow* handle = window_->windowHandle();
        // Events sent to the window need positions relative to the window, not to the control.
        const auto centreOf = [this](const QWidget* control) {
            return control->mapTo(window_.get(), control->rect().center());
        };
        QLineEdit* number = edit(w.lines.first().second);
        QTest::mouseClick(handle, Qt::LeftButton, {}, centreOf(number));
        // The key goes to the focused widget, so the digit reaches the number input only if the
        // click before it was let through.
        QTest::keyClick(handle, Qt::Key_5);
        QTest::mouseClick(handle, Qt::LeftButton, {},
                          centreOf(child<QAbstractButton>(w.buttons.first())));
    });
    // Blocks until the guard rejects the card, so the click on Add has been handled by the time
    // the rows are read.
    QVERIFY(controls::runModal(&card));
    QCOMPARE(storedRows(w.table), QList<QStringList>{expectedRow(w, QStringLiteral("5"), {})});
}

// Supplies main() with a QApplication and runs the test slots. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestHistory)
#include "test_history.moc"
