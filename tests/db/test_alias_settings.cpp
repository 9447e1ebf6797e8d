// aliases.ini: what a hand-edited file says of an alias, read exactly as written or refused
// with its line; what set-alias writes reads back exactly.
#include "db/AliasSettings.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Table.h"
#include "support/TempAlias.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace
{

// Replaces the whole file with `text`. The folder is made first, because opening a QFile for
// writing creates the file but not its missing parent folders.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The error text of reading alias "s" from `path`, or an empty string when it was read.
QString refusal(const QString& path, std::optional<db::AliasSettings>* read = nullptr,
                QStringList* warnings = nullptr)
{
    // `*read` is assigned only when reading succeeds, so after a refusal the caller's variable
    // keeps its former value. A file that does not name the alias is no refusal either: the result
    // is an empty string and `*read` is nullopt.
    try {
        auto settings = db::readAliasSettings(path, QStringLiteral("s"), warnings);
        if (read)
            *read = settings;
        return {};
    } catch (const db::Error& error) {
        return error.text();
    }
}

} // namespace

// Each test writes an aliases.ini under a temporary root, then reads alias "s" back through
// refusal(), which turns a thrown db::Error into text. The expected texts are fragments of the
// Russian messages, so rewording a message in the library can fail rows here. Two tests go past
// the reader, to db::Database and db::Table, to show that they refuse the same file.
class TestAliasSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, not just every test function, so no
    // row sees a file left by the one before.
    void init() { alias_ = std::make_unique<TempAlias>(); }
    void cleanup() { alias_.reset(); }

    void readsWhatIsWritten_data();
    void readsWhatIsWritten();
    void refusesWhatCannotBeReadAsWritten_data();
    void refusesWhatCannotBeReadAsWritten();
    void unknownKeyIsAWarning();
    void serverKeysAreKept();
    void writingKeepsOtherLinesAndReadsBackExactly_data();
    void writingKeepsOtherLinesAndReadsBackExactly();
    void serverSettingsReplaceTheFolderAndBack();
    void tableOfARefusedAliasDoesNotOpenElsewhere();

private:
    // Valid only between init() and cleanup(), as it asks alias_ for the root. The tests of
    // db::Database and db::Table expect the library's own lookup to arrive at this same file.
    QString file() const
    {
        return alias_->root() + QStringLiteral("/config/kartoteka/aliases.ini");
    }
    std::unique_ptr<TempAlias> alias_;
};

void TestAliasSettings::readsWhatIsWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("path"); // empty: the file does not name the alias
    QTest::addRow("plain") << QByteArray("[s]\npath=/srv/kadry\n") << "/srv/kadry";
    // Blanks before the key, around the equals sign and at the end of the line are not part of the
    // value: "  path = /srv/k " gives "/srv/k".
    QTest::addRow("blanks and comments")
        << QByteArray("; the department's cards\n# another comment\n\n[s]\n  path = /srv/k \n")
        << "/srv/k";
    QTest::addRow("quoted comma and semicolon")
        << QByteArray("[s]\npath=\"/srv/a,b;c\"\n") << "/srv/a,b;c";
    // With the C++ escapes undone, the file holds /srv/a\\b\"c and the value read is /srv/a\b"c.
    // Backslash escapes count outside quotes too.
    QTest::addRow("escapes") << QByteArray("[s]\npath=/srv/a\\\\b\\\"c\n") << "/srv/a\\b\"c";
    QTest::addRow("non-ASCII") << QByteArray("[s]\npath=/srv/кадры\n") << "/srv/кадры";
    // Neither the byte order mark nor the carriage returns may stick to what they touch, or the
    // group would not be found as [s] and the path would end in a stray character.
    QTest::addRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF[s]\r\npath=/srv/k\r\n") << "/srv/k";
    QTest::addRow("other alias only") << QByteArray("[other]\npath=/srv/o\n") << "";
    // The group spelt exactly as the alias wins. [S] on its own is refused instead, as the row
    // "group in capitals" below shows.
    QTest::addRow("both cases") << QByteArray("[S]\npath=/srv/big\n[s]\npath=/srv/small\n")
                                << "/srv/small";
    // A damaged line in another alias's group does not matter to this one.
    QTest::addRow("other alias unquoted comma")
        << QByteArray("[other]\npath=/a,b\n[s]\npath=/srv/k\n") << "/srv/k";
}

void TestAliasSettings::readsWhatIsWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, path);
    writeFile(file(), text);
    std::optional<db::AliasSettings> read;
    const QString error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An empty expected path stands for an alias the file does not name: reading gives no error
    // and no settings, which differs from an [s] group without a path, which is refused.
    QCOMPARE(read.has_value(), !path.isEmpty());
    if (read)
        QCOMPARE(read->path, path);
}

