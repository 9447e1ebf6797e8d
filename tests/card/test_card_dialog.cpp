// The personal card dialog driven as a user drives it: typing into its edit boxes, choosing in
// its look-up combos, pressing its buttons and answering its boxes, with every stored card
// read back through a cursor of its own.
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/BuiltOnShow.h"
#include "controls/LookupCombo.h"
#include "controls/PictureLoader.h"
#include "controls/ProgramFont.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/StatementWatch.h"
#include "db/Table.h"
#include "support/LockHolder.h"
#include "support/ModalAnswer.h"
#include "support/ServerLogin.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace
{

const QString cardTable = QStringLiteral("PRESCARD.DB");
// The three texts from here on are compared whole with what the boxes show, so a change of wording
// in the dialog has to be made here too.
const QString missingData = QStringLiteral("Данные не были введены!");
const QString cardExists = QStringLiteral("Запись существует!");
// The number 10 is written into the text, so a test that expects this message has to store and
// open card 10.
const QString changedSinceOpened =
    QStringLiteral("Карточку с табельным номером 10 изменили в другом окне или программе после "
                   "того, как она была открыта. Изменения не записаны, введённые данные остались "
                   "в форме; откройте карточку снова.");

// KARTOTEKA_TEST_DATA is a string literal joined to "/" at compile time. Tests that compare the
// name later stored on a card or shown in the form first pass this path through
// QFileInfo::absoluteFilePath.
QString sample(const char* name)
{
    return QStringLiteral(KARTOTEKA_TEST_DATA "/") + QLatin1String(name);
}

// The reference tables the program maintains itself; KIND.DB, POL.DB and TUNION.DB come with
// a new database.
struct Reference {
    const char* table;
    // UTF-8 stem of the entries' text. fillReferences appends the number, so NATION.DB gets
    // нация1, нация2 and нация3, and a test can read the code off the text a combo shows.
    const char* text;
};
const Reference references[] = {
    {"NATION.DB", "нация"},          {"EDUCATE.DB", "образование"}, {"NAME_ED.DB", "заведение"},
    {"SPETIAL.DB", "специальность"}, {"QUALIF.DB", "квалификация"}, {"POST.DB", "должность"},
    {"PREDPR.DB", "предприятие"},    {"GODNOST.DB", "годность"},    {"ZVANIE.DB", "звание"},
};

// Entries 1 to 3 of every maintained reference table, stored out of number order.
void fillReferences()
{
    for (const Reference& ref : references) {
        db::Table writer(QString::fromLatin1(ref.table));
        writer.Open();
        // The combos have to list entries by number. Three steps down from an empty combo must
        // give entry 3; in the order stored here the third would be entry 2, so a list left in
        // stored order shows up in fullCardStoredInFieldOrder.
        for (int number : {3, 1, 2})
            writer.InsertRecord({number, QString::fromUtf8(ref.text) + QString::number(number)});
    }
}

// The combos in the order of the card's code fields 1 to 12.
const char* const comboNames[] = {
    "NationLookupCombo",  "TUnionLookupCombo", "EducateLookupCombo", "NameEdLookupCombo",
    "SpetialLookupCombo", "QualifLookupCombo", "KindLookupCombo",    "PostLookupCombo",
    "PolLookupCombo",     "PredprLookupCombo", "GodnLookupCombo",    "ZvanLookupCombo",
};

// Object names of the dialog's 13 cursors: Table1 on the card table and one for each of the 12
// reference tables. They are looked up as child objects of the dialog, in no order that matters.
const char* const cursorNames[] = {
    "Table1",      "EducateTable", "KindTable", "QualifTable", "SpecialTable",
    "PolTable",    "TUTable",      "PostTable", "NationTable", "PredprTable",
    "NameEdTable", "GodnTable",    "ZvanTable",
};

// The edit boxes that feed card fields 13 to 50, in field order.
const char* const textEditNames[] = {
    "NameEdit",        "SurnameEdit",   "BirthdayEdit",  "PlaceEdit",     "DatEdit",
    "PartyEdit",       "DiplomEdit",    "DSapEdit",      "StEdit",        "TotalEdit",
    "UnbrokenEdit",    "LastPlaceEdit", "FNameEdit1",    "FSurnameEdit1", "FDataEdit1",
    "FNameEdit2",      "FSurnameEdit2", "FDataEdit2",    "FNameEdit3",    "FSurnameEdit3",
    "FDataEdit3",      "FNameEdit4",    "FSurnameEdit4", "FDataEdit4",    "PasportEdit",
    "DataPasportEdit", "WhoseEdit",     "AddressEdit",   "PhonEdit",      "CaseUvolnEdit",
    "DataUvolnEdit",   "GroupEdit",     "KategorEdit",   "SostavEdit",    "SpecEdit",
    "RaivoenEdit",     "UchetEdit",     "DopSvedEdit",
};

// A stored card's 52 fields as text, read through a cursor of its own.
std::optional<QStringList> storedCard(int number)
{
    // A separate cursor leaves the dialog's Table1 where it stands, so reading a card back cannot
    // change what the combos show.
    db::Table reader(cardTable);
    reader.Open();
    // A missing card gives nullopt. Callers that dereference the result at once rely on the card
    // having been stored.
    if (!reader.FindKey(number))
        return std::nullopt;
    // Position in the list is the field number, 0 for the personnel number up to 51 for the
    // photograph. A blank field comes back as empty text, so codes are compared as strings such as
    // "2" or "".
    QStringList fields;
    for (int i = 0; i < reader.FieldCount(); ++i)
        fields << reader.Fields(i).AsString();
    return fields;
}

// A card stored directly, with every text filled and the codes given (fields 1 to 12).
QStringList storeCard(int number, const QList<QVariant>& codes, const QString& foto = {})
{
    // The codes must be exactly 12, because fields are filled by position: 1 number, 12 codes, 38
    // values for fields 13 to 50 and the photograph make the 52 fields. One code too few would
    // shift every later value by a field.
    QVariantList values{number};
    values += codes;
    for (int field = 13; field <= 50; ++field) {
        // Fields 21 to 23 get 121, 122 and 123. The others get text naming both card and field,
        // such as "к10 п41" for the phone of card 10, so a value that lands in the wrong card or
        // field is recognised.
        if (field >= 21 && field <= 23) // the whole-number fields
            values << 100 + field;
        else
            values << QStringLiteral("к%1 п%2").arg(number).arg(field);
    }
    values << foto;
    db::Table writer(cardTable);
    writer.Open();
    writer.InsertRecord(values);
    // Returns the card as read back, not the values passed in, so later comparisons are between
    // two texts produced by the same reader.
    return *storedCard(number);
}

// Item i is the code of field i + 1: nationality 2, education 3, post 2, sex 2. Field 7 can hold 4
// although fillReferences stops at 3, because KIND.DB is filled with the new database.
const QList<QVariant> someCodes{2, 1, 3, 2, 1, 3, 4, 2, 2, 3, 1, 2};

qint64 storedCount()
{
    db::Table reader(cardTable);
    reader.Open();
    return reader.RecordCount();
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test
// function and around each row of its data. A slot ending in _data supplies the rows for the slot
// of the same name. The non-slot members are helpers that act on the dialog built by init, so no
// state passes from one test to the next.
class TestCardDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndNotebook();
    void labelsShowTheirWholeCaption();
    void tabOrderOnEachPage_data();
    void tabOrderOnEachPage();

    void requiredFields_data();
    void requiredFields();
    void onlyRequiredFieldsStored();
    void fullCardStoredInFieldOrder();
    void longTextCutToFieldSize();
    void numberNotInteger();
    void existingNumber();
    void cancelReturnsCombosAndEmptiesForm();

    void addStoresWhatTheCombosShow();
    void choicesSurviveAChangeElsewhere_data();
    void choicesSurviveAChangeElsewhere();
    void choicesSurviveTheCardDeletedElsewhere();

    void openForEditingFillsTheForm();
    void editChangingOnlyThePhoneKeepsTheRest();
    void editRenumbering_data();
    void editRenumbering();
    void failedEditLosesNothing_data();
    void failedEditLosesNothing();
    void editRefusesACardChangedElsewhere();
    void editWaitsForACardAnotherOfficerHolds();
    void cancelledEditKeepsTheForm();
    void editOfACardDeletedElsewhereKeepsItsCodes();
    void openForEditingShowsThePhotograph_data();
    void openForEditingShowsThePhotograph();

    void photographKeptForNextCard();
    void photographPathLongerThanTheField();
    void photographNotChanged_data();
    void photographNotChanged();
    void fileDialogOffersHistory();

    void closing_data();
    void closing();
    void closeKeepsTypedTextAndReopens();
    void historyWindowsShown();
    void cursorThatCannotOpenIsReportedOncePerActivation();

private:
    void createDialog();
    void showDialog();
    template <typename T> T* child(const char* name) const;
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    controls::LookupCombo* combo(const char* name) const
    {
        return child<controls::LookupCombo>(name);
    }
    // The dialog's cursors are QObject children with names, so they are found the same way as its
    // widgets. Tests use this to see where the dialog itself stands, as opposed to storedCard,
    // which shows what is stored.
    db::Table* cursor(const char* name) const { return child<db::Table>(name); }
    void type(const char* editName, const QString& text) const;
    // Moves a combo down its list by key presses, as a user does without the mouse.
    void chooseDown(const char* comboName, int steps) const;
    void fillRequired(const QString& number) const;
    // Presses AddBtn; a box it opens is answered with `button`.
    QList<ModalAnswer::Seen> pressAdd(const QString& button = QStringLiteral("&Cancel")) const;
    // Chooses a file in the photograph's open-file dialog; a box that follows is answered.
    QList<ModalAnswer::Seen> choosePhotograph(const QString& path) const;
    bool formIsEmpty() const;
    // Opens a card for editing as the selection window does.
    void openForEditing(int number);
    QList<ModalAnswer::Seen> pressEdit(const QString& button = QStringLiteral("&Cancel")) const;
    QStringList formTexts() const;
    QStringList comboTexts() const;

    // Declared in order of dependence. Members are destroyed in reverse, so the dialog goes before
    // the two windows it was given, and the database alias outlives them.
    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<TOtpuskForm> otpusk_;
    std::unique_ptr<TNasnForm> nasn_;
    std::unique_ptr<TTabbedNotebookDlg1> dialog_;
};

void TestCardDialog::initTestCase()
{
    // Has to come before any widget is made: labelsShowTheirWholeCaption measures captions against
    // the space the dialog gives them, which means something only in the program's font.
    controls::useProgramFont();
}

void TestCardDialog::init()
{
    // The order matters. Tables open through the alias, so it comes first; the dialog opens its
    // cursors while it is being built, so the reference entries must already be stored and the two
    // history windows must exist.
    alias_ = std::make_unique<TempAlias>();
    fillReferences();
    otpusk_ = std::make_unique<TOtpuskForm>();
    controls::withWidgets(otpusk_.get());
    nasn_ = std::make_unique<TNasnForm>();
    controls::withWidgets(nasn_.get());
    createDialog();
}

// Also called by tests that need a dialog opened on cards already stored, since the one from init
// was built on an empty card table. They reset dialog_ first; otherwise the new dialog would be
// built while the old one still existed, because the assignment destroys the old one last.
void TestCardDialog::createDialog()
{
    controls::WindowRef otpuskRef;
    controls::WindowRef nasnRef;
    otpuskRef.set(otpusk_.get());
    nasnRef.set(nasn_.get());
    dialog_ = std::make_unique<TTabbedNotebookDlg1>(otpuskRef, nasnRef);
    controls::withWidgets(dialog_.get());
}

void TestCardDialog::cleanup()
{
    // A test that failed half way can leave a modal box open over the dialog, so those are closed
    // before the windows are destroyed. The rest goes in the reverse of the order in init.
    closeLeftoverModals();
    dialog_.reset();
    nasn_.reset();
    otpusk_.reset();
    alias_.reset();
}

// Shown the way the main window shows it.
void TestCardDialog::showDialog()
{
    controls::showWindow(dialog_.get());
    // Activation by the window system comes some time after the window is shown, and focus and
    // shortcuts depend on it, so this waits. A failure returns from this helper alone; the calling
    // test is marked failed but goes on.
    QTRY_COMPARE(QApplication::activeWindow(), dialog_.get());
}

// Finds a descendant of the dialog by type and object name. A name that is missing, or belongs to
// another type, ends the whole run through qFatal with that name, so callers can use the result
// without a null check.
template <typename T> T* TestCardDialog::child(const char* name) const
{
    T* found = dialog_->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the card dialog has no %s", name);
    return found;
}

// Sends one key click per character straight to the edit box, so neither focus nor a visible
// window is needed. Cyrillic letters travel as the event's text with an unknown key code. The text
// goes in at the cursor and replaces nothing, so a test that wants a new value clears the box
// first; an empty text types nothing.
void TestCardDialog::type(const char* editName, const QString& text) const
{
    QLineEdit* target = edit(editName);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Counts from the entry shown now. From an empty combo the first step gives entry 1; at the last
// entry further steps change nothing, so three steps in a two-entry table end on entry 2.
void TestCardDialog::chooseDown(const char* comboName, int steps) const
{
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(combo(comboName), Qt::Key_Down);
}

// Fills the five boxes Add insists on and leaves the rest alone. It adds to what is there, so it
// expects an empty form, which is what a successful Add or a Cancel leaves behind.
void TestCardDialog::fillRequired(const QString& number) const
{
    type("NameEdit", QStringLiteral("Иванов"));
    type("SurnameEdit", QStringLiteral("Пётр Ильич"));
    type("TabNumEdit", number);
    type("PasportEdit", QStringLiteral("II-ЖД 123456"));
    type("AddressEdit", QStringLiteral("ул. Речная, 5"));
}

QList<ModalAnswer::Seen> TestCardDialog::pressAdd(const QString& button) const
{
    // Must exist before the click: a modal box keeps mouseClick from returning until something
    // answers it. An empty result means that no box came up, which the tests take as success.
    ModalAnswer answer(button);
    QTest::mouseClick(dialog_->AddBtn(), Qt::LeftButton);
    return answer.seen();
}

QList<ModalAnswer::Seen> TestCardDialog::choosePhotograph(const QString& path) const
{
    // Lives outside the handler because the box it waits for may open after the handler has
    // returned, while the click on FotoBtn is still running.
    std::unique_ptr<ModalAnswer> followingBox;
    ModalAnswer fileDialog([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Anything but the expected file dialog is closed at once, so the test fails on its checks
        // instead of hanging in a modal loop.
        if (!files || !nameBox) {
            modal->close();
            return;
        }
        // Created once the file dialog is already up, so it is the next box, the report about an
        // unusable picture, that it answers.
        followingBox = std::make_unique<ModalAnswer>(QStringLiteral("OK"));
        // An empty path stands for a user who changes their mind and leaves with Esc.
        if (path.isEmpty()) {
            QTest::keyClick(nameBox, Qt::Key_Escape);
            return;
        }
        // The user pastes the full name into the file-name box and presses Open.
        nameBox->setText(path);
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        QAbstractButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (open)
            QTest::mouseClick(open, Qt::LeftButton);
    });
    QTest::mouseClick(child<QAbstractButton>("FotoBtn"), Qt::LeftButton);
    // The file dialog comes first in the list and a report after it. One entry therefore means the
    // choice was taken quietly or cancelled, two that it was reported, with the report at index 1.
    QList<ModalAnswer::Seen> seen = fileDialog.seen();
    if (followingBox)
        seen += followingBox->seen();
    return seen;
}

// Looks at the edit boxes alone. Combos and the photograph are left out because they keep their
// values when the form is emptied after Add.
bool TestCardDialog::formIsEmpty() const
{
    const auto edits = dialog_->findChildren<QLineEdit*>();
    for (const QLineEdit* e : edits) {
        // findChildren also reaches into windows owned by the dialog; comparing window() keeps
        // their edit boxes out of the answer.
        if (e->window() == dialog_.get() && !e->text().isEmpty())
            return false;
    }
    return true;
}

void TestCardDialog::openForEditing(int number)
{
    // QVERIFY returns from this helper only, so after a failure here the calling test still runs
    // on with whatever the form held before.
    QVERIFY(dialog_->openForEditing(QString::number(number)));
}

QList<ModalAnswer::Seen> TestCardDialog::pressEdit(const QString& button) const
{
    ModalAnswer answer(button);
    QTest::mouseClick(dialog_->EditBtn(), Qt::LeftButton);
    // Lets events already queued run while `answer` still exists, so that a box opened from the
    // event queue rather than inside the click is answered and counted too.
    QTest::qWait(0);
    return answer.seen();
}

// Item 0 is the personnel number and item i the box feeding field 12 + i, so 39 texts in all.
// Taken before and after a refused Edit, two such lists show that nothing typed was lost.
QStringList TestCardDialog::formTexts() const
{
    QStringList texts{edit("TabNumEdit")->text()};
    for (const char* name : textEditNames)
        texts << edit(name)->text();
    return texts;
}

// Reads what the officer sees, not the codes: a combo whose code has no entry gives empty text
// here although the card still carries the code.
QStringList TestCardDialog::comboTexts() const
{
    QStringList texts;
    for (const char* name : comboNames)
        texts << combo(name)->currentText();
    return texts;
}

void TestCardDialog::windowAndNotebook()
{
    QCOMPARE(dialog_->objectName(), QStringLiteral("TabbedNotebookDlg1"));
    QCOMPARE(QString::fromLatin1(dialog_->metaObject()->className()),
             QStringLiteral("TTabbedNotebookDlg1"));
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Tabbed Notebook Dialog"));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    QCOMPARE(dialog_->minimumSize(), QSize(803, 403));
    QCOMPARE(dialog_->maximumSize(), QSize(803, 403));
    QVERIFY(!(dialog_->windowFlags() & Qt::WindowMaximizeButtonHint));

    QTabWidget* notebook = dialog_->TabbedNotebook1();
    QCOMPARE(notebook->objectName(), QStringLiteral("TabbedNotebook1"));
    const QStringList captions = {
        QStringLiteral("Данные о человеке"), QStringLiteral("Образование"),
        QStringLiteral("Семейное положение"), QStringLiteral("Дополнительно"),
        QStringLiteral("Сведения о воинском учете")};
    QCOMPARE(notebook->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(notebook->tabText(i), captions.at(i));

    QVERIFY(edit("TabNumEdit"));
    for (const char* name : textEditNames)
        QVERIFY(edit(name));
    for (const char* name : comboNames)
        QVERIFY(combo(name)->lookupTable());
    // The dialog has not been shown yet, so this also fixes that the cursors open when it is
    // built, not when it first appears.
    for (const char* name : cursorNames)
        QVERIFY2(cursor(name)->Active(), name);
    // The names are compared as spelt: "NUM" for one table and "Num" for the other. The last two
    // cursors are expected to name no index fields.
    QCOMPARE(cursor("NationTable")->IndexFieldNames(), QStringLiteral("NUM"));
    QCOMPARE(cursor("TUTable")->IndexFieldNames(), QStringLiteral("Num"));
    QCOMPARE(cursor("GodnTable")->IndexFieldNames(), QString());
    QCOMPARE(cursor("Table1")->IndexFieldNames(), QString());

    QCOMPARE(dialog_->EditBtn()->toolTip(), QStringLiteral("Редактировать"));
    QCOMPARE(dialog_->CancelBtn()->toolTip(), QStringLiteral("Отменить"));
    QCOMPARE(dialog_->AddBtn()->toolTip(), QStringLiteral("Добавить"));
    for (QAbstractButton* small : {dialog_->EditBtn(), dialog_->CancelBtn(), dialog_->AddBtn()})
        QVERIFY(!small->icon().isNull());
    auto* exitBtn = child<QAbstractButton>("ExitBtn");
    QCOMPARE(exitBtn->text(), QStringLiteral("Close"));
    QVERIFY(exitBtn->font().bold());
    QCOMPARE(child<QAbstractButton>("FotoBtn")->text(), QStringLiteral("Фотография"));
    QCOMPARE(child<QAbstractButton>("NasnacheniyaBtn")->text(),
             QStringLiteral("Назначения и перемещения"));
    auto* image = child<QLabel>("Image1");
    QVERIFY(image->hasScaledContents());
    QCOMPARE(image->size(), QSize(97, 121));
    // Before any card is opened or photograph chosen, the caption under the picture, the
    // photograph's name and the remembered personnel number are empty.
    QVERIFY(child<QLabel>("Label52")->text().isEmpty());
    QVERIFY(dialog_->FotoName().isEmpty());
    QVERIFY(dialog_->TabNum().isEmpty());
}

// At the program's font every caption is whole and stays clear of the control it names.
void TestCardDialog::labelsShowTheirWholeCaption()
{
    // The geometry compared below is settled only when the dialog has been shown and laid out.
    showDialog();
    int named = 0;
    for (QLabel* label : dialog_->TabbedNotebook1()->findChildren<QLabel*>()) {
        // The buddy ties a caption to the control it names. Labels without one, such as those that
        // show data, have no caption to check.
        const QWidget* control = label->buddy();
        if (!control)
            continue;
        ++named;
        const QString name = label->objectName();
        // A wrapped caption may be narrower than its text, so its height is tested against what
        // the text needs at that width. A single-line one is tested by its width.
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(name));
        else
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        // Both rectangles are relative to the parent widget, so the comparison holds for a label
        // and a control that share a parent.
        QVERIFY2(!label->geometry().intersects(control->geometry()), qPrintable(name));
        // right() is the last column inside the label: one at x 0 with width 100 has right 99,
        // which still fits a parent 100 wide. Hence less than, not equal.
        QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(name));
    }
    // One caption for the number, 12 for the combos and 38 for the other edit boxes. Without this
    // count a label that lost its buddy would be skipped above unnoticed.
    QCOMPARE(named, 51);
    QCOMPARE(child<QLabel>("SpecLabel")->text(),
             QStringLiteral("Военно-учетная специальность №  "));
    QCOMPARE(child<QLabel>("UchetLabel")->text(),
             QStringLiteral("Состоит на специальном учете №  "));
}

// Together the five rows name the 39 edit boxes and 12 combos once each, and three buttons. A
// control added to a page has to be put in its row at the place where Tab should reach it.
void TestCardDialog::tabOrderOnEachPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    QTest::addRow("person") << 0 << QStringList{"TabNumEdit",        "NameEdit",
                                                "SurnameEdit",       "BirthdayEdit",
                                                "PlaceEdit",         "PhonEdit",
                                                "AddressEdit",       "PasportEdit",
                                                "WhoseEdit",         "DataPasportEdit",
                                                "PartyEdit",         "TUnionLookupCombo",
                                                "PolLookupCombo",    "PredprLookupCombo",
                                                "NationLookupCombo", "FotoBtn"};
    QTest::addRow("education") << 1 << QStringList{"NameEdLookupCombo", "EducateLookupCombo",
                                                   "KindLookupCombo",   "SpetialLookupCombo",
                                                   "QualifLookupCombo", "DatEdit",
                                                   "DSapEdit",          "DiplomEdit"};
    QTest::addRow("family") << 2 << QStringList{"FNameEdit1", "FSurnameEdit1", "FDataEdit1",
                                                "FNameEdit2", "FSurnameEdit2", "FDataEdit2",
                                                "FNameEdit3", "FSurnameEdit3", "FDataEdit3",
                                                "FNameEdit4", "FSurnameEdit4", "FDataEdit4"};
    QTest::addRow("further") << 3
                             << QStringList{"StEdit",          "TotalEdit",     "UnbrokenEdit",
                                            "LastPlaceEdit",   "CaseUvolnEdit", "DataUvolnEdit",
                                            "PostLookupCombo", "OtpuskBtn",     "NasnacheniyaBtn",
                                            "DopSvedEdit"};
    QTest::addRow("military") << 4 << QStringList{"GroupEdit",       "KategorEdit",    "SostavEdit",
                                                  "SpecEdit",        "RaivoenEdit",    "UchetEdit",
                                                  "GodnLookupCombo", "ZvanLookupCombo"};
}

