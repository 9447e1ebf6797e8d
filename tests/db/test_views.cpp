// The descriptions of the windows' views: each names only fields of its own table, each once.
#include "db/Schema.h"
#include "db/Views.h"

#include <QSet>
#include <QtTest>

// Holds each view description against the schema of the table it names, one data row for each
// view. The declaration lets the views travel through QTest's data table as pointers.
Q_DECLARE_METATYPE(const db::View*)

class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void fieldsOfItsTable_data()
    {
        QTest::addColumn<const db::View*>("view");
        QTest::addRow("selection") << &db::views::selection;
        QTest::addRow("deletion") << &db::views::deletion;
        QTest::addRow("browser") << &db::views::browser;
        QTest::addRow("search") << &db::views::search;
        QTest::addRow("transfer, main") << &db::views::transferMain;
        QTest::addRow("transfer, subsidiary") << &db::views::transferSubsidiary;
        QTest::addRow("leave") << &db::views::leave;
        QTest::addRow("appointments") << &db::views::appointments;
        for (const char* table :
             {"ZVANIE.DB", "GODNOST.DB", "VID.DB", "SPETIAL.DB", "QUALIF.DB", "PREDPR.DB",
              "POST.DB", "NATION.DB", "NAME_ED.DB", "EDUCATE.DB"}) {
            // Reference views are looked up by table name, and a missing one stops the test here,
            // before a null pointer becomes a data row that fieldsOfItsTable() would read through.
            const db::View* view = db::views::reference(QString::fromLatin1(table));
            QVERIFY2(view, table);
            QTest::addRow("%s", table) << view;
        }
    }
    void fieldsOfItsTable()
    {
        QFETCH(const db::View*, view);
        const db::TableDef* table = db::findTable(QString::fromLatin1(view->table));
        QVERIFY(table);
        QSet<QString> seen;
        for (const db::ColumnView& column : view->columns) {
            const QString field = QString::fromLatin1(column.field);
            QVERIFY2(table->fieldIndex(field) >= 0, qPrintable(field));
            // Compared in capitals, so "Name" and "NAME" count as the same field.
            QVERIFY2(!seen.contains(field.toUpper()), qPrintable(field));
            seen.insert(field.toUpper());
            // A hidden column must have no title and a negative width; a visible one may have any.
            QVERIFY2(column.visible || (!column.title && column.width < 0), qPrintable(field));
        }
    }

    // The personnel table has no reference view, so the lookup gives null. Letter case does not
    // matter to it: both spellings must lead to the very same object, as the pointers are
    // compared.
    void noViewForOtherTables()
    {
        QCOMPARE(db::views::reference(QStringLiteral("PRESCARD.DB")), nullptr);
        QCOMPARE(db::views::reference(QStringLiteral("post.db")),
                 db::views::reference(QStringLiteral("POST.DB")));
    }
};

QTEST_MAIN(TestViews)
#include "test_views.moc"
