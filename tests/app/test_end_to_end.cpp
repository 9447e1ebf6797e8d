// A new user's first round with the program, once on a card index on the PostgreSQL server and
// once on a card file: a post added to its reference table, a card added through the card
// dialog, changed from the selection window, found in the search, printed to a PDF file,
// looked at in the browser and deleted, beside a second card that stays. Both databases must
// then hold exactly the same rows in every table, and the same journal of changes.
#include "app/TForm1.h"
#include "app/Windows.h"
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/ProgramFont.h"
#include "controls/WindowRef.h"
#include "db/AliasSettings.h"
#include "db/Database.h"
#include "db/Field.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "print/TPrintForm.h"
#include "search/TTabbedNotebookDlg.h"
#include "search/TTotalForm.h"
#include "support/EngineError.h"
#include "support/ModalAnswer.h"
#include "support/ModalUser.h"
#include "support/TempAlias.h"
#include "support/TestServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <memory>

namespace
{

const QString post = QStringLiteral("Штурман");

void typeInto(QWidget* window, const char* name, const QString& text)
{
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(edit, name);
    edit->clear();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void click(QWidget* window, const char* name)
{
    auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void pressIn(QWidget* modal, QDialogButtonBox::StandardButton which)
{
    auto* buttons = modal->findChild<QDialogButtonBox*>();
    QVERIFY(buttons && buttons->button(which));
    buttons->button(which)->click();
}

// The texts of a PDF file; empty when pdftotext cannot read it.
QString pdfText(const QString& pdf)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                  {pdf, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every row of a table of `alias` as the program reads it, in the order of its key (rows of
// one key in the order they were added): each field's text, tab-separated.
QStringList rowsOf(const QString& alias, const db::TableDef& table, const QStringList& leftOut = {})
{
    db::Query reader(nullptr, alias);
    reader.SetTable(QString::fromUtf8(table.name));
    reader.Open();
    QStringList rows;
    for (reader.First(); !reader.Eof(); reader.Next()) {
        QStringList values;
        for (const db::FieldDef& field : table.fields) {
            const QString name = QString::fromUtf8(field.name);
            if (leftOut.contains(name))
                continue;
            values << reader.FieldByName(name).AsString();
        }
        rows << values.join(QLatin1Char('\t'));
    }
    return rows;
}

// Where the server's rows and the file's first differ, for a failure's message.
QString firstDifference(const QStringList& onServer, const QStringList& inFile)
{
    for (qsizetype row = 0; row < std::max(onServer.size(), inFile.size()); ++row) {
        if (onServer.value(row) != inFile.value(row))
            return QStringLiteral("row %1 of %2/%3:\nserver: %4\nfile:   %5")
                .arg(row + 1)
                .arg(onServer.size())
                .arg(inFile.size())
                .arg(onServer.value(row, QStringLiteral("(none)")),
                     inFile.value(row, QStringLiteral("(none)")));
    }
    return {};
}

bool hasJournal(const QString& alias)
{
    return errorOf([&] {
               db::Query journal(nullptr, alias);
               journal.SetTable(QStringLiteral("JOURNAL"));
               journal.Open();
           })
        .isEmpty();
}

} // namespace

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { controls::useProgramFont(); }
    void cleanup() { closeLeftoverModals(); }
    void serverHoldsWhatTheFileHolds();

private:
    // The round on the alias "s", printing to `pdf`.
    void firstRound(const QString& pdf);
};

void EndToEndTest::firstRound(const QString& pdf)
{
    app::Windows windows;
    TForm1* form1 = windows.get<TForm1>();
    form1->show();
    QVERIFY(QTest::qWaitForWindowActive(form1));
    ModalUser user;
    const auto backToMainWindow = [&] {
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
    };
    const auto findWindow = [&](const QString& name) -> QWidget* {
        for (QWidget* w : windows.inCreationOrder())
            if (w->objectName() == name)
                return controls::withWidgets(w);
        return nullptr;
    };

    // A post of the company's, added from the tool bar.
    click(form1->Panel1(), "PostBtn");
    QWidget* posts = findWindow(QStringLiteral("PostForm"));
    QVERIFY(QTest::qWaitForWindowActive(posts));
    typeInto(posts, "NumEdit", QStringLiteral("31"));
    typeInto(posts, "PostEdit", post);
    click(posts, "AddBtn");
    QCOMPARE(user.seen(), QStringList());
    posts->close();
    backToMainWindow();

    // Two cards through the card dialog (Ins), the second with the new post.
    auto* dialog = windows.get<TTabbedNotebookDlg1>();
    const struct {
        const char* number;
        const char* name;
        const char* surname;
    } cards[] = {{"7", "Иванов", "Пётр Ильич"}, {"8", "Петров", "Семён Ёлкин"}};
    for (const auto& card : cards) {
        QTest::keyClick(form1, Qt::Key_Insert);
        QTRY_VERIFY(dialog->isVisible());
        typeInto(dialog, "TabNumEdit", QString::fromLatin1(card.number));
        typeInto(dialog, "NameEdit", QString::fromUtf8(card.name));
        typeInto(dialog, "SurnameEdit", QString::fromUtf8(card.surname));
        typeInto(dialog, "BirthdayEdit", QStringLiteral("01.02.1970"));
        typeInto(dialog, "PasportEdit", QStringLiteral("II-ЖД 123456"));
        typeInto(dialog, "AddressEdit", QStringLiteral("ул. Речная, 5"));
        typeInto(dialog, "PhonEdit", QStringLiteral("22-33"));
        if (QLatin1String(card.number) == QLatin1String("8")) {
            auto* posts = dialog->findChild<QComboBox*>(QStringLiteral("PostLookupCombo"));
            QVERIFY(posts);
            QVERIFY(posts->findText(post) >= 0);
            // Chosen from the keyboard by its first letter, as a user picks an entry.
            posts->setFocus();
            QTest::sendKeyEvent(QTest::Click, posts, Qt::Key_unknown, post.left(1), Qt::NoModifier);
            QCOMPARE(posts->currentText(), post);
        }
        click(dialog, "AddBtn");
        QCOMPARE(user.seen(), QStringList());
    }
    click(dialog, "ExitBtn");
    backToMainWindow();

    // The selection window (F4) finds card 8 by number and opens it in the card dialog, where
    // the phone and the address change.
    QTest::keyClick(form1, Qt::Key_F4);
    auto* editForm = windows.get<TEditForm>();
    QVERIFY(QTest::qWaitForWindowActive(editForm));
    typeInto(editForm, "NumEdit", QStringLiteral("8"));
    bool edited = false;
    user.answerWith([&](QWidget* modal) {
        if (modal != dialog) {
            modal->close();
            return;
        }
        typeInto(dialog, "PhonEdit", QStringLiteral("44-55"));
        typeInto(dialog, "AddressEdit", QStringLiteral("пр. Волжский, 12"));
        click(dialog, "EditBtn");
        click(dialog, "ExitBtn");
        edited = true;
    });
    click(editForm, "EditBtn");
    QTRY_VERIFY(edited);
    QCOMPARE(user.seen(), QStringList{QStringLiteral("TTabbedNotebookDlg1: ")});
    user.answerWith({});
    click(editForm, "CloseBtn");
    backToMainWindow();

    // The search finds it by a part of its family name, in small letters.
    click(form1->Panel1(), "SearchBtn");
    auto* search = windows.get<TTabbedNotebookDlg>();
    QVERIFY(QTest::qWaitForWindowActive(search));
    typeInto(search, "NameEdit", QStringLiteral("%етр%"));
    auto* byName = search->findChild<QCheckBox*>(QStringLiteral("NameCheckBox"));
    QVERIFY(byName);
    if (!byName->isChecked())
        QTest::mouseClick(byName, Qt::LeftButton);
    click(search, "QueryBtn");
    auto* found = search->findChild<db::Query*>(QStringLiteral("SQuery"));
    QVERIFY(found);
    QTRY_VERIFY(found->Active());
    QCOMPARE(found->RecordCount(), 1);
    found->First();
    QCOMPARE(found->FieldByName(QStringLiteral("NUMBER ID")).AsInteger(), 8);
    QCOMPARE(found->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петров"));
    QCOMPARE(user.seen(), QStringList());
    search->close();
    backToMainWindow();

    // Printed whole, into a PDF file chosen in the printer set-up.
    click(form1->Panel1(), "PrintBtn");
    auto* printForm = windows.get<TPrintForm>();
    QVERIFY(QTest::qWaitForWindowActive(printForm));
    typeInto(printForm, "TabNumEdit", QStringLiteral("8"));
    user.answerWith([&](QWidget* modal) {
        if (modal->inherits("print::PrinterSetupDialog")) {
            auto* printers = modal->findChild<QComboBox*>(QStringLiteral("printerName"));
            auto* file = modal->findChild<QLineEdit*>(QStringLiteral("outputFile"));
            QVERIFY(printers && file);
            printers->setCurrentIndex(printers->findText(QStringLiteral("Файл PDF")));
            file->setText(pdf);
            pressIn(modal, QDialogButtonBox::Ok);
        } else if (modal->inherits("QPrintDialog")) {
            pressIn(modal, QDialogButtonBox::Ok);
        } else {
            modal->close();
        }
    });
    click(printForm, "AllBtn");
    QTRY_COMPARE(user.seen().size(), 2);
    QCOMPARE(user.seen(), (QStringList{QStringLiteral("print::PrinterSetupDialog: "),
                                       QStringLiteral("QPrintDialog: ")}));
    QTRY_VERIFY(QFileInfo(pdf).size() > 0);
    const QString printed = pdfText(pdf);
    for (const QString& text :
         {QStringLiteral("Петров"), QStringLiteral("Семён"), QStringLiteral("44-55"), post})
        QVERIFY2(printed.contains(text), qPrintable(text + QStringLiteral(" in ") + printed));
    user.answerWith({});
    printForm->close();
    backToMainWindow();

    // The browser shows both cards, the changed one as it is now.
    QAction* browse = nullptr;
    for (QAction* menu : form1->MainMenu1()->actions())
        for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>())
            if (item->text() == QStringLiteral("Просмотр всей базы данных"))
                browse = item;
    QVERIFY(browse);
    browse->trigger();
    auto* browser = windows.get<TTotalForm>();
    QVERIFY(QTest::qWaitForWindowActive(browser));
    auto* grid = browser->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QTRY_COMPARE(grid->model()->rowCount(), 2);
    QStringList shown;
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            cells << grid->model()->index(row, column).data().toString();
        shown << cells.join(QLatin1Char('|'));
    }
    QVERIFY2(shown[0].contains(QStringLiteral("|ул. Речная, 5|22-33|")), qPrintable(shown[0]));
    QVERIFY2(shown[1].contains(QStringLiteral("|пр. Волжский, 12|44-55|")), qPrintable(shown[1]));
    // The labels beside the grid follow the row chosen in it.
    const QModelIndex second = grid->model()->index(1, 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(second).center());
    QTRY_COMPARE(browser->findChild<QLabel*>(QStringLiteral("TabLbl1"))->text(),
                 QStringLiteral("8"));
    QCOMPARE(browser->findChild<QLabel*>(QStringLiteral("NameLbl1"))->text(),
             QStringLiteral("Петров"));
    QCOMPARE(user.seen(), QStringList());
    browser->close();
    backToMainWindow();

    // Deleted (F8), confirmed with Yes.
    QTest::keyClick(form1, Qt::Key_F8);
    auto* delForm = windows.get<TDelForm>();
    QVERIFY(QTest::qWaitForWindowActive(delForm));
    auto* delGrid = delForm->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QVERIFY(delGrid);
    QTRY_COMPARE(delGrid->model()->rowCount(), 2);
    int row8 = -1;
    for (int row = 0; row < 2; ++row)
        if (delGrid->model()->index(row, 0).data().toString() == QLatin1String("8"))
            row8 = row;
    QVERIFY(row8 >= 0);
    const QModelIndex cell = delGrid->model()->index(row8, 3);
    QTest::mouseClick(delGrid->viewport(), Qt::LeftButton, {}, delGrid->visualRect(cell).center());
    ModalAnswer yes(QStringLiteral("&Yes"));
    user.answerWith([](QWidget*) {}); // the confirmation is the ModalAnswer's
    click(delForm, "Button1");
    QCOMPARE(yes.count(), 1);
    QTRY_COMPARE(delGrid->model()->rowCount(), 1);
    user.answerWith({});
    delForm->close();
}

void EndToEndTest::serverHoldsWhatTheFileHolds()
{
    TempAlias alias; // the card file's, in a folder of the test's own
    TestServer server;
    {
        // The database's owner prepares it, as kartoteka-db init does.
        db::postgres::Connection owner(QStringLiteral("server"), server.settings());
        db::postgres::migrate(owner, true);
    }
    const QString aliases = db::Database::aliasFile();
    QVERIFY(QDir().mkpath(QFileInfo(aliases).path()));
    const QString folder = alias.root() + QStringLiteral("/cards");

    // The same round on the server, then on the file.
    server.writeAlias(aliases, QStringLiteral("s"));
    db::Database::closeAll();
    QVERIFY(db::Database::aliasSettings(QStringLiteral("s"))->driver ==
            QLatin1String("postgresql"));
    firstRound(alias.root() + QStringLiteral("/server.pdf"));
    if (QTest::currentTestFailed())
        return;
    alias.pointAliasAt(folder);
    QVERIFY(db::Database::aliasSettings(QStringLiteral("s"))->driver.isEmpty());
    firstRound(alias.root() + QStringLiteral("/file.pdf"));
    if (QTest::currentTestFailed())
        return;

    // Each database under an alias of its own.
    server.writeAlias(aliases, QStringLiteral("server"));
    QCOMPARE(db::writeAliasPath(aliases, QStringLiteral("file"), folder), QString());
    db::Database::closeAll();
    QVERIFY(db::Database::forAlias(QStringLiteral("server"))
                ->engine()
                .location()
                .contains(server.database()));
    QVERIFY(QFileInfo(db::Database::forAlias(QStringLiteral("file"))->filePath()).isFile());

    qsizetype rows = 0;
    for (const db::TableDef& table : db::allTables()) {
        const QStringList onServer = rowsOf(QStringLiteral("server"), table);
        const QStringList inFile = rowsOf(QStringLiteral("file"), table);
        QVERIFY2(onServer == inFile, qPrintable(QString::fromUtf8(table.name) + QLatin1Char(' ') +
                                                firstDifference(onServer, inFile)));
        rows += inFile.size();
    }
    // What the round left: the card that stays, the new post, the fixed entries.
    const db::TableDef& cards = *db::findTable(QStringLiteral("PRESCARD.DB"));
    const QStringList left = rowsOf(QStringLiteral("file"), cards);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith(QStringLiteral("7\t")), qPrintable(left[0]));
    QVERIFY(rowsOf(QStringLiteral("file"), *db::findTable(QStringLiteral("POST.DB")))
                .contains(QStringLiteral("31\t") + post));
    QVERIFY(rows > 3);

    // The journal, where both have one, without its entries' numbers, times and row ids: each
    // entry's changes read alike, as the window and the journal command show them.
    if (!hasJournal(QStringLiteral("server"))) {
        qInfo("the server's layout has no journal of changes yet: not compared");
        return;
    }
    QVERIFY(hasJournal(QStringLiteral("file")));
    const QStringList leftOut{QStringLiteral("ENTRY"), QStringLiteral("TIME"),
                              QStringLiteral("ROW")};
    const QStringList journalOnServer =
        rowsOf(QStringLiteral("server"), db::journalTable(), leftOut);
    const QStringList journalInFile = rowsOf(QStringLiteral("file"), db::journalTable(), leftOut);
    QVERIFY2(
        journalOnServer == journalInFile,
        qPrintable(QStringLiteral("journal ") + firstDifference(journalOnServer, journalInFile)));
    QVERIFY(!journalInFile.isEmpty());
}

QTEST_MAIN(EndToEndTest)
#include "test_end_to_end.moc"