void TestCardDialog::tabOrderOnEachPage()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);
    showDialog();
    dialog_->TabbedNotebook1()->setCurrentIndex(page);
    // Switching pages does not by itself put the focus on the first control of the order, so the
    // walk starts from a known place.
    child<QWidget>(order.constFirst().toLatin1().constData())->setFocus();
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The name is noted before Tab is pressed, so where Tab leads from the last control is not
        // part of the check. With nothing focused an empty name is noted, which then shows up in
        // the comparison.
        visited << (focused ? focused->objectName() : QString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
}

void TestCardDialog::requiredFields_data()
{
    QTest::addColumn<QString>("left");   // the required edit left empty
    QTest::addColumn<QString>("number"); // what the personnel number box holds
    QTest::addRow("family name") << "NameEdit"
                                 << "7";
    QTest::addRow("first name and patronymic") << "SurnameEdit"
                                               << "7";
    QTest::addRow("personnel number") << "TabNumEdit"
                                      << "";
    QTest::addRow("passport") << "PasportEdit"
                              << "7";
    QTest::addRow("home address") << "AddressEdit"
                                  << "7";
    // The fields are checked before the number is looked for.
    QTest::addRow("address, number not a whole number") << "AddressEdit"
                                                        << "12a";
}

void TestCardDialog::requiredFields()
{
    QFETCH(QString, left);
    QFETCH(QString, number);
    fillRequired(number);
    // One required box is emptied after all five were filled, so the refusal can have no other
    // cause. The optional phone is typed to show that it survives.
    edit(left.toLatin1().constData())->clear();
    type("PhonEdit", QStringLiteral("22-33"));

    const QList<ModalAnswer::Seen> seen = pressAdd();
    // One box even in the "12a" row: the missing address is reported and the bad number is not
    // mentioned as well.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).text, missingData);
    QCOMPARE(seen.at(0).buttons, QStringList{QStringLiteral("&Cancel")});
    QCOMPARE(seen.at(0).icon, int(QMessageBox::Critical));
    QCOMPARE(storedCount(), 0);
    // Everything typed stays for the user to complete.
    QCOMPARE(edit("PhonEdit")->text(), QStringLiteral("22-33"));
    QCOMPARE(edit("TabNumEdit")->text(), number);
    // In the family name row that box was the one emptied, so there is nothing to compare.
    if (left != QLatin1String("NameEdit"))
        QCOMPARE(edit("NameEdit")->text(), QStringLiteral("Иванов"));
}

