// A viewer's program: on a server the login is a viewer (it may read every table, change
// none); on this machine the card file cannot be written. Every command that writes is refused
// with the program's own message before anything is sent, no grid opens an editor, and
// nothing is stored, while its searches, journal and reports work. On the server the viewer is
// given the rights behind the program's back once it has started, so that a write that was
// sent would be stored.
#include "card/TDelForm.h"
#include "card/TEditForm.h"
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/BuiltOnShow.h"
#include "controls/DataGrid.h"
#include "controls/WindowRef.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/postgres/Connection.h"
#include "journal/TJournalForm.h"
#include "print/ProgramPrinter.h"
#include "reference/TPostForm.h"
#include "reference/TQualifForm.h"
#include "reference/TVidForm.h"
#include "report/Reports.h"
#include "report/TReportForm.h"
#include "search/TTabbedNotebookDlg.h"
#include "search/TTotalForm.h"
#include "support/ModalAnswer.h"
#include "support/ServerLogin.h"
#include "support/TempAlias.h"
#include "transfer/TCopyForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace
{

const QString cardTable = QStringLiteral("PRESCARD.DB");

QString refusal(const char* table)
{
    return QStringLiteral("Нет права на изменение таблицы %1").arg(QLatin1String(table));
}

template <typename Action> QString errorOf(Action action)
{
    try {
        action();
    } catch (const db::Error& error) {
        return error.text();
    }
    return {};
}

void store(const char* table, const QVariantList& values)
{
    db::Table writer(QString::fromLatin1(table));
    writer.Open();
    writer.InsertRecord(values);
}

// Every row of every table, as text, read through the alias `alias`.
QStringList everything(const QString& alias)
{
    QStringList rows;
    for (const db::TableDef& def : db::allTables()) {
        db::Table table(QString::fromUtf8(def.name), nullptr, alias);
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList values{QString::fromUtf8(def.name)};
            for (int i = 0; i < table.FieldCount(); ++i)
                values << table.Fields(i).AsString();
            rows << values.join(u'|');
        }
    }
    return rows;
}

template <typename T> T* child(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no %s", window->metaObject()->className(), name);
    return found;
}

void show(QWidget* window)
{
    controls::withWidgets(window);
    controls::showWindow(window);
    QTest::qWait(0);
}

// What the boxes said that a click on `button` of `window` opened, answered with `answers`.
QStringList click(QWidget* window, const char* button, const QStringList& answers)
{
    ModalAnswer boxes(answers);
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
    QTest::qWait(0);
    return boxes.texts();
}

} // namespace

class TestReadOnly : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cursorsRefuseEveryWrite();
    void windowCommandsRefused();
    void refusedBeforeAsking();
    void gridsOpenNoEditor();
    void queryWindowsWork();

private:
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<ServerLogin> viewer_;
    QString checkAlias_; // the alias the stored rows are read back through
    QStringList before_;
};