void TestAliasSettings::refusesWhatCannotBeReadAsWritten_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("why");
    QTest::addRow("unquoted comma") << QByteArray("[s]\npath=/srv/a,b\n") << 2 << "кавычки";
    QTest::addRow("unquoted semicolon") << QByteArray("\n[s]\npath=/srv/a;b\n") << 3 << "кавычки";
    QTest::addRow("group in capitals") << QByteArray("[S]\npath=/srv/k\n") << 1 << "[s]";
    QTest::addRow("relative path") << QByteArray("[s]\npath=kadry/s\n") << 2 << "«/»";
    QTest::addRow("home-relative path") << QByteArray("[s]\npath=~/kadry\n") << 2 << "«/»";
    QTest::addRow("empty path") << QByteArray("[s]\npath=\n") << 2 << "пуст";
    // With no offending line to point at, the error gives the line of the group header.
    QTest::addRow("no path") << QByteArray("[s]\nhost=x\n") << 1 << "нет ключа path";
    QTest::addRow("key in capitals") << QByteArray("[s]\nPath=/srv/k\n") << 2 << "строчными";
    QTest::addRow("path twice") << QByteArray("[s]\npath=/srv/a\n[t]\n[s]\npath=/srv/b\n") << 5
                                << "строке 2";
    QTest::addRow("unclosed quote") << QByteArray("[s]\npath=\"/srv/a\n") << 2 << "кавычки";
    QTest::addRow("text after quote") << QByteArray("[s]\npath=\"/a\"b\n") << 2 << "ещё текст";
    QTest::addRow("unknown escape") << QByteArray("[s]\npath=/srv/\\q\n") << 2 << "\\q";
    QTest::addRow("damaged line") << QByteArray("[s]\npath=/srv/k\ngarbage\n") << 3 << "garbage";
    QTest::addRow("damaged header") << QByteArray("[s\npath=/srv/k\n") << 1 << "[ПСЕВДОНИМ]";
    // EA opens a three-byte UTF-8 sequence, but E0 is no continuation byte, so the line cannot be
    // decoded.
    QTest::addRow("not UTF-8") << QByteArray("[s]\npath=/srv/\xEA\xE0\xE4\n") << 2 << "UTF-8";
    QTest::addRow("binary") << QByteArray("[s]\npath=/srv/k\n\0\0\0", 18) << 3 << "UTF-8";
    // A number with something after it is refused as a whole, not read as 5432.
    QTest::addRow("bad port") << QByteArray("[s]\npath=/k\nport=5432x\n") << 3 << "порт";
    QTest::addRow("bad sslmode") << QByteArray("[s]\npath=/k\nsslmode=maybe\n") << 3 << "sslmode";
}

void TestAliasSettings::refusesWhatCannotBeReadAsWritten()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, why);
    writeFile(file(), text);
    const QString error = refusal(file());
    QVERIFY2(error.contains(QStringLiteral("%1, строка %2:").arg(file()).arg(line)),
             qPrintable(error));
    QVERIFY2(error.contains(why), qPrintable(error));
    // The program and the tool go through the same lookup: the alias is refused, not
    // taken to the default folder.
    QVERIFY_THROWS_EXCEPTION(db::Error, db::Database::aliasDirectory(QStringLiteral("s")));
}

void TestAliasSettings::unknownKeyIsAWarning()
{
    writeFile(file(), "[s]\npath=/srv/k\npth=/srv/other\n[t]\nfoo=1\n");
    std::optional<db::AliasSettings> read;
    QStringList warnings;
    const QString error = refusal(file(), &read, &warnings);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->path, QStringLiteral("/srv/k"));
    // The count is checked first because the next check indexes warnings[0], and a failed QCOMPARE
    // leaves the test.
    QCOMPARE(warnings.size(), 1); // another alias's keys are its own business
    QVERIFY2(warnings[0].contains(QStringLiteral("строка 3")) &&
                 warnings[0].contains(QStringLiteral("«pth»")),
             qPrintable(warnings[0]));
}

void TestAliasSettings::serverKeysAreKept()
{
    writeFile(file(), "[s]\ndriver=postgres\nhost=db.example\nport=5433\ndatabase=kadry\n"
                      "user=officer\nsslmode=verify-full\n");
    std::optional<db::AliasSettings> read;
    const QString error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->driver, QStringLiteral("postgres"));
    QCOMPARE(read->host, QStringLiteral("db.example"));
    QCOMPARE(read->port, 5433);
    QCOMPARE(read->database, QStringLiteral("kadry"));
    QCOMPARE(read->user, QStringLiteral("officer"));
    QCOMPARE(read->sslmode, QStringLiteral("verify-full"));
    // An alias with a server driver needs no path, although the same lack is refused in a group
    // that has only a host.
    QVERIFY(read->path.isEmpty());
}