void TestCardDialog::onlyRequiredFieldsStored()
{
    fillRequired(QStringLiteral("41"));
    QVERIFY(pressAdd().isEmpty());

    const std::optional<QStringList> stored = storedCard(41);
    QVERIFY(stored);
    QCOMPARE(stored->size(), 52);
    QCOMPARE(stored->at(0), QStringLiteral("41"));
    // With no card before it, every combo showed nothing: no code is stored.
    for (int field = 1; field <= 12; ++field)
        QVERIFY2(stored->at(field).isEmpty(), qPrintable(QString::number(field)));
    // The text boxes start at field 13, so box i of textEditNames is field 13 + i: the passport is
    // item 24 and lands in field 37, the address is item 27 and lands in field 40.
    QCOMPARE(stored->at(13), QStringLiteral("Иванов"));
    QCOMPARE(stored->at(14), QStringLiteral("Пётр Ильич"));
    QCOMPARE(stored->at(37), QStringLiteral("II-ЖД 123456"));
    QCOMPARE(stored->at(40), QStringLiteral("ул. Речная, 5"));
    // Fields 21 to 23 hold whole numbers. Left blank in the form they must be stored blank, not as
    // 0.
    for (int field : {15, 16, 17, 21, 22, 23, 41, 50, 51})
        QVERIFY2(stored->at(field).isEmpty(), qPrintable(QString::number(field)));

    QVERIFY(formIsEmpty());
    QVERIFY(dialog_->TabNum().isEmpty());
}

