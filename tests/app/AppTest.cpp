// Start-up and the main window, driven through the real widgets.

#include "app/TForm1.h"
#include "app/Windows.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/BuiltOnShow.h"
#include "controls/ProgramFont.h"
#include "controls/WindowBehaviour.h"
#include "controls/WindowRef.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/Field.h"
#include "db/Query.h"
#include "db/StatementWatch.h"
#include "db/Table.h"
#include "print/ProgramPrinter.h"
#include "print/TPrintForm.h"
#include "support/EngineError.h"
#include "support/LockHolder.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace
{

// The text is compared exactly, so the two blanks before the opening quote belong to it. %2 stands
// for a run of blanks after the closing quote, whose length differs from button to button.
const QString tableHint = QStringLiteral("Редактирование таблицы  \"%1\"%2");

// Builds the tool tip expected of a table button: hintFor("Должность", 7) gives the sentence with
// Должность in quotes and seven blanks behind it. toolBarButtons compares the whole string, so a
// wrong number of blanks fails the row.
QString hintFor(const QString& title, int trailingBlanks)
{
    // Both strings go into one arg() call, which fills the two places in a single pass, so a per
    // cent sign inside the title would not be taken for a place marker.
    return tableHint.arg(title, QString(trailingBlanks, QLatin1Char(' ')));
}

// Takes in every visible top-level widget of the application, dialogs and message boxes included,
// so comparing the result with a fixed list also shows that nothing else is open. A visible widget
// without an object name would appear as an empty entry and make the comparison fail.
QStringList visibleTopLevelNames()
{
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            names << widget->objectName();
    // Qt gives its top-level widgets in no particular order. Sorting makes the list comparable,
    // and expected lists of more than one name have to go through sorted() for the same reason.
    names.sort();
    return names;
}

// Whether the alias's database has a journal of changes the program can read.
bool journalReadable()
{
    // Tries the real thing: a query on JOURNAL is opened, and an empty error text means it worked.
    // The query lives inside the lambda, so it is gone again before the caller goes on.
    return errorOf([] {
               db::Query journal;
               journal.SetTable(QStringLiteral("JOURNAL"));
               journal.Open();
           })
        .isEmpty();
}

// Puts expected names in the order visibleTopLevelNames() uses, so a test may write them as it
// likes: {"Form1", "EditForm"} becomes EditForm, Form1. The list is taken by value and the
// caller's own is not changed.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. init() and cleanup() run around every row, so
// each row starts with an alias and a set of windows of its own, and no row sees cards stored by
// another. Tests that need the alias or the tables prepared before start-up drop windows_, make
// their changes and then build the windows again.
class AppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpCreatesTwentyWindowsInOrder();
    void windowsAreDestroyedInReverseOrder();
    void gridChangeStoredWhenProgramEnds();
    void transferNumberDroppedWhenProgramEnds();
    void failingCreationHandlerIsReported();
    void unreadableAliasFileIsReportedOnce();
    void windowsMakeTheirControlsWhenFirstNeeded();
    void windowFrames_data();
    void windowFrames();
    void mainWindowFrame();
    void toolBarButtons_data();
    void toolBarButtons();
    void menus_data();
    void menus();
    void commandShowsWindow_data();
    void commandShowsWindow();
    void addPreparesCardDialog_data();
    void addPreparesCardDialog();
    void shortcutKeys_data();
    void shortcutKeys();
    void helpDoesNothing();
    void printerSetup_data();
    void printerSetup();
    void printerSetupChoiceStaysInThePrinter();
    void cardDialogReachesLaterWindows();
    void editorEntryReachesLookupCombos_data();
    void editorEntryReachesLookupCombos();
    void cardAddedEditedAndDeleted();
    void closingMainWindowEndsProgram_data();
    void closingMainWindowEndsProgram();
    void longStatementCanBeCancelled_data();
    void longStatementCanBeCancelled();

private:
    // Asks windows_ each time instead of keeping a pointer, because some tests destroy the windows
    // and make new ones; a stored pointer would then dangle.
    TForm1* form1() const { return windows_->get<TForm1>(); }
    void startUp();
    QWidget* window(const QString& objectName) const;
    QAction* menuItem(const QString& menuTitle, const QString& itemText) const;
    QAbstractButton* toolButton(const QString& name) const;
    void runCommand(const QString& command);
    // Runs the message loop as main() does and performs `action` inside it; returns false
    // when the loop did not end within a few seconds.
    bool messageLoopEndsAfter(const std::function<void()>& action);

    // Declared before windows_, so that if the members are destroyed without cleanup(), the
    // windows still go first while the alias their tables belong to exists.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<app::Windows> windows_;
};

void AppTest::initTestCase()
{
    // Done once, before init() makes the first window, so that the windows of all tests are laid
    // out with the same font. Several tests compare sizes in pixels or check that captions fit
    // their labels.
    controls::useProgramFont();
}

void AppTest::init()
{
    // The alias has to come first: making the windows runs their creation handlers, which already
    // open tables through it.
    alias_ = std::make_unique<TempAlias>();
    windows_ = std::make_unique<app::Windows>();
}

void AppTest::cleanup()
{
    // A test that failed half-way can leave a modal window open, so these are closed while the
    // windows still exist. Then the windows go before the alias, because destroying them may still
    // store a pending change in its tables. Resetting a pointer that a test has already emptied
    // does nothing.
    closeLeftoverModals();
    windows_.reset();
    alias_.reset();
}

void AppTest::startUp()
{
    // Waits until the main window is active, not merely shown, since the tests go on to send
    // shortcut keys to it and to compare QApplication::activeWindow().
    form1()->show();
    QVERIFY(QTest::qWaitForWindowActive(form1()));
}

// Finds a window by its object name and hands it over with its controls made, so a caller can look
// up a child control in a window that has not been shown. Because of that side effect,
// windowsMakeTheirControlsWhenFirstNeeded goes through inCreationOrder() directly. An unknown name
// gives nullptr.
QWidget* AppTest::window(const QString& objectName) const
{
    for (QWidget* w : windows_->inCreationOrder())
        if (w->objectName() == objectName)
            return controls::withWidgets(w);
    return nullptr;
}

// Matches both texts exactly, trailing blanks included: the item "Назначения и перемещения " is
// found only with its last blank. Entries of the bar without a menu and separators are passed
// over, and nullptr means that nothing matched.
QAction* AppTest::menuItem(const QString& menuTitle, const QString& itemText) const
{
    for (QAction* menuAction : form1()->MainMenu1()->actions()) {
        if (!menuAction->menu() || menuAction->text() != menuTitle)
            continue;
        for (QAction* item : menuAction->menu()->actions())
            if (!item->isSeparator() && item->text() == itemText)
                return item;
    }
    return nullptr;
}

QAbstractButton* AppTest::toolButton(const QString& name) const
{
    // Searches the panel at any depth and gives nullptr for an unknown name, which callers check
    // before they use the button.
    return form1()->Panel1()->findChild<QAbstractButton*>(name);
}