void TestAliasSettings::writingKeepsOtherLinesAndReadsBackExactly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("comma") << QStringLiteral("/srv/a,b");
    QTest::addRow("semicolon") << QStringLiteral("/srv/a;b");
    QTest::addRow("quotes") << QStringLiteral("/srv/\"a\" 'b'");
    QTest::addRow("backslash") << QStringLiteral("/srv/a\\tb\\");
    QTest::addRow("non-ASCII") << QStringLiteral("/srv/Отдел кадров/№ 1");
    // Blanks at the end of a plain value are dropped on reading, so the writer has to protect this
    // one for it to come back whole.
    QTest::addRow("blanks at the ends") << QStringLiteral("/srv/ a ");
    QTest::addRow("equals and hash") << QStringLiteral("/srv/a=b#c");
}

void TestAliasSettings::writingKeepsOtherLinesAndReadsBackExactly()
{
    QFETCH(QString, path);
    writeFile(file(), "; kept\n[other]\npath=/srv/o\n[s]\nhost=h\npath=/old\n");
    // The writing functions report by return value, not by exception: an empty string means
    // written, anything else is the error text.
    QCOMPARE(db::writeAliasPath(file(), QStringLiteral("s"), path), QString());
    std::optional<db::AliasSettings> read;
    QString error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->path, path);
    QCOMPARE(read->host, QStringLiteral("h"));
    // Written a second time, still one path line, and the other alias untouched.
    QCOMPARE(db::writeAliasPath(file(), QStringLiteral("s"), path + QStringLiteral("2")),
             QString());
    // Reading without error also shows that the old path line was replaced: a second one in [s]
    // would be refused as in the row "path twice".
    error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->path, path + QStringLiteral("2"));
    QFile written(file());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.startsWith("; kept\n[other]\npath=/srv/o\n"));
    // Into a file that does not exist yet, too.
    QFile::remove(file());
    QCOMPARE(db::writeAliasPath(file(), QStringLiteral("s"), path), QString());
    error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->path, path);
}

void TestAliasSettings::serverSettingsReplaceTheFolderAndBack()
{
    writeFile(file(), "[other]\npath=/srv/o\n[s]\npath=/old\n; the department's card index\n");
    db::AliasSettings server;
    server.driver = QStringLiteral("postgresql");
    // The host has a blank and quotes and the database a semicolon, so server values need the same
    // quoting and escaping as paths.
    server.host = QStringLiteral("/run/postgresql \"main\"");
    server.port = 5433;
    server.database = QStringLiteral("кадры;2027");
    server.user = QStringLiteral("officer");
    server.sslmode = QStringLiteral("require");
    QCOMPARE(db::writeAliasServer(file(), QStringLiteral("s"), server), QString());
    std::optional<db::AliasSettings> read;
    QString error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(read->driver, server.driver);
    QCOMPARE(read->host, server.host);
    QCOMPARE(read->port, server.port);
    QCOMPARE(read->database, server.database);
    QCOMPARE(read->user, server.user);
    QCOMPARE(read->sslmode, server.sslmode);
    // Writing server settings takes the old path=/old out of the group, so the alias is never both
    // a folder and a server.
    QVERIFY(read->path.isEmpty());
    // Back to a folder: the alias is no server's any more, the comment and the other alias stay.
    QCOMPARE(db::writeAliasPath(file(), QStringLiteral("s"), QStringLiteral("/new")), QString());
    error = refusal(file(), &read);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(read->driver.isEmpty());
    QCOMPARE(read->path, QStringLiteral("/new"));
    QFile written(file());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The group is changed where it stands: [s] still follows [other], and the comment that was
    // below its path line is kept.
    QVERIFY(text.startsWith("[other]\npath=/srv/o\n[s]\n"));
    QVERIFY(text.contains("; the department's card index\n"));
    // A control character in a value is refused, and nothing written.
    server.database = QStringLiteral("a\nb");
    // A line break inside a value would split it over two lines of a file that is read line by
    // line. The two checks after this one show that the earlier settings still read back.
    QVERIFY(!db::writeAliasServer(file(), QStringLiteral("s"), server).isEmpty());
    QCOMPARE(refusal(file(), &read), QString());
    QCOMPARE(read->path, QStringLiteral("/new"));
}

void TestAliasSettings::tableOfARefusedAliasDoesNotOpenElsewhere()
{
    writeFile(file(), "[s]\npath=/srv/a,b\n");
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    try {
        // Opening looks the alias up and must throw here. If it does not, QFAIL ends the test at
        // once.
        cards.SetActive(true);
        QFAIL("the table opened");
    } catch (const db::Error& error) {
        QVERIFY2(error.text().contains(file()), qPrintable(error.text()));
    }
    QVERIFY(!cards.Active());
    // The default folder must not even be created, or the user would be shown an empty card index
    // in place of the one the damaged line meant.
    QVERIFY(!QFileInfo::exists(db::Database::defaultAliasDirectory(QStringLiteral("s"))));
}

// The guiless main makes a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestAliasSettings)
#include "test_alias_settings.moc"