void TestCardDialog::fullCardStoredInFieldOrder()
{
    showDialog();
    QVERIFY(choosePhotograph(sample("python.bmp")).size() == 1);

    QStringList expected{QStringLiteral("1001")};
    type("TabNumEdit", expected.constFirst());
    // Three steps down from no entry: the third entry, or the last of the two-entry tables
    // (TUNION.DB, POL.DB).
    for (const char* name : comboNames)
        chooseDown(name, 3);
    // Codes in field order 1 to 12. Fields 2 and 9 are the two-entry tables, where three steps
    // down stop at 2.
    expected << QStringList({"3", "2", "3", "3", "3", "3", "3", "3", "2", "3", "3", "3"});

    int i = 0;
    for (const char* name : textEditNames) {
        QString text;
        const QString field = QString::fromLatin1(name);
        if (field == QLatin1String("StEdit") || field == QLatin1String("TotalEdit") ||
            field == QLatin1String("UnbrokenEdit"))
            text = QString::number(10 + i); // whole-number fields
        else
            text = QStringLiteral("т%1").arg(i);
        type(name, text);
        expected << text;
        ++i;
    }
    // The card keeps the absolute file name, while the path from sample is used as configured in
    // the build, so it is made absolute for the comparison.
    expected << QFileInfo(sample("python.bmp")).absoluteFilePath();

    QVERIFY(pressAdd().isEmpty());
    const std::optional<QStringList> stored = storedCard(1001);
    QVERIFY(stored);
    // The whole card is compared at once, 52 items, so a missing or extra field fails too.
    QCOMPARE(*stored, expected);
    QVERIFY(formIsEmpty());
    // The card cursor stands on the new card: the combos show what was chosen.
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));
    QCOMPARE(combo("PolLookupCombo")->currentText(), QStringLiteral("женский"));
}

void TestCardDialog::longTextCutToFieldSize()
{
    fillRequired(QStringLiteral("52"));
    const QString thirty = QStringLiteral("Абвгдежзийклмнопрстуфхцчшщъыэю");
    QCOMPARE(thirty.size(), 30);
    edit("NameEdit")->clear();
    type("NameEdit", thirty);
    QVERIFY(pressAdd().isEmpty());
    // The limit of 25 counts characters: these Cyrillic letters take two bytes each in UTF-8, and
    // 25 of them are still kept.
    QCOMPARE(storedCard(52)->at(13), thirty.left(25));
}

void TestCardDialog::numberNotInteger()
{
    fillRequired(QStringLiteral("12a"));
    // A database error comes in a box with an OK button and the title "Личная карта", unlike the
    // dialog's own refusals, which are titled "Error" and closed with &Cancel. The button named
    // here has to match the kind of box expected.
    const QList<ModalAnswer::Seen> seen = pressAdd(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
    QCOMPARE(seen.at(0).text,
             QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'"));
    QCOMPARE(storedCount(), 0);
    QCOMPARE(edit("TabNumEdit")->text(), QStringLiteral("12a"));
    QCOMPARE(edit("NameEdit")->text(), QStringLiteral("Иванов"));
    // After this error the dialog still remembers the number typed. After a number that exists
    // already it is emptied, as existingNumber checks.
    QCOMPARE(dialog_->TabNum(), QStringLiteral("12a"));
}

void TestCardDialog::existingNumber()
{
    fillRequired(QStringLiteral("100"));
    chooseDown("NationLookupCombo", 2); // нация2
    QVERIFY(pressAdd().isEmpty());
    fillRequired(QStringLiteral("200"));
    // After Add the combos go on showing the card just stored. Card 100 left this one on нация2,
    // so a single step gives нация3.
    chooseDown("NationLookupCombo", 1); // нация3
    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));

    fillRequired(QStringLiteral("100"));
    edit("NameEdit")->clear();
    type("NameEdit", QStringLiteral("Сидоров"));
    type("PhonEdit", QStringLiteral("55-66"));
    QTest::keyClick(combo("NationLookupCombo"), Qt::Key_Up); // нация2, as card 100 has
    QTest::keyClick(combo("NationLookupCombo"), Qt::Key_Up); // нация1
    chooseDown("PolLookupCombo", 1);
    const QString pol = combo("PolLookupCombo")->currentText();
    // Combos now show нация1 and a sex that card 100 does not have. If finding card 100 made the
    // combos follow the cursor, the checks below would see card 100's нация2 and no sex at all.
    const QList<ModalAnswer::Seen> seen = pressAdd();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).text, cardExists);

    QCOMPARE(storedCount(), 2);
    QCOMPARE(storedCard(100)->at(13), QStringLiteral("Иванов"));
    // The remembered number is dropped, while the text in the number box stays until the test
    // clears it.
    QVERIFY(dialog_->TabNum().isEmpty());
    // The typed card stays, the combos' choices included, though the key search moved the
    // card cursor onto card 100.
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 100);
    QCOMPARE(edit("NameEdit")->text(), QStringLiteral("Сидоров"));
    QCOMPARE(edit("PhonEdit")->text(), QStringLiteral("55-66"));
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация1"));
    QCOMPARE(combo("PolLookupCombo")->currentText(), pol);

    // Only the number needs correcting; the card stored carries the choices.
    edit("TabNumEdit")->clear();
    type("TabNumEdit", QStringLiteral("101"));
    QVERIFY(pressAdd().isEmpty());
    const QStringList stored = *storedCard(101);
    QCOMPARE(stored.at(13), QStringLiteral("Сидоров"));
    QCOMPARE(stored.at(41), QStringLiteral("55-66"));
    QCOMPARE(stored.at(1), QStringLiteral("1"));
    // POL.DB comes with the new database, so the expected code is taken from the combo's own data
    // instead of being written here.
    QCOMPARE(stored.at(9), combo("PolLookupCombo")->currentData().toString());
    QVERIFY(formIsEmpty());
}

void TestCardDialog::cancelReturnsCombosAndEmptiesForm()
{
    fillRequired(QStringLiteral("300"));
    chooseDown("NationLookupCombo", 2); // нация2
    chooseDown("PolLookupCombo", 2);    // женский
    QVERIFY(pressAdd().isEmpty());
    // Right after adding, the combos show what was just stored.
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));

    // These choices are made after the Add and differ from card 300, so Cancel has something to
    // undo: нация3 against the stored нация2, and the other sex.
    chooseDown("NationLookupCombo", 1);
    QTest::keyClick(combo("PolLookupCombo"), Qt::Key_Up);
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));
    type("NameEdit", QStringLiteral("Петров"));
    type("DopSvedEdit", QStringLiteral("нет"));

    QTest::mouseClick(dialog_->CancelBtn(), Qt::LeftButton);
    QVERIFY(formIsEmpty());
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));
    QCOMPARE(combo("PolLookupCombo")->currentText(), QStringLiteral("женский"));

    // The reference cursors followed: the next card stores the current card's codes.
    fillRequired(QStringLiteral("301"));
    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(storedCard(301)->at(1), QStringLiteral("2"));
    QCOMPARE(storedCard(301)->at(9), QStringLiteral("2"));
}

// A combo stores the entry it shows, and no code when it shows nothing.
void TestCardDialog::addStoresWhatTheCombosShow()
{
    // The first card by number has a nationality whose entry is gone and a blank trade union.
    QList<QVariant> codes = someCodes;
    // Code 9 has no entry, since fillReferences stores 1 to 3. Together with the blank code below
    // it gives two ways for a combo to show nothing.
    codes[0] = 9;
    codes[1] = QVariant();
    storeCard(5, codes);
    // The dialog from init opened on an empty card table. A new one opens standing on card 5 and
    // shows its codes.
    dialog_.reset();
    createDialog();
    QCOMPARE(combo("NationLookupCombo")->currentIndex(), -1);
    QCOMPARE(combo("TUnionLookupCombo")->currentIndex(), -1);
    QCOMPARE(combo("PostLookupCombo")->currentText(), QStringLiteral("должность2"));

    fillRequired(QStringLiteral("6"));
    QVERIFY(pressAdd().isEmpty());
    const QStringList stored = *storedCard(6);
    QCOMPARE(stored.at(1), QString()); // nothing shown: not the first entry
    QCOMPARE(stored.at(2), QString());
    // The ten combos that do show an entry hand on card 5's codes untouched, for example post 2 in
    // field 8.
    for (int field = 3; field <= 12; ++field)
        QCOMPARE(stored.at(field), someCodes.at(field - 1).toString());
}

void TestCardDialog::choicesSurviveAChangeElsewhere_data()
{
    QTest::addColumn<bool>("byOtherProgram");
    QTest::addRow("another window") << false;
    QTest::addRow("another program") << true;
}

