// The reference table editors driven as a user drives them: typing a number and a text,
// pressing the tool-bar buttons, answering the boxes, and reading the table back through a
// cursor of its own.
#include "controls/MessageBoxes.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/Field.h"
#include "db/Table.h"
#include "reference/TEdForm.h"
#include "reference/TGodnForm.h"
#include "reference/TNameEdForm.h"
#include "reference/TNationForm.h"
#include "reference/TPostForm.h"
#include "reference/TPredprForm.h"
#include "reference/TQualifForm.h"
#include "reference/TSpetialForm.h"
#include "reference/TVidForm.h"
#include "reference/TVoinForm.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <memory>

namespace
{

// Expected box texts, compared character for character, so the punctuation and the language of
// each literal matter. A wording change in an editor has to be repeated here.
const QString missingData = QStringLiteral("Данные не были введены!");
const QString recordExists = QStringLiteral("Запись существует!");
const QString sureToDelete = QStringLiteral("Вы уверены, что хотите удалить эту запись?!");
const QString emptyDataset = QStringLiteral("Cannot perform this operation on an empty dataset");
// A double-click on the grid's empty space under its last row, as press() takes it.
const QString belowTheRows = QStringLiteral("DBGrid1 below the rows");

using Factory = std::function<std::unique_ptr<QWidget>()>;

// Wraps the creation of one window class in a callable. Filling the members() table therefore
// creates no window; that happens only when open() calls the factory, and each call gives a new
// object.
template <typename W> Factory make()
{
    // The upcast gives all editors one return type. Deleting through the base pointer works
    // because QWidget's destructor is virtual.
    return [] { return std::unique_ptr<QWidget>(std::make_unique<W>()); };
}

// The numbers stored in a table, in number order, read through a cursor of its own.
QList<int> storedNumbers(const QString& table)
{
    // A separate cursor, not the window's own, so the tests compare what the table holds for
    // another reader and do not disturb the row the grid stands on.
    db::Table reader(table);
    reader.Open();
    QList<int> numbers;
    // An empty table is at Eof straight away and gives an empty list, which the tests check with
    // isEmpty().
    for (reader.First(); !reader.Eof(); reader.Next())
        numbers << reader.Fields(0).AsInteger();
    return numbers;
}

QString storedText(const QString& table, int number)
{
    db::Table reader(table);
    reader.Open();
    return reader.FindKey(number) ? reader.Fields(1).AsString() : QStringLiteral("<none>");
}

// Puts a row in place without going through an editor. Tests call it before open() to prepare the
// table, and memberCommands also calls it while the window is open.
void store(const QString& table, int number, const QString& text)
{
    db::Table writer(table);
    writer.Open();
    writer.InsertRecord({number, text});
}

// One editor of the family as the user meets it; for the commands, the control that runs
// it ("DBGrid1": a double-click on the grid, "": the editor has no such command).
struct Member {
    // Creates a new instance of the editor; it is shown separately, by open().
    Factory create;
    QString className;
    QString objectName;
    // The table as the window's cursor names it, also used by the helpers above to read it
    // independently. The next field is different: it is the object name of that cursor inside the
    // window.
    QString table;
    QString cursor;
    QString textEdit;
    QString caption;
    QSize size;
    QString label1;
    QString label2;
    QString numberTitle;
    QString textTitle;
    // Display width expected of the text column. The number column has no field of its own,
    // because memberWindow expects 5 for every editor.
    int textWidth;
    // Button name -> its hint (picture buttons) or its caption (captioned buttons).
    QList<QPair<QString, QString>> buttons;
    // Decides how the second string of each pair in `buttons` is checked: as the button's text
    // when true, as its tool tip when false.
    bool captioned;
    // Whether a tool-tip event really brings the hint up. It is consulted for picture buttons
    // only; captioned editors skip that check.
    bool showsHints;
    QString add;
    QString clear;
    QString undo;      // the Undo button
    QString deleteRow; // the button that deletes the highlighted row
    QString exit;
    QString doubleClick; // what a double-click on the grid does: "undo", "delete" or nothing
    // False for TVidForm alone: its table stays open after Exit, so a change still pending in the
    // window need not be stored yet.
    bool exitClosesTable;
    // Compared with the window's close-button flag; false for TVoinForm alone.
    bool systemMenu;
};

// The list is built on the first call and lives until the program ends. That lets memberNamed()
// hand out references and open() keep a plain pointer to an entry.
const QList<Member>& members()
{
    using B = QList<QPair<QString, QString>>;
    // Entries are filled by position, and most neighbouring fields are strings, so two swapped
    // values still compile. Spaces inside the texts count, as in "Номер " of TVidForm. Place
    // buttons by what they do, not by name: RefreshBtn is the undo command in most entries, but in
    // TQualifForm it stands under deleteRow, while the double-click there is the undo.
    static const QList<Member> all = {
        {make<TVoinForm>(),
         "TVoinForm",
         "VoinForm",
         "ZVANIE.DB",
         "ZvanTable1",
         "TextEdit",
         "Редактирование дополнительной таблицы \"Воинское звание\"",
         QSize(492, 201),
         "Номер",
         "Воинское звание",
         "Номер",
         "Воинское звание",
         50,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отмена"},
           {"RefreshBtn", "Отмена предыдущей записи"},
           {"CloseBtn", "Выход"}},
         false,
         false,
         "AddBtn",
         "CancelBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "undo",
         true,
         false},
        {make<TGodnForm>(),
         "TGodnForm",
         "GodnForm",
         "GODNOST.DB",
         "GodnTable1",
         "TextEdit",
         "Редактирование дополнительной таблицы \" Годность к военной службе\"",
         QSize(526, 226),
         "Номер",
         "Годность к военной службе",
         "Номер",
         "Годность к военной службе",
         50,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отмена"},
           {"RefreshBtn", "Отмена предыдущей записи"},
           {"CloseBtn", "Выход"}},
         false,
         false,
         "AddBtn",
         "CancelBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "",
         true,
         true},
        {make<TVidForm>(),
         "TVidForm",
         "VidForm",
         "VID.DB",
         "Table1",
         "TextEdit",
         "VidForm",
         QSize(710, 249),
         "Номер ",
         "Вид отпуска",
         "Номер",
         "Вид отпуска",
         50,
         B{{"AddBtn", "Запись"},
           {"DelBtn", "Удалить"},
           {"CloseBtn", "Выход"},
           {"RefreshBtn", "Отмена предыдущей записи"}},
         true,
         false,
         "AddBtn",
         "",
         "RefreshBtn",
         "DelBtn",
         "CloseBtn",
         "delete",
         false,
         true},
        {make<TSpetialForm>(),
         "TSpetialForm",
         "SpetialForm",
         "SPETIAL.DB",
         "SpetialTable",
         "SpetialEdit",
         "Специальность по диплому",
         QSize(573, 246),
         "Порядковый номер",
         "Специальность",
         "НОМЕР",
         "СПЕЦИАЛЬНОСТЬ ПО ДИПЛОМУ",
         35,
         B{{"AddButton", "Добавить"}, {"CloseButton", "Выход"}},
         true,
         false,
         "AddButton",
         "",
         "",
         "",
         "CloseButton",
         "delete",
         true,
         true},
        {make<TQualifForm>(),
         "TQualifForm",
         "QualifForm",
         "QUALIF.DB",
         "QualifTable",
         "QualifEdit",
         "Квалификация по диплому",
         QSize(577, 264),
         "Порядковый номер",
         "Квалификация",
         "НОМЕР",
         "КВАЛИФИКАЦИЯ",
         35,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отменить"},
           {"RefreshBtn", "Отменить последнюю запись"},
           {"CloseBtn", "Выход"}},
         false,
         true,
         "AddBtn",
         "CancelBtn",
         "",
         "RefreshBtn",
         "CloseBtn",
         "undo",
         true,
         true},
        {make<TPredprForm>(),
         "TPredprForm",
         "PredprForm",
         "PREDPR.DB",
         "PredprTable",
         "PredprEdit",
         "Предприятие",
         QSize(586, 241),
         "Порядковый номер",
         "Предприятие",
         "НОМЕР",
         "ПРЕДПРИЯТИЕ",
         50,
         B{{"AddBtn", "Добавить"},
           {"CanselBtn", "Отменить"},
           {"RefreshBtn", "Отменить предыдущую запись"},
           {"CloseBtn", "Выход"}},
         false,
         false,
         "AddBtn",
         "CanselBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "delete",
         true,
         true},
        {make<TPostForm>(),
         "TPostForm",
         "PostForm",
         "POST.DB",
         "PostTable",
         "PostEdit",
         "Должность",
         QSize(574, 237),
         "Номер",
         "Должность",
         "НОМЕР",
         "ДОЛЖНОСТЬ",
         35,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отменить"},
           {"RefreshBtn", "Отменить предыдущее действие"},
           {"CloseBtn", "Выход"}},
         false,
         false,
         "AddBtn",
         "CancelBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "delete",
         true,
         true},
        {make<TNationForm>(),
         "TNationForm",
         "NationForm",
         "NATION.DB",
         "NationTable",
         "NationEdit",
         "Национальность",
         QSize(575, 238),
         "Порядковый номер",
         "Национальность",
         "НОМЕР",
         "НАЦИОНАЛЬНОСТЬ",
         35,
         B{{"AddBtn", "Добавить"},
           {"CanselBtn", "Отменить"},
           {"RefreshBtn", "Отменить предыдущую запись"},
           {"CloseBtn", "Выход"}},
         false,
         false,
         "AddBtn",
         "CanselBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "delete",
         true,
         true},
        {make<TNameEdForm>(),
         "TNameEdForm",
         "NameEdForm",
         "NAME_ED.DB",
         "NameEdTable",
         "NameEdit",
         "Название учебного заведения",
         QSize(575, 251),
         "Номер",
         "Название",
         "НОМЕР",
         "НАЗВАНИЕ УЧ. ЗАВЕДЕНИЯ",
         35,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отменить"},
           {"RefreshBtn", "Отменить предыдущую запись"},
           {"EndBtn", "Выход"}},
         false,
         true,
         "AddBtn",
         "CancelBtn",
         "RefreshBtn",
         "",
         "EndBtn",
         "delete",
         true,
         true},
        {make<TEdForm>(),
         "TEdForm",
         "EdForm",
         "EDUCATE.DB",
         "EducatTable1",
         "TextEdit",
         "Образование",
         QSize(574, 239),
         "Номер",
         "Образование",
         "Номер",
         "Образование",
         50,
         B{{"AddBtn", "Добавить"},
           {"CancelBtn", "Отмена"},
           {"RefreshBtn", "Отмена предыдущей записи"},
           {"CloseBtn", "Выход"}},
         false,
         true,
         "AddBtn",
         "CancelBtn",
         "RefreshBtn",
         "",
         "CloseBtn",
         "delete",
         true,
         true},
    };
    return all;
}

