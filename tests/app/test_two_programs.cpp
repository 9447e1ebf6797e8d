// Two officers at two workstations on one alias: two whole program processes (each with its
// main window, offscreen), driven as their officers work them. What one adds, changes and
// deletes through its card dialog and deletion window appears in the other's open selection
// and deletion windows within a second, while the other's current row and selection stay on
// the card its officer chose; the journal window of each then names the other's officer for
// the other's changes. On a server each program logs in as an officer of its own.
#include "db/Table.h"
#include "support/JournalWriter.h"
#include "support/ServerLogin.h"
#include "support/TempAlias.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

namespace
{

// How long an open grid may take to show another workstation's stored change before the test
// fails. The program shows it within a second (the file's change timer is 300 ms); the times seen
// are printed at the end, and the deadline leaves room for an instrumented or loaded machine.
constexpr int followDeadline = 10000;
// How long a command of the program's own may take before the program is taken for hung.
constexpr int answerDeadline = 60000;

// One program, started as the officer starts it; its commands and answers are those of
// tests/app/program_driver.cpp.
class Program
{
public:
    Program(const QString& name, const QProcessEnvironment& environment) : name_(name)
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KARTOTEKA_PROGRAM_DRIVER), {});
        process_.waitForStarted(answerDeadline);
    }
    ~Program()
    {
        // The end of its input ends the program; one that does not end is killed, and only
        // while it is our running child.
        process_.closeWriteChannel();
        if (process_.waitForFinished(answerDeadline))
            return;
        if (process_.processId() > 0 && process_.state() == QProcess::Running) {
            process_.kill();
            process_.waitForFinished(answerDeadline);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const QString& name() const { return name_; }

    // The program's answer to the command: "ok ..." or "error ...".
    QString ask(const QString& command)
    {
        if (process_.state() != QProcess::Running)
            return QStringLiteral("error %1 is not running").arg(name_);
        process_.write(command.toUtf8() + '\n');
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < answerDeadline &&
               process_.state() == QProcess::Running)
            process_.waitForReadyRead(int(answerDeadline - waited.elapsed()));
        if (!process_.canReadLine())
            return QStringLiteral("error no answer from %1").arg(name_);
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

private:
    QString name_;
    QProcess process_;
};

// The command's answer must be "ok ..."; `answer` holds what follows "ok".
#define ASK(answer, program, command)                                                              \
    do {                                                                                           \
        const QString said_ = (program).ask(command);                                              \
        QVERIFY2(said_ == QLatin1String("ok") || said_.startsWith(QLatin1String("ok ")),           \
                 qPrintable((program).name() + QStringLiteral(": ") + (command) +                  \
                            QStringLiteral(" -> ") + said_));                                      \
        answer = said_.mid(3);                                                                     \
    } while (false)

// What a grid over the cards shows, as the program words it: every card in number order,
// the card it stands on, selected alone.
QString gridState(const std::map<int, QString>& cards, int current)
{
    QStringList rows;
    for (const auto& [number, name] : cards)
        rows << QStringLiteral("%1 %2").arg(number).arg(name);
    return QStringLiteral("rows=%1|current=%2|selected=%2")
        .arg(rows.join(QLatin1Char(',')))
        .arg(current);
}

struct Step {
    enum Kind { Add, Change, Delete } kind;
    int number;
    QString name; // the new family name for Add and Change
};

} // namespace

class TwoProgramsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachFollowsTheOther();

private:
    // `writer`'s steps, with `watcher`'s selection grid standing on card `selectionCard` and
    // its deletion grid on `deletionCard`; the latencies seen go to latencies_.
    void follows(Program& writer, const QString& writerOfficer, Program& watcher, int selectionCard,
                 int deletionCard, const QList<Step>& steps);
    // The writer's step through its windows, and what it does to the cards and the journal.
    void write(Program& writer, const QString& writerOfficer, const Step& step);
    // `watcher`'s officer types a new family name into its selection grid's current card,
    // `selectionCard`, while `writer` adds a card before it and deletes another; then stores it.
    void editorStaysOpen(Program& writer, const QString& writerOfficer, Program& watcher,
                         const QString& watcherOfficer, int selectionCard, int deletionCard);
    // `writer` deletes card `deletionCard`, on which `watcher`'s deletion grid stands; the grid
    // goes on to the next card, and the watcher's Delete then deletes nothing: the officer sees
    // the card it would delete first.
    void deletionAsksForTheCardShown(Program& writer, const QString& writerOfficer,
                                     Program& watcher, int selectionCard, int deletionCard);

    std::map<int, QString> cards_;
    // The journal's entries as the window shows them (officer/table/action/number), oldest
    // first.
    QStringList journal_;
    QList<qint64> latencies_;
    // Who the journal names for each program's changes.
    QString officerA_;
    QString officerB_;
};