// The card the dialog's cursor stands on (here the one stored last) is changed elsewhere while
// the next card is being typed: the choices made for the new card stay and are stored; a
// combo nobody touched shows the changed card's code, as it would after the change.
void TestCardDialog::choicesSurviveAChangeElsewhere()
{
    QFETCH(bool, byOtherProgram);
    fillRequired(QStringLiteral("100"));
    // Card 100 is stored with nationality 1 and post 1. For card 101 the nationality is then moved
    // to 3 and the post left alone, so the two combos must react differently when card 100's post
    // becomes 2.
    chooseDown("NationLookupCombo", 1); // нация1
    chooseDown("PostLookupCombo", 1);   // должность1
    QVERIFY(pressAdd().isEmpty());

    fillRequired(QStringLiteral("101"));
    chooseDown("NationLookupCombo", 2); // нация3
    const QString update = QStringLiteral(
        "UPDATE \"PRESCARD.DB\" SET \"PHONE\" = '99-99', \"POST\" = 2 WHERE \"NUMBER ID\" = 100");
    if (byOtherProgram) {
        // This write does not pass through the program's own tables, so the open cursors hear of
        // it only when a cursor on the same file resyncs.
        QVERIFY(alias_->writeAsAnotherProgram({update}));
        // Any window of this program that looks at the file next notices it.
        db::Table other(cardTable);
        other.Open();
        other.Resync();
    } else {
        db::Table other(cardTable);
        other.Open();
        QVERIFY(other.FindKey(100));
        other.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("99-99"));
        other.FieldByName(QStringLiteral("POST")).SetAsInteger(2);
        // Stored through a table of this program, the change reaches the dialog's cursor without a
        // Resync.
        other.Post();
    }
    // Makes sure the dialog's cursor has really taken up the change. If it had not, the choices
    // would have survived for want of anything to disturb them.
    QCOMPARE(cursor("Table1")->FieldByName(QStringLiteral("PHONE")).AsString(),
             QStringLiteral("99-99"));
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));
    QCOMPARE(combo("PostLookupCombo")->currentText(), QStringLiteral("должность2"));

    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(storedCard(101)->at(1), QStringLiteral("3"));
    // Post 2 is the changed code of card 100, not the 1 it was stored with: an untouched combo
    // follows the current card right up to Add.
    QCOMPARE(storedCard(101)->at(8), QStringLiteral("2"));
}

// The card the dialog's cursor stands on (the first card, as the dialog opened) is deleted
// by another program while a new card is typed, and the cursor goes on to the next card: the
// combos the officer chose in keep their choice; the others show the next card's codes.
void TestCardDialog::choicesSurviveTheCardDeletedElsewhere()
{
    storeCard(5, someCodes);
    // Nationality 1 and post 3, both different from card 5's 2 and 2. After the deletion нация3
    // can only be the officer's choice, and должность3 can only come from this card.
    storeCard(7, {1, 2, 1, 1, 2, 1, 1, 3, 1, 1, 2, 1});
    dialog_.reset();
    createDialog();
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));
    fillRequired(QStringLiteral("9"));
    chooseDown("NationLookupCombo", 1); // нация3
    QVERIFY(alias_->writeAsAnotherProgram(
        {QStringLiteral("DELETE FROM \"PRESCARD.DB\" WHERE \"NUMBER ID\" = 5")}));
    {
        db::Table other(cardTable); // a window of this program looks at the file
        other.Open();
        other.Resync();
    }
    // The deleted card 5 was under the cursor, so it moves on to the next number. Had the chosen
    // combo followed it, it would show нация1.
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 7);
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));
    QCOMPARE(combo("PostLookupCombo")->currentText(), QStringLiteral("должность3"));

    QVERIFY(pressAdd().isEmpty());
    const QStringList stored = *storedCard(9);
    QCOMPARE(stored.at(1), QStringLiteral("3"));
    QCOMPARE(stored.at(8), QStringLiteral("3"));
    // Cancel still shows the current card's codes.
    chooseDown("PostLookupCombo", 1);
    QTest::mouseClick(dialog_->CancelBtn(), Qt::LeftButton);
    QCOMPARE(combo("PostLookupCombo")->currentText(), QStringLiteral("должность3"));
}

void TestCardDialog::openForEditingFillsTheForm()
{
    // The photograph's file does not exist. Its name must still be shown and kept, or an Edit
    // would lose it from the card.
    const QStringList card = storeCard(10, someCodes, QStringLiteral("/нет/такого.bmp"));
    storeCard(20, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The dialog's cursors were closed by Close since it was last shown.
    showDialog();
    QTest::mouseClick(child<QAbstractButton>("ExitBtn"), Qt::LeftButton);
    // Another page is left in front so that the return to the first page can be seen.
    dialog_->TabbedNotebook1()->setCurrentIndex(3);

    // No card 15 is stored: the call answers false and opens nothing.
    QVERIFY(!dialog_->openForEditing(QStringLiteral("15")));
    openForEditing(10);
    QCOMPARE(dialog_->TabbedNotebook1()->currentIndex(), 0);
    QVERIFY(dialog_->EditBtn()->isEnabled());
    // While a card is open for editing Edit is the one of the three buttons that works.
    // leaveEditing, called at the end of this test, turns all three round.
    QVERIFY(!dialog_->AddBtn()->isEnabled());
    QVERIFY(!dialog_->CancelBtn()->isEnabled());
    QStringList expected{card.at(0)};
    // Item 0 and then 38 items from index 13, fields 13 to 50: the codes and the photograph are
    // not edit boxes and are checked apart.
    expected += card.mid(13, 38);
    // The form's boxes in the order of the card's fields.
    QStringList shown{edit("TabNumEdit")->text()};
    for (const char* name : textEditNames)
        shown << edit(name)->text();
    QCOMPARE(shown, expected);
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 10);
    QCOMPARE(combo("PostLookupCombo")->currentText(), QStringLiteral("должность2"));
    QCOMPARE(dialog_->FotoName(), QStringLiteral("/нет/такого.bmp"));
    QCOMPARE(child<QLabel>("Label52")->text(), QStringLiteral("/нет/такого.bmp"));

    dialog_->leaveEditing();
    QVERIFY(!dialog_->EditBtn()->isEnabled());
    QVERIFY(dialog_->AddBtn()->isEnabled());
    QVERIFY(dialog_->CancelBtn()->isEnabled());
}

void TestCardDialog::editChangingOnlyThePhoneKeepsTheRest()
{
    // A code whose entry is gone: the combo shows nothing, and the card keeps the code.
    QList<QVariant> codes = someCodes;
    // fillReferences stores no entry 9, so the combo cannot show this code and Edit has to take it
    // from the card, not from the combo.
    codes[0] = 9;
    QStringList card = storeCard(10, codes, QFileInfo(sample("python.bmp")).absoluteFilePath());
    storeCard(20, someCodes);
    openForEditing(10);
    QCOMPARE(combo("NationLookupCombo")->currentIndex(), -1);
    edit("PhonEdit")->clear();
    type("PhonEdit", QStringLiteral("33-44"));

    QVERIFY(pressEdit().isEmpty());
    // Field 41 is the phone. The rest of the expected card is as first stored, so the comparison
    // also covers the code without an entry and the photograph.
    card[41] = QStringLiteral("33-44");
    QCOMPARE(*storedCard(10), card);
    QCOMPARE(storedCount(), 2);
    QVERIFY(formIsEmpty());
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 10);

    // A combo the user changes stores the new choice; one left showing nothing keeps its code.
    type("TabNumEdit", QStringLiteral("10"));
    chooseDown("PolLookupCombo", 1);
    QCOMPARE(combo("PolLookupCombo")->currentText(), QStringLiteral("женский"));
    QVERIFY(pressEdit().isEmpty());
    const QStringList again = *storedCard(10);
    QCOMPARE(again.at(9), QStringLiteral("2"));
    QCOMPARE(again.at(1), QStringLiteral("9"));
    // Edit has no check of required boxes as Add has: with just the number typed, the family name
    // is stored blank.
    QCOMPARE(again.at(13), QString()); // the emptied form was stored
}

void TestCardDialog::editRenumbering_data()
{
    QTest::addColumn<int>("newNumber");
    QTest::addColumn<QString>("refusal");
    QTest::addRow("to a free number") << 11 << QString();
    QTest::addRow("to another employee's number") << 20 << cardExists;
}

void TestCardDialog::editRenumbering()
{
    QFETCH(int, newNumber);
    QFETCH(QString, refusal);
    const QStringList ten = storeCard(10, someCodes);
    const QStringList twenty = storeCard(20, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    openForEditing(10);
    edit("TabNumEdit")->clear();
    type("TabNumEdit", QString::number(newNumber));
    // Education was 3, so one step up makes it 2, the single change besides the number.
    QTest::keyClick(combo("EducateLookupCombo"), Qt::Key_Up);
    const QStringList typed = formTexts();
    const QStringList chosen = comboTexts();

    const QList<ModalAnswer::Seen> seen = pressEdit();
    // Card 10 keeps its old contents in both rows. Storing under a free number adds a card beside
    // it and does not move it, which is why the count becomes 3.
    QCOMPARE(*storedCard(10), ten);
    if (refusal.isEmpty()) {
        QVERIFY(seen.isEmpty());
        QCOMPARE(storedCount(), 3);
        QStringList moved = ten;
        moved[0] = QString::number(newNumber);
        // Field 3 is the education code changed above; the other fields must have been carried
        // over to the new number as they were.
        moved[3] = QStringLiteral("2");
        QCOMPARE(*storedCard(newNumber), moved);
        QCOMPARE(*storedCard(20), twenty);
        QVERIFY(formIsEmpty());
        return;
    }
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).text, refusal);
    QCOMPARE(storedCount(), 2);
    QCOMPARE(*storedCard(20), twenty);
    // The form keeps all of it, though the key search stood on card 20.
    QCOMPARE(formTexts(), typed);
    QCOMPARE(comboTexts(), chosen);
}