// "Menu/Item" triggers a menu item, a bare name clicks that tool-bar button.
void AppTest::runCommand(const QString& command)
{
    // Splits at the first slash. "Данные/Удалить" has it at index 6, so the menu is the first 6
    // characters and the item everything from index 7 on; "Del1Btn" has none, gives -1 and is
    // taken as a button.
    const qsizetype slash = command.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        QAbstractButton* button = toolButton(command);
        QVERIFY2(button, qPrintable(command));
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    QAction* item = menuItem(command.left(slash), command.mid(slash + 1));
    QVERIFY2(item, qPrintable(command));
    // Triggering the action runs the command without opening the menu, so no popup is left among
    // the visible top-level windows that the tests list afterwards.
    item->trigger();
}

bool AppTest::messageLoopEndsAfter(const std::function<void()>& action)
{
    // Two things can end the loop: the program itself, or the guard after 5000 ms with exit code
    // 1. The result is true only if the guard did not fire and the code is 0, so a program that
    // ends with an error code counts as a failure too. The guard is a local, so it goes with the
    // function and cannot fire later into a dead timedOut.
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QApplication::exit(1);
    });
    guard.start(5000);
    // The zero timer puts the action off until exec() is running. Called directly here, an action
    // that quits the program would do so before there is a loop to end, and exec() would then run
    // until the guard stops it.
    QTimer::singleShot(0, action);
    const int code = QApplication::exec();
    return !timedOut && code == 0;
}

