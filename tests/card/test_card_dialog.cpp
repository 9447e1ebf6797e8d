// The personal card dialog driven as a user drives it: typing into its edit boxes, choosing in
// its look-up combos, pressing its buttons and answering its boxes, with every stored card
// read back through a cursor of its own.
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/LookupCombo.h"
#include "controls/PictureLoader.h"
#include "controls/ProgramFont.h"
#include "db/Database.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

namespace
{

const QString cardTable = QStringLiteral("PRESCARD.DB");
const QString missingData = QStringLiteral("Данные не были введены!");
const QString cardExists = QStringLiteral("Запись существует!");

QString sample(const char* name)
{
    return QStringLiteral(KARTOTEKA_TEST_DATA "/") + QLatin1String(name);
}

// The reference tables the program maintains itself; KIND.DB, POL.DB and TUNION.DB come with
// a new database.
struct Reference {
    const char* table;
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
    db::Table reader(cardTable);
    reader.Open();
    if (!reader.FindKey(number))
        return std::nullopt;
    QStringList fields;
    for (int i = 0; i < reader.FieldCount(); ++i)
        fields << reader.Fields(i).AsString();
    return fields;
}

qint64 storedCount()
{
    db::Table reader(cardTable);
    reader.Open();
    return reader.RecordCount();
}

} // namespace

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

    void photographKeptForNextCard();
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

    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<TOtpuskForm> otpusk_;
    std::unique_ptr<TNasnForm> nasn_;
    std::unique_ptr<TTabbedNotebookDlg1> dialog_;
};

void TestCardDialog::initTestCase()
{
    controls::useProgramFont();
}

void TestCardDialog::init()
{
    alias_ = std::make_unique<TempAlias>();
    fillReferences();
    otpusk_ = std::make_unique<TOtpuskForm>();
    nasn_ = std::make_unique<TNasnForm>();
    createDialog();
}

void TestCardDialog::createDialog()
{
    controls::WindowRef otpuskRef;
    controls::WindowRef nasnRef;
    otpuskRef.set(otpusk_.get());
    nasnRef.set(nasn_.get());
    dialog_ = std::make_unique<TTabbedNotebookDlg1>(otpuskRef, nasnRef);
}

void TestCardDialog::cleanup()
{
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
    QTRY_COMPARE(QApplication::activeWindow(), dialog_.get());
}

template <typename T> T* TestCardDialog::child(const char* name) const
{
    T* found = dialog_->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the card dialog has no %s", name);
    return found;
}

void TestCardDialog::type(const char* editName, const QString& text) const
{
    QLineEdit* target = edit(editName);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void TestCardDialog::chooseDown(const char* comboName, int steps) const
{
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(combo(comboName), Qt::Key_Down);
}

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
    ModalAnswer answer(button);
    QTest::mouseClick(dialog_->AddBtn(), Qt::LeftButton);
    return answer.seen();
}