// Turns the class name carried by a test's data row back into the full description. Test data
// holds only the name, so Member needs no registration as a Qt meta type.
const Member& memberNamed(const QString& className)
{
    for (const Member& m : members()) {
        if (m.className == className)
            return m;
    }
    // qFatal ends the program, which is why no return follows. A misspelt class name stops the
    // whole run instead of failing one test.
    qFatal("no member %s", qPrintable(className));
}

} // namespace

// Qt Test runs each private slot as a test, once for every row its _data slot supplies, with
// init() before and cleanup() after each of those rows. A test normally calls open() first;
// child(), cursor(), typeEntry() and press() all need the window and the description it sets.
class TestReference : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void memberWindow_data();
    void memberWindow();
    void memberCommands_data();
    void memberCommands();

    void addStoresNumberAndText();
    void addWithBothInputsEmpty();
    void addRefusesBadNumber_data();
    void addRefusesBadNumber();
    void undoAfterRecordExists();
    void undoFindsNothing();
    void lastNumSurvivesExitAndReopening();
    void deleteAnswered_data();
    void deleteAnswered();
    void deleteOnEmptyTable();
    void columnSettingsAfterReopening();
    void enterAddsWhereOkButtonIsDefault();
    void cellTypedInGridThenExit_data();
    void cellTypedInGridThenExit();
    void commandWithCellEditorOpen_data();
    void commandWithCellEditorOpen();
    void commandOnTheEditedRow_data();
    void commandOnTheEditedRow();