void AppTest::startUpCreatesTwentyWindowsInOrder()
{
    // The order is part of what is tested, and other tests rely on positions in it: index 1 is
    // DelForm, 11 is TotalForm and 13 is TabbedNotebookDlg1. A window inserted further up shifts
    // those numbers, and the size of 23 checked in failingCreationHandlerIsReported changes with
    // any addition.
    const QList<QPair<QString, QString>> expected = {
        {"TForm1", "Form1"},
        {"TDelForm", "DelForm"},
        {"TEditForm", "EditForm"},
        {"TEdForm", "EdForm"},
        {"TNameEdForm", "NameEdForm"},
        {"TNationForm", "NationForm"},
        {"TPostForm", "PostForm"},
        {"TPredprForm", "PredprForm"},
        {"TPrintForm", "PrintForm"},
        {"TQualifForm", "QualifForm"},
        {"TSpetialForm", "SpetialForm"},
        {"TTotalForm", "TotalForm"},
        {"TTabbedNotebookDlg", "TabbedNotebookDlg"},
        {"TTabbedNotebookDlg1", "TabbedNotebookDlg1"},
        {"TCopyForm", "CopyForm"},
        {"TNasnForm", "NasnForm"},
        {"TOtpuskForm", "OtpuskForm"},
        {"TVidForm", "VidForm"},
        {"TVoinForm", "VoinForm"},
        {"TGodnForm", "GodnForm"},
        {"TReportForm", "ReportForm"},
        {"TT2Form", "T2Form"},
        {"TJournalForm", "JournalForm"},
    };
    QList<QPair<QString, QString>> created;
    for (QWidget* w : windows_->inCreationOrder()) {
        created.append({QString::fromLatin1(w->metaObject()->className()), w->objectName()});
        // Each window has to be a top-level one without a parent and still hidden. Neither a
        // parent window nor Qt's parent and child ownership decides when it goes; that is left to
        // app::Windows, whose order windowsAreDestroyedInReverseOrder checks.
        QVERIFY2(w->isWindow() && !w->parentWidget(), qPrintable(w->objectName()));
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
    QCOMPARE(created, expected);
    QCOMPARE(static_cast<QWidget*>(form1()), windows_->inCreationOrder().first());

    startUp();
    QCOMPARE(visibleTopLevelNames(), QStringList{"Form1"});
}

void AppTest::failingCreationHandlerIsReported()
{
    // The alias names a directory below a plain file: no table of it can be opened.
    windows_.reset();
    // A plain file stands where the alias path needs a directory, so the path below it can be
    // neither opened nor created. The windows made by init() were dropped first, so that none of
    // them still has tables open when the alias is moved.
    const QString blocker = alias_->root() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    alias_->pointAliasAt(blocker + QStringLiteral("/s"));

    // The answer has to be waiting before the windows are made: the message comes up modally
    // during their construction, and without something to press OK the constructor would not
    // return.
    ModalAnswer answer(QStringLiteral("OK"), 40);
    windows_ = std::make_unique<app::Windows>();
    // Said once, before any window, with the folder and the settings file to put right; start-up
    // goes on and every window exists with its tables closed.
    QCOMPARE(answer.count(), 1);
    const ModalAnswer::Seen& seen = answer.seen().first();
    QCOMPARE(seen.title, QStringLiteral("Личная карта"));
    QVERIFY2(seen.text.contains(blocker + QStringLiteral("/s")), qPrintable(seen.text));
    QVERIFY2(seen.text.contains(QStringLiteral("aliases.ini")), qPrintable(seen.text));
    // The full number of windows, with JournalForm as the last, shows that the failure did not
    // break off creation part of the way through.
    QCOMPARE(windows_->inCreationOrder().size(), 23);
    QCOMPARE(windows_->inCreationOrder().last()->objectName(), QStringLiteral("JournalForm"));
    // Counts the datasets looked at. If the search found none, the loop would check nothing and
    // still pass, so the count is required to be above zero afterwards.
    qsizetype cursors = 0;
    for (const QWidget* w : windows_->inCreationOrder()) {
        for (const db::Dataset* cursor : w->findChildren<db::Dataset*>()) {
            ++cursors;
            QVERIFY2(!cursor->Active(), qPrintable(cursor->objectName()));
        }
    }
    QVERIFY(cursors > 0);

    // A window shown later meets the closed alias in its own activation handler, as before.
    startUp();
    runCommand(QStringLiteral("Del1Btn"));
    // The second message comes from the window's activation, which may reach it only through the
    // event loop after the click has returned. Hence the comparison that keeps processing events
    // until the count is 2 or time runs out.
    QTRY_COMPARE(answer.count(), 2);
    QVERIFY2(answer.seen().last().text.contains(blocker), qPrintable(answer.seen().last().text));
}

// An alias file that cannot be read as written is reported once, naming the file, and start-up
// goes on with the tables closed: the program neither ends nor opens another database.
void AppTest::unreadableAliasFileIsReportedOnce()
{
    windows_.reset();
    const QString settings = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
    // The configuration folder need not exist yet, and opening a file for writing does not create
    // folders, so the path is made first. Truncate then replaces whatever the file held before.
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The section names the alias s, but its path is a relative one, and that is the entry the
    // program has to refuse and report.
    file.write("[s]\npath=relative/cards\n");
    file.close();
    db::Database::closeAll(); // the next opening reads the alias file anew

    ModalAnswer answer(QStringLiteral("OK"), 40);
    windows_ = std::make_unique<app::Windows>();
    QCOMPARE(answer.count(), 1);
    QVERIFY2(answer.seen().first().text.contains(settings), qPrintable(answer.seen().first().text));
    for (const QWidget* w : windows_->inCreationOrder()) {
        for (const db::Dataset* cursor : w->findChildren<db::Dataset*>())
            QVERIFY2(!cursor->Active(), qPrintable(cursor->objectName()));
    }
}

// Start-up opens every window's cursors as the creation handlers say, but makes the controls
// of a window only when it is first shown or a command reaches into them.
void AppTest::windowsMakeTheirControlsWhenFirstNeeded()
{
    // The windows from init() are dropped so that the card is stored before the creation handlers
    // run. The windows made afterwards open their cursors on a table that already has one row,
    // which the grid check below relies on.
    windows_.reset();
    {
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.SetActive(true);
        cards.InsertRecord({5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов")});
    }
    windows_ = std::make_unique<app::Windows>();
    // Looks for child widgets at any depth. The database cursors are children of the window as
    // well but are not widgets, so a window can have open cursors and still count as having no
    // controls.
    const auto hasControls = [](const QWidget* w) {
        return !w->findChildren<QWidget*>().isEmpty();
    };
    for (const QWidget* w : windows_->inCreationOrder()) {
        if (w == form1())
            continue;
        QVERIFY2(!hasControls(w), qPrintable(w->objectName()));
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
    // Windows are taken by position here because window() would make their controls and spoil the
    // check. At this point PerTable is already active although the window has no grid yet: the
    // cursors come from creation, the widgets later.
    const QWidget* delForm = windows_->inCreationOrder().at(1);
    QCOMPARE(delForm->objectName(), QStringLiteral("DelForm"));
    QVERIFY(delForm->findChild<db::Table*>(QStringLiteral("PerTable"))->Active());
    const QWidget* cardDialog = windows_->inCreationOrder().at(13);
    QCOMPARE(cardDialog->objectName(), QStringLiteral("TabbedNotebookDlg1"));
    for (const db::Table* cursor : cardDialog->findChildren<db::Table*>())
        QVERIFY2(cursor->Active(), qPrintable(cursor->objectName()));

    startUp();
    // Shown: the grid is made on the cursor the creation handler opened.
    runCommand(QStringLiteral("Del1Btn"));
    QTRY_VERIFY(delForm->isVisible());
    auto* grid = delForm->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    // One row whose first cell is 5, the number of the card stored above, shows that the grid made
    // just now works on the open cursor and its data.
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("5"));
    // Add sets the card dialog's controls before it shows it.
    runCommand(QStringLiteral("Add1Btn"));
    QTRY_VERIFY(cardDialog->isVisible());
    QVERIFY(cardDialog->findChild<QAbstractButton*>(QStringLiteral("AddBtn"))->isEnabled());
    QVERIFY(!cardDialog->findChild<QAbstractButton*>(QStringLiteral("EditBtn"))->isEnabled());
    // Its labels were fitted to their captions, whenever its widgets were made.
    for (const QLabel* label : cardDialog->findChildren<QLabel*>()) {
        // Labels tied to a field are the captions that matter here. One that wraps is measured by
        // the height its text needs at its present width, one that does not by the width of its
        // single line; too small either way, and part of the caption would be cut off.
        if (!label->buddy() || label->text().isEmpty())
            continue;
        const QString name = label->objectName();
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(name));
        else
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
    }
    // A window not reached yet still has none.
    QVERIFY(!hasControls(windows_->inCreationOrder().at(11)));
}

void AppTest::windowsAreDestroyedInReverseOrder()
{
    // Putting each name in front turns the creation order round: windows made as A, B, C are
    // expected to go as C, B, A.
    QStringList expected;
    for (QWidget* w : windows_->inCreationOrder())
        expected.prepend(w->objectName());
    QStringList destroyed;
    for (QWidget* w : windows_->inCreationOrder()) {
        // The name is copied into the lambda beforehand, because destroyed is emitted from
        // QObject's own destructor, when the window part of the object is already gone.
        const QString name = w->objectName();
        connect(w, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
    }
    windows_.reset();
    QCOMPARE(destroyed, expected);
}

// A change typed into the browser's grid and not stored yet when the program ends is stored.
void AppTest::gridChangeStoredWhenProgramEnds()
{
    {
        // The values are given in the order of the table's fields, and the first, 5, is the key by
        // which the card is found again at the end. The table object lives in a block of its own,
        // so this cursor is gone before the browser's cursor is used.
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.SetActive(true);
        cards.InsertRecord({5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов")});
    }
    db::Table* browsed = nullptr;
    // The window has several tables, so the one wanted is picked by the table it is on. browsed
    // stays null if there is none, and the check after the loop stops the test before it is used.
    for (db::Table* table : window(QStringLiteral("TotalForm"))->findChildren<db::Table*>()) {
        if (table->TableName() == QLatin1String("PRESCARD.DB"))
            browsed = table;
    }
    QVERIFY(browsed);
    browsed->SetActive(true);
    // Setting the field changes only the record being edited; nothing posts it. The Modified()
    // check makes sure that a change really is pending, as otherwise the end of the program would
    // have nothing to store and the test would prove nothing.
    browsed->FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("2-34-56"));
    QVERIFY(browsed->Modified());
    windows_.reset();

    // A fresh cursor reads what is stored in the table. The browser's own record went with its
    // window, so the number found here can only have been written while the windows were
    // destroyed.
    db::Table reader(QStringLiteral("PRESCARD.DB"));
    reader.SetActive(true);
    QVERIFY(reader.FindKey(5));
    QCOMPARE(reader.FieldByName(QStringLiteral("PHONE")).AsString(), QStringLiteral("2-34-56"));
}

// A number applied to a subsidiary card in the transfer window and not stored yet goes when
// the program ends, as it goes when the window closes its tables.
void AppTest::transferNumberDroppedWhenProgramEnds()
{
    // A row of 52 values that stay null except for two: the key 7 at index 0 and the surname at
    // index 13.
    QVariantList card(52);
    card[0] = 7;
    card[13] = QStringLiteral("Жуков");
    {
        db::Table subsidiary(QStringLiteral("PERSCARD.DB"));
        subsidiary.SetActive(true);
        subsidiary.InsertRecord(card);
    }
    auto* dop =
        window(QStringLiteral("CopyForm"))->findChild<db::Table*>(QStringLiteral("TableDop"));
    QVERIFY(dop);
    dop->SetActive(true);
    // The new number changes the key of the current record from 7 to 557 without posting it.
    // Unlike the telephone number in gridChangeStoredWhenProgramEnds, this pending change must be
    // lost when the windows go.
    dop->FieldByName(QStringLiteral("NUMBER ID1")).SetAsString(QStringLiteral("557"));
    QVERIFY(dop->Modified());
    windows_.reset();

    db::Table reader(QStringLiteral("PERSCARD.DB"));
    reader.SetActive(true);
    // Both look-ups are needed: card 7 still there shows that its record was not renumbered, and
    // no card 557 shows that none was added under the new number.
    QVERIFY(reader.FindKey(7));
    QVERIFY(!reader.FindKey(557));
}

void AppTest::windowFrames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position"); // (-1,-1): placed by the window system
    // The size is the outer one, the frame and title bar included, or the client area's.
    QTest::addColumn<bool>("outer");
    const QPoint anywhere(-1, -1);

    QTest::addRow("TotalForm") << "TotalForm"
                               << "Основная форма" << QSize(558, 339) << QPoint(126, 105) << true;
    QTest::addRow("TabbedNotebookDlg")
        << "TabbedNotebookDlg"
        << "Поиск и просмотр" << QSize(427, 313) << anywhere << false;
    // Captions are compared character by character. This one ends in a blank, and the one of
    // GodnForm has a blank after its inner quote; neither may be trimmed.
    QTest::addRow("PrintForm") << "PrintForm"
                               << "Вывод на печать " << QSize(369, 183) << QPoint(248, 185) << true;
    QTest::addRow("CopyForm") << "CopyForm"
                              << "Перемещение данных из одной БД в другую" << QSize(600, 389)
                              << QPoint(200, 99) << true;
    QTest::addRow("EdForm") << "EdForm"
                            << "Образование" << QSize(574, 239) << anywhere << true;
    QTest::addRow("NameEdForm") << "NameEdForm"
                                << "Название учебного заведения" << QSize(575, 251) << anywhere
                                << true;
    QTest::addRow("NationForm") << "NationForm"
                                << "Национальность" << QSize(575, 238) << anywhere << true;
    QTest::addRow("PostForm") << "PostForm"
                              << "Должность" << QSize(574, 237) << anywhere << true;
    QTest::addRow("PredprForm") << "PredprForm"
                                << "Предприятие" << QSize(586, 241) << anywhere << true;
    QTest::addRow("QualifForm") << "QualifForm"
                                << "Квалификация по диплому" << QSize(577, 264) << anywhere << true;
    QTest::addRow("SpetialForm") << "SpetialForm"
                                 << "Специальность по диплому" << QSize(573, 246) << anywhere
                                 << true;
    QTest::addRow("VidForm") << "VidForm"
                             << "VidForm" << QSize(710, 249) << anywhere << true;
    QTest::addRow("VoinForm") << "VoinForm"
                              << "Редактирование дополнительной таблицы \"Воинское звание\""
                              << QSize(492, 201) << anywhere << true;
    QTest::addRow("GodnForm")
        << "GodnForm"
        << "Редактирование дополнительной таблицы \" Годность к военной службе\"" << QSize(526, 226)
        << anywhere << true;
    QTest::addRow("DelForm") << "DelForm"
                             << "Удаление записи" << QSize(574, 321) << anywhere << true;
    QTest::addRow("OtpuskForm") << "OtpuskForm"
                                << "ОТПУСК" << QSize(525, 424) << anywhere << true;
    QTest::addRow("NasnForm") << "NasnForm"
                              << "НАЗНАЧЕНИЯ И ПЕРЕМЕЩЕНИЯ" << QSize(535, 437) << anywhere << true;
    QTest::addRow("EditForm") << "EditForm"
                              << "Редактирование данных" << QSize(574, 257) << QPoint(200, 171)
                              << false;
    QTest::addRow("TabbedNotebookDlg1")
        << "TabbedNotebookDlg1"
        << "Tabbed Notebook Dialog" << QSize(803, 403) << QPoint(0, 99) << false;
}

void AppTest::windowFrames()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QFETCH(bool, outer);

    // The fetched variable window hides the member function of the same name, so the call has to
    // go through this. The same holds in the other tests that have a window column.
    QWidget* w = this->window(window);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    // The outer size is taken from the layout when the window is first shown; the frame's
    // margins are none here, so both sizes are the window's own.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const auto* behaviour = w->findChild<controls::WindowBehaviour*>();
    QVERIFY(behaviour);
    // An outer size is set only where the table says so. TotalForm must report 558 by 339 as its
    // outer size and have a frame of that size; EditForm must report none, and its client area
    // itself has to be 574 by 257.
    QCOMPARE(behaviour->outerSize(), outer ? std::optional<QSize>(size) : std::nullopt);
    QCOMPARE(outer ? w->frameGeometry().size() : w->size(), size);
    if (position != QPoint(-1, -1))
        QCOMPARE(w->pos(), position);
    QVERIFY(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

void AppTest::mainWindowFrame()
{
    startUp();
    TForm1* main = form1();
    QCOMPARE(main->windowTitle(), QStringLiteral("Личная карта"));
    QCOMPARE(main->pos(), QPoint(80, 2));
    QCOMPARE(main->centralWidget()->size(), QSize(628, 57));
    // The client area begins right below the menu bar, so its top equals the height of the bar.
    // Together with the check of the whole height this shows that the 57 pixels of the client area
    // come on top of the bar and are not reduced by it.
    QCOMPARE(main->centralWidget()->y(), main->MainMenu1()->height());
    QCOMPARE(main->MainMenu1()->objectName(), QStringLiteral("MainMenu1"));
    QCOMPARE(main->Panel1()->objectName(), QStringLiteral("Panel1"));
    QCOMPARE(main->Panel1()->geometry(), QRect(8, 0, 617, 49));
    // The menu bar takes one line: nothing of the client area is pushed out.
    QCOMPARE(main->height(), main->MainMenu1()->height() + 57);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(main->minimumSize(), main->maximumSize());
    QVERIFY(main->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!main->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

void AppTest::toolBarButtons_data()
{
    // The rectangles are in the coordinates of Panel1, whose direct children the buttons have to
    // be; the panel itself begins 8 pixels into the client area.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("hint");

    QTest::addRow("Add1Btn") << "Add1Btn" << QRect(8, 7, 41, 34) << "Добавить";
    QTest::addRow("Edit1Btn") << "Edit1Btn" << QRect(50, 6, 39, 35) << "Редактировать";
    QTest::addRow("Del1Btn") << "Del1Btn" << QRect(93, 6, 36, 35) << "Удалить";
    QTest::addRow("Close1Btn") << "Close1Btn" << QRect(128, 6, 41, 35) << "Выход";
    QTest::addRow("EducateBtn") << "EducateBtn" << QRect(195, 6, 30, 35)
                                << hintFor("Образование", 4);
    QTest::addRow("NameEdBtn") << "NameEdBtn" << QRect(222, 6, 35, 35)
                               << hintFor("Название учебного заведения", 3);
    QTest::addRow("NationalBtn") << "NationalBtn" << QRect(258, 6, 39, 35)
                                 << hintFor("Национальность", 7);
    QTest::addRow("PostBtn") << "PostBtn" << QRect(293, 6, 36, 35) << hintFor("Должность", 7);
    QTest::addRow("QualifBtn") << "QualifBtn" << QRect(328, 6, 33, 35)
                               << hintFor("Квалификация по диплому", 6);
    QTest::addRow("SpetialBtn") << "SpetialBtn" << QRect(363, 6, 38, 35)
                                << hintFor("Специальность по диплому", 2);
    QTest::addRow("PredprBtn") << "PredprBtn" << QRect(398, 6, 35, 35) << hintFor("Предприятие", 5);
    QTest::addRow("SearchBtn") << "SearchBtn" << QRect(450, 6, 31, 35) << "Поиск";
    QTest::addRow("PrintSetupBtn")
        << "PrintSetupBtn" << QRect(494, 6, 35, 35) << "Установка принтера";
    QTest::addRow("PrintBtn") << "PrintBtn" << QRect(531, 6, 30, 35) << "Печать";
}

void AppTest::toolBarButtons()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, hint);

    QAbstractButton* button = toolButton(name);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), form1()->Panel1());
    QCOMPARE(button->geometry(), geometry);
    QCOMPARE(button->toolTip(), hint);

    // A picture of its own, with a greyed look when the button is disabled.
    const QIcon icon = button->icon();
    QVERIFY(!icon.isNull());
    // Rendered at a fixed size and a device pixel ratio of 1, so that the comparison of the
    // pictures does not depend on the screen the test runs on.
    const QImage normal = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
    QVERIFY(normal != disabled);
    // An icon that is not null can still paint nothing. The search stops at the first pixel with
    // any opacity, which is enough to show that there is a picture.
    bool drawn = false;
    for (int y = 0; y < normal.height() && !drawn; ++y)
        for (int x = 0; x < normal.width() && !drawn; ++x)
            drawn = qAlpha(normal.pixel(x, y)) > 0;
    QVERIFY(drawn);
    // No two buttons share a picture.
    for (QAbstractButton* other : form1()->Panel1()->findChildren<QAbstractButton*>())
        if (other != button)
            QVERIFY2(other->icon().pixmap(QSize(24, 24), 1.0).toImage() != normal,
                     qPrintable(other->objectName()));
}

void AppTest::menus_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items"); // "text\tshortcut", "-" for a separator

    // An item without a shortcut still ends in a tab, so "Печать\t" also states that it has none.
    // A separator is a bare "-", which differs from an item captioned "-", since that would carry
    // the tab.
    QTest::addRow("Данные") << 0 << "Данные"
                            << QStringList{"Добавить\tIns", "Редактировать\tF4", "Удалить\tF8", "-",
                                           "Выход\tAlt+X"};
    QTest::addRow("Просмотр") << 1 << "Просмотр"
                              << QStringList{"Просмотр всей базы данных\t", "-",
                                             "Запись из другой БД\t", "Журнал изменений\t"};
    QTest::addRow("Отчет") << 2 << "Отчет"
                           << QStringList{"Установка печати\t", "Печать\t", "Форма Т-2...\t",
                                          "Списки и отчеты...\t"};
    QTest::addRow("Редактирование таблиц") << 3 << "Редактирование таблиц"
                                           << QStringList{"Образование\t",
                                                          "Название учебного заведения\t",
                                                          "Национальность\t",
                                                          "Должность\t",
                                                          "Квалификация по диплому\t",
                                                          "Специальность по диплому\t",
                                                          "Предприятие\t",
                                                          "-",
                                                          "Вид отпуска\t",
                                                          "Назначения и перемещения \t",
                                                          "-",
                                                          "Воинское звание\t",
                                                          "Годность к военной службе\t",
                                                          "-"};
    QTest::addRow("Help") << 4 << "Help" << QStringList{"Help\tF1"};
}

void AppTest::menus()
{
    QFETCH(int, position);
    QFETCH(QString, title);
    QFETCH(QStringList, items);

    const QList<QAction*> bar = form1()->MainMenu1()->actions();
    QCOMPARE(bar.size(), 5);
    QMenu* menu = bar.at(position)->menu();
    QVERIFY(menu);
    QCOMPARE(menu->title(), title);
    // Rebuilds the menu in the notation of the data rows, for example "Редактировать\tF4".
    // Portable text keeps the key names the same whatever language the system uses.
    QStringList shown;
    for (QAction* item : menu->actions())
        shown << (item->isSeparator() ? QStringLiteral("-")
                                      : item->text() + QLatin1Char('\t') +
                                            item->shortcut().toString(QKeySequence::PortableText));
    QCOMPARE(shown, items);
}

void AppTest::commandShowsWindow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");

    // Where a window can be reached from both the menu and the tool bar, both commands are listed,
    // so a menu item and a button that drift apart are noticed.
    const struct {
        const char* command;
        const char* window;
    } rows[] = {
        {"Данные/Редактировать", "EditForm"},
        {"Edit1Btn", "EditForm"},
        {"Данные/Удалить", "DelForm"},
        {"Del1Btn", "DelForm"},
        {"Просмотр/Просмотр всей базы данных", "TotalForm"},
        {"Просмотр/Запись из другой БД", "CopyForm"},
        {"Просмотр/Журнал изменений", "JournalForm"},
        {"Отчет/Печать", "PrintForm"},
        {"Отчет/Форма Т-2...", "T2Form"},
        {"Отчет/Списки и отчеты...", "ReportForm"},
        {"PrintBtn", "PrintForm"},
        {"Редактирование таблиц/Образование", "EdForm"},
        {"EducateBtn", "EdForm"},
        {"Редактирование таблиц/Название учебного заведения", "NameEdForm"},
        {"NameEdBtn", "NameEdForm"},
        {"Редактирование таблиц/Национальность", "NationForm"},
        {"NationalBtn", "NationForm"},
        {"Редактирование таблиц/Должность", "PostForm"},
        {"PostBtn", "PostForm"},
        {"Редактирование таблиц/Квалификация по диплому", "QualifForm"},
        {"QualifBtn", "QualifForm"},
        {"Редактирование таблиц/Специальность по диплому", "SpetialForm"},
        {"SpetialBtn", "SpetialForm"},
        {"Редактирование таблиц/Предприятие", "PredprForm"},
        {"PredprBtn", "PredprForm"},
        {"Редактирование таблиц/Вид отпуска", "VidForm"},
        {"Редактирование таблиц/Назначения и перемещения ", "NasnForm"},
        {"Редактирование таблиц/Воинское звание", "VoinForm"},
        {"Редактирование таблиц/Годность к военной службе", "GodnForm"},
        {"SearchBtn", "TabbedNotebookDlg"},
    };
    // The command serves as the row's name too. It is passed as an argument to "%s" and not as the
    // format itself, and the Cyrillic literals are read as UTF-8.
    for (const auto& row : rows)
        QTest::addRow("%s", row.command)
            << QString::fromUtf8(row.command) << QString::fromUtf8(row.window);
}

