// The journal window: the entries newest first, and its filters by personnel number, days
// and who made the change.
#include "controls/DataGrid.h"
#include "db/Database.h"
#include "db/Table.h"
#include "db/sqlite/Journal.h"
#include "journal/TJournalForm.h"
#include "support/JournalWriter.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// Each test starts from a new database whose journal holds four entries: 1 and 2 for adding cards
// 5 and 6, 3 for renaming card 5, 4 for another program's row in POST.DB. The tests fill in the
// window's filters, press its button and read the grid, so the expected lists are these entry
// numbers, newest first.
class TestJournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsNewestFirst();
    void filters_data();
    void filters();
    void unreadableFilterKeepsTheEntriesShown();

private:
    // The texts of the grid's column under `title`, top to bottom.
    QStringList column(const QString& title) const;
    void show(const QString& number, const QString& since, const QString& until,
              const QString& officer);

    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<TJournalForm> window_;
};

// The order of the writes fixes the entry numbers the tests expect; another write added here
// shifts them or adds to the lists.
void TestJournalWindow::init()
{
    alias_ = std::make_unique<TempAlias>();
    {
        // The block ends the table's life before the other program writes to the same database.
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.Open();
        cards.InsertRecord({5, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, QStringLiteral("Иван")});
        cards.InsertRecord({6, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, QStringLiteral("Пётр")});
        // Puts the cursor on card 5, so that the new name goes to that card and makes entry 3.
        QVERIFY(cards.FindKey(5));
        cards.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Иван Ильич"));
        cards.Post();
    }
    // Another program's write, and card 6's entry of a day long gone, written past the
    // journal's guard as only the file's owner (or the server's superuser) can.
    QStringList writes{QStringLiteral("INSERT INTO \"POST.DB\" VALUES (3, 'Кок')")};
    if (!TempAlias::onServer())
        writes << QStringLiteral("DROP TRIGGER \"JOURNAL kept on update\"");
    // Key 6 occurs in entry 2 alone. The late hour matters: a filter "until 01.03.2020" that
    // stopped at midnight would miss the entry.
    writes << QStringLiteral(
        "UPDATE \"JOURNAL\" SET \"TIME\" = '2020-03-01 17:30:00' WHERE \"KEY\" = 6");
    QVERIFY(alias_->writeAsAnotherProgram(writes));
    // Made after all the writes, so the window has the complete journal to read.
    window_ = std::make_unique<TJournalForm>();
    window_->show();
}

// Dismantled from the top down: message boxes left open by a failed test, the window, the database
// connections, and last the alias they used.
void TestJournalWindow::cleanup()
{
    closeLeftoverModals();
    window_.reset();
    db::Database::closeAll();
    alias_.reset();
}

// Finds the column by its heading, so the tests do not depend on the order of columns. An unknown
// heading gives a one-line list saying so, which then shows in the failed comparison.
QStringList TestJournalWindow::column(const QString& title) const
{
    const auto* grid = window_->findChild<controls::DataGrid*>(QStringLiteral("DBGrid1"));
    const QAbstractItemModel* model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() != title)
            continue;
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, c)).toString();
        return out;
    }
    return {QStringLiteral("no column ") + title};
}

// Sets all four filters each time, so an empty argument clears what an earlier call left. The
// click returns after the window has handled it, including any message box it opened.
void TestJournalWindow::show(const QString& number, const QString& since, const QString& until,
                             const QString& officer)
{
    window_->findChild<QLineEdit*>(QStringLiteral("NumberEdit"))->setText(number);
    window_->findChild<QLineEdit*>(QStringLiteral("SinceEdit"))->setText(since);
    window_->findChild<QLineEdit*>(QStringLiteral("UntilEdit"))->setText(until);
    window_->findChild<QLineEdit*>(QStringLiteral("OfficerEdit"))->setText(officer);
    QTest::mouseClick(window_->findChild<QPushButton*>(QStringLiteral("ShowBtn")), Qt::LeftButton);
}