private:
    void open(const Member& m);
    // Shows the editor again from the main window, as its menu command does.
    void reopen();
    // Finds a child of the current window by both type and object name. A failed search ends the
    // program, so callers use the result without a null check.
    template <typename T> T* child(const QString& name) const;
    QLineEdit* edit(const QString& name) const { return child<QLineEdit>(name); }
    // The window's own cursor, the one its grid follows. Moving it moves the highlighted row, and
    // reading its fields tells which row is highlighted.
    db::Table* cursor() const { return child<db::Table>(current_->cursor); }
    void type(const QString& editName, const QString& text) const;
    void typeEntry(const QString& number, const QString& text) const;
    // Runs a command through its control: a button click, a double-click on the grid's
    // highlighted row, or one below the grid's rows (belowTheRows). Boxes it opens are answered
    // with `answer`; returns what they showed.
    QList<ModalAnswer::Seen> press(const QString& control, const QString& answer = {}) const;
    // Puts the grid's highlighted row on the row numbered `number`.
    void highlight(int number) const;

    // The window works on tables found through this alias, so the alias has to outlive it.
    // Declaring it first gives that order on destruction, and cleanup() keeps the same order
    // explicitly.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<QWidget> window_;
    // Not owned: points into the static list of members(). It is null until open() and again after
    // cleanup().
    const Member* current_ = nullptr;
    // Stands in for the main window from whose menu the editors are shown.
    std::unique_ptr<QWidget> mainWindow_;
};

void TestReference::initTestCase()
{
    // Done once, before any test creates a window.
    controls::useProgramFont();
}

void TestReference::init()
{
    // A new alias for every data row keeps tests independent. They count on starting with empty
    // tables: addStoresNumberAndText, for one, expects exactly {3} without clearing anything
    // first.
    alias_ = std::make_unique<TempAlias>();
    mainWindow_ = std::make_unique<QWidget>();
    mainWindow_->setWindowTitle(QStringLiteral("Личная карта"));
    mainWindow_->show();
}

void TestReference::cleanup()
{
    // Boxes left open by a failed test go first, while the window that opened them still exists.
    // The window and its cursor go next, and the alias their table lives under goes last.
    closeLeftoverModals();
    window_.reset();
    current_ = nullptr;
    mainWindow_.reset();
    alias_.reset();
}

void TestReference::open(const Member& m)
{
    // Set before anything is looked up, because child() names this editor in its error message and
    // cursor() takes the object name from it.
    current_ = &m;
    window_ = m.create();
    controls::showWindow(window_.get());
    // Focus and key handling depend on the window being active, so no input is sent before that.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// Shows the same window object again after Exit has hidden it, rather than creating a new one.
// State kept in the form, such as the number last added, is therefore still there, which
// lastNumSurvivesExitAndReopening checks.
void TestReference::reopen()
{
    // Activation goes to the main window first, so that the second wait sees the editor really
    // becoming active again.
    mainWindow_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow_.get()));
    controls::showWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

template <typename T> T* TestReference::child(const QString& name) const
{
    // The search covers all levels of children, so controls inside panels are found too, and the
    // window's db::Table is found the same way as its widgets.
    T* found = window_->findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s", qPrintable(current_->className), qPrintable(name));
    return found;
}