void AppTest::commandShowsWindow()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    QWidget* target = this->window(window);
    QVERIFY(target);
    // A server's journal comes with a later step of its layout.
    if (window == "JournalForm" && TempAlias::onServer() && !journalReadable())
        QSKIP("this server's layout has no journal of changes yet");
    startUp();

    runCommand(command);
    QVERIFY(QTest::qWaitForWindowActive(target));
    QCOMPARE(visibleTopLevelNames(), sorted({"Form1", window}));

    // Another window comes in front; the command brings the same window back without a copy.
    QWidget* other = this->window(window == "TotalForm" ? "CopyForm" : "TotalForm");
    // The window in front is TotalForm, except in the row that tests TotalForm itself, where
    // CopyForm takes its place; otherwise target and other would be the same window.
    controls::showWindow(other);
    QVERIFY(QTest::qWaitForWindowActive(other));
    // Counted after both windows exist and before the command runs again. A second instance made
    // by that command would raise the number even if it stayed hidden.
    const qsizetype topLevels = QApplication::topLevelWidgets().size();

    form1()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form1()));
    runCommand(command);
    QVERIFY(QTest::qWaitForWindowActive(target));
    QCOMPARE(QApplication::activeWindow(), target);
    QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);
    QVERIFY(other->isVisible());
}

