// The look-up combo over a real database: a reference table's texts in number order, the
// current card's code on show, the user's choice moving the reference cursor only.
#include "controls/LookupCombo.h"
#include "db/Error.h"
#include "db/Table.h"
#include "support/EngineError.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QApplication>
#include <QTest>
#include <memory>
#include <optional>

using db::Table;

namespace
{

const QString nationTable = QStringLiteral("NATION.DB");
const QString cardTable = QStringLiteral("PRESCARD.DB");

// A card with its personnel number and nationality code; a null code leaves the field blank.
QVariantList card(int number, const QVariant& nationality)
{
    return {number, nationality, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, QStringLiteral("Петров")};
}

QStringList listed(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

int referenceNumber(Table& table)
{
    return table.Fields(0).AsInteger();
}

// The stored nationality of a card, read through a cursor of its own.
QString storedNationality(int number)
{
    Table check(cardTable);
    check.Open();
    if (!check.FindKey(number))
        return QStringLiteral("<no card>");
    return check.FieldByName(QStringLiteral("NATIONALITY")).AsString();
}

} // namespace

class TestLookup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsEntriesInNumberOrder();
    void followsTheCardCursor_data();
    void followsTheCardCursor();
    void holdKeepsTheChoice();
    void emptyCardTableShowsNothing();
    void choosingMovesOnlyTheReferenceCursor();
    void referenceCursorMovedByCodeChangesNothing();
    void writeElsewhereKeepsTheChoice();
    void followsTheReferenceTableOpeningAndChanging();
    void numberFieldMustBeTheActiveIndex();
    void closedCardTable();

private:
    // Three nationalities stored out of number order, three cards.
    void fill();
    void bind();

    std::unique_ptr<TempAlias> alias_;
    std::unique_ptr<Table> nation_;
    std::unique_ptr<Table> cards_;
    std::unique_ptr<controls::LookupCombo> combo_;
};

void TestLookup::init()
{
    alias_ = std::make_unique<TempAlias>();
    nation_ = std::make_unique<Table>(nationTable);
    nation_->SetIndexFieldNames(QStringLiteral("NUM"));
    cards_ = std::make_unique<Table>(cardTable);
    combo_ = std::make_unique<controls::LookupCombo>();
}

void TestLookup::cleanup()
{
    closeLeftoverModals();
    combo_.reset();
    cards_.reset();
    nation_.reset();
    alias_.reset();
}

void TestLookup::fill()
{
    Table writer(nationTable);
    writer.Open();
    writer.InsertRecord({3, QStringLiteral("чуваши")});
    writer.InsertRecord({1, QStringLiteral("русские")});
    writer.InsertRecord({2, QStringLiteral("татары")});
    Table cards(cardTable);
    cards.Open();
    cards.InsertRecord(card(10, 2));         // an entry
    cards.InsertRecord(card(20, 7));         // a number no entry has
    cards.InsertRecord(card(30, QString())); // blank
}

void TestLookup::bind()
{
    combo_->bind(nation_.get(), QStringLiteral("NUM"), QStringLiteral("NATION"), cards_.get(),
                 QStringLiteral("NATIONALITY"));
}

void TestLookup::listsEntriesInNumberOrder()
{
    fill();
    nation_->Open();
    nation_->Last();
    combo_->bind(nation_.get(), QStringLiteral("NUM"), QStringLiteral("NATION"), nullptr, {});

    QCOMPARE(listed(*combo_), (QStringList{"русские", "татары", "чуваши"}));
    QCOMPARE(combo_->itemData(0).toInt(), 1);
    QCOMPARE(combo_->itemData(2).toInt(), 3);
    // Reading the list leaves the reference cursor where it stood.
    QCOMPARE(referenceNumber(*nation_), 3);
    QCOMPARE(combo_->currentIndex(), -1);
}

void TestLookup::followsTheCardCursor_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QVariant>("stored"); // what a new row stores: only what is shown
    QTest::addColumn<QVariant>("kept");   // what a replaced row keeps when nothing is touched

    // The reference cursor stands on 3 before the card cursor moves.
    QTest::newRow("code with an entry") << 10 << "татары" << 2 << QVariant(2) << QVariant(2);
    QTest::newRow("code without an entry: first entry")
        << 20 << "" << 1 << QVariant() << QVariant(7);
    QTest::newRow("blank code: reference cursor stays")
        << 30 << "" << 3 << QVariant() << QVariant();
}

