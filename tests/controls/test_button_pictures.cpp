// The pictures of the program's buttons: the program's own drawings as resources, read at 1x
// and 2x, and the user's icon theme taking their place where it has the standard icon.
#include "controls/Pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using controls::Picture;

namespace
{

// Every picture of the enumeration, whose last value is LastRecord.
QList<Picture> allPictures()
{
    QList<Picture> pictures;
    for (int i = 0; i <= int(Picture::LastRecord); ++i)
        pictures << Picture(i);
    return pictures;
}

// Pixels that are not fully transparent, as a share of the image.
double coveredShare(const QImage& image)
{
    qint64 covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0;
    return double(covered) / (double(image.width()) * image.height());
}

QImage render(const QIcon& icon, int side, qreal scale, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(side, side), scale, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class ButtonPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ownDrawings();
    void themeTakesOver();

private:
    QTemporaryDir themes_;
};

void ButtonPicturesTest::initTestCase()
{
    // No theme of the machine's: every picture is the program's own until a test sets one.
    QVERIFY(themes_.isValid());
    QIcon::setThemeSearchPaths({themes_.path()});
    QIcon::setThemeName(QString());
}

void ButtonPicturesTest::ownDrawings()
{
    QList<QImage> seen;
    for (Picture which : allPictures()) {
        const QString file = controls::pictureFile(which);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const QIcon icon = controls::picture(which);
        for (qreal scale : {1.0, 2.0}) {
            // Drawn for the scale, not blown up: a 2x image has twice the pixels each way.
            const QImage normal = render(icon, 24, scale);
            QCOMPARE(normal.size(), QSize(24, 24) * scale);
            const double share = coveredShare(normal);
            QVERIFY2(share > 0.1 && share < 0.95, qPrintable(file));
            QVERIFY2(render(icon, 24, scale, QIcon::Disabled) != normal, qPrintable(file));
        }
        // Drawn when the program was built as the vector drawing draws at the buttons' sides.
        const QIcon drawing(file);
        for (int side : {16, 24}) {
            for (qreal scale : {1.0, 2.0, 3.0})
                QVERIFY2(render(icon, side, scale) == render(drawing, side, scale),
                         qPrintable(file));
        }
        const QImage normal = render(icon, 24, 1.0);
        QVERIFY2(!seen.contains(normal), qPrintable(file + QStringLiteral(" looks like another")));
        seen << normal;
    }

    const QIcon program = controls::programIcon();
    const QIcon programDrawing(QStringLiteral(":/pictures/kartoteka.svg"));
    for (int side : {16, 48, 256}) {
        const QImage image = render(program, side, 1.0);
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(coveredShare(image) > 0.5);
        QVERIFY(image == render(programDrawing, side, 1.0));
    }
}

void ButtonPicturesTest::themeTakesOver()
{
    // A theme with two icons in one flat colour each, so that their pictures are told apart.
    const QString root = themes_.path() + QStringLiteral("/probe");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/scalable/actions")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/scalable/apps")));
    writeFile(root + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=probe\nDirectories=scalable/actions,scalable/apps\n\n"
              "[scalable/actions]\nSize=24\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
              "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    auto square = [](const char* colour) {
        return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                          "<rect width=\"24\" height=\"24\" fill=\"") +
               colour + "\"/></svg>";
    };
    writeFile(root + QStringLiteral("/scalable/actions/document-new.svg"), square("#ff00ff"));
    writeFile(root + QStringLiteral("/scalable/apps/") + controls::programIconName() +
                  QStringLiteral(".svg"),
              square("#00ffff"));
    // A button's icon, drawn once before the theme is chosen, follows the theme.
    const QIcon onButton = controls::picture(Picture::AddCard);
    const QImage drawnBefore = render(onButton, 24, 1.0);
    QIcon::setThemeName(QStringLiteral("probe"));
    QCOMPARE(render(onButton, 24, 1.0).pixel(12, 12), qRgb(0xff, 0x00, 0xff));

    QCOMPARE(controls::pictureThemeName(Picture::AddCard), QStringLiteral("document-new"));
    QCOMPARE(render(controls::picture(Picture::AddCard), 24, 1.0).pixel(12, 12),
             qRgb(0xff, 0x00, 0xff));
    QCOMPARE(render(controls::programIcon(), 48, 1.0).pixel(24, 24), qRgb(0x00, 0xff, 0xff));

    // Where the theme lacks the name, or no standard name fits, the program's own stays.
    for (Picture which : {Picture::Search, Picture::Education}) {
        const QImage own = render(QIcon(controls::pictureFile(which)), 24, 1.0);
        QCOMPARE(render(controls::picture(which), 24, 1.0), own);
    }
    QIcon::setThemeName(QString());
    QCOMPARE(render(onButton, 24, 1.0), drawnBefore);
}

QTEST_MAIN(ButtonPicturesTest)
#include "test_button_pictures.moc"