QList<ModalAnswer::Seen> TestCardDialog::choosePhotograph(const QString& path) const
{
    std::unique_ptr<ModalAnswer> followingBox;
    ModalAnswer fileDialog([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!files || !nameBox) {
            modal->close();
            return;
        }
        followingBox = std::make_unique<ModalAnswer>(QStringLiteral("OK"));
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
    QList<ModalAnswer::Seen> seen = fileDialog.seen();
    if (followingBox)
        seen += followingBox->seen();
    return seen;
}

bool TestCardDialog::formIsEmpty() const
{
    const auto edits = dialog_->findChildren<QLineEdit*>();
    for (const QLineEdit* e : edits) {
        if (e->window() == dialog_.get() && !e->text().isEmpty())
            return false;
    }
    return true;
}

void TestCardDialog::windowAndNotebook()
{
    QCOMPARE(dialog_->objectName(), QStringLiteral("TabbedNotebookDlg1"));
    QCOMPARE(QString::fromLatin1(dialog_->metaObject()->className()),
             QStringLiteral("TTabbedNotebookDlg1"));
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Tabbed Notebook Dialog"));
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
    for (const char* name : cursorNames)
        QVERIFY2(cursor(name)->Active(), name);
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
    QVERIFY(child<QLabel>("Label52")->text().isEmpty());
    QVERIFY(dialog_->FotoName().isEmpty());
    QVERIFY(dialog_->TabNum().isEmpty());
}

// At the program's font every caption is whole and stays clear of the control it names.
void TestCardDialog::labelsShowTheirWholeCaption()
{
    showDialog();
    int named = 0;
    for (QLabel* label : dialog_->TabbedNotebook1()->findChildren<QLabel*>()) {
        const QWidget* control = label->buddy();
        if (!control)
            continue;
        ++named;
        const QString name = label->objectName();
        if (label->wordWrap())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(name));
        else
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
        QVERIFY2(!label->geometry().intersects(control->geometry()), qPrintable(name));
        QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(name));
    }
    QCOMPARE(named, 51);
    QCOMPARE(child<QLabel>("SpecLabel")->text(),
             QStringLiteral("Военно-учетная специальность №  "));
    QCOMPARE(child<QLabel>("UchetLabel")->text(),
             QStringLiteral("Состоит на специальном учете №  "));
}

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
    child<QWidget>(order.constFirst().toLatin1().constData())->setFocus();
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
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
    edit(left.toLatin1().constData())->clear();
    type("PhonEdit", QStringLiteral("22-33"));

    const QList<ModalAnswer::Seen> seen = pressAdd();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).text, missingData);
    QCOMPARE(seen.at(0).buttons, QStringList{QStringLiteral("&Cancel")});
    QCOMPARE(seen.at(0).icon, int(QMessageBox::Critical));
    QCOMPARE(storedCount(), 0);
    // Everything typed stays for the user to complete.
    QCOMPARE(edit("PhonEdit")->text(), QStringLiteral("22-33"));
    QCOMPARE(edit("TabNumEdit")->text(), number);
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
    // With no card before it, every combo showed nothing: the code is the reference cursor's
    // first entry.
    for (int field = 1; field <= 12; ++field)
        QCOMPARE(stored->at(field), QStringLiteral("1"));
    QCOMPARE(stored->at(13), QStringLiteral("Иванов"));
    QCOMPARE(stored->at(14), QStringLiteral("Пётр Ильич"));
    QCOMPARE(stored->at(37), QStringLiteral("II-ЖД 123456"));
    QCOMPARE(stored->at(40), QStringLiteral("ул. Речная, 5"));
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
    expected << QFileInfo(sample("python.bmp")).absoluteFilePath();

    QVERIFY(pressAdd().isEmpty());
    const std::optional<QStringList> stored = storedCard(1001);
    QVERIFY(stored);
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
    QCOMPARE(storedCard(52)->at(13), thirty.left(25));
}

void TestCardDialog::numberNotInteger()
{
    fillRequired(QStringLiteral("12a"));
    const QList<ModalAnswer::Seen> seen = pressAdd(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Личная карта"));
    QCOMPARE(seen.at(0).text,
             QStringLiteral("'12a' is not a valid integer value for field 'NUMBER ID'"));
    QCOMPARE(storedCount(), 0);
    QCOMPARE(edit("TabNumEdit")->text(), QStringLiteral("12a"));
    QCOMPARE(edit("NameEdit")->text(), QStringLiteral("Иванов"));
    QCOMPARE(dialog_->TabNum(), QStringLiteral("12a"));
}

void TestCardDialog::existingNumber()
{
    fillRequired(QStringLiteral("100"));
    chooseDown("NationLookupCombo", 2); // нация2
    QVERIFY(pressAdd().isEmpty());
    fillRequired(QStringLiteral("200"));
    chooseDown("NationLookupCombo", 1); // нация3
    QVERIFY(pressAdd().isEmpty());
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация3"));

    fillRequired(QStringLiteral("100"));
    edit("NameEdit")->clear();
    type("NameEdit", QStringLiteral("Сидоров"));
    const QList<ModalAnswer::Seen> seen = pressAdd();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).title, QStringLiteral("Error"));
    QCOMPARE(seen.at(0).text, cardExists);

    QCOMPARE(storedCount(), 2);
    QCOMPARE(storedCard(100)->at(13), QStringLiteral("Иванов"));
    QVERIFY(formIsEmpty());
    QVERIFY(dialog_->TabNum().isEmpty());
    // The card cursor went to the existing card; the combos show its codes.
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));
    QCOMPARE(cursor("NationTable")->Fields(0).AsInteger(), 2);
}