void TestLookup::followsTheCardCursor()
{
    QFETCH(int, number);
    QFETCH(QString, shown);
    QFETCH(int, reference);

    fill();
    cards_->Open();
    nation_->Open();
    bind();
    QCOMPARE(combo_->currentText(), QStringLiteral("татары")); // the first card, 10

    cards_->Last(); // card 30, blank code: nothing moves the reference cursor
    QVERIFY(nation_->FindKey(3));
    QVERIFY(cards_->FindKey(number));
    QCOMPARE(combo_->currentText(), shown);
    QCOMPARE(combo_->currentIndex() >= 0, !shown.isEmpty());
    QCOMPARE(referenceNumber(*nation_), reference);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, kept);
    QCOMPARE(combo_->shownCode(), stored);
    QCOMPARE(combo_->codeKeepingUnshown(), kept);
    // Following never writes the card.
    QVERIFY(!cards_->Modified());

    // Once the user chooses an entry, both are that entry.
    combo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(combo_.get()));
    QTest::keyClick(combo_.get(), Qt::Key_End);
    QCOMPARE(combo_->shownCode(), QVariant(3));
    QCOMPARE(combo_->codeKeepingUnshown(), QVariant(3));
}

// While held, the combo keeps the user's choice as the card cursor moves; follow() shows the
// card cursor's code again.
void TestLookup::holdKeepsTheChoice()
{
    fill();
    cards_->Open();
    nation_->Open();
    bind();
    combo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(combo_.get()));
    QTest::keyClick(combo_.get(), Qt::Key_Up); // русские, on card 10
    {
        controls::LookupCombo::Hold hold{combo_.get()};
        QVERIFY(cards_->FindKey(20));
        QCOMPARE(combo_->currentText(), QStringLiteral("русские"));
        QCOMPARE(referenceNumber(*nation_), 1);
    }
    QCOMPARE(combo_->shownCode(), QVariant(1));
    // Card 20 read again after a write elsewhere does not undo the choice either.
    Table other(cardTable);
    other.Open();
    other.InsertRecord(card(40, 3));
    QCOMPARE(combo_->currentText(), QStringLiteral("русские"));

    {
        controls::LookupCombo::Hold hold{combo_.get()};
        QVERIFY(cards_->FindKey(10));
        QCOMPARE(combo_->currentText(), QStringLiteral("русские"));
        hold.follow();
        QCOMPARE(combo_->currentText(), QStringLiteral("татары"));
    }
    QCOMPARE(referenceNumber(*nation_), 2);
    // Moving on afterwards is followed as ever.
    cards_->Last();
    QCOMPARE(combo_->currentText(), QStringLiteral("чуваши"));
}

void TestLookup::emptyCardTableShowsNothing()
{
    Table writer(nationTable);
    writer.Open();
    writer.InsertRecord({1, QStringLiteral("русские")});
    writer.InsertRecord({2, QStringLiteral("татары")});
    cards_->Open();
    nation_->Open();
    nation_->Last();
    bind();

    QCOMPARE(combo_->count(), 2);
    QCOMPARE(combo_->currentIndex(), -1);
    QCOMPARE(referenceNumber(*nation_), 2);
    combo_->showCurrentCode();
    QCOMPARE(combo_->currentIndex(), -1);
    QCOMPARE(referenceNumber(*nation_), 2);
}

void TestLookup::choosingMovesOnlyTheReferenceCursor()
{
    fill();
    cards_->Open();
    nation_->Open();
    bind();
    QCOMPARE(combo_->currentText(), QStringLiteral("татары"));

    // The user steps to the next entry with the keyboard.
    combo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(combo_.get()));
    QTest::keyClick(combo_.get(), Qt::Key_Down);

    QCOMPARE(combo_->currentText(), QStringLiteral("чуваши"));
    QCOMPARE(referenceNumber(*nation_), 3);
    QCOMPARE(cards_->FieldByName(QStringLiteral("NATIONALITY")).AsInteger(), 2);
    QVERIFY(!cards_->Modified());
    QCOMPARE(storedNationality(10), QStringLiteral("2"));

    // The next card shows its own code again.
    cards_->Next();
    QCOMPARE(combo_->currentIndex(), -1);
    QCOMPARE(referenceNumber(*nation_), 1);
}