// Sends one key event per character, carrying the character as text and no key code, so Cyrillic
// letters go in the same way as digits. Text already in the input is not cleared, and an empty
// `text` only moves the focus.
void TestReference::type(const QString& editName, const QString& text) const
{
    QLineEdit* target = edit(editName);
    target->setFocus();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The number input is called NumEdit in every editor, while the name of the text input differs and
// comes from the description. The text is typed last, so the focus ends there.
void TestReference::typeEntry(const QString& number, const QString& text) const
{
    type(QStringLiteral("NumEdit"), number);
    type(current_->textEdit, text);
}

QList<ModalAnswer::Seen> TestReference::press(const QString& control, const QString& answer) const
{
    // Has to exist before the click: a modal box runs its own event loop inside the click handler,
    // so the click does not return until something answers the box. With no answer given, Cancel
    // is used; tests that expect silence then check that the returned list is empty.
    ModalAnswer answering(answer.isEmpty() ? QStringLiteral("&Cancel") : answer);
    if (control == QLatin1String("DBGrid1")) {
        auto* grid = child<QTableView>(control);
        // Aims at the centre of the current cell, so the grid must have a current row. Tests
        // choose it beforehand with highlight() or rely on the command before having left one.
        const QRect cell = grid->visualRect(grid->currentIndex());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (control == belowTheRows) {
        auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
        const int last = grid->model()->rowCount() - 1;
        // Ten pixels under the bottom edge of the last row. With that row starting at 40 and 20
        // high, the point is at y = 40 + 20 + 10 = 70.
        const QPoint below(5, grid->rowViewportPosition(last) + grid->rowHeight(last) + 10);
        // QVERIFY returns without a value when it fails, which does not compile in a function
        // returning a list; the lambda gives it a void function to leave. The checks make sure
        // that the point is inside the viewport and on no cell.
        [&] {
            QVERIFY(below.y() < grid->viewport()->height());
            QVERIFY(!grid->indexAt(below).isValid());
        }();
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, below);
    } else {
        // Looked up as QAbstractButton, the common base, so that picture buttons and captioned
        // buttons are both found.
        QTest::mouseClick(child<QAbstractButton>(control), Qt::LeftButton);
    }
    // A box still opening is answered before the result is read.
    QTest::qWait(20);
    return answering.seen();
}

void TestReference::highlight(int number) const
{
    // The row must exist: FindKey returning false fails the test. The window's own cursor is moved
    // here, because a separate one would leave the grid where it was.
    QVERIFY(cursor()->FindKey(number));
}

void TestReference::memberWindow_data()
{
    // One row per editor, labelled with its class name, so a single editor can be picked on the
    // command line by that label. Two other tests reuse these rows.
    QTest::addColumn<QString>("member");
    for (const Member& m : members())
        QTest::newRow(qPrintable(m.className)) << m.className;
}

// What each editor looks like before anything is done in it.
void TestReference::memberWindow()
{
    QFETCH(QString, member);
    const Member& m = memberNamed(member);
    open(m);

    // The meta object reports the form's own name only if the class carries Q_OBJECT; otherwise
    // the name of its base class would come back.
    QCOMPARE(QString::fromLatin1(window_->metaObject()->className()), m.className);
    QCOMPARE(window_->objectName(), m.objectName);
    QCOMPARE(window_->windowTitle(), m.caption);
    QCOMPARE(window_->frameGeometry().size(), m.size); // the outer size, frame included
    // Without the system menu the title bar has no close box either.
    QCOMPARE(window_->windowFlags().testFlag(Qt::WindowCloseButtonHint), m.systemMenu);
    // Every editor can be minimized and none can be maximized, whatever its system menu setting.
    QVERIFY(window_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(child<QLabel>(QStringLiteral("Label1"))->text(), m.label1);
    QCOMPARE(child<QLabel>(QStringLiteral("Label2"))->text(), m.label2);
    QVERIFY(edit(QStringLiteral("NumEdit"))->isVisible());
    QVERIFY(edit(m.textEdit)->isVisible());

    db::Table* table = cursor();
    QCOMPARE(table->TableName(), m.table);
    // Showing the window is enough to open its table; no command has been given yet.
    QVERIFY(table->Active());
    QCOMPARE(table->Fields(0).DisplayLabel(), m.numberTitle);
    QCOMPARE(table->Fields(0).DisplayWidth(), 5);
    QCOMPARE(table->Fields(1).DisplayLabel(), m.textTitle);
    QCOMPARE(table->Fields(1).DisplayWidth(), m.textWidth);

    const auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    qsizetype buttonCount = 0;
    // QTableView has a corner button of its own, which findChildren also returns. Leaving out the
    // grid's descendants counts just the window's buttons. As every listed button is then found by
    // name, an equal count means that there is no unlisted one.
    for (const QAbstractButton* b : window_->findChildren<QAbstractButton*>())
        buttonCount += grid->isAncestorOf(b) ? 0 : 1;
    QCOMPARE(buttonCount, m.buttons.size());
    for (const auto& [name, text] : m.buttons) {
        auto* button = child<QAbstractButton>(name);
        QVERIFY2(button->isVisible(), qPrintable(name));
        // Captioned buttons are done after this comparison; the icon and hint checks below are for
        // picture buttons.
        if (m.captioned) {
            QCOMPARE(button->text(), text);
            continue;
        }
        QVERIFY2(button->text().isEmpty(), qPrintable(name));
        QVERIFY2(!button->icon().isNull(), qPrintable(name));
        QCOMPARE(button->toolTip(), text);
        // The hint is set on every picture button; only some windows show it.
        QToolTip::hideText();
        // The event is sent straight to the button, so the check needs neither a moving mouse nor
        // the usual delay before a tip appears.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &hover);
        // The text is compared as well as the visibility, so a tip left over from the button
        // before does not count as this one's.
        QCOMPARE(QToolTip::isVisible() && QToolTip::text() == text, m.showsHints);
        QToolTip::hideText();
    }
}

void TestReference::memberCommands_data()
{
    memberWindow_data();
}

// Every command through the control that runs it in this member: adding, the refused
// duplicate, clearing, undoing the last addition, deleting the highlighted row and Exit.
void TestReference::memberCommands()
{
    QFETCH(QString, member);
    const Member& m = memberNamed(member);
    // Row 1 gives the grid somewhere else to stand, so the checks below can tell whether a command
    // moves to row 5 by itself.
    store(m.table, 1, QStringLiteral("первая"));
    open(m);
    const QString grid = QStringLiteral("DBGrid1");

    typeEntry(QStringLiteral("5"), QStringLiteral("пятая"));
    QVERIFY(press(m.add).isEmpty());
    QCOMPARE(storedNumbers(m.table), (QList<int>{1, 5}));
    QCOMPARE(storedText(m.table, 5), QStringLiteral("пятая"));
    QVERIFY(edit(QStringLiteral("NumEdit"))->text().isEmpty());
    QVERIFY(edit(m.textEdit)->text().isEmpty());
    QCOMPARE(cursor()->Fields(0).AsInteger(), 5); // the new row is the current one

    // The number is in the table already: refused, the grid stands on it, inputs emptied.
    highlight(1);
    typeEntry(QStringLiteral("5"), QStringLiteral("другая"));
    // value(0) yields a default-made entry when no box appeared, so a missing box fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(press(m.add).value(0).text, recordExists);
    QCOMPARE(storedText(m.table, 5), QStringLiteral("пятая"));
    // The grid was put on row 1 just before, so standing on 5 now shows that the refused Add moved
    // it there.
    QCOMPARE(cursor()->Fields(0).AsInteger(), 5);
    QVERIFY(edit(QStringLiteral("NumEdit"))->text().isEmpty());
    QVERIFY(edit(m.textEdit)->text().isEmpty());

    // TVidForm and TSpetialForm have no such button and skip this part.
    if (!m.clear.isEmpty()) {
        typeEntry(QStringLiteral("9"), QStringLiteral("девятая"));
        QVERIFY(press(m.clear).isEmpty());
        QVERIFY(edit(QStringLiteral("NumEdit"))->text().isEmpty());
        QVERIFY(edit(m.textEdit)->text().isEmpty());
        QCOMPARE(storedNumbers(m.table), (QList<int>{1, 5}));
    }

    // Undo offers the row of the number last added, wherever the grid stands.
    QStringList undoControls;
    if (!m.undo.isEmpty())
        undoControls << m.undo;
    // For TVoinForm this makes three controls: its button, a double-click on the row and one below
    // the rows. TQualifForm has just the two double-clicks, and TSpetialForm has none, so its row
    // 5 stays in the table.
    if (m.doubleClick == QLatin1String("undo"))
        undoControls << grid << belowTheRows;
    for (const QString& control : std::as_const(undoControls)) {
        // The first pass finds row 5 still there. Each pass ends by deleting it, so later passes
        // add it again, which also makes 5 the last added number once more.
        if (!storedNumbers(m.table).contains(5)) {
            typeEntry(QStringLiteral("5"), QStringLiteral("пятая"));
            press(m.add);
        }
        // Standing on row 1 separates Undo from Delete: a command acting on the highlighted row
        // would remove 1 and leave 5.
        highlight(1);
        const QList<ModalAnswer::Seen> seen = press(control, QStringLiteral("&No"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, sureToDelete);
        QCOMPARE(cursor()->Fields(0).AsInteger(), 5); // No leaves it on the found row
        QCOMPARE(storedNumbers(m.table), (QList<int>{1, 5}));
        highlight(1);
        QCOMPARE(press(control, QStringLiteral("&Yes")).size(), 1);
        QCOMPARE(storedNumbers(m.table), QList<int>{1});
        QVERIFY(press(control).isEmpty()); // the second Undo finds nothing
    }

    // Delete acts on the highlighted row.
    QStringList deleteControls;
    if (!m.deleteRow.isEmpty())
        deleteControls << m.deleteRow;
    if (m.doubleClick == QLatin1String("delete"))
        deleteControls << grid << belowTheRows;
    for (const QString& control : std::as_const(deleteControls)) {
        // Every pass needs its own row 7, since the pass before deleted it. The row is stored
        // through another cursor while the window is open, and highlight() must still find it
        // there.
        store(m.table, 7, QStringLiteral("седьмая"));
        // What else is in the table depends on the editor: {1, 7} where an undo command removed
        // row 5, {1, 5, 7} for TSpetialForm. Hence the comparison with the earlier list and the
        // checks of single numbers below.
        const QList<int> before = storedNumbers(m.table);
        highlight(7);
        QCOMPARE(press(control, QStringLiteral("&No")).value(0).text, sureToDelete);
        QCOMPARE(storedNumbers(m.table), before);
        // The row is not highlighted again after the No, so this also shows that refusing leaves
        // the grid on row 7.
        QCOMPARE(press(control, QStringLiteral("&Yes")).size(), 1);
        QVERIFY(!storedNumbers(m.table).contains(7));
        QVERIFY(storedNumbers(m.table).contains(1));
    }

    // True for TGodnForm alone. Both places for a double-click are tried, and neither may open a
    // box or change the rows.
    if (m.doubleClick.isEmpty()) {
        // No double-click command: rows leave only by Undo or the grid's own delete.
        highlight(1);
        const QList<int> before = storedNumbers(m.table);
        QVERIFY(press(grid).isEmpty());
        QVERIFY(press(belowTheRows).isEmpty());
        QCOMPARE(storedNumbers(m.table), before);
    }

    QVERIFY(press(m.exit).isEmpty());
    QVERIFY(!window_->isVisible());
    // Exit hides the window but does not destroy it, so its cursor can still be looked up and
    // asked whether it is open.
    QCOMPARE(cursor()->Active(), !m.exitClosesTable);
}

void TestReference::addStoresNumberAndText()
{
    // A number without a text adds a row with an empty text.
    open(memberNamed(QStringLiteral("TPostForm")));
    type(QStringLiteral("NumEdit"), QStringLiteral("3"));
    QVERIFY(press(QStringLiteral("AddBtn")).isEmpty());
    QCOMPARE(storedNumbers(QStringLiteral("POST.DB")), QList<int>{3});
    QCOMPARE(storedText(QStringLiteral("POST.DB"), 3), QString());
}

void TestReference::addWithBothInputsEmpty()
{
    open(memberNamed(QStringLiteral("TPostForm")));
    typeEntry(QStringLiteral("4"), QStringLiteral("матрос"));
    // A successful Add empties both inputs, which is what the second press below needs.
    press(QStringLiteral("AddBtn"));

    const QList<ModalAnswer::Seen> seen = press(QStringLiteral("AddBtn"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().text, missingData);
    QCOMPARE(seen.first().title, QStringLiteral("Error"));
    QCOMPARE(seen.first().icon, int(QMessageBox::Critical));
    // Button captions are compared with their "&" mnemonic marks, in the form in which press()
    // takes its answers.
    QCOMPARE(seen.first().buttons, QStringList{QStringLiteral("&Cancel")});
    QCOMPARE(storedNumbers(QStringLiteral("POST.DB")), QList<int>{4});

    // LastNum keeps the number of the last real addition.
    QCOMPARE(press(QStringLiteral("RefreshBtn"), QStringLiteral("&Yes")).size(), 1);
    // Row 4 is gone, so the Add refused for lack of data had not replaced the remembered number.
    QVERIFY(storedNumbers(QStringLiteral("POST.DB")).isEmpty());
}

void TestReference::addRefusesBadNumber_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a number") << "TPostForm"
                                  << "12a"
                                  << "'12a' is not a valid integer value for field 'NUM'";
    // NUM is a signed 16-bit field: 40000 is a valid integer but lies above 32767, so the message
    // is about the range and not about the format, as it is for "12a".
    QTest::newRow("beyond the card's 16 bits")
        << "TNationForm"
        << "40000"
        << "40000 is not a valid value for field 'NUM'. The allowed range is -32768 to 32767";
    // One filled input is enough to get past the check for missing data, so the table itself
    // refuses the row, with its own message.
    QTest::newRow("text without a number") << "TEdForm"
                                           << ""
                                           << "Field 'NUM' must have a value";
}

// The table refuses what NUM cannot take; the inputs keep their text for correcting it.
void TestReference::addRefusesBadNumber()
{
    QFETCH(QString, member);
    QFETCH(QString, number);
    QFETCH(QString, error);
    const Member& m = memberNamed(member);
    open(m);
    typeEntry(number, QStringLiteral("запись"));
    // These boxes are answered with OK and carry the application's title, unlike the editors' own
    // box for missing data, which has a Cancel button and the title "Error".
    const QList<ModalAnswer::Seen> seen = press(m.add, QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().text, error);
    QCOMPARE(seen.first().title, controls::applicationTitle());
    // The refused insertion must not leave a partly filled row behind.
    QVERIFY(storedNumbers(m.table).isEmpty());
    QCOMPARE(edit(QStringLiteral("NumEdit"))->text(), number);
    QCOMPARE(edit(m.textEdit)->text(), QStringLiteral("запись"));
}

void TestReference::undoAfterRecordExists()
{
    // Two rows, so that the number refused (7) and the row highlighted at the time of Undo (8)
    // differ and the result shows which of them was used.
    store(QStringLiteral("POST.DB"), 7, QStringLiteral("капитан"));
    store(QStringLiteral("POST.DB"), 8, QStringLiteral("боцман"));
    open(memberNamed(QStringLiteral("TPostForm")));
    typeEntry(QStringLiteral("7"), QStringLiteral("лоцман"));
    QCOMPARE(press(QStringLiteral("AddBtn")).value(0).text, recordExists);

    // The refused number became LastNum: Undo offers the row 7 that was there before.
    highlight(8);
    QCOMPARE(press(QStringLiteral("RefreshBtn"), QStringLiteral("&Yes")).value(0).text,
             sureToDelete);
    QCOMPARE(storedNumbers(QStringLiteral("POST.DB")), QList<int>{8});
}

void TestReference::undoFindsNothing()
{
    // Before any addition LastNum is empty; after a deletion its row is gone. Either way
    // Undo shows nothing and deletes nothing.
    store(QStringLiteral("POST.DB"), 2, QStringLiteral("кок"));
    open(memberNamed(QStringLiteral("TPostForm")));
    // The highlighted row 2 must not be offered instead when there is no number to look for.
    QVERIFY(press(QStringLiteral("RefreshBtn")).isEmpty());

    typeEntry(QStringLiteral("5"), QStringLiteral("механик"));
    press(QStringLiteral("AddBtn"));
    // In this editor a double-click deletes the highlighted row, which after the Add is 5. The
    // remembered number stays 5, but its row no longer exists when Undo is pressed next.
    QCOMPARE(press(QStringLiteral("DBGrid1"), QStringLiteral("&Yes")).size(), 1);
    QCOMPARE(storedNumbers(QStringLiteral("POST.DB")), QList<int>{2});
    QVERIFY(press(QStringLiteral("RefreshBtn")).isEmpty());
    QCOMPARE(storedNumbers(QStringLiteral("POST.DB")), QList<int>{2});
}

void TestReference::lastNumSurvivesExitAndReopening()
{
    open(memberNamed(QStringLiteral("TPostForm")));
    typeEntry(QStringLiteral("5"), QStringLiteral("моторист"));
    press(QStringLiteral("AddBtn"));
    press(QStringLiteral("CloseBtn"));
    QVERIFY(!cursor()->Active());

    reopen();
    // Exit closed the table and showing the window opened it again, so Undo has a table to search.
    QVERIFY(cursor()->Active());
    QCOMPARE(press(QStringLiteral("RefreshBtn"), QStringLiteral("&Yes")).value(0).text,
             sureToDelete);
    QVERIFY(storedNumbers(QStringLiteral("POST.DB")).isEmpty());
}

void TestReference::deleteAnswered_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("left");
    // Deleting the middle one of three rows shows that neither neighbour goes in its place.
    QTest::newRow("yes") << "&Yes" << QList<int>{1, 3};
    QTest::newRow("no") << "&No" << QList<int>{1, 2, 3};
}

void TestReference::deleteAnswered()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, left);
    for (int number : {1, 2, 3})
        store(QStringLiteral("VID.DB"), number, QStringLiteral("вид"));
    open(memberNamed(QStringLiteral("TVidForm")));
    highlight(2);
    const QList<ModalAnswer::Seen> seen = press(QStringLiteral("DelBtn"), answer);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().title, QStringLiteral("Confirm"));
    QCOMPARE(seen.first().icon, int(QMessageBox::Question));
    QCOMPARE(seen.first().buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
    QCOMPARE(storedNumbers(QStringLiteral("VID.DB")), left);
}