void TwoProgramsTest::write(Program& writer, const QString& writerOfficer, const Step& step)
{
    QString answer;
    const QString entry = QStringLiteral("%1/PRESCARD.DB/%2/%3");
    switch (step.kind) {
    case Step::Add:
        ASK(answer, writer, QStringLiteral("add %1 %2").arg(step.number).arg(step.name));
        cards_[step.number] = step.name;
        journal_ << entry.arg(writerOfficer, QStringLiteral("добавление")).arg(step.number);
        break;
    case Step::Change:
        ASK(answer, writer, QStringLiteral("change %1 %2").arg(step.number).arg(step.name));
        cards_[step.number] = step.name;
        // The card dialog stores a changed card in place of the one it opened.
        journal_ << entry.arg(writerOfficer, QStringLiteral("удаление")).arg(step.number)
                 << entry.arg(writerOfficer, QStringLiteral("добавление")).arg(step.number);
        break;
    case Step::Delete:
        ASK(answer, writer, QStringLiteral("delete %1").arg(step.number));
        cards_.erase(step.number);
        journal_ << entry.arg(writerOfficer, QStringLiteral("удаление")).arg(step.number);
        break;
    }
}

void TwoProgramsTest::follows(Program& writer, const QString& writerOfficer, Program& watcher,
                              int selectionCard, int deletionCard, const QList<Step>& steps)
{
    QString answer;
    ASK(answer, watcher, QStringLiteral("choose selection %1").arg(selectionCard));
    ASK(answer, watcher, QStringLiteral("choose deletion %1").arg(deletionCard));
    for (const Step& step : steps) {
        write(writer, writerOfficer, step);
        if (QTest::currentTestFailed())
            return;
        // Stored and answered: from now on the other's windows are to show it.
        for (const auto& [grid, current] : {std::pair{QStringLiteral("selection"), selectionCard},
                                            std::pair{QStringLiteral("deletion"), deletionCard}}) {
            ASK(answer, watcher,
                QStringLiteral("await %1 %2 %3")
                    .arg(grid)
                    .arg(followDeadline)
                    .arg(gridState(cards_, current)));
            latencies_ << answer.toLongLong();
        }
    }
    // The other's journal window names the writer for each of its changes, newest first.
    ASK(answer, watcher, QStringLiteral("journal"));
    QStringList expected = journal_;
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(answer.split(QLatin1Char('\t')), expected);
}

void TwoProgramsTest::editorStaysOpen(Program& writer, const QString& writerOfficer,
                                      Program& watcher, const QString& watcherOfficer,
                                      int selectionCard, int deletionCard)
{
    QString answer;
    const QString typed = QStringLiteral("Лебедева");
    ASK(answer, watcher, QStringLiteral("type selection ") + typed);
    ASK(answer, writer, QStringLiteral("choose selection 80"));
    for (const Step& step :
         {Step{Step::Add, 15, QStringLiteral("Рябов")}, Step{Step::Delete, 30, {}}}) {
        write(writer, writerOfficer, step);
        if (QTest::currentTestFailed())
            return;
        // On the file another program's commit reads the rows again, and the editor's text
        // becomes its row's change, shown in the row; a server's notices leave the row as stored.
        std::map<int, QString> shown = cards_;
        if (!TempAlias::onServer())
            shown[selectionCard] = typed;
        ASK(answer, watcher,
            QStringLiteral("await selection %1 %2|editor=%3")
                .arg(followDeadline)
                .arg(gridState(shown, selectionCard), typed));
        ASK(answer, watcher,
            QStringLiteral("await deletion %1 %2")
                .arg(followDeadline)
                .arg(gridState(cards_, deletionCard)));
    }
    // Stored in its row, the typed name reaches the other program's grid in turn.
    ASK(answer, watcher, QStringLiteral("store selection"));
    cards_[selectionCard] = typed;
    journal_
        << QStringLiteral("%1/PRESCARD.DB/изменение/%2").arg(watcherOfficer).arg(selectionCard);
    ASK(answer, writer,
        QStringLiteral("await selection %1 %2").arg(followDeadline).arg(gridState(cards_, 80)));
}