void TestCardDialog::cancelReturnsCombosAndEmptiesForm()
{
    fillRequired(QStringLiteral("300"));
    chooseDown("NationLookupCombo", 2); // нация2
    chooseDown("PolLookupCombo", 2);    // женский
    QVERIFY(pressAdd().isEmpty());
    // Right after adding, the combos show what was just stored.
    QCOMPARE(combo("NationLookupCombo")->currentText(), QStringLiteral("нация2"));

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

void TestCardDialog::photographNotChanged_data()
{
    QTest::addColumn<QString>("file"); // empty: the open-file dialog is cancelled
    QTest::addRow("dialog cancelled") << QString();
    QTest::addRow("not a metafile") << sample("not-a-metafile.wmf");
    QTest::addRow("not a picture kind") << QStringLiteral("photo.gif");
}

void TestCardDialog::photographNotChanged()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    if (file == QLatin1String("photo.gif")) {
        file = dir.filePath(file);
        QVERIFY(QFile::copy(sample("python.bmp"), file));
    }
    showDialog();
    const QString photo = QFileInfo(sample("python.bmp")).absoluteFilePath();
    QVERIFY(choosePhotograph(photo).size() == 1);
    const qint64 shown = child<QLabel>("Image1")->pixmap().cacheKey();

    const QList<ModalAnswer::Seen> seen = choosePhotograph(file);
    if (file.isEmpty()) {
        QCOMPARE(seen.size(), 1); // the open-file dialog only
    } else {
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1).title, QStringLiteral("Личная карта"));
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
    QString objectName;
    QStringList filters;
    QStringList offered;
    ModalAnswer answer([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (files) {
            objectName = files->objectName();
            filters = files->nameFilters();
            if (auto* nameBox = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                if (auto* model = qobject_cast<QStringListModel*>(nameBox->completer()->model()))
                    offered = model->stringList();
            }
            QVERIFY(files->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(files->defaultSuffix().isEmpty());
        }
        modal->close();
    });
    QTest::mouseClick(child<QAbstractButton>("FotoBtn"), Qt::LeftButton);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(objectName, QStringLiteral("FileOpenDialog"));
    QCOMPARE(filters, QStringList({".bmp (*.bmp)", ".wmf (*.wmf)", ".ico (*.ico)"}));
    QCOMPARE(offered, QStringList({"*.bmp", "*.* Any files"}));
}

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
    dialog_->TabbedNotebook1()->setCurrentIndex(3);
    QTest::mouseClick(child<QAbstractButton>("OtpuskBtn"), Qt::LeftButton);
    QVERIFY(otpusk_->isVisible());
    QVERIFY(!nasn_->isVisible());
    QTest::mouseClick(child<QAbstractButton>("NasnacheniyaBtn"), Qt::LeftButton);
    QVERIFY(nasn_->isVisible());
}

void TestCardDialog::cursorThatCannotOpenIsReportedOncePerActivation()
{
    dialog_.reset();
    QFile blocker(alias_->root() + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    alias_->pointAliasAt(blocker.fileName() + QStringLiteral("/s"));
    db::Database::closeAll();

    {
        ModalAnswer created(QStringLiteral("OK"));
        createDialog();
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
        QTest::qWait(200);
        QCOMPARE(activated.count(), 1);
        QVERIFY(dialog_->isVisible());
    }

    // Commands that need the card cursor fail as on any closed table.
    fillRequired(QStringLiteral("1"));
    const QList<ModalAnswer::Seen> seen = pressAdd(QStringLiteral("OK"));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).text, QStringLiteral("Cannot perform this operation on a closed dataset"));
    QCOMPARE(edit("TabNumEdit")->text(), QStringLiteral("1"));
}

QTEST_MAIN(TestCardDialog)
#include "test_card_dialog.moc"