void TestReference::deleteOnEmptyTable()
{
    open(memberNamed(QStringLiteral("TVidForm")));
    // One helper for each box, since the two need different buttons: Yes for the question, then OK
    // for the error that follows. press() takes a single answer, so the button is clicked directly
    // here.
    ModalAnswer answers(QStringLiteral("&Yes"));
    ModalAnswer report(QStringLiteral("OK"));
    QTest::mouseClick(child<QAbstractButton>(QStringLiteral("DelBtn")), Qt::LeftButton);
    // Waits until the second box has been answered before either list is read.
    QTRY_COMPARE(report.count(), 1);
    // The question is asked even though there is no row to delete; the error comes only after the
    // Yes.
    QCOMPARE(answers.seen().value(0).text, sureToDelete);
    QCOMPARE(report.seen().value(0).text, emptyDataset);
}

void TestReference::columnSettingsAfterReopening()
{
    // Exit discards the column settings with the table; the next showing sets them again.
    const Member& m = memberNamed(QStringLiteral("TNameEdForm"));
    open(m);
    press(m.exit);
    reopen();
    QCOMPARE(cursor()->Fields(0).DisplayLabel(), m.numberTitle);
    QCOMPARE(cursor()->Fields(1).DisplayLabel(), m.textTitle);
    QCOMPARE(cursor()->Fields(1).DisplayWidth(), m.textWidth);
    const QAbstractItemModel* columns = child<QTableView>(QStringLiteral("DBGrid1"))->model();
    // Exactly the two configured columns, with their titles reaching the grid's header as well as
    // the fields.
    QCOMPARE(columns->columnCount(), 2);
    QCOMPARE(columns->headerData(0, Qt::Horizontal).toString(), m.numberTitle);
    QCOMPARE(columns->headerData(1, Qt::Horizontal).toString(), m.textTitle);
}