// The expected texts are made by the same db::Error functions the tables use, so their wording is
// not repeated here. A blank number gets the table's error for a field that must have a value, not
// the text Add uses for missing data.
void TestCardDialog::failedEditLosesNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addRow("text in a whole-number field")
        << "StEdit"
        << "много" << db::Error::notInteger(QStringLiteral("много"), "TENGHT").text();
    QTest::addRow("blank personnel number")
        << "TabNumEdit"
        << "" << db::Error::mustHaveValue(QStringLiteral("NUMBER ID")).text();
    QTest::addRow("number not a whole number")
        << "TabNumEdit"
        << "1o" << db::Error::notInteger(QStringLiteral("1o"), "NUMBER ID").text();
}

void TestCardDialog::failedEditLosesNothing()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QStringList ten = storeCard(10, someCodes);
    storeCard(20, someCodes);
    openForEditing(10);
    edit(box.toLatin1().constData())->clear();
    type(box.toLatin1().constData(), text);
    edit("NameEdit")->clear();
    type("NameEdit", QStringLiteral("Новиков"));
    // Post goes from 2 to 3. Together with the new family name it shows that combos and boxes
    // alike outlive the failed attempt.
    chooseDown("PostLookupCombo", 1);
    const QStringList typed = formTexts();
    const QStringList chosen = comboTexts();

    const QList<ModalAnswer::Seen> seen = pressEdit(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
    QCOMPARE(seen.at(0).text, error);
    // Nothing may be stored before the bad value is found: the new name and post are valid, and a
    // partial write would change them here.
    QCOMPARE(*storedCard(10), ten);
    QCOMPARE(storedCount(), 2);
    QCOMPARE(formTexts(), typed);
    QCOMPARE(comboTexts(), chosen);

    // Corrected, the same form stores the officer's choices.
    edit(box.toLatin1().constData())->clear();
    // "7" repairs the whole-number box, "10" puts the card's own number back. This second Edit
    // passes because the failed one left the card as it was when opened, so it does not count as
    // changed.
    type(box.toLatin1().constData(), box == QLatin1String("StEdit") ? "7" : "10");
    QVERIFY(pressEdit().isEmpty());
    const QStringList stored = *storedCard(10);
    QCOMPARE(stored.at(13), QStringLiteral("Новиков"));
    QCOMPARE(stored.at(8), QStringLiteral("3"));
    QCOMPARE(storedCount(), 2);
}

void TestCardDialog::editRefusesACardChangedElsewhere()
{
    storeCard(10, someCodes);
    openForEditing(10);
    // Another window stores a change to the same card meanwhile.
    {
        db::Table other(cardTable);
        other.Open();
        QVERIFY(other.FindKey(10));
        other.FieldByName(QStringLiteral("PHONE")).SetAsString(QStringLiteral("99-99"));
        other.Post();
    }
    edit("DopSvedEdit")->clear();
    // A different field from the one changed elsewhere. The refusal concerns the card as a whole,
    // not two changes to one field.
    type("DopSvedEdit", QStringLiteral("уволен"));
    const QStringList typed = formTexts();

    const QList<ModalAnswer::Seen> seen = pressEdit(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
    QCOMPARE(seen.at(0).text, changedSinceOpened);
    QCOMPARE(storedCard(10)->at(41), QStringLiteral("99-99"));
    QCOMPARE(formTexts(), typed);

    // Opened again, it is stored with both changes.
    openForEditing(10);
    edit("DopSvedEdit")->clear();
    type("DopSvedEdit", QStringLiteral("уволен"));
    QVERIFY(pressEdit().isEmpty());
    QCOMPARE(storedCard(10)->at(41), QStringLiteral("99-99"));
    QCOMPARE(storedCard(10)->at(50), QStringLiteral("уволен"));
}

// The card open for editing is deleted elsewhere: Edit stores it again, with the codes it was
// shown with, not those of the card the dialog's cursor went on to.
// Another officer's program stores a change to the card open here, and holds it (its write
// under way) when this dialog's Edit comes: the Edit waits a few seconds for it, then is
// refused naming that officer where the server knows them, the form kept; the other's change
// stands, and this form, pressed again, is refused as changed since the card was opened.
void TestCardDialog::editWaitsForACardAnotherOfficerHolds()
{
    storeCard(10, someCodes);
    const QString dopSved = storedCard(10)->at(50);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<ServerLogin> officer;
    // On a server the other program logs in as a user of its own, so that the refusal has a name
    // to give. Elsewhere `officer` stays null and the message speaks of another program.
    if (TempAlias::onServer()) {
        officer =
            std::make_unique<ServerLogin>(db::postgres::Role::Officer, QStringLiteral("officer"));
        const QString config = alias_->root() + QStringLiteral("/officer");
        QVERIFY(QDir().mkpath(config + QStringLiteral("/kartoteka")));
        officer->writeAlias(config + QStringLiteral("/kartoteka/aliases.ini"), QStringLiteral("s"));
        // Set for the child process only, which then finds alias "s" with the officer's login in
        // its own aliases.ini while this program keeps its configuration.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    }
    // Opened before the other program starts, so the form was filled from the card as it stood
    // before the phone became 11-11.
    openForEditing(10);
    QProcess other;
    other.setProcessEnvironment(environment);
    // The child's error output goes to this test's own, where it can be read, and stays out of the
    // standard output compared below.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("card_officer")),
        {QStringLiteral("hold"), QStringLiteral("10"), QStringLiteral("11-11")});
    QVERIFY2(other.waitForStarted(), qPrintable(other.errorString()));
    QByteArray said;
    // Output can arrive in pieces, so it is gathered until a line is complete. A child that ends
    // early or stays silent for 60 seconds ends the loop, and the comparison then shows what it
    // did say. Edit must not be pressed before "holding", because only then is the card locked.
    while (!said.contains("\n") && other.waitForReadyRead(60000))
        said += other.readAllStandardOutput();
    QCOMPARE(said, QByteArray("holding\n"));

    edit("DopSvedEdit")->clear();
    type("DopSvedEdit", QStringLiteral("уволен"));
    const QStringList typed = formTexts();
    QElapsedTimer waited;
    waited.start();
    QList<ModalAnswer::Seen> seen = pressEdit(QStringLiteral("OK"));
    qInfo("the Edit waited %lld ms for the card another officer held", waited.elapsed());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
    const QString kept = QStringLiteral("Изменения не записаны, введённые данные остались в форме");
    QCOMPARE(seen.at(0).text,
             officer ? QStringLiteral("Карточку с табельным номером 10 сейчас изменяет "
                                      "пользователь %1. %2; повторите позже.")
                           .arg(officer->name(), kept)
                     : QStringLiteral("Карточку с табельным номером 10 сейчас изменяет другая "
                                      "программа. %1; повторите позже.")
                           .arg(kept));
    QCOMPARE(formTexts(), typed);

    // The other officer's edit goes on and stands.
    other.write("go\n");
    other.waitForBytesWritten();
    other.closeWriteChannel();
    // The child reports "stored" after its commit and then exits, so once it has finished the card
    // can be read back with the new phone.
    QVERIFY(other.waitForFinished(60000));
    said += other.readAllStandardOutput();
    QCOMPARE(said, QByteArray("holding\nstored\n"));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(storedCard(10)->at(41), QStringLiteral("11-11"));
    // The officer's change replaced the phone and put back the other values as opened, so this
    // field still has the text from storeCard and none of what was typed here.
    QCOMPARE(storedCard(10)->at(50), dopSved);

    // Pressed again, the same form finds the card changed since it was opened.
    seen = pressEdit(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).text, changedSinceOpened);
    QCOMPARE(storedCard(10)->at(41), QStringLiteral("11-11"));
    QCOMPARE(storedCard(10)->at(50), dopSved);
    QCOMPARE(formTexts(), typed);
}

