// A damaged database file is reported as damaged and never written; the database directory and
// files are private to their owner.
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "support/EngineError.h"
#include "support/TempAlias.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <memory>
#include <sys/stat.h>

using db::Table;

namespace
{

// Each damage row builds a database through the engine, closes it, spoils its bytes from outside,
// and hashes the file before and after the engine meets it again. The engine has to refuse with a
// set message, stay closed and leave the hash as it was. The other tests read the permission bits
// of the directory and files the engine creates, under several umasks and in a directory that was
// already there. The order matters throughout: connections are closed before the raw file is
// touched or hashed, and the log files are looked at while a connection is still open.
QVariantList card(int number)
{
    return {number,
            1,
            2,
            3,
            4,
            5,
            6,
            7,
            8,
            1,
            1,
            2,
            3,
            QStringLiteral("Петров"),
            QStringLiteral("Пётр Петрович")};
}

// Hashes the whole content, so a single changed byte shows even when the size stays the same. A
// file that cannot be opened gives an empty array instead of a hash.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs one statement on a connection of its own and returns the first column of its first row.
QVariant directValue(const QString& file, const QString& sql)
{
    // Declared outside the block so that it outlives the connection. It stays invalid when the
    // open, the statement or the first row fails, and toInt() then turns it into 0, which the
    // caller checks for.
    QVariant value;
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        c.setDatabaseName(file);
        if (c.open()) {
            QSqlQuery q(c);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
    }
    // The connection may only be removed once the handle and the query on it are gone, which is
    // why both live in the inner block. Removing it also frees the name "direct" for the next
    // call.
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
    return value;
}

// Replaces bytes in place: ReadWrite keeps the existing content, where WriteOnly alone would empty
// the file first. A failed check returns from this helper only, so the test itself has to ask
// whether it has failed.
void overwrite(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps the permission bits and drops the file type, so a regular file's 0100600 becomes 0600. A
// failed stat gives -1, which no masked mode can equal.
int modeOf(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Sets the umask for the life of the object.
class Umask
{
public:
    // umask() sets the new mask and returns the previous one in a single call. The mask belongs to
    // the whole process, so the destructor has to put it back even when a failed check leaves the
    // test early.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

} // namespace

class TestDamagedDb : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, not just once per function, so each row gets an alias of its own
    // and never meets a file damaged by the row before.
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void damagedFileIsNeverWritten_data();
    void damagedFileIsNeverWritten();

    void newDatabaseIsPrivate_data();
    void newDatabaseIsPrivate();
    void widerDirectoryKeptWithWarning();

private:
    // A database with cards in it, checkpointed and closed, as the program leaves it.
    void makeDatabase();

    std::unique_ptr<TempAlias> alias_;
};

// The inner block ends the Table before closeAll() is called. Without a log left over, all 300
// cards are in the main file, and SQLite cannot read an intact page from the log in place of one
// the test damages.
void TestDamagedDb::makeDatabase()
{
    {
        Table cards(QStringLiteral("PRESCARD.DB"));
        cards.SetActive(true);
        for (int number = 1; number <= 300; ++number)
            cards.InsertRecord(card(number));
    }
    db::Database::closeAll(); // the last connection folds the log into the file
    QVERIFY(!QFile::exists(alias_->databaseFile() + QStringLiteral("-wal")));
}

void TestDamagedDb::damagedFileIsNeverWritten_data()
{
    // The rows carry code, not a finished file, because the damage can only be done after
    // makeDatabase() has run inside the test. The lambdas are wrapped in std::function explicitly,
    // since the type of each value has to match the type of its column.
    QTest::addColumn<std::function<void(const QString&)>>("damage");
    QTest::addColumn<QString>("sqliteWords");

    // The card table's first page holds garbage: the file opens, the first read fails.
    QTest::addRow("damaged card table")
        << std::function<void(const QString&)>([](const QString& file) {
               const int root =
                   directValue(file, QStringLiteral("SELECT rootpage FROM sqlite_master "
                                                    "WHERE name = 'PRESCARD.DB'"))
                       .toInt();
               const int pageSize = directValue(file, QStringLiteral("PRAGMA page_size")).toInt();
               // Page 1 holds the file header and the schema, so a table's root lies beyond it. A
               // failed lookup gives 0 and is caught here too.
               QVERIFY(root > 1 && pageSize > 0);
               // SQLite counts pages from 1, so page N begins at (N - 1) * pageSize: root 5 with
               // pages of 4096 bytes starts at 16384. The product is taken in 64 bits.
               overwrite(file, qint64(root - 1) * pageSize, QByteArray(pageSize, '\xA5'));
           })
        << QStringLiteral("database disk image is malformed");

    // Not a database at all: a text file under the database's name.
    QTest::addRow("not a database") << std::function<void(const QString&)>([](const QString& file) {
        QFile text(file);
        // Truncating removes every trace of the real database. The text must not be empty, because
        // SQLite takes a file of zero length for a new, valid database.
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QByteArray("Личные карточки, 1998\n").repeated(400));
    }) << QStringLiteral("file is not a database");

    // The schema's text no longer parses.
    QTest::addRow("unreadable schema")
        << std::function<void(const QString&)>([](const QString& file) {
               QFile db(file);
               QVERIFY(db.open(QIODevice::ReadOnly));
               const QByteArray bytes = db.readAll();
               // SQLite keeps the text of each CREATE statement as it was written, so it can be
               // found by a plain search of the bytes.
               const qsizetype at = bytes.indexOf("CREATE TABLE \"PRESCARD.DB\"");
               QVERIFY(at > 0);
               // The new text is as long as "CREATE TABLE", 12 bytes, so only the last letter
               // changes. The lengths recorded around it still hold, and the parser is what fails.
               overwrite(file, at, QByteArrayLiteral("CREATE TABLX"));
           })
        << QStringLiteral("malformed database schema");
}

void TestDamagedDb::damagedFileIsNeverWritten()
{
    QFETCH(std::function<void(const QString&)>, damage);
    QFETCH(QString, sqliteWords);
    makeDatabase();
    const QString file = alias_->databaseFile();
    damage(file);
    // A failed check in makeDatabase() or in the damage code returns only from there. Without this
    // test the rest would run against a file that is not damaged as intended.
    if (QTest::currentTestFailed())
        return;
    // Taken after the damage, so the damaged bytes are the state that has to survive.
    const QByteArray before = fileHash(file);

    Table cards(QStringLiteral("PRESCARD.DB"));
    const QString message = errorOf([&] { cards.SetActive(true); });
    // The anchors hold the whole message, while SQLite's own words may have other text around them
    // inside the brackets. The path is escaped because its dots would otherwise match any
    // character.
    const QRegularExpression expected(
        QStringLiteral("^The database file %1 of the alias 's' is damaged \\(.*%2.*\\); nothing "
                       "is written to it\\. Check it with kartoteka-db check$")
            .arg(QRegularExpression::escape(file), QRegularExpression::escape(sqliteWords)));
    QVERIFY2(expected.match(message).hasMatch(), qPrintable(message));

    // The cursor stays closed: the card dialog's Add finds a closed table, not a damaged one.
    QVERIFY(!cards.Active());
    QCOMPARE(errorOf([&] { cards.InsertRecord(card(301)); }), db::Error::closedDataset().text());
    // Another table of the same file, where it opens at all, refuses every write.
    Table nations(QStringLiteral("NATION.DB"));
    const QString opening = errorOf([&] { nations.SetActive(true); });
    // Both outcomes are accepted, since damage to the card table's page alone need not stop
    // another table from opening. Whichever step fails first has to name the damage.
    if (opening.isEmpty()) {
        const QString writing = errorOf([&] {
            nations.InsertRecord({1, QStringLiteral("русский")});
        });
        QVERIFY2(writing.startsWith(QStringLiteral("The database file ")) &&
                     writing.contains(QStringLiteral("is damaged")),
                 qPrintable(writing));
    } else {
        QVERIFY2(opening.contains(QStringLiteral("is damaged")), qPrintable(opening));
    }
    // Closing comes before the hash, so that anything written while the connections close is
    // counted as well.
    db::Database::closeAll();

    QCOMPARE(fileHash(file), before);
    const QFileInfo log(file + QStringLiteral("-wal"));
    // A log of zero bytes is accepted: it holds no pages that a later opening could carry into the
    // file.
    QVERIFY(!log.exists() || log.size() == 0);
}

void TestDamagedDb::newDatabaseIsPrivate_data()
{
    QTest::addColumn<int>("mask");
    QTest::addRow("umask 000") << 0000;
    QTest::addRow("umask 022") << 0022;
    // This mask takes write permission from the owner too: a file asked for with 0666 would come
    // out as 0400 and a directory asked for with 0777 as 0500. The expected 0600 and 0700 cannot
    // come from the creation mode alone.
    QTest::addRow("umask 277 (no write for the owner)") << 0277;
}

void TestDamagedDb::newDatabaseIsPrivate()
{
    QFETCH(int, mask);
    // Set before the table is opened, because the directory and files are created during that
    // opening.
    Umask umask(static_cast<mode_t>(mask));
    Table cards(QStringLiteral("PRESCARD.DB"));
    cards.SetActive(true);
    cards.InsertRecord(card(1)); // a write, so that the log and its index exist

    QCOMPARE(modeOf(alias_->aliasDirectory()), 0700);
    const QString file = alias_->databaseFile();
    // The table is still open here, and it has to be: SQLite normally removes the -wal and -shm
    // files when the last connection closes.
    for (const QString& path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
        QVERIFY2(modeOf(path) == 0600,
                 qPrintable(path + QStringLiteral(" mode ") + QString::number(modeOf(path), 8)));
}

void TestDamagedDb::widerDirectoryKeptWithWarning()
{
    const QString directory = alias_->aliasDirectory();
    QVERIFY(QDir().mkpath(directory));
    // mkpath() is subject to the umask of whoever runs the test, so the mode is set outright
    // afterwards.
    QVERIFY(::chmod(QFile::encodeName(directory).constData(), 0755) == 0);

    // Has to come before the opening that causes the warning. It also makes the warning
    // compulsory: the test fails if no such message arrives.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("database directory %1 is open to other users.*0755")
                               .arg(QRegularExpression::escape(directory))));
    Table cards(QStringLiteral("PRESCARD.DB"));
    cards.SetActive(true);
    QVERIFY(cards.Active());
    // An existing directory keeps the mode its owner chose, while the database file inside it is
    // still made private.
    QCOMPARE(modeOf(directory), 0755);
    QCOMPARE(modeOf(alias_->databaseFile()), 0600);
}

QTEST_GUILESS_MAIN(TestDamagedDb)
#include "test_damaged_db.moc"