void TestReference::enterAddsWhereOkButtonIsDefault()
{
    open(memberNamed(QStringLiteral("TVidForm")));
    QVERIFY(child<QPushButton>(QStringLiteral("AddBtn"))->isDefault());
    typeEntry(QStringLiteral("4"), QStringLiteral("учебный"));
    // The key goes to the input and not to the button, so the row is added only if the window
    // passes Enter on to its default button.
    QTest::keyClick(edit(QStringLiteral("TextEdit")), Qt::Key_Return);
    QCOMPARE(storedNumbers(QStringLiteral("VID.DB")), QList<int>{4});

    // Elsewhere Enter in an input adds nothing.
    window_.reset();
    // The first window was destroyed beforehand because open() creates the new one before the
    // assignment drops the old one; otherwise both would exist for a moment.
    open(memberNamed(QStringLiteral("TSpetialForm")));
    typeEntry(QStringLiteral("4"), QStringLiteral("штурман"));
    QTest::keyClick(edit(QStringLiteral("SpetialEdit")), Qt::Key_Return);
    QVERIFY(storedNumbers(QStringLiteral("SPETIAL.DB")).isEmpty());
}

void TestReference::cellTypedInGridThenExit_data()
{
    memberWindow_data();
}

// A text typed into a cell of the grid, its editor still open, and then Exit: the change is
// kept as any change of a row is when its table closes, whether Exit takes the focus or not.
void TestReference::cellTypedInGridThenExit()
{
    QFETCH(QString, member);
    const Member& m = memberNamed(member);
    store(m.table, 1, QStringLiteral("первая"));
    store(m.table, 2, QStringLiteral("вторая"));
    open(m);
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    // Model indexes start at 0, so (1, 1) is the text cell of the second row, number 2.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The key is sent to whatever has the focus after the click, as a real keyboard would do, and
    // has to end up in an open cell editor. The check after the loop confirms that an editor is
    // there.
    for (const QChar c : QStringLiteral("Ж"))
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QVERIFY(grid->indexWidget(grid->currentIndex()));

    QVERIFY(press(m.exit).isEmpty());
    QVERIFY(!window_->isVisible());
    // Where Exit leaves the table open, the change may still be pending and another cursor need
    // not see it, so TVidForm is checked only for its untouched row.
    if (m.exitClosesTable)
        QCOMPARE(storedText(m.table, 2), QStringLiteral("Ж"));
    QCOMPARE(storedText(m.table, 1), QStringLiteral("первая"));
}

