// Programs that are killed while writing, or that write one database at the same time: nothing
// acknowledged is lost, the file stays sound, and a program that loses a race is told so.
#include "RaceCard.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "support/LiveChild.h"
#include "support/TempAlias.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace
{

// Starts copies of race_worker, lets them begin with a line on their input, and compares what they
// reported with what the database file holds afterwards. One test kills a writer again and again,
// two let a pair of writers run against each other, and the last lets several programs create the
// same database. A worker's "stored" line is the promise being tested: every card named in one has
// to be found by inspect(), which reads the file through a plain SQLite connection and not through
// the engine.
QString workerPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("race_worker"));
}

// A started worker; `go()` lets it begin.
std::unique_ptr<QProcess> startWorker(const QStringList& arguments)
{
    auto worker = std::make_unique<QProcess>();
    // The worker's error output goes straight to the test's own, which leaves its standard output
    // holding nothing but the answer lines.
    worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker->start(workerPath(), arguments);
    return worker;
}

void go(QProcess& worker)
{
    // The newline is what ends the worker's wait for a line.
    worker.write("go\n");
    worker.waitForBytesWritten(); // now, not when the test next waits for this worker
    worker.closeWriteChannel();
}

// Lets a started writer go and kills it at its own pace, however slow the disk: once it said
// "ready" and `answers` times "stored", then `pause` milliseconds later, within the write that
// follows. All it said; none (with a warning) when it did not get that far or was not killed.
std::optional<QByteArray> killAfter(QProcess& writer, int answers, int pause)
{
    go(writer);
    QByteArray output;
    const auto farEnough = [&] {
        return output.startsWith("ready\n") && output.count("\nstored ") >= answers;
    };
    while (!farEnough() && writer.waitForReadyRead(60000))
        output += writer.readAllStandardOutput();
    if (!farEnough()) {
        qWarning("the writer stopped short: %s", output.left(200).constData());
        return std::nullopt;
    }
    QTest::qSleep(pause);
    signalLiveChild(writer, SIGKILL);
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::CrashExit) {
        qWarning("the writer was not killed");
        return std::nullopt;
    }
    return output + writer.readAllStandardOutput();
}

