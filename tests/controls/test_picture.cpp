// Loading photograph files by their extension: bitmaps, icons and metafiles, and the
// messages for files that are not pictures of their kind.
#include "controls/PictureLoader.h"
#include "controls/RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using controls::loadPicture;

namespace
{

// Feeds ready samples and generated files to loadPicture and checks both outcomes: a loaded
// picture has ok(), no error text, the expected size and enough drawn pixels, while a refused one
// has a null image and an exact message. Samples are read from the directory compiled in as
// KARTOTEKA_TEST_DATA. Files made up by a test go into one temporary directory shared by the whole
// run, so their names have to differ between tests and rows.
QString sample(const char* name)
{
    return QStringLiteral(KARTOTEKA_TEST_DATA "/") + QLatin1String(name);
}

// Share of pixels that differ from the first one: a drawn picture is not one flat colour.
double drawnShare(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    qint64 differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += image.pixel(x, y) != background;
    // The product is taken in double, so a large picture cannot overflow int. With 64 differing
    // pixels in a 16 x 16 image the share is 64 / 256 = 0.25.
    return double(differing) / (double(image.width()) * image.height());
}

// Returns a value, so QVERIFY, which leaves with a plain return, cannot be used here; a missing
// sample stops the whole run through qFatal.
QByteArray readSample(const char* name)
{
    QFile file(sample(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", name);
    return file.readAll();
}

// The QFile is closed when the helper returns, which flushes the bytes before loadPicture opens
// the same path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A placeable metafile header states its units per inch at byte 14 and a checksum of the
// first ten 16-bit words at byte 20.
QByteArray withUnitsPerInch(QByteArray metafile, quint16 unitsPerInch)
{
    // Words are stored low byte first. The casts to quint8 keep a byte above 0x7F from being
    // sign-extended: E8 03 reads as 0x03E8, that is 1000.
    auto word = [&](int at) {
        return quint16(quint8(metafile[at]) | (quint8(metafile[at + 1]) << 8));
    };
    auto setWord = [&](int at, quint16 value) {
        metafile[at] = char(value & 0xFF);
        metafile[at + 1] = char(value >> 8);
    };
    // Has to come before the sum: bytes 14 and 15 are the eighth of the ten words, so a checksum
    // taken earlier would not match the new header.
    setWord(14, unitsPerInch);
    quint16 checksum = 0;
    // Combines bytes 0 to 19 by XOR; the checksum's own field starts at byte 20 and stays out of
    // the sum.
    for (int i = 0; i < 10; ++i)
        checksum ^= word(2 * i);
    setWord(20, checksum);
    return metafile;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT
private slots:
    void loadsByKind_data();
    void loadsByKind();
    void extensionCaseDoesNotMatter();
    void hugeMetafileIsDrawnAtBoundedSize();
    void refusesWhatIsNotAPicture_data();
    void refusesWhatIsNotAPicture();
    void missingFile();
    void loadsOnlyRegularFiles_data();
    void loadsOnlyRegularFiles();
    void sizeLimitIsExact();

private:
    // Deleted with its contents when the test object goes.
    QTemporaryDir dir_;
};

void TestPicture::loadsByKind_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // The least share of pixels that must differ from the corner pixel. It is set low for clip-art
    // and text, which leave much of the background bare.
    QTest::addColumn<double>("minDrawn");

    QTest::newRow("bitmap") << sample("python.bmp") << QSize(16, 16) << 0.2;
    // The icon's largest image is the picture.
    QTest::newRow("icon") << sample("idle.ico") << QSize(256, 256) << 0.2;
    // A placeable metafile is drawn at its own size at 96 units per inch.
    QTest::newRow("metafile photograph")
        << sample("photo-stretchdib.wmf") << QSize(719, 443) << 0.5;
    QTest::newRow("metafile clip-art") << sample("clipart-van.wmf") << QSize(318, 115) << 0.1;
    // Its text is drawn with the Type 1 fonts the metafile library uses.
    QTest::newRow("metafile with text") << sample("clipart-text.wmf") << QSize(337, 453) << 0.1;
}

void TestPicture::loadsByKind()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(double, minDrawn);

    const controls::LoadedPicture picture = loadPicture(file);
    QVERIFY2(picture.ok(), qPrintable(picture.error));
    QVERIFY(picture.error.isEmpty());
    QCOMPARE(picture.image.size(), size);
    // The size alone would also be right for a blank canvas; the share shows that something was
    // drawn on it.
    QVERIFY2(drawnShare(picture.image) >= minDrawn,
             qPrintable(QString::number(drawnShare(picture.image))));
}

void TestPicture::extensionCaseDoesNotMatter()
{
    const QString upper = dir_.filePath(QStringLiteral("PHOTO.BMP"));
    // The bytes are those of the lower-case sample, so the case of the extension is all that
    // differs.
    writeFile(upper, readSample("python.bmp"));
    const auto picture = loadPicture(upper);
    QVERIFY2(picture.ok(), qPrintable(picture.error));
    QCOMPARE(picture.image.size(), QSize(16, 16));
}

void TestPicture::hugeMetafileIsDrawnAtBoundedSize()
{
    // One unit per inch turns the clip-art's 1905 x 692 units into a picture of 1905 inches.
    const QString huge = dir_.filePath(QStringLiteral("huge.wmf"));
    writeFile(huge, withUnitsPerInch(readSample("clipart-van.wmf"), 1));

    const auto picture = loadPicture(huge);
    QVERIFY2(picture.ok(), qPrintable(picture.error));
    // At 96 pixels per inch 1905 inches would be 182880 pixels wide. The longer side is held at
    // 2000 instead, and the other follows in proportion: 2000 * 692 / 1905 is about 726.5.
    QCOMPARE(std::max(picture.image.width(), picture.image.height()), 2000);
    const double aspect = double(picture.image.width()) / picture.image.height();
    // The tolerance covers rounding to whole pixels: 2000 / 726 is 2.755 and 2000 / 727 is 2.751,
    // against 2.753 exactly.
    QVERIFY2(std::abs(aspect - 1905.0 / 692.0) < 0.02, qPrintable(QString::number(aspect)));
    QVERIFY(drawnShare(picture.image) > 0.1);
}

void TestPicture::refusesWhatIsNotAPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const QByteArray text("just some text, not a picture\n");
    // A sound picture, so the rows that use it are refused for their extension, or for content
    // that does not match it, and not for damage.
    QByteArray png;
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QByteArray photo = readSample("photo-stretchdib.wmf");

