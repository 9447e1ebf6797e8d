// The program's options, run as a user runs them: --version and --help answer without a
// display and without touching the database; any other argument is refused. The manual page
// describes what --help says.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with HOME in `home` and the config and data folders in it; an answer
// that must come without a display gets none.
Run runProgram(const QStringList& arguments, const QTemporaryDir& home, bool withoutDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    if (withoutDisplay) {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KARTOTEKA_EXECUTABLE), arguments);
    Run run;
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// A section of a man(7) page, from its .SH line to the next one, hyphens as typed.
QString manSection(const QString& page, const QString& title)
{
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH ") + title + QLatin1Char('\n'));
    if (start < 0)
        return {};
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    return page.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void manPageFollowsHelp();
};

void CommandLineTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // %C and %D stand for the user's config and data folders
    QTest::addColumn<QString>("error");

    // The version, then who holds the copyright and under which licence the program is free.
    const QString version = QStringLiteral("kartoteka " KARTOTEKA_VERSION
                                           "\nCopyright (C) 2026-2027 разработчики kartoteka\n"
                                           "Лицензия GPLv3+: GNU GPL версии 3 или любой более");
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
    // A refused argument is refused once Qt has started; the answers need no display at all.
    const Run run = runProgram(arguments, home, exitCode == 0);
    QCOMPARE(run.exitCode, exitCode);
    const QString& out = run.out;
    const QString& err = run.err;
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

void CommandLineTest::manPageFollowsHelp()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run help = runProgram({QStringLiteral("--help")}, home, true);
    QCOMPARE(help.exitCode, 0);
    const Run refused = runProgram({QStringLiteral("--frobnicate")}, home, false);
    QCOMPARE(refused.exitCode, 2);

    QFile file(QStringLiteral(KARTOTEKA_MAN_PAGE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // troff writes a hyphen in a name as \-.
    const QString page =
        QString::fromUtf8(file.readAll()).replace(QLatin1String("\\-"), QLatin1String("-"));

    // Every option --help lists ("  -h, --help   ...") has its entry among the options.
    static const QRegularExpression optionLine(QStringLiteral("^  (-[^ ,]+)(?:, (-[^ ,]+))?  "),
                                               QRegularExpression::MultilineOption);
    QStringList options;
    for (const auto& match : optionLine.globalMatch(help.out))
        options << match.captured(1) << match.captured(2);
    options.removeAll(QString());
    QVERIFY2(options.contains(QStringLiteral("--version")), qPrintable(help.out));
    const QString optionsSection = manSection(page, QStringLiteral("ПАРАМЕТРЫ"));
    for (const QString& option : options) {
        const QRegularExpression entry(QStringLiteral("^\\.TP\n\\.BR? (.*\\s)?%1(\\s|\"|$)")
                                           .arg(QRegularExpression::escape(option)),
                                       QRegularExpression::MultilineOption);
        QVERIFY2(optionsSection.contains(entry),
                 qPrintable(QStringLiteral("the man page has no entry for ") + option));
    }

    // The alias file and the default database folder --help names are the page's files, with
    // the user's folders as the variables that give them, and those variables are described.
    const struct {
        const char* label;
        const char* variable;
        const char* folder;
    } files[] = {{"файл псевдонимов:", "XDG_CONFIG_HOME", "config"},
                 {"папка по умолчанию:", "XDG_DATA_HOME", "data"}};
    const QString filesSection = manSection(page, QStringLiteral("ФАЙЛЫ"));
    const QString environmentSection = manSection(page, QStringLiteral("ОКРУЖЕНИЕ"));
    for (const auto& named : files) {
        const QRegularExpression line(
            QStringLiteral("%1\\s+(\\S+)").arg(QString::fromUtf8(named.label)));
        const QString path = line.match(help.out).captured(1);
        const QString folder = home.filePath(QString::fromLatin1(named.folder));
        QVERIFY2(path.startsWith(folder + QLatin1Char('/')), qPrintable(help.out));
        const QString variable = QString::fromLatin1(named.variable);
        const QString asDocumented = QLatin1Char('$') + variable + path.mid(folder.size());
        QVERIFY2(filesSection.contains(QStringLiteral("\n.I ") + asDocumented + QLatin1Char('\n')),
                 qPrintable(QStringLiteral("the man page does not name ") + asDocumented));
        QVERIFY2(
            environmentSection.contains(QStringLiteral("\n.B ") + variable + QLatin1Char('\n')),
            qPrintable(QStringLiteral("the man page does not describe ") + variable));
    }
    // The alias file's group and key.
    static const QRegularExpression groupAndKey(
        QStringLiteral("\\(группа (\\[\\w+\\]), ключ (\\w+)\\)"));
    const auto groupKey = groupAndKey.match(help.out);
    QVERIFY2(groupKey.hasMatch(), qPrintable(help.out));
    QVERIFY(
        filesSection.contains(QStringLiteral("\n.B ") + groupKey.captured(1) + QLatin1Char('\n')));
    QVERIFY(
        filesSection.contains(QStringLiteral("\n.B ") + groupKey.captured(2) + QLatin1Char('\n')));

    // Each exit code the program was seen to give is explained.
    const QString exitSection = manSection(page, QStringLiteral("\"КОД ВОЗВРАТА\""));
    for (int code : {help.exitCode, refused.exitCode})
        QVERIFY2(
            exitSection.contains(QStringLiteral("\n.TP\n.B %1\n").arg(code)),
            qPrintable(QStringLiteral("the man page does not explain exit code %1").arg(code)));

    // And the page itself is clean man(7) markup, in UTF-8 (-k reads its coding line).
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
        QSKIP("groff is not installed");
    QProcess groff;
    groff.start(QStringLiteral("groff"),
                {QStringLiteral("-k"), QStringLiteral("-Tutf8"), QStringLiteral("-man"),
                 QStringLiteral("-ww"), QStringLiteral("-z"), QStringLiteral(KARTOTEKA_MAN_PAGE)});
    QVERIFY(groff.waitForFinished());
    QCOMPARE(QString::fromLocal8Bit(groff.readAllStandardError()), QString());
    QCOMPARE(groff.exitCode(), 0);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
