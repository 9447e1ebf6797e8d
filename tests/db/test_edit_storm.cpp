// Eight workstations editing the same twenty cards in place at once, each its own program:
// no edit that was acknowledged is lost (the counters add up to the acknowledged edits), and
// every edit that was not stored was refused and said so.
#include "db/Error.h"
#include "db/Table.h"
#include "support/TempAlias.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

namespace
{

constexpr int workers = 8;
constexpr int editsEach = 500;
constexpr int cards = 20;

QString workerPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("storm_worker"));
}

} // namespace

class TestEditStorm : public QObject
{
    Q_OBJECT

private slots:
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void noEditIsLostAndEveryRefusalIsSaid();

private:
    std::unique_ptr<TempAlias> alias_;
};

void TestEditStorm::noEditIsLostAndEveryRefusalIsSaid()
{
    {
        db::Table table(QStringLiteral("PRESCARD.DB"));
        table.Open();
        for (int number = 1; number <= cards; ++number)
            table.InsertRecord({number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                QStringLiteral("Карточка %1").arg(number)});
    }
    std::vector<std::unique_ptr<QProcess>> running;
    for (int w = 0; w < workers; ++w) {
        auto worker = std::make_unique<QProcess>();
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each starts on a card of its own and goes round all of them, so that they meet.
        worker->start(workerPath(), {QString::number(editsEach), QString::number(cards),
                                     QString::number(1 + w * cards / workers)});
        QVERIFY2(worker->waitForStarted(), qPrintable(worker->errorString()));
        running.push_back(std::move(worker));
    }
    for (auto& worker : running) {
        worker->write("go\n");
        worker->waitForBytesWritten();
        worker->closeWriteChannel();
    }

    QHash<int, int> storedOf; // card -> edits acknowledged
    int stored = 0;
    QHash<QString, int> refusals; // message -> how many
    for (auto& worker : running) {
        QVERIFY(worker->waitForFinished(600000));
        QCOMPARE(worker->exitStatus(), QProcess::NormalExit);
        QCOMPARE(worker->exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(worker->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("ready"));
        QCOMPARE(lines.size(), 1 + editsEach); // every edit answered
        for (const QString& line : lines.mid(1)) {
            const QStringList words = line.split(u' ');
            QVERIFY2(words.size() >= 2, qPrintable(line));
            if (words[0] == QLatin1String("stored")) {
                ++storedOf[words[1].toInt()];
                ++stored;
            } else {
                QCOMPARE(words[0], QStringLiteral("refused"));
                ++refusals[words.mid(2).join(u' ')];
            }
        }
    }
    int refused = 0;
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it) {
        // Only what the officer's grid says of another's edit in between: the card changed
        // since it was read, or kept by another's write longer than an edit waits.
        QVERIFY2(it.key() == db::Error::changedElsewhere().text() ||
                     it.key() == db::Error::locked(QStringLiteral("s")).text(),
                 qPrintable(it.key()));
        refused += it.value();
    }
    QCOMPARE(stored + refused, workers * editsEach);
    QVERIFY(stored > 0);

    // Each card's counter is its acknowledged edits: none lost, none stored unsaid.
    db::Table table(QStringLiteral("PRESCARD.DB"));
    table.Open();
    for (int number = 1; number <= cards; ++number) {
        QVERIFY(table.FindKey(number));
        QCOMPARE(table.FieldByName(QStringLiteral("TENGHT")).AsInteger(), storedOf.value(number));
    }
    qInfo("%d edits by %d programs on %d cards: %d stored, %d refused", workers * editsEach,
          workers, cards, stored, refused);
}

QTEST_GUILESS_MAIN(TestEditStorm)
#include "test_edit_storm.moc"
