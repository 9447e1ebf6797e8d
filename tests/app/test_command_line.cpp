// The program's options, run as a user runs them: --version and --help answer without a
// display and without touching the database; any other argument is refused.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
};

void CommandLineTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // %C and %D stand for the user's config and data folders
    QTest::addColumn<QString>("error");

    const QString version = QStringLiteral("kartoteka " KARTOTEKA_VERSION "\n");
    const QString help =
        QStringLiteral("файл псевдонимов:    %C/kartoteka/aliases.ini (группа [s], "
                       "ключ path)\n  папка по умолчанию:  %D/kartoteka/s\n");
    QTest::addRow("version") << QStringList{"--version"} << 0 << version << QString();
    QTest::addRow("help") << QStringList{"--help"} << 0 << help << QString();
    QTest::addRow("short help") << QStringList{"-h"} << 0 << help << QString();
    QTest::addRow("help after Qt's own option")
        << QStringList{"-style", "fusion", "--help"} << 0 << help << QString();
    QTest::addRow("unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                    << QStringLiteral("лишний аргумент «--frobnicate»");
    QTest::addRow("a file") << QStringList{"cards.db"} << 2 << QString()
                            << QStringLiteral("лишний аргумент «cards.db»");
}

void CommandLineTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // A refused argument is refused once Qt has started; the answers need no display at all.
    if (exitCode == 0) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KARTOTEKA_EXECUTABLE), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    output.replace(QStringLiteral("%C"), config).replace(QStringLiteral("%D"), data);
    if (output.isEmpty())
        QVERIFY2(out.isEmpty(), qPrintable(out));
    else
        QVERIFY2(out.contains(output), qPrintable(out));
    if (!error.isEmpty())
        QVERIFY2(err.contains(error), qPrintable(err));
    // No answer opens the tables: the data folder stays as it was, absent.
    QVERIFY(!QDir(data).exists());
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