void AppTest::addPreparesCardDialog_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("alreadyShown");

    QTest::addRow("menu, hidden dialog") << "Данные/Добавить" << false;
    QTest::addRow("button, hidden dialog") << "Add1Btn" << false;
    QTest::addRow("menu, shown dialog") << "Данные/Добавить" << true;
    QTest::addRow("button, shown dialog") << "Add1Btn" << true;
}

void AppTest::addPreparesCardDialog()
{
    QFETCH(QString, command);
    QFETCH(bool, alreadyShown);
    TTabbedNotebookDlg1* dialog = windows_->get<TTabbedNotebookDlg1>();
    startUp();

    // The dialog as the editing mode leaves it: another page, only Edit enabled, text typed.
    QTabWidget* notebook = dialog->TabbedNotebook1();
    QVERIFY(notebook->count() > 1);
    // Page, buttons and text are set to the opposite of what Add must leave, so a command that
    // does nothing cannot pass. Starting on the last page needs at least two pages, which is
    // checked just before.
    notebook->setCurrentIndex(notebook->count() - 1);
    dialog->AddBtn()->setEnabled(false);
    dialog->EditBtn()->setEnabled(true);
    dialog->CancelBtn()->setEnabled(false);
    QLineEdit* edit = notebook->widget(0)->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(QStringLiteral("Иванов"));
    if (alreadyShown) {
        // In these rows the dialog is already open behind the main window, so the command has to
        // prepare it and bring it forward instead of showing it for the first time.
        controls::showWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        form1()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1()));
    }

    runCommand(command);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(notebook->currentIndex(), 0);
    QVERIFY(dialog->AddBtn()->isEnabled());
    QVERIFY(!dialog->EditBtn()->isEnabled());
    QVERIFY(dialog->CancelBtn()->isEnabled());
    // For adding, the dialog must leave the main window usable. When a card is edited the same
    // dialog is run modally, as cardAddedEditedAndDeleted shows, so this state has to be right
    // each time it opens.
    QVERIFY(!dialog->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Add does not clear the fields: what was typed before is still there for the next card.
    QCOMPARE(edit->text(), QStringLiteral("Иванов"));
    QCOMPARE(visibleTopLevelNames(), sorted({"Form1", "TabbedNotebookDlg1"}));
}

