// The search's pattern condition on a server database: the same matches as on the embedded
// file (only '%' and '_' are wildcards, letter case ignored, ё and е two letters), and a
// condition the field's trigram index serves.
#include "db/Error.h"
#include "db/Schema.h"
#include "db/postgres/Connection.h"
#include "db/postgres/Layout.h"
#include "db/postgres/Like.h"
#include "support/TestServer.h"

#include <QTest>
#include <memory>

namespace
{

// Chosen to tell close cases apart: a pair differing in ё and е, characters special to GLOB, a
// backslash, a blank inside a name, and both alphabets for the letter case.
const QStringList names{QStringLiteral("Иванов"),  QStringLiteral("Петров"),
                        QStringLiteral("Ван Дер"), QStringLiteral("a*b?[c]"),
                        QStringLiteral("Ёлкин"),   QStringLiteral("Елкин"),
                        QStringLiteral("Smith"),   QStringLiteral("a\\b")};

} // namespace

// Both tests read one table filled once in initTestCase(). They write no rows, so their order does
// not matter.
class TestServerLike : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> server_;
    // Declared after the server, so that it is destroyed first even when cleanupTestCase() has not
    // reset it.
    std::unique_ptr<db::postgres::Connection> connection_;

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<TestServer>();
        connection_ =
            std::make_unique<db::postgres::Connection>(QStringLiteral("s"), server_->settings());
        db::postgres::migrate(*connection_, true);
        int number = 0;
        // The eight names get numbers 1 to 8. The null string added at the end makes row 9, whose
        // NAME NULLIF stores as NULL.
        for (const QString& name : names + QStringList{QString()})
            connection_->run(QStringLiteral("INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") "
                                            "VALUES (?, NULLIF(?, ''))"),
                             {++number, name});
        // A blank stored as an empty text is blank all the same.
        connection_->run(QStringLiteral(
            "INSERT INTO \"PRESCARD.DB\" (\"NUMBER ID\", \"NAME\") VALUES (100, '')"));
    }
    // The connection is closed while its server still runs.
    void cleanupTestCase()
    {
        connection_.reset();
        server_.reset();
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("any run") << "%ов" << QStringList{"Иванов", "Петров"};
        QTest::newRow("one character") << "Петр_в" << QStringList{"Петров"};
        // "_" has to stand for one letter, not one byte: Ё takes two bytes in UTF-8.
        QTest::newRow("one character is one letter") << "_лкин" << QStringList{"Ёлкин", "Елкин"};
        QTest::newRow("Cyrillic case ignored") << "иванов" << QStringList{"Иванов"};
        QTest::newRow("capitals find small letters") << "%ИВАН%" << QStringList{"Иванов"};
        QTest::newRow("Latin case ignored") << "SMITH" << QStringList{"Smith"};
        QTest::newRow("ё is not е") << "ёлкин" << QStringList{"Ёлкин"};
        QTest::newRow("е is not ё") << "ЕЛКИН" << QStringList{"Елкин"};
        QTest::newRow("blanks match themselves") << "% %" << QStringList{"Ван Дер"};
        // The stored name has no blank at its end, and the pattern's blank is neither trimmed nor
        // ignored.
        QTest::newRow("a trailing blank counts") << "Ван Дер " << QStringList{};
        QTest::newRow("glob characters are plain") << "A*B?[C]" << QStringList{"a*b?[c]"};
        QTest::newRow("brackets are not a set") << "[ИП]%" << QStringList{};
        QTest::newRow("backslash is plain") << "A\\B" << QStringList{"a\\b"};
        // The pattern is %\_ : any run, a backslash, then any one character, which fits "a\b".
        // Were the backslash an escape, the name would have to end in an underscore.
        QTest::newRow("backslash escapes nothing") << "%\\_" << QStringList{"a\\b"};
        QTest::newRow("text as typed, no wildcards added") << "Иван" << QStringList{};
        QTest::newRow("blank pattern matches nothing") << "" << QStringList{};
        // All eight names match, while the NULL of row 9 and the empty text of row 100 stay out.
        QTest::newRow("percent alone, blank names left out") << "%" << names;
    }

    // likeCondition() gives the SQL text with a placeholder, and the pattern is bound to it as
    // typed.
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        QSqlQuery query =
            connection_->run(QStringLiteral("SELECT \"NAME\" FROM \"PRESCARD.DB\" WHERE ") +
                                 db::postgres::likeCondition(QStringLiteral("\"NAME\"")),
                             {pattern});
        QStringList matched;
        while (query.next())
            matched << query.value(0).toString();
        // The query asks for no order, so both lists are sorted before they are compared.
        matched.sort();
        found.sort();
        QCOMPARE(matched, found);
    }

    void trigramIndexServesTheSearch()
    {
        // The plan of the search prepared once and run with any pattern (a generic plan), on a
        // table large enough that a scan would cost more: the index.
        QString condition = db::postgres::likeCondition(QStringLiteral("\"SURNAME\""));
        // PREPARE is sent as plain SQL, where a parameter is written $1 instead of the question
        // mark used for bound values.
        condition.replace(QLatin1Char('?'), QLatin1String("$1"));
        QString text;
        try {
            // The table here has ten rows, for which the planner would prefer to read it all.
            // Turning sequential scans off stands in for a large table.
            connection_->run(QStringLiteral("SET enable_seqscan = off"));
            // Makes the server plan without looking at the pattern; otherwise it could plan for
            // '%ИВАН%' in particular.
            connection_->run(QStringLiteral("SET plan_cache_mode = force_generic_plan"));
            connection_->run(QStringLiteral("PREPARE search(text) AS SELECT \"NUMBER ID\" FROM "
                                            "\"PRESCARD.DB\" WHERE ") +
                             condition);
            // EXPLAIN returns its plan as rows of text, one line in each, joined below for the
            // search and for the failure message.
            QSqlQuery plan = connection_->run(QStringLiteral("EXPLAIN EXECUTE search('%ИВАН%')"));
            while (plan.next())
                text += plan.value(0).toString() + QLatin1Char('\n');
            // The prepared statement and both settings last as long as the session, and the
            // session is shared with the other test.
            connection_->run(QStringLiteral("DEALLOCATE search"));
            connection_->run(QStringLiteral("RESET plan_cache_mode"));
            connection_->run(QStringLiteral("RESET enable_seqscan"));
        } catch (const db::Error& error) {
            QFAIL(qPrintable(error.text()));
        }
        // The text fits a "Bitmap Index Scan on" line, which names the index itself. A plain index
        // scan would read "Index Scan using" instead.
        QVERIFY2(text.contains(QStringLiteral("Index Scan on \"PRESCARD.DB SURNAME trigrams\"")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestServerLike)
#include "test_server_like.moc"