    QTest::newRow("other extension")
        << "photo.gif" << png << "Unknown picture file extension (.gif)";
    QTest::newRow("extension kept as given")
        << "PHOTO.JPEG" << png << "Unknown picture file extension (.JPEG)";
    QTest::newRow("no extension") << "photo" << png << "Unknown picture file extension ()";
    QTest::newRow("text named .wmf")
        << "not-a-metafile.wmf" << readSample("not-a-metafile.wmf") << "Metafile is not valid";
    QTest::newRow("empty .wmf") << "empty.wmf" << QByteArray() << "Metafile is not valid";
    // The start of the data is a genuine metafile, so this row needs the loader to notice that the
    // rest is absent, not just to look at the header.
    QTest::newRow("cut-off metafile")
        << "cut.wmf" << photo.left(photo.size() / 2) << "Metafile is not valid";
    QTest::newRow("text named .bmp") << "text.bmp" << text << "Bitmap image is not valid";
    QTest::newRow("PNG named .bmp") << "png.bmp" << png << "Bitmap image is not valid";
    QTest::newRow("text named .ico") << "text.ico" << text << "Icon image is not valid";
}

void TestPicture::refusesWhatIsNotAPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    const QString path = dir_.filePath(name);
    writeFile(path, content);
    const auto picture = loadPicture(path);
    QVERIFY(!picture.ok());
    // A refusal hands out no partial image, not even for the cut-off metafile.
    QVERIFY(picture.image.isNull());
    QCOMPARE(picture.error, error);
}

void TestPicture::missingFile()
{
    // The directory "gone" is not created by any test, so opening must fail.
    const QString missing = dir_.filePath(QStringLiteral("gone/photo.bmp"));
    const auto picture = loadPicture(missing);
    QVERIFY(!picture.ok());
    // Only the beginning is compared; what follows the path in the message is left open.
    QVERIFY2(picture.error.startsWith(QStringLiteral("Cannot open file \"%1\"").arg(missing)),
             qPrintable(picture.error));

    // The extension is judged before the file is looked for.
    QCOMPARE(loadPicture(dir_.filePath(QStringLiteral("gone/photo.gif"))).error,
             QStringLiteral("Unknown picture file extension (.gif)"));
}

void TestPicture::loadsOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // %1 stands for the path

    const QString notRegular =
        QStringLiteral("Файл \"%1\" не загружен: это не обычный файл, а канал, устройство или "
                       "папка");
    // A pipe nobody writes to: an open without O_NONBLOCK, or a read, would wait for ever.
    QTest::newRow("pipe") << "pipe.bmp" << notRegular;
    // Reading a device that never ends would take all memory.
    QTest::newRow("link to /dev/zero") << "zero.wmf" << notRegular;
    QTest::newRow("folder") << "folder.ico" << notRegular;
    // Sparse: it takes no room on the disk, and none in memory, being refused unread.
    QTest::newRow("over the limit")
        << "large.bmp" << QStringLiteral("Файл \"%1\" не загружен: он больше 64 МБ");
}

void TestPicture::loadsOnlyRegularFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, error);

    const QString path = dir_.filePath(name);
    const QByteArray native = QFile::encodeName(path);
    if (name.startsWith(QLatin1String("pipe")))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (name.startsWith(QLatin1String("zero")))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (name.startsWith(QLatin1String("folder")))
        QVERIFY(QDir().mkdir(path));
    else {
        writeFile(path, readSample("python.bmp"));
        QCOMPARE(::truncate(native.constData(), controls::pictureFileLimit + 1), 0);
    }

    const auto picture = loadPicture(path);
    QVERIFY(!picture.ok());
    QCOMPARE(picture.error, error.arg(path));
    // A regular picture still loads after it.
    const auto good = loadPicture(sample("python.bmp"));
    QVERIFY2(good.ok(), qPrintable(good.error));
}

void TestPicture::sizeLimitIsExact()
{
    const QString path = dir_.filePath(QStringLiteral("ten.bin"));
    writeFile(path, QByteArray("0123456789"));
    const auto whole = controls::readRegularFile(path, 10);
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QCOMPARE(whole.bytes, QByteArray("0123456789"));
    const auto over = controls::readRegularFile(path, 9);
    QCOMPARE(over.error, QStringLiteral("Файл \"%1\" не загружен: он больше 9 байт").arg(path));
    QVERIFY(over.bytes.isEmpty());

    const QString empty = dir_.filePath(QStringLiteral("empty.bin"));
    writeFile(empty, QByteArray());
    const auto nothing = controls::readRegularFile(empty, 9);
    QVERIFY(nothing.ok());
    QVERIFY(nothing.bytes.isEmpty());
}

// Runs with a QCoreApplication only, so loading and drawing a picture must work without a GUI
// application.
QTEST_GUILESS_MAIN(TestPicture)
#include "test_picture.moc"