void AppTest::shortcutKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("window");

    QTest::addRow("Ins: Add") << int(Qt::Key_Insert) << int(Qt::NoModifier) << "TabbedNotebookDlg1";
    QTest::addRow("F4: Edit") << int(Qt::Key_F4) << int(Qt::NoModifier) << "EditForm";
    QTest::addRow("F8: Delete") << int(Qt::Key_F8) << int(Qt::NoModifier) << "DelForm";
}

void AppTest::shortcutKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, window);
    startUp();

    QTest::keyClick(form1(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Looked up after the key press, so the command itself has to make the window's controls and
    // is not helped by window() having made them earlier.
    QWidget* target = this->window(window);
    QVERIFY(QTest::qWaitForWindowActive(target));
    QCOMPARE(visibleTopLevelNames(), sorted({"Form1", window}));
}

void AppTest::helpDoesNothing()
{
    startUp();
    QAction* help = menuItem(QStringLiteral("Help"), QStringLiteral("Help"));
    QVERIFY(help);
    help->trigger();
    QTest::keyClick(form1(), Qt::Key_F1);
    // Gives a window that opens from the event loop time to appear; without the wait the checks
    // below could pass before it came up.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(visibleTopLevelNames(), QStringList{"Form1"});
    QCOMPARE(QApplication::activeWindow(), form1());
}

void AppTest::printerSetup_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("printWindowShown");

    // The tool-bar button goes on to the print window after the dialog whichever way it was
    // answered, while the menu item only sets up the printer.
    QTest::addRow("button, cancelled") << "PrintSetupBtn"
                                       << "Cancel" << true;
    QTest::addRow("button, confirmed") << "PrintSetupBtn"
                                       << "OK" << true;
    QTest::addRow("menu, cancelled") << "Отчет/Установка печати"
                                     << "Cancel" << false;
    QTest::addRow("menu, confirmed") << "Отчет/Установка печати"
                                     << "OK" << false;
}