void TwoProgramsTest::deletionAsksForTheCardShown(Program& writer, const QString& writerOfficer,
                                                  Program& watcher, int selectionCard,
                                                  int deletionCard)
{
    write(writer, writerOfficer, {Step::Delete, deletionCard, {}});
    if (QTest::currentTestFailed())
        return;
    const auto next = cards_.upper_bound(deletionCard);
    QVERIFY(next != cards_.end());
    const int shown = next->first;
    const int selected = selectionCard == deletionCard ? shown : selectionCard;
    QString answer;
    for (int round = 0; round < 2; ++round) {
        ASK(answer, watcher,
            QStringLiteral("await selection %1 %2")
                .arg(followDeadline)
                .arg(gridState(cards_, selected)));
        ASK(answer, watcher,
            QStringLiteral("await deletion %1 %2")
                .arg(followDeadline)
                .arg(gridState(cards_, shown)));
        if (round == 0) {
            ASK(answer, watcher, QStringLiteral("delete"));
            QVERIFY2(answer.contains(QLatin1String("deleted elsewhere")), qPrintable(answer));
        }
    }
}

void TwoProgramsTest::eachFollowsTheOther()
{
    TempAlias alias;
    const QString seeded = journalWriter();
    {
        db::Table cards(QStringLiteral("PRESCARD.DB"));
        cards.Open();
        const QStringList names{"Аверин", "Белов", "Волков", "Громов",
                                "Дёмин",  "Ершов", "Жуков",  "Зотов"};
        for (int i = 0; i < names.size(); ++i) {
            const int number = 10 * (i + 1);
            cards.InsertRecord({number, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, names[i],
                                QStringLiteral("Пётр Ильич")});
            cards_[number] = names[i];
            journal_ << QStringLiteral("%1/PRESCARD.DB/добавление/%2").arg(seeded).arg(number);
        }
    }

    // Each program's settings: on a server the alias as its officer's login, on the file the
    // test's own alias, which names the same folder for both.
    std::unique_ptr<ServerLogin> loginA;
    std::unique_ptr<ServerLogin> loginB;
    const auto environment = [&](const QString& home, const ServerLogin* login) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (login) {
            const QString config =
                alias.root() + QLatin1Char('/') + home + QStringLiteral("/config");
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            env.insert(QStringLiteral("XDG_DATA_HOME"),
                       alias.root() + QLatin1Char('/') + home + QStringLiteral("/data"));
            const QString file = config + QStringLiteral("/kartoteka/aliases.ini");
            QDir().mkpath(QFileInfo(file).path());
            login->writeAlias(file, QStringLiteral("s"));
        }
        return env;
    };
    officerA_ = seeded;
    officerB_ = seeded;
    if (TempAlias::onServer()) {
        loginA =
            std::make_unique<ServerLogin>(db::postgres::Role::Officer, QStringLiteral("kadry_a"));
        loginB =
            std::make_unique<ServerLogin>(db::postgres::Role::Officer, QStringLiteral("kadry_b"));
        officerA_ = loginA->name();
        officerB_ = loginB->name();
    }
    Program a(QStringLiteral("A"), environment(QStringLiteral("a"), loginA.get()));
    Program b(QStringLiteral("B"), environment(QStringLiteral("b"), loginB.get()));
    QString answer;
    for (Program* program : {&a, &b}) {
        ASK(answer, *program, QStringLiteral("show selection"));
        ASK(answer, *program, QStringLiteral("show deletion"));
    }

    // A writes; B's officer stands on card 50 in the selection window and on 60 in the
    // deletion window. Each card B stands on is changed, and cards go before both places.
    follows(a, officerA_, b, 50, 60,
            {{Step::Add, 35, QStringLiteral("Котов")},
             {Step::Change, 50, QStringLiteral("Лебедев")},
             {Step::Change, 60, QStringLiteral("Миронов")},
             {Step::Delete, 20, {}},
             {Step::Delete, 35, {}}});
    if (QTest::currentTestFailed())
        return;
    // B's officer types into a cell meanwhile: the editor stays open on its card.
    editorStaysOpen(a, officerA_, b, officerB_, 50, 60);
    if (QTest::currentTestFailed())
        return;
    // B's officer stored the cell by going down a row, to 60, where its deletion grid stands.
    deletionAsksForTheCardShown(a, officerA_, b, 60, 60);
    if (QTest::currentTestFailed())
        return;
    // And the other way: B writes, A's windows follow.
    follows(b, officerB_, a, 70, 40,
            {{Step::Add, 45, QStringLiteral("Носов")},
             {Step::Change, 70, QStringLiteral("Орлов")},
             {Step::Change, 40, QStringLiteral("Павлов")},
             {Step::Delete, 10, {}},
             {Step::Delete, 45, {}}});
    if (QTest::currentTestFailed())
        return;

    std::sort(latencies_.begin(), latencies_.end());
    qInfo("another program's change shown after %lld ms (median), %lld ms at most, %lld changes",
          latencies_.at(latencies_.size() / 2), latencies_.last(), qlonglong(latencies_.size()));
}

QTEST_MAIN(TwoProgramsTest)
#include "test_two_programs.moc"