// The Edit waits for the card another program holds; cancelled from the statement's watch, it
// is refused with the message of a cancelled statement, the card stays as stored and the form
// keeps what was typed; pressed again once the card is let go, the Edit stores it.
void TestCardDialog::cancelledEditKeepsTheForm()
{
    const QStringList ten = storeCard(10, someCodes);
    openForEditing(10);
    edit("DopSvedEdit")->clear();
    type("DopSvedEdit", QStringLiteral("уволен"));
    const QStringList typed = formTexts();
    {
        // A row lock taken by a SELECT keeps the Edit waiting without altering the card. The retry
        // below depends on that: after any change it would be refused as changed since opening.
        LockHolder holder(*alias_, {QStringLiteral("SELECT 1 FROM \"PRESCARD.DB\" WHERE "
                                                   "\"NUMBER ID\" = 10 FOR UPDATE")});
        // Has to be in place before Edit is pressed, as the press does not return while the
        // statement waits.
        CancelWhenWaiting watch(holder);
        const QList<ModalAnswer::Seen> seen = pressEdit(QStringLiteral("OK"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
        QCOMPARE(seen.at(0).text, db::cancelledMessage());
        QVERIFY(watch.toldEnd());
    }
    // Read after the block has ended and the lock is gone, so the comparison is with what is
    // really stored.
    QCOMPARE(*storedCard(10), ten);
    QCOMPARE(formTexts(), typed);
    QVERIFY(pressEdit(QStringLiteral("OK")).isEmpty());
    QCOMPARE(storedCard(10)->at(50), QStringLiteral("уволен"));
}

void TestCardDialog::editOfACardDeletedElsewhereKeepsItsCodes()
{
    storeCard(10, someCodes);
    // Nationality 1 and post 3 against card 10's 2 and 2, so the two cards' codes cannot be
    // mistaken for each other.
    storeCard(20, {1, 2, 1, 1, 2, 1, 1, 3, 1, 1, 2, 1});
    openForEditing(10);
    const QStringList shown = comboTexts();
    {
        db::Table other(cardTable);
        other.Open();
        QVERIFY(other.FindKey(10));
        other.Delete();
    }
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 20);
    // The cursor has gone on to card 20, but the combos must still belong to the card in the form.
    QCOMPARE(comboTexts(), shown);

    // The card is no longer stored, yet this is no conflict: Edit puts it back under number 10
    // without a box.
    QVERIFY(pressEdit().isEmpty());
    const QStringList stored = *storedCard(10);
    for (int field = 1; field <= 12; ++field)
        QCOMPARE(stored.at(field), someCodes.at(field - 1).toString());
    // Card 20 is where the cursor stood during the Edit. Its post would read 2 if the form had
    // been written over it.
    QCOMPARE(storedCard(20)->at(8), QStringLiteral("3"));
}

// `shown` says whether a picture is expected. The file name has to appear in all four rows,
// whether or not the file can be loaded.
void TestCardDialog::openForEditingShowsThePhotograph_data()
{
    QTest::addColumn<QString>("foto");
    QTest::addColumn<bool>("shown");
    QTest::addRow("bitmap") << QFileInfo(sample("python.bmp")).absoluteFilePath() << true;
    QTest::addRow("missing file") << QStringLiteral("/нет/такого.bmp") << false;
    QTest::addRow("not a metafile")
        << QFileInfo(sample("not-a-metafile.wmf")).absoluteFilePath() << false;
    QTest::addRow("none") << QString() << false;
}

void TestCardDialog::openForEditingShowsThePhotograph()
{
    QFETCH(QString, foto);
    QFETCH(bool, shown);
    storeCard(10, someCodes, foto);
    showDialog();
    // An icon is put up first, so that opening a card without a usable picture has to take it
    // down. Starting from an empty image, the three false rows would prove nothing.
    QCOMPARE(choosePhotograph(QFileInfo(sample("idle.ico")).absoluteFilePath()).size(), 1);
    QVERIFY(!child<QLabel>("Image1")->pixmap().isNull());

    ModalAnswer none(QStringLiteral("OK"));
    openForEditing(10);
    // Gives a box opened a little later the time to appear before they are counted.
    QTest::qWait(50);
    QCOMPARE(none.count(), 0); // no box, whatever the file
    QCOMPARE(!child<QLabel>("Image1")->pixmap().isNull(), shown);
    QCOMPARE(child<QLabel>("Label52")->text(), foto);
    QCOMPARE(dialog_->FotoName(), foto);
}

void TestCardDialog::photographKeptForNextCard()
{
    showDialog();
    const QString photo = QFileInfo(sample("idle.ico")).absoluteFilePath();
    QVERIFY(choosePhotograph(photo).size() == 1);
    QCOMPARE(dialog_->FotoName(), photo);
    QCOMPARE(child<QLabel>("Label52")->text(), photo);
    QVERIFY(!child<QLabel>("Image1")->pixmap().isNull());

    fillRequired(QStringLiteral("1"));
    QVERIFY(pressAdd().isEmpty());
    // No photograph is chosen for the second card: it must get the first one's, because Add
    // empties the boxes and leaves the picture.
    fillRequired(QStringLiteral("2"));
    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(storedCard(1)->at(51), photo);
    QCOMPARE(storedCard(2)->at(51), photo);
    // Cancel empties the form and leaves the photograph too.
    QTest::mouseClick(dialog_->CancelBtn(), Qt::LeftButton);
    QCOMPARE(dialog_->FotoName(), photo);
    QCOMPARE(child<QLabel>("Label52")->text(), photo);
    QVERIFY(!child<QLabel>("Image1")->pixmap().isNull());
}

// A name longer than the card's field is refused when chosen; the photograph stays.
void TestCardDialog::photographPathLongerThanTheField()
{
    showDialog();
    const QString photo = QFileInfo(sample("python.bmp")).absoluteFilePath();
    QVERIFY(choosePhotograph(photo).size() == 1);

    QTemporaryDir dir;
    QString folder = dir.path();
    // Each pass adds 61 characters and makes the folder, until the path has at least 250. With the
    // 9 characters of "/фото.bmp" that gives 259 or more, over the field's 255, while no single
    // name is longer than 60, within what common file systems accept.
    while (folder.size() < 250) {
        folder += QLatin1Char('/') + QString(60, QLatin1Char('d'));
        QVERIFY(QDir().mkpath(folder));
    }
    const QString tooLong = folder + QStringLiteral("/фото.bmp");
    QVERIFY(tooLong.size() > 255);
    QVERIFY(QFile::copy(sample("python.bmp"), tooLong));

    std::unique_ptr<ModalAnswer> box;
    ModalAnswer fileDialog([&](QWidget* modal) {
        // Ready before Enter is sent, since the refusal may open while that key is still being
        // handled.
        box = std::make_unique<ModalAnswer>(QStringLiteral("&Cancel"));
        if (auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            nameBox->setText(tooLong);
            QTest::keyClick(nameBox, Qt::Key_Return);
        }
        // If the file dialog is still open after Enter it is closed here, so the click on FotoBtn
        // can return.
        if (modal->isVisible())
            modal->close();
    });
    QTest::mouseClick(child<QAbstractButton>("FotoBtn"), Qt::LeftButton);
    QVERIFY(box);
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->seen().at(0).title, QStringLiteral("Error"));
    QVERIFY(box->seen().at(0).text.contains(QStringLiteral("255")));
    QCOMPARE(dialog_->FotoName(), photo);
    QCOMPARE(child<QLabel>("Label52")->text(), photo);

    fillRequired(QStringLiteral("3"));
    QVERIFY(pressAdd().isEmpty());
    // The refused name must leave no trace: the next card stores the photograph chosen before it.
    QCOMPARE(storedCard(3)->at(51), photo);
}

void TestCardDialog::photographNotChanged_data()
{
    QTest::addColumn<QString>("file"); // empty: the open-file dialog is cancelled
    QTest::addRow("dialog cancelled") << QString();
    QTest::addRow("not a metafile") << sample("not-a-metafile.wmf");
    QTest::addRow("not a picture kind") << QStringLiteral("photo.gif");
    // A pipe nobody writes to is refused at once instead of holding the dialog for ever.
    QTest::addRow("pipe") << QStringLiteral("pipe.bmp");
}

void TestCardDialog::photographNotChanged()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    // Holds valid bitmap data under another extension, so it is the extension that gets it
    // refused, not the contents.
    if (file == QLatin1String("photo.gif")) {
        file = dir.filePath(file);
        QVERIFY(QFile::copy(sample("python.bmp"), file));
    } else if (file == QLatin1String("pipe.bmp")) {
        file = dir.filePath(file);
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    showDialog();
    const QString photo = QFileInfo(sample("python.bmp")).absoluteFilePath();
    QVERIFY(choosePhotograph(photo).size() == 1);
    // The cache key changes when a label is given another pixmap or its contents change. Comparing
    // it later shows that the same picture stayed up and was not taken down and loaded again.
    const qint64 shown = child<QLabel>("Image1")->pixmap().cacheKey();

    const QList<ModalAnswer::Seen> seen = choosePhotograph(file);
    if (file.isEmpty()) {
        QCOMPARE(seen.size(), 1); // the open-file dialog only
    } else {
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1).title, QStringLiteral("Личная карта"));
        // The expected text comes from the loader itself. The check after it makes sure that it
        // did fail, as two empty texts would also be equal.
        QCOMPARE(seen.at(1).text, controls::loadPicture(file).error);
        QVERIFY(!seen.at(1).text.isEmpty());
    }
    QCOMPARE(dialog_->FotoName(), photo);
    QCOMPARE(child<QLabel>("Label52")->text(), photo);
    QCOMPARE(child<QLabel>("Image1")->pixmap().cacheKey(), shown);

    fillRequired(QStringLiteral("5"));
    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(storedCard(5)->at(51), photo);
}