void AppTest::printerSetup()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(bool, printWindowShown);
    startUp();

    const QPageLayout before = windows_->printer().device().pageLayout();
    // Starts as true so that the check below fails if the dialog never appears; only the handler
    // can set it to false, by finding the print window still hidden.
    bool printWindowShownDuringDialog = true;
    QString dialogName;
    // The handler works on the dialog while runCommand is still waiting inside it, so it must be
    // in place before the command and has to close the dialog itself. The locals it captures by
    // reference outlive it.
    ModalAnswer user([&](QWidget* modal) {
        dialogName = modal->objectName();
        printWindowShownDuringDialog = windows_->get<TPrintForm>()->isVisible();
        // A change the user makes and then cancels must not reach the printer.
        if (auto* landscape = modal->findChild<QRadioButton*>(QStringLiteral("landscape")))
            landscape->setChecked(!landscape->isChecked());
        // Without a printer of the system's, the choice is a PDF file, which needs a name.
        auto* file = modal->findChild<QLineEdit*>(QStringLiteral("outputFile"));
        if (file && file->isEnabled() && file->text().isEmpty())
            file->setText(alias_->root() + QStringLiteral("/setup.pdf"));
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        buttons->button(answer == "OK" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    runCommand(command);

    QCOMPARE(user.count(), 1);
    QCOMPARE(user.seen().first().className, QStringLiteral("print::PrinterSetupDialog"));
    QCOMPARE(dialogName, QStringLiteral("BasePrinterSetupDialog"));
    QVERIFY(!printWindowShownDuringDialog);
    // The handler switches the orientation before either answer. After Cancel the whole page
    // layout must equal the one saved before; after OK the orientation must differ from it.
    if (answer == "Cancel")
        QCOMPARE(windows_->printer().device().pageLayout(), before);
    else
        QVERIFY(windows_->printer().device().pageLayout().orientation() != before.orientation());
    if (printWindowShown) {
        QVERIFY(QTest::qWaitForWindowActive(windows_->get<TPrintForm>()));
        QCOMPARE(visibleTopLevelNames(), sorted({"Form1", "PrintForm"}));
    } else {
        QTest::qWait(20);
        QCOMPARE(visibleTopLevelNames(), QStringList{"Form1"});
    }
}

void AppTest::printerSetupChoiceStaysInThePrinter()
{
    startUp();
    // Start-up does not wait for the print system.
    QVERIFY(!windows_->printer().hasDevice());
    // Compares addresses, not settings: the print window uses the very printer that the setup
    // dialog changes, so a choice made there needs no copying.
    QCOMPARE(&windows_->get<TPrintForm>()->printer(), &windows_->printer());

    const QString pdf = alias_->root() + QStringLiteral("/card.pdf");
    ModalAnswer user([&pdf](QWidget* modal) {
        auto* printers = modal->findChild<QComboBox*>(QStringLiteral("printerName"));
        auto* file = modal->findChild<QLineEdit*>(QStringLiteral("outputFile"));
        auto* paper = modal->findChild<QComboBox*>(QStringLiteral("paperSize"));
        auto* landscape = modal->findChild<QRadioButton*>(QStringLiteral("landscape"));
        QVERIFY(printers && file && paper && landscape);
        printers->setCurrentIndex(printers->findText(QStringLiteral("Файл PDF")));
        file->setText(pdf);
        // The entry is looked up by the page size id stored with it and not by its visible text,
        // so the wording of the list does not matter here.
        paper->setCurrentIndex(paper->findData(int(QPageSize::A5)));
        landscape->click();
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    runCommand(QStringLiteral("Отчет/Установка печати"));
    QCOMPARE(user.count(), 1);
    // Read from the printer after the dialog has closed. All four settings must have arrived
    // there, not just have been shown in the dialog's controls.
    const QPrinter& printer = windows_->printer().device();
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), pdf);
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A5);
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

// The card dialog is the fourteenth window made, and the two windows it opens here come after it.
// Its buttons therefore have to find windows that did not exist yet when the dialog was created.
void AppTest::cardDialogReachesLaterWindows()
{
    startUp();
    runCommand(QStringLiteral("Add1Btn"));
    TTabbedNotebookDlg1* dialog = windows_->get<TTabbedNotebookDlg1>();
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    const struct {
        const char* button;
        QWidget* window;
    } links[] = {
        {"OtpuskBtn", windows_->get<TOtpuskForm>()},
        {"NasnacheniyaBtn", windows_->get<TNasnForm>()},
    };
    for (const auto& link : links) {
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(link.button));
        QVERIFY2(button, link.button);
        // click() acts on the button directly and does not need the dialog to be in front, which
        // matters for the second link, when the window opened by the first is the active one.
        button->click();
        QVERIFY2(QTest::qWaitForWindowActive(link.window), link.button);
    }
}

void AppTest::editorEntryReachesLookupCombos_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("textEdit");
    QTest::addColumn<QString>("comboWindow");
    QTest::addColumn<QString>("combo");
    // Each row names the command that opens an editor, the editor and its text field, then another
    // window and the combo in it that must follow. The post editor appears twice because two
    // combos in different windows list its table.
    QTest::addRow("kind of leave") << "Редактирование таблиц/Вид отпуска"
                                   << "VidForm"
                                   << "TextEdit"
                                   << "OtpuskForm"
                                   << "DBLookupCombo1";
    QTest::addRow("post in the appointments") << "PostBtn"
                                              << "PostForm"
                                              << "PostEdit"
                                              << "NasnForm"
                                              << "ProfLookupCombo";
    QTest::addRow("post on the card") << "Редактирование таблиц/Должность"
                                      << "PostForm"
                                      << "PostEdit"
                                      << "TabbedNotebookDlg1"
                                      << "PostLookupCombo";
    QTest::addRow("nationality on the card") << "NationalBtn"
                                             << "NationForm"
                                             << "NationEdit"
                                             << "TabbedNotebookDlg1"
                                             << "NationLookupCombo";
}

// An entry added in a reference editor is offered at once by the look-up combos of the
// other windows that use its table, which were open all along.
void AppTest::editorEntryReachesLookupCombos()
{
    QFETCH(QString, command);
    QFETCH(QString, editor);
    QFETCH(QString, textEdit);
    QFETCH(QString, comboWindow);
    QFETCH(QString, combo);
    startUp();
    // Fetching the combo now makes its window's controls before the entry exists. Finding the
    // entry later therefore shows that an existing combo was refreshed, not that a new one was
    // filled from the table.
    auto* picker = window(comboWindow)->findChild<QComboBox*>(combo);
    QVERIFY(picker);
    const QString entry = QStringLiteral("новая запись");
    QCOMPARE(picker->findText(entry), -1);

    runCommand(command);
    QWidget* editorWindow = window(editor);
    QVERIFY(QTest::qWaitForWindowActive(editorWindow));
    editorWindow->findChild<QLineEdit*>(QStringLiteral("NumEdit"))->setText(QStringLiteral("7"));
    editorWindow->findChild<QLineEdit*>(textEdit)->setText(entry);
    QTest::mouseClick(editorWindow->findChild<QAbstractButton*>(QStringLiteral("AddBtn")),
                      Qt::LeftButton);
    // Checked straight after the click, without waiting, since the refresh has to be finished when
    // the editor's Add returns. The data behind the entry must be the number typed, 7, because
    // that is the value the combo stands for.
    QVERIFY(picker->findText(entry) >= 0);
    QCOMPARE(picker->itemData(picker->findText(entry)).toInt(), 7);
}