void TestReadOnly::init()
{
    alias_ = std::make_unique<TempAlias>();
    const bool server = TempAlias::onServer();
    if (!server && ::geteuid() == 0)
        QSKIP("the superuser writes a file whatever its mode");
    store("PRESCARD.DB", {10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов"),
                          QStringLiteral("Пётр")});
    store("PRESCARD.DB", {20, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Петров")});
    // Card 10 of the subsidiary table is in the card table already.
    store("PERSCARD.DB", {10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Иванов")});
    store("PERSCARD.DB", {50, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Сидоров")});
    store("POST.DB", {1, QStringLiteral("механик")});
    store("VID.DB", {1, QStringLiteral("очередной")});
    store("QUALIF.DB", {1, QStringLiteral("моторист")});
    store("OTPUSK.DB", {10, 1, QStringLiteral("2 недели")});
    const QString aliases = alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
    if (server) {
        const db::AliasSettings owner = *db::Database::aliasSettings(QStringLiteral("s"));
        // As an administrator's hardening does, the database's rights are PUBLIC's no more:
        // the program's roles hold what they need themselves (temporary tables for results).
        db::postgres::Connection(QStringLiteral("s"), owner)
            .run(QStringLiteral("DO $$ BEGIN EXECUTE format('REVOKE ALL ON DATABASE %I FROM "
                                "PUBLIC', current_database()); END $$"));
        viewer_ =
            std::make_unique<ServerLogin>(db::postgres::Role::Viewer, QStringLiteral("viewer"));
        viewer_->writeAlias(aliases, QStringLiteral("s"));
        QCOMPARE(db::writeAliasServer(aliases, QStringLiteral("owner"), owner), QString());
        checkAlias_ = QStringLiteral("owner");
    } else {
        checkAlias_ = QStringLiteral("s");
    }
    db::Database::closeAll();
    if (!server)
        QVERIFY(QFile::setPermissions(alias_->databaseFile(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    before_ = everything(checkAlias_);
    QVERIFY(!before_.isEmpty());
    if (server) {
        // Opened as the viewer first: the program learns its rights then. A write sent from
        // now on would be stored.
        db::Database::forAlias(QStringLiteral("s"));
        db::postgres::Connection owner(QStringLiteral("owner"),
                                       *db::Database::aliasSettings(QStringLiteral("owner")));
        for (const db::TableDef& def : db::allTables())
            owner.run(
                QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1 TO %2")
                    .arg(db::quoted(def.name), db::postgres::roleIdentifier(viewer_->name())));
        owner.run(QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")
                      .arg(db::postgres::roleIdentifier(viewer_->name())));
    }
}

void TestReadOnly::cleanup()
{
    closeLeftoverModals();
    if (alias_ && !TempAlias::onServer())
        QFile::setPermissions(alias_->databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    if (alias_ && !before_.isEmpty() && !QTest::currentTestFailed())
        QCOMPARE(everything(checkAlias_), before_); // nothing was stored
    before_.clear();
    db::Database::closeAll();
    // The database first: the rights given to the login in it go with it.
    alias_.reset();
    viewer_.reset();
}

void TestReadOnly::cursorsRefuseEveryWrite()
{
    db::Table cards(cardTable);
    cards.Open();
    QVERIFY(!cards.CanModify());
    QVERIFY(cards.OnTable());
    QVERIFY(cards.FindKey(10));
    const db::RowData opened = cards.CurrentRow();
    const QString refused = refusal("PRESCARD.DB");
    QCOMPARE(errorOf([&] { cards.InsertRecord({30, 1}); }), refused);
    QCOMPARE(errorOf([&] {
                 cards.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("1"));
             }),
             refused);
    QVERIFY(!cards.Modified());
    QCOMPARE(errorOf([&] { cards.Insert(); }), refused);
    QCOMPARE(errorOf([&] { cards.Delete(); }), refused);
    QCOMPARE(errorOf([&] { cards.ReplaceRecord(opened, opened.values); }), refused);
    QCOMPARE(errorOf([&] { cards.Post(); }), refused);
    // Every table alike, the history and the reference tables among them.
    for (const char* name : {"OTPUSK.DB", "NASNACH.DB", "POST.DB", "PERSCARD.DB"}) {
        db::Table table(QString::fromLatin1(name));
        table.Open();
        QVERIFY(!table.CanModify());
        QCOMPARE(errorOf([&] { table.Insert(); }), refusal(name));
    }
    // An import into the table too, before its transaction begins.
    QCOMPARE(errorOf([] {
                 db::BulkInsert import(db::Database::forAlias(QStringLiteral("s")),
                                       *db::findTable(QStringLiteral("POST.DB")));
                 import.add({7, QStringLiteral("лоцман")});
                 import.commit();
             }),
             refusal("POST.DB"));
}

void TestReadOnly::windowCommandsRefused()
{
    const QString refused = refusal("PRESCARD.DB");
    TOtpuskForm otpusk;
    TNasnForm nasn;
    controls::WindowRef otpuskRef;
    controls::WindowRef nasnRef;
    otpuskRef.set(&otpusk);
    nasnRef.set(&nasn);
    TTabbedNotebookDlg1 dialog(otpuskRef, nasnRef);

    // The card dialog's Add; its form stays as typed.
    show(&dialog);
    dialog.prepareForAdding();
    const QList<std::pair<const char*, const char*>> typed{{"TabNumEdit", "77"},
                                                           {"NameEdit", "Орлов"},
                                                           {"SurnameEdit", "Олег"},
                                                           {"PasportEdit", "II-ЖД 1"},
                                                           {"AddressEdit", "ул. Речная, 5"}};
    for (const auto& [box, text] : typed)
        child<QLineEdit>(&dialog, box)->setText(QString::fromUtf8(text));
    QCOMPARE(click(&dialog, "AddBtn", {QStringLiteral("OK")}), QStringList{refused});
    QCOMPARE(child<QLineEdit>(&dialog, "NameEdit")->text(), QStringLiteral("Орлов"));

    // The dialog's Edit of an opened card.
    QVERIFY(dialog.openForEditing(QStringLiteral("10")));
    child<QLineEdit>(&dialog, "PhonEdit")->setText(QStringLiteral("99-99"));
    QCOMPARE(click(&dialog, "EditBtn", {QStringLiteral("OK")}), QStringList{refused});
    QCOMPARE(child<QLineEdit>(&dialog, "PhonEdit")->text(), QStringLiteral("99-99"));
    dialog.hide();

    // A reference table's Add, a leave record's Add.
    TPostForm post;
    show(&post);
    child<QLineEdit>(&post, "NumEdit")->setText(QStringLiteral("5"));
    child<QLineEdit>(&post, "PostEdit")->setText(QStringLiteral("лоцман"));
    QCOMPARE(click(&post, "AddBtn", {QStringLiteral("OK")}), QStringList{refusal("POST.DB")});
    show(&otpusk);
    child<QLineEdit>(&otpusk, "NumEdit")->setText(QStringLiteral("20"));
    QCOMPARE(click(&otpusk, "AddBtn", {QStringLiteral("OK")}), QStringList{refusal("OTPUSK.DB")});
}

// A command that asks first ("are you sure", "add another?") or checks its input first is
// refused at once: the question would be asked for nothing.
void TestReadOnly::refusedBeforeAsking()
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        const char* button;
        const char* table;
        std::function<void(QWidget*)> prepare;
    };
    const auto typed = [](const char* number, const char* text) {
        return [=](QWidget* window) {
            child<QLineEdit>(window, "NumEdit")->setText(QString::fromUtf8(number));
            child<QLineEdit>(window, "PostEdit")->setText(QString::fromUtf8(text));
        };
    };
    const QList<Case> cases{
        {"deletion window",
         [] { return std::make_unique<TDelForm>(); },
         "Button1",
         "PRESCARD.DB",
         {}},
        {"leave record's deletion",
         [] { return std::make_unique<TOtpuskForm>(); },
         "DelBtn",
         "OTPUSK.DB",
         {}},
        {"appointment's deletion",
         [] { return std::make_unique<TNasnForm>(); },
         "BitBtn2",
         "NASNACH.DB",
         {}},
        {"reference entry's deletion",
         [] { return std::make_unique<TVidForm>(); },
         "DelBtn",
         "VID.DB",
         {}},
        {"reference's Undo deleting the row shown",
         [] { return std::make_unique<TQualifForm>(); },
         "RefreshBtn",
         "QUALIF.DB",
         {}},
        {"reference's Add of a number there already", [] { return std::make_unique<TPostForm>(); },
         "AddBtn", "POST.DB", typed("1", "кок")},
        {"reference's Add of nothing", [] { return std::make_unique<TPostForm>(); }, "AddBtn",
         "POST.DB", typed("", "")},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QWidget> window = c.make();
        show(window.get());
        if (c.prepare)
            c.prepare(window.get());
        // A question, were there one, is answered No.
        const QStringList boxes =
            click(window.get(), c.button, {QStringLiteral("OK"), QStringLiteral("&No")});
        QVERIFY2(boxes == QStringList{refusal(c.table)},
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name),
                                                         boxes.join(QStringLiteral(" | ")))));
        closeLeftoverModals();
    }

    // The transfer's double-click on a card whose number the card table has: neither the
    // duplicate's message nor "add another?".
    TCopyForm copy;
    show(&copy);
    auto* subsidiary = child<controls::DataGrid>(&copy, "DBGrid1");
    QCOMPARE(subsidiary->model()->index(0, 0).data().toString(), QStringLiteral("10"));
    ModalAnswer boxes(QStringList{QStringLiteral("OK"), QStringLiteral("&No")});
    QTest::mouseDClick(subsidiary->viewport(), Qt::LeftButton, {},
                       subsidiary->visualRect(subsidiary->model()->index(0, 0)).center());
    QTest::qWait(0);
    QCOMPARE(boxes.texts(), QStringList{refusal("PRESCARD.DB")});
}

void TestReadOnly::gridsOpenNoEditor()
{
    TEditForm edit;
    TTotalForm browser;
    TCopyForm copy;
    const QList<std::pair<QWidget*, const char*>> grids{
        {&edit, "DBGrid1"}, {&browser, "DBGrid1"}, {&copy, "DBGrid1"}, {&copy, "DBGrid2"}};
    for (const auto& [window, name] : grids) {
        show(window);
        auto* grid = child<controls::DataGrid>(window, name);
        const QModelIndex cell = grid->model()->index(0, 1);
        QVERIFY2(cell.isValid(), name);
        QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("9"));
        QVERIFY2(!grid->isEditingCell(), qPrintable(window->objectName()));
        window->hide();
    }
    // A new row by the Ins key, and the grid's own deletion, are refused with the reason.
    show(&edit);
    auto* grid = child<controls::DataGrid>(&edit, "DBGrid1");
    grid->setFocus();
    {
        ModalAnswer box(QStringLiteral("OK"));
        QTest::keyClick(grid, Qt::Key_Insert);
        QTest::qWait(0);
        QCOMPARE(box.texts(), QStringList{refusal("PRESCARD.DB")});
    }
    {
        ModalAnswer box(QStringLiteral("OK"));
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QTest::qWait(0);
        QCOMPARE(box.texts(), QStringList{refusal("PRESCARD.DB")});
    }
}

// What a viewer may do: search (into a result table of its session), read the journal, run
// and print a report. Nothing of it writes the database.
void TestReadOnly::queryWindowsWork()
{
    TTabbedNotebookDlg search;
    show(&search);
    auto* byName = child<QCheckBox>(&search, "NameCheckBox");
    if (!byName->isChecked())
        QTest::mouseClick(byName, Qt::LeftButton);
    auto* found = child<db::Query>(&search, "SQuery");
    // Twice: the second search makes a result table of its own in place of the first.
    for (const auto& [name, number] : {std::pair{"Иванов", 10}, std::pair{"Петров", 20}}) {
        child<QLineEdit>(&search, "NameEdit")->setText(QString::fromUtf8(name));
        QCOMPARE(click(&search, "QueryBtn", {QStringLiteral("OK")}), QStringList());
        QTRY_VERIFY(found->Active() &&
                    found->FieldByName(QStringLiteral("NUMBER ID")).AsInteger() == number);
        QCOMPARE(found->RecordCount(), 1);
        QCOMPARE(child<QLabel>(&search, "Status")->text(),
                 QStringLiteral("  Количество записей: 1"));
    }
    search.hide();

    TJournalForm journal;
    show(&journal);
    QCOMPARE(click(&journal, "ShowBtn", {QStringLiteral("OK")}), QStringList());
    // The eight rows the fixture stored.
    QCOMPARE(child<QLabel>(&journal, "CountLbl")->text(), QStringLiteral("Записей: 8"));
    journal.hide();

    print::ProgramPrinter printer;
    TReportForm reports(printer);
    show(&reports);
    auto* kind = child<QComboBox>(&reports, "ReportCombo");
    kind->setCurrentIndex(kind->findData(static_cast<int>(report::ReportKind::Staff)));
    QCOMPARE(click(&reports, "RunBtn", {QStringLiteral("OK")}), QStringList());
    QCOMPARE(child<QLabel>(&reports, "CountLbl")->text(), QStringLiteral("Количество записей: 2"));
    const QString pdf = alias_->root() + QStringLiteral("/report.pdf");
    printer.device().setOutputFormat(QPrinter::PdfFormat);
    printer.device().setOutputFileName(pdf);
    {
        ModalAnswer dialog([](QWidget* modal) {
            QVERIFY(qobject_cast<QPrintDialog*>(modal));
            QMetaObject::invokeMethod(modal, "accept");
        });
        QTest::mouseClick(child<QAbstractButton>(&reports, "PrintBtn"), Qt::LeftButton);
        QTest::qWait(0);
        QCOMPARE(dialog.count(), 1);
    }
    QVERIFY(QFileInfo(pdf).size() > 0);
}

// The superuser writes a file whatever its mode: on the file, a run as root goes on as the
// unprivileged user nobody, whom the file's mode binds (as CI runs the tests as root).
int main(int argc, char** argv)
{
    if (!TempAlias::onServer() && ::geteuid() == 0) {
        if (const passwd* nobody = ::getpwnam("nobody")) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                qFatal("test_read_only: cannot run as nobody");
        }
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestReadOnly test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_read_only.moc"
