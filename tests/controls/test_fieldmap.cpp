// The table from a window's edit boxes to card fields: what a box gives its field and where
// each value goes in a row.
#include "controls/FieldMap.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "support/TempAlias.h"

#include <QLineEdit>
#include <QTest>

// Checks two things: the text an edit box gives is cut to 255 UTF-16 units without splitting a
// character, and a FieldMap carries values between boxes and a card's row in both directions. The
// second test builds a row from the boxes, stores it through a real table, empties the boxes and
// fills them again from that table.
class TestFieldMap : public QObject
{
    Q_OBJECT
private slots:
    void editTextIsCutAtWholeCharacters_data();
    void editTextIsCutAtWholeCharacters();
    void rowFillAndClear();
};

void TestFieldMap::editTextIsCutAtWholeCharacters_data()
{
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("given");
    QTest::addRow("short") << QStringLiteral("Иванов") << QStringLiteral("Иванов");
    QTest::addRow("exactly 255") << QString(255, QLatin1Char('a'))
                                 << QString(255, QLatin1Char('a'));
    QTest::addRow("longer") << QString(300, QLatin1Char('a')) << QString(255, QLatin1Char('a'));
    // 254 letters and a two-unit character make 256 units; a cut at 255 would leave half the pair,
    // so the whole character goes and 254 units remain.
    QTest::addRow("pair across the cut")
        << QString(254, QLatin1Char('a')) + face << QString(254, QLatin1Char('a'));
    // Here the pair ends exactly at unit 255 (253 + 2), so it stays and only "bc" is dropped.
    QTest::addRow("pair before the cut")
        << QString(253, QLatin1Char('a')) + face + QStringLiteral("bc")
        << QString(253, QLatin1Char('a')) + face;
}

void TestFieldMap::editTextIsCutAtWholeCharacters()
{
    QFETCH(QString, typed);
    QFETCH(QString, given);
    QLineEdit edit;
    edit.setText(typed);
    QCOMPARE(controls::editText(&edit), given);
}

void TestFieldMap::rowFillAndClear()
{
    // Declared first, so it is destroyed after the table opened below.
    TempAlias alias;
    const db::TableDef& card = *db::findTable(QStringLiteral("PRESCARD.DB"));
    QLineEdit number;
    QLineEdit name;
    QLineEdit phone;
    // The boxes are listed out of field order, so the positions checked below (0, 13 and 41) must
    // come from the names.
    const controls::FieldMap map(card,
                                 {{&phone, "PHONE"}, {&number, "NUMBER ID"}, {&name, "NAME"}});
    number.setText(QStringLiteral("7"));
    name.setText(QStringLiteral("Иванов"));
    const QVariantList row = map.row();
    QCOMPARE(row.size(), 52);
    QCOMPARE(row.at(0), QVariant(QStringLiteral("7")));
    QCOMPARE(row.at(13), QVariant(QStringLiteral("Иванов")));
    QCOMPARE(row.at(41), QVariant(QString()));
    QVERIFY(row.at(1).isNull() && row.at(51).isNull()); // fields without a control
    QCOMPARE(map.fieldIndex("FOTO"), 51);

    db::Table table(QStringLiteral("PRESCARD.DB"));
    table.Open();
    // The phone is set only in the stored copy, so finding it in its box later proves that fill
    // read the table.
    QVariantList stored = row;
    stored[41] = QStringLiteral("22-33");
    table.InsertRecord(stored);
    map.clearEdits();
    QVERIFY(number.text().isEmpty() && name.text().isEmpty() && phone.text().isEmpty());
    map.fill(table);
    QCOMPARE(number.text(), QStringLiteral("7"));
    QCOMPARE(name.text(), QStringLiteral("Иванов"));
    QCOMPARE(phone.text(), QStringLiteral("22-33"));
}

QTEST_MAIN(TestFieldMap)
#include "test_fieldmap.moc"