// A new user's round: a card added from the main window, found in the selection window,
// changed and stored, then deleted in the deletion window.
void AppTest::cardAddedEditedAndDeleted()
{
    startUp();
    // Sends one key event per character, as typing does, so the edits of the user are imitated
    // more closely than with setText(). The character travels as the event's text with an unknown
    // key, which works for Cyrillic letters too. The field is cleared first because it may still
    // hold the previous card.
    const auto typeInto = [](QWidget* window, const char* name, const QString& text) {
        auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY2(edit, name);
        edit->clear();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    // Opens a cursor of its own on every call, so it shows what is stored and not what a window
    // has in hand. Each card becomes one string of number, name and phone, such as "7 Иванов
    // 22-33".
    const auto storedRows = [] {
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.Open();
        QStringList rows;
        for (cards.First(); !cards.Eof(); cards.Next())
            rows << cards.FieldByName(QStringLiteral("NUMBER ID")).AsString() + QLatin1Char(' ') +
                        cards.FieldByName(QStringLiteral("NAME")).AsString() + QLatin1Char(' ') +
                        cards.FieldByName(QStringLiteral("PHONE")).AsString();
        return rows;
    };

    auto* dialog = windows_->get<TTabbedNotebookDlg1>();
    // Two cards are needed for the later steps: the change must touch 8 and leave 7 alone, and the
    // deletion must take 7 and leave 8. On the second pass the dialog is still visible with the
    // data of the first card.
    for (const auto& [number, name] : {std::pair{"7", "Иванов"}, std::pair{"8", "Петров"}}) {
        QTest::keyClick(form1(), Qt::Key_Insert);
        QTRY_VERIFY(dialog->isVisible());
        typeInto(dialog, "TabNumEdit", QString::fromLatin1(number));
        typeInto(dialog, "NameEdit", QString::fromUtf8(name));
        typeInto(dialog, "SurnameEdit", QStringLiteral("Пётр"));
        typeInto(dialog, "PasportEdit", QStringLiteral("II-ЖД 1"));
        typeInto(dialog, "AddressEdit", QStringLiteral("ул. Речная, 5"));
        typeInto(dialog, "PhonEdit", QStringLiteral("22-33"));
        QTest::mouseClick(dialog->AddBtn(), Qt::LeftButton);
    }
    QCOMPARE(storedRows(), (QStringList{"7 Иванов 22-33", "8 Петров 22-33"}));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("ExitBtn")),
                      Qt::LeftButton);

    form1()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form1()));
    QTest::keyClick(form1(), Qt::Key_F4);
    auto* editForm = windows_->get<TEditForm>();
    QVERIFY(QTest::qWaitForWindowActive(editForm));
    typeInto(editForm, "NumEdit", QStringLiteral("8"));
    // EditBtn runs the card dialog modally, so the click below does not return until that dialog
    // closes. The editing therefore happens in this handler, and pressing ExitBtn at its end lets
    // the click return. Any other modal window is closed so that the test cannot hang on it.
    ModalAnswer editing([&](QWidget* modal) {
        if (modal != dialog) {
            modal->close();
            return;
        }
        typeInto(dialog, "PhonEdit", QStringLiteral("44-55"));
        QTest::mouseClick(dialog->EditBtn(), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("ExitBtn")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(editForm->findChild<QAbstractButton*>(QStringLiteral("EditBtn")),
                      Qt::LeftButton);
    QCOMPARE(editing.count(), 1);
    QCOMPARE(storedRows(), (QStringList{"7 Иванов 22-33", "8 Петров 44-55"}));
    QTest::mouseClick(editForm->findChild<QAbstractButton*>(QStringLiteral("CloseBtn")),
                      Qt::LeftButton);
    // Editing switched the dialog's buttons over; afterwards Add has to be available again for the
    // next new card.
    QVERIFY(dialog->AddBtn()->isEnabled());

    form1()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form1()));
    QTest::keyClick(form1(), Qt::Key_F8);
    auto* delForm = windows_->get<TDelForm>();
    QVERIFY(QTest::qWaitForWindowActive(delForm));
    auto* grid = delForm->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    const QModelIndex first = grid->model()->index(0, 3);
    // The click picks the first row, card 7, as the one to delete. It goes to the viewport because
    // an item view takes its mouse input there, and visualRect() gives the cell in the viewport's
    // coordinates.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    // Must exist before Button1 is clicked, as the question blocks that click until it is
    // answered. The button's text is matched with its shortcut marker, hence the "&".
    ModalAnswer yes(QStringLiteral("&Yes"));
    QTest::mouseClick(delForm->findChild<QAbstractButton*>(QStringLiteral("Button1")),
                      Qt::LeftButton);
    QCOMPARE(yes.count(), 1);
    QCOMPARE(storedRows(), QStringList{"8 Петров 44-55"});
}

void AppTest::closingMainWindowEndsProgram_data()
{
    QTest::addColumn<QString>("how");

    // Each value is a command for runCommand() except "Alt+X" and "close box", which the test
    // recognises and carries out itself.
    QTest::addRow("menu Выход") << "Данные/Выход";
    QTest::addRow("button Close1Btn") << "Close1Btn";
    QTest::addRow("key Alt+X") << "Alt+X";
    QTest::addRow("close box") << "close box";
}

void AppTest::closingMainWindowEndsProgram()
{
    QFETCH(QString, how);
    startUp();
    // Other windows stay shown, one of them with text nobody stored.
    runCommand(QStringLiteral("Add1Btn"));
    runCommand(QStringLiteral("Данные/Удалить"));
    QLineEdit* edit = windows_->get<TTabbedNotebookDlg1>()->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(QStringLiteral("не сохранено"));
    form1()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form1()));

    // Whether the program ends can be seen only from the message loop, so the closing step runs
    // inside one. The loop has to end although the card and deletion windows were open when the
    // main window was closed.
    const bool ended = messageLoopEndsAfter([this, how] {
        if (how == "Alt+X")
            QTest::keyClick(form1(), Qt::Key_X, Qt::AltModifier);
        else if (how == "close box")
            form1()->close();
        else
            runCommand(how);
    });
    QVERIFY(ended);
    QVERIFY(!form1()->isVisible());
    // The text typed but not stored must not bring up a question that holds the program back.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Another program holds a lock: a write (or on a server a read) waits for it, and from two
// seconds on a window says so, with Cancel; cancelled, the statement is refused and nothing is
// stored.
void AppTest::longStatementCanBeCancelled_data()
{
    // The two server locks differ in whom they keep out: SHARE mode lets others read and stops
    // writers, while ACCESS EXCLUSIVE stops readers as well. The read row therefore needs the
    // stronger one.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("serverLock");
    QTest::addRow("write") << "write"
                           << "LOCK TABLE \"VID.DB\" IN SHARE MODE";
    QTest::addRow("read") << "read"
                          << "LOCK TABLE \"VID.DB\" IN ACCESS EXCLUSIVE MODE";
}

void AppTest::longStatementCanBeCancelled()
{
    QFETCH(QString, step);
    QFETCH(QString, serverLock);
    if (step == QLatin1String("read") && !TempAlias::onServer())
        QSKIP("the file's readers wait for no writer");
    // Opened before the lock is taken, so that it is the statement under test that waits and not
    // the opening of the table.
    db::Table kinds(QStringLiteral("VID.DB"));
    kinds.Open();
    // The same statement is run twice, first against the lock and then after it. In the read row
    // key 1 is never stored, so a look-up that gets through finds nothing.
    const auto run = [&] {
        if (step == QLatin1String("write"))
            kinds.InsertRecord({1, QStringLiteral("очередной")});
        else
            QCOMPARE(kinds.FindKey(1), false);
    };
    {
        // The block bounds the lock: holder is destroyed at its end, and the statements after it
        // run freely. The answer is set up before run(), which does not return while the statement
        // waits.
        LockHolder holder(*alias_, {serverLock});
        ModalAnswer answer(QStringLiteral("Отмена"));
        QString error;
        // A cancelled statement comes back as db::Error. If it went through instead, error would
        // stay empty and the comparison with the cancelled message would fail.
        try {
            run();
        } catch (const db::Error& refused) {
            error = refused.text();
        }
        QCOMPARE(error, db::cancelledMessage());
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().at(0).className, QStringLiteral("QProgressDialog"));
        QCOMPARE(answer.seen().at(0).title, QStringLiteral("Личная карта"));
    }
    // The window went with the statement; the program goes on and the next write is stored.
    QVERIFY(!QApplication::activeModalWidget());
    // Nothing was stored by the cancelled write. From here the write row adds kinds 1 and 2 and
    // ends with 2 records; in the read row run() only searches, so kind 2 alone makes it 1.
    QCOMPARE(kinds.RecordCount(), 0);
    run();
    kinds.InsertRecord({2, QStringLiteral("следующий")});
    QCOMPARE(kinds.RecordCount(), step == QLatin1String("write") ? 2 : 1);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(AppTest)
#include "AppTest.moc"
