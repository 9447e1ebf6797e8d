// Every input the fuzz targets found (tests/data/fuzz/<target>/, saved by scripts/fuzz) is
// replayed the way its target ran it: it must now be read or refused, without a crash, a hang or
// a sanitizer report.
#include "ParadoxInput.h"
#include "controls/PictureLoader.h"
#include "paradox/Reader.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Makes one data row of each saved input and replays it through the picture loader or the Paradox
// reader, chosen by the name of the directory it lies in. Beyond surviving the input, the code has
// to give a consistent answer: a picture or an error, complete rows or an error naming the table.
class TestFuzzFinds : public QObject
{
    Q_OBJECT

private slots:
    void replayed_data();
    void replayed();
};

void TestFuzzFinds::replayed_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    QDirIterator found(QStringLiteral(KARTOTEKA_TEST_DATA "/fuzz"), QDir::Files,
                       QDirIterator::Subdirectories);
    int count = 0;
    while (found.hasNext()) {
        const QFileInfo file(found.next());
        // Notes kept beside the inputs are not inputs.
        if (file.suffix() == QLatin1String("md"))
            continue;
        // Only the directory directly above the file counts, however deep it lies.
        const QString target = file.dir().dirName();
        QTest::addRow("%s/%s", qPrintable(target), qPrintable(file.fileName()))
            << target << file.filePath();
        ++count;
    }
    if (count == 0)
        QSKIP("the fuzz targets have found nothing so far");
}

void TestFuzzFinds::replayed()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    if (target.startsWith(QLatin1String("fuzz_picture_"))) {
        // The file keeps the extension of its kind.
        const controls::LoadedPicture picture = controls::loadPicture(file);
        // Passes when exactly one of the two holds: a picture without an error text, or an error
        // text without a picture.
        QVERIFY2(picture.ok() != !picture.error.isEmpty(), qPrintable(picture.error));
    } else if (target == QLatin1String("fuzz_paradox")) {
        QFile input(file);
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QByteArray bytes = input.readAll();
        const auto [table, memo] = fuzzinput::splitParadoxInput(bytes);
        try {
            // The name is made up here so that the error check below can look for it.
            const paradox::Header header = paradox::readHeader(table, QStringLiteral("FUZZ.DB"));
            QStringList warnings;
            qint64 values = 0;
            const qint64 rows = paradox::readRows(
                table, memo, header, {},
                [&](const paradox::Row& row) {
                    values += qint64(row.size());
                    return true;
                },
                &warnings);
            // Each row delivered has to carry one value per field of the header: 3 rows of 5
            // fields make 15 values.
            QCOMPARE(values, rows * qint64(header.fields.size()));
        } catch (const paradox::Error& error) {
            QVERIFY(error.text().contains(QLatin1String("FUZZ.DB")));
        }
    } else {
        // Inputs of a new target fail here until a branch is written for them, instead of passing
        // without being replayed.
        QFAIL(qPrintable(QStringLiteral("no replay for the target %1").arg(target)));
    }
}

QTEST_GUILESS_MAIN(TestFuzzFinds)
#include "test_fuzz_finds.moc"
