// The data navigator over a real table: its buttons follow where the cursor stands, also when
// the table cannot be read any more.
#include "controls/DataNavigator.h"
#include "db/Database.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QTest>
#include <QToolButton>
#include <memory>

namespace
{

// First, Prior, Next, Last: "1" where the button is enabled.
QString enabledButtons(const controls::DataNavigator& navigator)
{
    QString states;
    for (const char* name : {"First", "Prior", "Next", "Last"})
        states += navigator.findChild<QToolButton*>(QLatin1String(name))->isEnabled()
                      ? QLatin1Char('1')
                      : QLatin1Char('0');
    return states;
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT
private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup()
    {
        closeLeftoverModals();
        alias_.reset();
    }

    void tableThatCannotBeReadKeepsTheButtons();

private:
    std::unique_ptr<TempAlias> alias_;
};

// The cursor moved by a key search does not know its place among the rows until it counts
// them; when the table went from under the program meanwhile, the buttons go by the cursor's
// edge marks and a button pressed reports the failure instead of ending the program.
void TestNavigator::tableThatCannotBeReadKeepsTheButtons()
{
    db::Table cards(QStringLiteral("NATION.DB"));
    cards.Open();
    for (int number : {1, 2, 3, 4})
        cards.InsertRecord({number, QStringLiteral("запись %1").arg(number)});
    cards.SetIndexFieldNames(QStringLiteral("NUM"));
    cards.First();
    controls::DataNavigator navigator;
    navigator.setDataSource(&cards);
    QCOMPARE(enabledButtons(navigator), QStringLiteral("0011"));

    QVERIFY(cards.FindKey(3));
    cards.database()->exec(QStringLiteral("DROP TABLE \"NATION.DB\""));
    QTest::qWait(20); // the navigator reads the cursor's place once the event is done
    QCOMPARE(enabledButtons(navigator), QStringLiteral("1111"));

    ModalAnswer report;
    navigator.findChild<QToolButton*>(QStringLiteral("Next"))->click();
    QTRY_COMPARE(report.count(), 1);
    QVERIFY2(report.texts().front().contains(QLatin1String("no such table")),
             qPrintable(report.texts().join(u'\n')));
    QCOMPARE(enabledButtons(navigator), QStringLiteral("1111"));
}

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