QStringList linesOf(QProcess& worker)
{
    // Takes only what has arrived so far, so the callers wait for the worker to finish first.
    return QString::fromUtf8(worker.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The numbers a worker's "stored N" lines acknowledged.
QSet<int> acknowledged(const QStringList& lines)
{
    QSet<int> numbers;
    for (const QString& line : lines) {
        // "stored " is 7 characters long, so "stored 1042" gives 1042. Lines that say ready, busy
        // or refused are passed over.
        if (line.startsWith(QLatin1String("stored ")))
            numbers.insert(line.mid(7).toInt());
    }
    return numbers;
}

// What a program opening the database afresh finds: on the file, SQLite's own check ("ok" on
// the server, which keeps its own), and the stored cards by number, every field as read.
struct Found {
    QString integrity;
    QHash<int, QVariantList> cards;

    QString nameOf(int number) const { return cards.value(number).value(13).toString(); }
};

Found inspect(const TempAlias& alias)
{
    Found found;
    if (TempAlias::onServer()) {
        found.integrity = QStringLiteral("ok");
    } else {
        const QList<QVariantList> check =
            alias.readAsAnotherProgram(QStringLiteral("PRAGMA integrity_check"));
        found.integrity = check.isEmpty() ? QString() : check.first().value(0).toString();
    }
    QStringList fields;
    for (const db::FieldDef& field : db::findTable(QStringLiteral("PRESCARD.DB"))->fields)
        fields << db::quoted(field.name);
    const QList<QVariantList> rows = alias.readAsAnotherProgram(
        QStringLiteral("SELECT %1 FROM \"PRESCARD.DB\"").arg(fields.join(QLatin1String(", "))));
    for (const QVariantList& row : rows)
        found.cards.insert(row.value(0).toInt(), row);
    return found;
}

// How a stored card differs from the one the worker wrote for `tag` (the first field that
// does); empty when it is whole, every field as written.
QString differenceFrom(const QVariantList& stored, int number, const QString& tag)
{
    const db::TableDef& table = *db::findTable(QStringLiteral("PRESCARD.DB"));
    const QVariantList written = raceCard(number, tag);
    for (qsizetype field = 0; field < written.size(); ++field) {
        // Text is kept to its field's size, as the engine cuts it.
        const db::FieldDef& def = table.fields[size_t(field)];
        const QString expected =
            def.isNumber() ? written[field].toString() : written[field].toString().left(def.size);
        if (stored.value(field).toString() != expected)
            return QStringLiteral("%1 reads \"%2\", not \"%3\"")
                .arg(QString::fromUtf8(def.name), stored.value(field).toString(), expected);
    }
    return {};
}

bool isWhole(const QVariantList& stored, int number, const QString& tag)
{
    return differenceFrom(stored, number, tag).isEmpty();
}

} // namespace

class TestRaces : public QObject
{
    Q_OBJECT

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void killedWriterLosesNothingAcknowledged();
    void killedReplaceLeavesOldOrNewCard();
    void twoWritersDistinctCards();
    void twoWritersSameCards();
    void firstStartsAtOnce();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestRaces::killedWriterLosesNothingAcknowledged()
{
    constexpr int kills = 60;
    constexpr int perRound = 100000;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QString context = QStringLiteral("seed %1").arg(seed);
    QSet<int> everyAcknowledged;
    int killedWhileWriting = 0;
    for (int round = 1; round <= kills; ++round) {
        const int first = round * perRound;
        auto writer = startWorker({QStringLiteral("burst"), QString::number(first),
                                   QString::number(perRound - 1), QStringLiteral("убит")});
        QVERIFY2(writer->waitForStarted(), qPrintable(writer->errorString()));
        const std::optional<QByteArray> said =
            killAfter(*writer, int(random.bounded(50)), int(random.bounded(10)));
        QVERIFY2(said, qPrintable(context));
        const QByteArray& output = *said;

        const QSet<int> acked =
            acknowledged(QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts));
        if (!acked.isEmpty())
            ++killedWhileWriting;
        everyAcknowledged += acked;
        const Found found = inspect(*alias_);
        QVERIFY2(found.integrity == QLatin1String("ok"),
                 qPrintable(context + QStringLiteral(": ") + found.integrity));
        int ofThisRound = 0;
        for (auto it = found.cards.cbegin(); it != found.cards.cend(); ++it) {
            if (it.key() < first || it.key() >= first + perRound)
                continue;
            ++ofThisRound;
            const QString difference = differenceFrom(it.value(), it.key(), QStringLiteral("убит"));
            QVERIFY2(
                difference.isEmpty(),
                qPrintable(
                    QStringLiteral("%1: card %2: %3").arg(context).arg(it.key()).arg(difference)));
        }
        for (int number : everyAcknowledged)
            QVERIFY2(found.cards.contains(number),
                     qPrintable(QStringLiteral("%1: card %2 was acknowledged and is gone")
                                    .arg(context)
                                    .arg(number)));
        // At most the one write that was committed when the kill came before its answer.
        QVERIFY2(ofThisRound == acked.size() || ofThisRound == acked.size() + 1,
                 qPrintable(QStringLiteral("%1: round %2 acknowledged %3, stored %4")
                                .arg(context)
                                .arg(round)
                                .arg(acked.size())
                                .arg(ofThisRound)));
    }
    qInfo("%d kills, %d of them while writing; %lld acknowledged cards all found (%s)", kills,
          killedWhileWriting, qint64(everyAcknowledged.size()), qPrintable(context));

    // The engine opens the file as it was left and goes on writing.
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.SetActive(true);
    QCOMPARE(cards.RecordCount(), qint64(inspect(*alias_).cards.size()));
    cards.InsertRecord({1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 2, 3, QStringLiteral("после")});
    QVERIFY(cards.FindKey(1));
}

// The card dialog's Edit replaces a card by removing it and adding the new one in one
// transaction: a program killed in the middle leaves the card as it was or as it became, whole,
// never gone and never half of each.
void TestRaces::killedReplaceLeavesOldOrNewCard()
{
    constexpr int kills = 30;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QString context = QStringLiteral("seed %1").arg(seed);
    int killedWhileWriting = 0;
    for (int number = 1; number <= kills; ++number) {
        auto writer = startWorker(
            {QStringLiteral("replace"), QString::number(number), QStringLiteral("1000000")});
        QVERIFY2(writer->waitForStarted(), qPrintable(writer->errorString()));
        const std::optional<QByteArray> said =
            killAfter(*writer, int(random.bounded(30)), int(random.bounded(10)));
        QVERIFY2(said, qPrintable(context));
        const QByteArray& output = *said;

        const QSet<int> acked =
            acknowledged(QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts));
        const int last = acked.isEmpty() ? 0 : *std::max_element(acked.cbegin(), acked.cend());
        killedWhileWriting += last > 0;
        const Found found = inspect(*alias_);
        QVERIFY2(found.integrity == QLatin1String("ok"),
                 qPrintable(context + QStringLiteral(": ") + found.integrity));
        QVERIFY2(found.cards.contains(number),
                 qPrintable(QStringLiteral("%1: card %2 is gone after %3 replacements")
                                .arg(context)
                                .arg(number)
                                .arg(last)));
        // The last acknowledged replacement, or the one committed when the kill came before
        // its answer.
        const QVariantList& stored = found.cards[number];
        QVERIFY2(
            isWhole(stored, number, QStringLiteral("v%1").arg(last)) ||
                isWhole(stored, number, QStringLiteral("v%1").arg(last + 1)),
            qPrintable(QStringLiteral("%1: card %2 after %3 replacements: %4")
                           .arg(context)
                           .arg(number)
                           .arg(last)
                           .arg(differenceFrom(stored, number, QStringLiteral("v%1").arg(last)))));
        QCOMPARE(found.cards.size(), number);
    }
    qInfo("%d kills, %d of them after a replacement (%s)", kills, killedWhileWriting,
          qPrintable(context));
}