void TestJournalWindow::listsNewestFirst()
{
    QCOMPARE(window_->objectName(), QStringLiteral("JournalForm"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Журнал изменений"));
    show({}, {}, {}, {});
    QCOMPARE(column(QStringLiteral("№")), (QStringList{"4", "3", "2", "1"}));
    // Row by row beside the numbers above: 4 is the other program's, 3 the renaming, 2 and 1 the
    // added cards.
    QCOMPARE(column(QStringLiteral("Таблица")),
             (QStringList{"POST.DB", "PRESCARD.DB", "PRESCARD.DB", "PRESCARD.DB"}));
    QCOMPARE(column(QStringLiteral("Действие")),
             (QStringList{"добавление", "изменение", "добавление", "добавление"}));
    const QString me = journalWriter();
    // Another program on the file has no name to give; on the server it logs in as the
    // program does.
    QCOMPARE(column(QStringLiteral("Кто")),
             (QStringList{TempAlias::onServer() ? me : QString(), me, me, me}));
    // The same text on both engines: the fields in the table's order, no blanks.
    QCOMPARE(column(QStringLiteral("Изменения (поле: [было, стало])")).at(1),
             QStringLiteral("{\"NAME\":[\"Иван\",\"Иван Ильич\"]}"));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("CountLbl"))->text(),
             QStringLiteral("Записей: 4"));
}

// Columns are the four filter texts and the entry numbers expected, newest first. An empty text
// leaves that filter out.
void TestJournalWindow::filters_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QString>("officer");
    QTest::addColumn<QStringList>("entries");
    // The test's own login, part of it: known once the test's alias is made.
    const QString me = QStringLiteral("(me)");
    QTest::newRow("number") << "5"
                            << ""
                            << ""
                            << "" << QStringList{"3", "1"};
    // The last day counts in full: entry 2 is of 17:30 on that day.
    QTest::newRow("until the old day") << ""
                                       << ""
                                       << "01.03.2020"
                                       << "" << QStringList{"2"};
    // Entries 4, 3 and 1 carry the time of the test run, so they fall after the old day.
    QTest::newRow("from the day after") << ""
                                        << "02.03.2020"
                                        << ""
                                        << "" << QStringList{"4", "3", "1"};
    // The same day at both ends, once in ISO form and once short, so both spellings must be read
    // and "20" taken as 2020.
    QTest::newRow("that day alone") << ""
                                    << "2020-03-01"
                                    << "1.3.20"
                                    << "" << QStringList{"2"};
    QTest::newRow("officer, part of the name")
        << ""
        << ""
        << ""
        << me
        // On the server the other program's write is the same login's.
        << (TempAlias::onServer() ? QStringList{"4", "3", "2", "1"} : QStringList{"3", "2", "1"});
    QTest::newRow("officer nobody is") << ""
                                       << ""
                                       << ""
                                       << "никто" << QStringList{};
    // The filters apply together: card 6 has one entry, and its day is before 2 March 2020.
    QTest::newRow("number and days") << "6"
                                     << "02.03.2020"
                                     << ""
                                     << "" << QStringList{};
}

void TestJournalWindow::filters()
{
    QFETCH(QString, number);
    QFETCH(QString, since);
    QFETCH(QString, until);
    QFETCH(QString, officer);
    QFETCH(QStringList, entries);
    // Drops the first letter of the login, so a filter that compared whole names or just their
    // beginnings would find nothing.
    if (officer == QLatin1String("(me)"))
        officer = journalWriter().mid(1);
    show(number, since, until, officer);
    QCOMPARE(column(QStringLiteral("№")), entries);
}

// Starts from a filtered list of two entries instead of all four, so a window that cleared the
// grid or fell back to the full journal would be noticed.
void TestJournalWindow::unreadableFilterKeepsTheEntriesShown()
{
    show(QStringLiteral("5"), {}, {}, {});
    const QStringList shown = column(QStringLiteral("№"));
    QCOMPARE(shown.size(), 2);
    // One unreadable value at a time: a number written as a word, then a day that February does
    // not have.
    for (const auto& [number, since] : {std::pair{QStringLiteral("пять"), QString()},
                                        {QString(), QStringLiteral("31.02.2020")}}) {
        // Has to be in place before the click, because the message box opens while the click is
        // being handled and would wait for an answer.
        ModalAnswer answer(QStringLiteral("Cancel"));
        show(number, since, {}, {});
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().first().title, QStringLiteral("Error"));
        // The message must quote the text that could not be read, which is whichever of the two is
        // not empty.
        QVERIFY2(answer.seen().first().text.contains(number.isEmpty() ? since : number),
                 qPrintable(answer.seen().first().text));
        QCOMPARE(column(QStringLiteral("№")), shown);
    }
}

QTEST_MAIN(TestJournalWindow)
#include "test_journal_window.moc"