void TestReference::commandWithCellEditorOpen_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("control");
    // Needed because the same control can mean either command. TQualifForm gives a "delete" row
    // with false for its button and a "double-click" row with true; TVidForm gives all three kinds
    // of row.
    QTest::addColumn<bool>("undo"); // the command takes the row last added, not the highlighted
    for (const Member& m : members()) {
        const QByteArray name = m.className.toLatin1();
        if (!m.deleteRow.isEmpty())
            QTest::newRow(name + " delete") << m.className << m.deleteRow << false;
        if (!m.undo.isEmpty())
            QTest::newRow(name + " undo") << m.className << m.undo << true;
        if (!m.doubleClick.isEmpty())
            QTest::newRow(name + " double-click")
                << m.className << QStringLiteral("DBGrid1") << (m.doubleClick == "undo");
    }
}

// A command that deletes a row while a cell editor stands open on the highlighted row (the
// tool-bar buttons leave the focus in it; a double-click on a cell opens one), asked once and
// answered No, then again and answered Yes: the row asked for goes, and the editor's text
// goes into no other row.
void TestReference::commandWithCellEditorOpen()
{
    QFETCH(QString, member);
    QFETCH(QString, control);
    QFETCH(bool, undo);
    const Member& m = memberNamed(member);
    store(m.table, 1, QStringLiteral("первая"));
    store(m.table, 2, QStringLiteral("вторая"));
    store(m.table, 3, QStringLiteral("третья"));
    open(m);
    if (undo) {
        // Gives Undo a target, row 5, that differs from row 3, on which the cell editor is going
        // to stand.
        typeEntry(QStringLiteral("5"), QStringLiteral("пятая"));
        QVERIFY(press(m.add).isEmpty());
    }
    highlight(3);
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    // For the button commands the editor is opened here with F2, after moving to column 1, the
    // text. A double-click needs no preparation, as it opens an editor itself.
    if (control != QLatin1String("DBGrid1")) {
        grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 1));
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY(grid->indexWidget(grid->currentIndex()));
    }
    // Asked first and answered No, then again and answered Yes.
    QCOMPARE(press(control, QStringLiteral("&No")).value(0).text, sureToDelete);
    // Nothing is highlighted again in between: the No must leave the command able to find the same
    // row.
    QCOMPARE(press(control, QStringLiteral("&Yes")).value(0).text, sureToDelete);
    QVERIFY(press(m.exit).isEmpty());
    // Must come before the reading below, which goes through another cursor. TVidForm needs it in
    // particular, as its Exit does not close the table.
    cursor()->SetActive(false); // stores whatever the window left pending

    // Undo removes the added row 5 and keeps 1, 2 and 3; the delete commands remove the
    // highlighted row 3.
    const QList<int> left = undo ? QList<int>{1, 2, 3} : QList<int>{1, 2};
    QCOMPARE(storedNumbers(m.table), left);
    QCOMPARE(storedText(m.table, 1), QStringLiteral("первая"));
    QCOMPARE(storedText(m.table, 2), QStringLiteral("вторая"));
    // Row 3 held the open editor while row 5 was being removed, so its text must be the one stored
    // at the start.
    if (undo)
        QCOMPARE(storedText(m.table, 3), QStringLiteral("третья"));
}