void TestRaces::twoWritersDistinctCards()
{
    constexpr int count = 150;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int first : {1000, 2000})
        writers.push_back(startWorker({QStringLiteral("burst"), QString::number(first),
                                       QString::number(count), QStringLiteral("w%1").arg(first)}));
    for (auto& writer : writers) {
        QVERIFY(writer->waitForStarted());
        go(*writer);
    }
    for (auto& writer : writers) {
        QVERIFY(writer->waitForFinished(180000));
        QCOMPARE(writer->exitCode(), 0);
        const QStringList lines = linesOf(*writer);
        const QStringList refused = lines.filter(QStringLiteral("refused"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused.mid(0, 3).join(u'\n')));
        QCOMPARE(acknowledged(lines).size(), count);
    }
    const Found found = inspect(*alias_);
    QCOMPARE(found.integrity, QStringLiteral("ok"));
    QCOMPARE(found.cards.size(), 2 * count);
    for (int first : {1000, 2000}) {
        for (int number = first; number < first + count; ++number)
            QCOMPARE(found.nameOf(number), QStringLiteral("w%1").arg(first));
    }
}

void TestRaces::twoWritersSameCards()
{
    constexpr int count = 60;
    const QStringList tags{QStringLiteral("первый"), QStringLiteral("второй")};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& tag : tags)
        writers.push_back(startWorker(
            {QStringLiteral("burst"), QStringLiteral("1"), QString::number(count), tag}));
    for (auto& writer : writers) {
        QVERIFY(writer->waitForStarted());
        go(*writer);
    }
    std::vector<QStringList> lines;
    for (auto& writer : writers) {
        QVERIFY(writer->waitForFinished(180000));
        QCOMPARE(writer->exitCode(), 0);
        lines.push_back(linesOf(*writer));
    }
    const Found found = inspect(*alias_);
    QCOMPARE(found.integrity, QStringLiteral("ok"));
    QCOMPARE(found.cards.size(), count);
    for (int number = 1; number <= count; ++number) {
        // Exactly one of them stored the card, and the card is the one it stored; the other was
        // told that the number is taken.
        const QString stored = QStringLiteral("stored %1").arg(number);
        const QString refused =
            QStringLiteral("refused %1 %2")
                .arg(number)
                .arg(db::Error::keyViolation(QStringLiteral("PRESCARD.DB"),
                                             QStringLiteral("NUMBER ID"), QString::number(number))
                         .text());
        const int winner = lines[0].contains(stored) ? 0 : 1;
        const int loser = 1 - winner;
        QVERIFY2(lines[winner].contains(stored), qPrintable(stored));
        QVERIFY2(lines[loser].contains(refused),
                 qPrintable(lines[loser]
                                .filter(QRegularExpression(QStringLiteral("^\\w+ %1 ").arg(number)))
                                .join(u'\n')));
        QCOMPARE(found.nameOf(number), tags[winner]);
    }
}

// Programs starting at once on a new file create it once. (A server's tables are made by
// kartoteka-db init, never by the program.)
void TestRaces::firstStartsAtOnce()
{
    if (TempAlias::onServer())
        QSKIP("the program creates no tables on a server");
    constexpr int rounds = 15;
    constexpr int programs = 3;
    for (int round = 0; round < rounds; ++round) {
        const QString directory = alias_->root() + QStringLiteral("/new-%1").arg(round);
        alias_->pointAliasAt(directory);
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < programs; ++i)
            starts.push_back(startWorker({QStringLiteral("open")}));
        for (auto& start : starts)
            QVERIFY(start->waitForStarted());
        for (auto& start : starts)
            go(*start);
        for (auto& start : starts) {
            QVERIFY(start->waitForFinished(60000));
            const QStringList lines = linesOf(*start);
            QVERIFY2(start->exitCode() == 0 && lines == QStringList{QStringLiteral("opened")},
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(lines.join(u'\n'))));
        }
        // Created once: the fixed entries are there once each.
        db::Table pol(QStringLiteral("POL.DB"));
        pol.SetActive(true);
        QCOMPARE(pol.RecordCount(), 2);
        db::Database::closeAll();
    }
}

QTEST_GUILESS_MAIN(TestRaces)
#include "test_races.moc"