void TestCardDialog::fileDialogOffersHistory()
{
    showDialog();
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("photo.gif"));
    QVERIFY(QFile::copy(sample("python.bmp"), gif));
    QVERIFY(QFile::copy(sample("python.bmp"), dir.filePath(QStringLiteral("face.bmp"))));

    QString objectName;
    QStringList filters;
    QStringList offered;
    QStringList listedForAnyFiles;
    bool ownCompletion = false;
    std::unique_ptr<ModalAnswer> report;
    // The checks inside return from this lambda alone, leaving the file dialog open. That is why
    // it is called through a second handler that closes whatever is still visible.
    const auto pickAnyFiles = [&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* history = modal->findChild<QCompleter*>(QStringLiteral("HistoryList"));
        auto* listing = modal->findChild<QListView*>(QStringLiteral("listView"));
        if (!files || !nameBox || !history || !listing) {
            modal->close();
            return;
        }
        objectName = files->objectName();
        filters = files->nameFilters();
        // Qt's own dialog is needed: the file-name box, history list and file view looked up above
        // are widgets that a native dialog would not have.
        QVERIFY(files->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(files->defaultSuffix().isEmpty());
        // Qt's own completion of file names stays in the box.
        ownCompletion = nameBox->completer() && nameBox->completer() != history;
        files->setDirectory(dir.path());

        // Down in the file-name box opens the history; Enter on "*.bmp" applies it at once.
        QVERIFY(QTest::qWaitForWindowActive(modal));
        nameBox->setFocus();
        QTest::keyClick(nameBox, Qt::Key_Down);
        QAbstractItemView* popup = history->popup();
        QVERIFY(popup->isVisible());
        popup->setCurrentIndex(popup->model()->index(0, 0));
        QTest::keyClick(popup, Qt::Key_Return);
        QVERIFY(files->isVisible());
        QVERIFY(!popup->isVisible());
        QCOMPARE(files->selectedNameFilter(), QStringLiteral("*.bmp"));
        // The file view fills in the background, so the count is retried. Of the two files in the
        // folder face.bmp alone matches "*.bmp".
        QTRY_COMPARE(listing->model()->rowCount(listing->rootIndex()), 1);

        // Then the user clicks "*.* Any files" and applies it with Enter in the box.
        QTest::keyClick(nameBox, Qt::Key_Down);
        if (popup->isVisible()) {
            for (int row = 0; row < popup->model()->rowCount(); ++row)
                offered << popup->model()->index(row, 0).data().toString();
            // Row 1 is "*.* Any files". The entry carries a description, but the filter that
            // results is expected to be just "*.*".
            const QModelIndex anyFiles = popup->model()->index(1, 0);
            QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                              popup->visualRect(anyFiles).center());
        }
        // Enter applies the entry: every file of the folder is listed, not an error.
        QTest::keyClick(nameBox, Qt::Key_Return);
        QVERIFY(files->isVisible());
        QCOMPARE(files->selectedNameFilter(), QStringLiteral("*.*"));
        QTRY_VERIFY_WITH_TIMEOUT(listing->model()->rowCount(listing->rootIndex()) >= 2, 2000);
        for (int row = 0; row < listing->model()->rowCount(listing->rootIndex()); ++row)
            listedForAnyFiles
                << listing->model()->index(row, 0, listing->rootIndex()).data().toString();

        // The file of another kind can now be chosen; it is then refused by its extension.
        report = std::make_unique<ModalAnswer>(QStringLiteral("OK"));
        nameBox->setText(QStringLiteral("photo.gif"));
        QTest::keyClick(nameBox, Qt::Key_Return);
    };
    ModalAnswer answer([&](QWidget* modal) {
        pickAnyFiles(modal);
        if (modal->isVisible()) // a check failed on the way
            modal->close();
    });
    QTest::mouseClick(child<QAbstractButton>("FotoBtn"), Qt::LeftButton);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(objectName, QStringLiteral("FileOpenDialog"));
    QCOMPARE(filters, QStringList({".bmp (*.bmp)", ".wmf (*.wmf)", ".ico (*.ico)"}));
    QVERIFY(ownCompletion);
    QCOMPARE(offered, QStringList({"*.bmp", "*.* Any files"}));
    // The order of the view is not under test, so the names are sorted before they are compared.
    listedForAnyFiles.sort();
    QCOMPARE(listedForAnyFiles, QStringList({"face.bmp", "photo.gif"}));
    QVERIFY(report);
    QCOMPARE(report->texts(), QStringList{controls::loadPicture(gif).error});
    QVERIFY(dialog_->FotoName().isEmpty());

    // The next run offers the three kinds again.
    ModalAnswer again([&](QWidget* modal) {
        if (auto* files = qobject_cast<QFileDialog*>(modal))
            filters = files->nameFilters();
        modal->close();
    });
    QTest::mouseClick(child<QAbstractButton>("FotoBtn"), Qt::LeftButton);
    QCOMPARE(filters, QStringList({".bmp (*.bmp)", ".wmf (*.wmf)", ".ico (*.ico)"}));
}

// Close and Esc close the cursors as well as the window; the window's own close box leaves them
// open. The typed text stays in each case.
void TestCardDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("cursorsClosed");
    QTest::addRow("Close button") << "button" << true;
    QTest::addRow("Esc") << "esc" << true;
    QTest::addRow("Esc, run modally") << "esc modal" << true;
    QTest::addRow("window's close box") << "close box" << false;
}

void TestCardDialog::closing()
{
    QFETCH(QString, how);
    QFETCH(bool, cursorsClosed);
    type("NameEdit", QStringLiteral("Иванов"));
    if (how == QLatin1String("esc modal")) {
        // exec does not return until the dialog closes, so Esc is queued beforehand and delivered
        // by the event loop that exec runs.
        QTimer::singleShot(0, dialog_.get(),
                           [this] { QTest::keyClick(edit("NameEdit"), Qt::Key_Escape); });
        QCOMPARE(dialog_->exec(), int(QDialog::Rejected));
    } else {
        showDialog();
        if (how == QLatin1String("button"))
            QTest::mouseClick(child<QAbstractButton>("ExitBtn"), Qt::LeftButton);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(edit("NameEdit"), Qt::Key_Escape);
        else
            QVERIFY(dialog_->close());
    }
    QVERIFY(!dialog_->isVisible());
    for (const char* name : cursorNames)
        QVERIFY2(cursor(name)->Active() != cursorsClosed, name);
    QCOMPARE(edit("NameEdit")->text(), QStringLiteral("Иванов"));
}

void TestCardDialog::closeKeepsTypedTextAndReopens()
{
    fillRequired(QStringLiteral("10"));
    chooseDown("NationLookupCombo", 2);
    QVERIFY(pressAdd().isEmpty());
    // The cursor now stands on card 20 with нация3. Card 10 has нация2, so after reopening the
    // combo tells which of them the dialog stands on.
    fillRequired(QStringLiteral("20"));
    chooseDown("NationLookupCombo", 1);
    QVERIFY(pressAdd().isEmpty());

    showDialog();
    const QString photo = QFileInfo(sample("python.bmp")).absoluteFilePath();
    QVERIFY(choosePhotograph(photo).size() == 1);
    type("SurnameEdit", QStringLiteral("Анна"));
    QTest::mouseClick(child<QAbstractButton>("ExitBtn"), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    QVERIFY(!cursor("Table1")->Active());

    // Showing it again activates it: the cursors open again on the first card.
    showDialog();
    // They were closed with the dialog, and no test code opens them again: showing the window has
    // to do it.
    for (const char* name : cursorNames)
        QVERIFY2(cursor(name)->Active(), name);
    QCOMPARE(edit("SurnameEdit")->text(), QStringLiteral("Анна"));
    QCOMPARE(dialog_->FotoName(), photo);
    QCOMPARE(child<QLabel>("Label52")->text(), photo);
    QVERIFY(!child<QLabel>("Image1")->pixmap().isNull());
    QCOMPARE(cursor("Table1")->Fields(0).AsInteger(), 10);
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));
}

void TestCardDialog::historyWindowsShown()
{
    showDialog();
    // Both buttons are on the fourth page, which has to be in front for mouse clicks to reach
    // them.
    dialog_->TabbedNotebook1()->setCurrentIndex(3);
    QTest::mouseClick(child<QAbstractButton>("OtpuskBtn"), Qt::LeftButton);
    QVERIFY(otpusk_->isVisible());
    QVERIFY(!nasn_->isVisible());
    QTest::mouseClick(child<QAbstractButton>("NasnacheniyaBtn"), Qt::LeftButton);
    QVERIFY(nasn_->isVisible());
}

void TestCardDialog::cursorThatCannotOpenIsReportedOncePerActivation()
{
    // The dialog goes first so that none of its cursors is open while the alias is pointed
    // elsewhere.
    dialog_.reset();
    // A plain file stands where the path needs a folder, so nothing under it can be opened or
    // created, whatever the user's permissions.
    QFile blocker(alias_->root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    alias_->pointAliasAt(blocker.fileName() + QStringLiteral("/s"));
    // Closes the databases opened so far, so that the next dialog has to open the alias at its new
    // place and cannot go on with the old one.
    db::Database::closeAll();

    {
        ModalAnswer created(QStringLiteral("OK"));
        createDialog();
        // One report for all 13 cursors: the same cause is not told again for each of them.
        QCOMPARE(created.count(), 1);
        QVERIFY(created.seen().at(0).text.startsWith(QStringLiteral("Cannot open the database")));
    }
    for (const char* name : cursorNames)
        QVERIFY2(!cursor(name)->Active(), name);

    {
        ModalAnswer activated(QStringLiteral("OK"), 3);
        controls::showWindow(dialog_.get());
        QTRY_COMPARE(activated.count(), 1);
        // The window system gives the activation back once the report is closed; that is
        // not a new activation and reports nothing again.
        dialog_->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), dialog_.get());
        // Time for a second report to appear, if one were coming, before the count is checked
        // again.
        QTest::qWait(200);
        QCOMPARE(activated.count(), 1);
        QVERIFY(dialog_->isVisible());
    }

    // Commands that need the card cursor fail as on any closed table.
    fillRequired(QStringLiteral("1"));
    const QList<ModalAnswer::Seen> seen = pressAdd(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).text, QStringLiteral("Cannot perform this operation on a closed dataset"));
    // The failure is told in a box and the form keeps what was typed, as after other errors.
    QCOMPARE(edit("TabNumEdit")->text(), QStringLiteral("1"));
}

// Provides main with a QApplication, which the widgets need. The generated .moc is included after
// it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCardDialog)
#include "test_card_dialog.moc"