void TestReference::commandOnTheEditedRow_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    for (const Member& m : members()) {
        const QByteArray name = m.className.toLatin1();
        if (!m.undo.isEmpty())
            QTest::newRow(name + " undo answered No")
                << m.className << m.undo << "&No" << sureToDelete;
        // Each editor has an Add button and gets this case. The undo case above is missing for
        // TSpetialForm and TQualifForm, which have no Undo button.
        QTest::newRow(name + " add of its number")
            << m.className << m.add << "&Cancel" << recordExists;
    }
}

// A text typed into a cell of the row last added, its editor still open, and then a command
// that finds that same row (Undo answered No, Add of a number already there): the typed text
// stays the row's change and is stored with it, not replaced by what the row held.
void TestReference::commandOnTheEditedRow()
{
    QFETCH(QString, member);
    QFETCH(QString, control);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    const Member& m = memberNamed(member);
    store(m.table, 1, QStringLiteral("первая"));
    open(m);
    typeEntry(QStringLiteral("5"), QStringLiteral("пятая"));
    QVERIFY(press(m.add).isEmpty());
    // The entry is typed before the cell editor is opened, because typing moves the focus to the
    // inputs and would take it away from the cell.
    if (control == m.add)
        typeEntry(QStringLiteral("5"), QStringLiteral("снова"));
    auto* grid = child<QTableView>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 1));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    QVERIFY(editor);
    // Selects the old text, so that the typed letters replace "пятая" instead of being added to
    // it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("Жуков"))
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);

    QCOMPARE(press(control, answer).value(0).text, shown);
    QVERIFY(press(m.exit).isEmpty());
    cursor()->SetActive(false); // stores whatever the window left pending

    // Still just the two rows: the duplicate was refused and No kept row 5. The text "снова" from
    // the refused entry is stored nowhere, as the next comparison shows.
    QCOMPARE(storedNumbers(m.table), (QList<int>{1, 5}));
    QCOMPARE(storedText(m.table, 5), QStringLiteral("Жуков"));
    QCOMPARE(storedText(m.table, 1), QStringLiteral("первая"));
}

// Supplies main() with a QApplication, which the widgets need. The include that follows brings in
// the code moc generates for TestReference; it is needed because a class with Q_OBJECT is defined
// here in a .cpp and not in a header.
QTEST_MAIN(TestReference)
#include "test_reference.moc"