void TestLookup::referenceCursorMovedByCodeChangesNothing()
{
    fill();
    cards_->Open();
    nation_->Open();
    bind();

    nation_->Last();
    nation_->First();
    QVERIFY(nation_->FindKey(3));
    QCOMPARE(combo_->currentText(), QStringLiteral("татары"));
    QCOMPARE(listed(*combo_), (QStringList{"русские", "татары", "чуваши"}));
    QCOMPARE(referenceNumber(*nation_), 3);

    // ... and the combo still follows the card cursor afterwards.
    cards_->Next();
    QCOMPARE(referenceNumber(*nation_), 1);
}

void TestLookup::writeElsewhereKeepsTheChoice()
{
    fill();
    cards_->Open();
    nation_->Open();
    bind();
    combo_->show();
    QVERIFY(QTest::qWaitForWindowExposed(combo_.get()));
    QTest::keyClick(combo_.get(), Qt::Key_Up); // русские
    QCOMPARE(referenceNumber(*nation_), 1);

    // Another window stores a card: the card cursor reads its row again but stays on it.
    Table other(cardTable);
    other.Open();
    other.InsertRecord(card(40, 3));
    QCOMPARE(cards_->FieldByName(QStringLiteral("NUMBER ID")).AsInteger(), 10);
    QCOMPARE(combo_->currentText(), QStringLiteral("русские"));
    QCOMPARE(referenceNumber(*nation_), 1);

    // Changing the card's own code elsewhere is shown, though.
    QVERIFY(other.FindKey(10));
    other.FieldByName(QStringLiteral("NATIONALITY")).SetAsInteger(3);
    other.Post();
    QCOMPARE(combo_->currentText(), QStringLiteral("чуваши"));
    QCOMPARE(referenceNumber(*nation_), 3);
}

void TestLookup::followsTheReferenceTableOpeningAndChanging()
{
    fill();
    // The card cursor opens first, the reference cursor after it.
    cards_->Open();
    bind();
    QCOMPARE(combo_->count(), 0);
    nation_->Open();
    QCOMPARE(listed(*combo_), (QStringList{"русские", "татары", "чуваши"}));
    QCOMPARE(combo_->currentText(), QStringLiteral("татары"));
    QCOMPARE(referenceNumber(*nation_), 2);

    // An entry added by another cursor joins the list in its place; what is shown stays.
    Table editor(nationTable);
    editor.Open();
    editor.InsertRecord({0, QStringLiteral("не указана")});
    QCOMPARE(listed(*combo_), (QStringList{"не указана", "русские", "татары", "чуваши"}));
    QCOMPARE(combo_->currentText(), QStringLiteral("татары"));
    QCOMPARE(referenceNumber(*nation_), 2);

    nation_->Close();
    QCOMPARE(combo_->count(), 0);
    QCOMPARE(combo_->currentIndex(), -1);
}

void TestLookup::numberFieldMustBeTheActiveIndex()
{
    fill();
    cards_->Open();
    nation_->Open();
    const QString expected = db::Error::lookupIndex(QStringLiteral("NATION")).text();
    QCOMPARE(expected, QStringLiteral("NATION must be the lookup table's active index"));

    {
        // Bound on the text field, whose index is not the active one: reported on binding.
        ModalAnswer answer(QStringLiteral("OK"), 3); // a box too many shows in the texts
        combo_->bind(nation_.get(), QStringLiteral("NATION"), QStringLiteral("NATION"),
                     cards_.get(), QStringLiteral("NATIONALITY"));
        QCOMPARE(answer.texts(), QStringList{expected});
    }
    QCOMPARE(combo_->count(), 0);
    QCOMPARE(errorOf([this] { combo_->showCurrentCode(); }), expected);
    QCOMPARE(combo_->currentIndex(), -1);

    // Following the card cursor reports it through the general error report.
    ModalAnswer answer(QStringLiteral("OK"), 3);
    cards_->Next();
    QCOMPARE(answer.texts(), QStringList{expected});
    QCOMPARE(answer.seen().first().title, QStringLiteral("Личная карта"));
}

void TestLookup::closedCardTable()
{
    fill();
    nation_->Open();
    bind();
    QCOMPARE(combo_->currentIndex(), -1);
    QCOMPARE(errorOf([this] { combo_->showCurrentCode(); }),
             QStringLiteral("Cannot perform this operation on a closed dataset"));

    cards_->Open();
    QCOMPARE(combo_->currentText(), QStringLiteral("татары"));
    cards_->Close();
    QCOMPARE(combo_->currentIndex(), -1);
}

QTEST_MAIN(TestLookup)
#include "test_lookup.moc"
