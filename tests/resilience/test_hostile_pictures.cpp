// Pictures that crash or stall the metafile renderer cost an error message, never the program:
// the loader reports them, the windows keep painting meanwhile, and the card dialog keeps the
// card being typed.
#include "card/TNasnForm.h"
#include "card/TOtpuskForm.h"
#include "card/TTabbedNotebookDlg1.h"
#include "controls/MetafileHelper.h"
#include "controls/PictureLoader.h"
#include "controls/WindowRef.h"
#include "db/Table.h"
#include "support/ModalAnswer.h"
#include "support/TempAlias.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

namespace
{

// Feeds the picture loader one metafile that crashes the renderer and one that stalls it, first
// directly and then through the card dialog's file chooser. The direct calls check the error text,
// that a good metafile still loads afterwards, and that events are handled while the loader waits.
// The dialog test types a card, picks the bad picture, dismisses the error and stores the card, so
// it covers the whole path from the keys to the table.
QString data(const QString& name)
{
    return QStringLiteral(KARTOTEKA_TEST_DATA "/") + name;
}

const QString crashes = data(QStringLiteral("hostile/segv-text.wmf"));
const QString stalls = data(QStringLiteral("hostile/hang-131s.wmf"));
const QString notValid = QStringLiteral("Metafile is not valid");
// Built from the loader's own limit, so the expected text follows when the limit is changed.
const QString tooSlow =
    QStringLiteral("Metafile is not valid: it takes more than %1 seconds to draw")
        .arg(controls::metafileSecondsAllowed);

// Counts the paint events that reach it, which is how the test sees whether the event loop turns
// during a long load.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class TestHostilePictures : public QObject
{
    Q_OBJECT

private slots:
    void hostileFilesGiveAnError_data();
    void hostileFilesGiveAnError();
    void windowsPaintWhileMetafileDraws();
    void cardDialogKeepsTypedCard_data();
    void cardDialogKeepsTypedCard();
};

void TestHostilePictures::hostileFilesGiveAnError_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::addRow("renderer crashes") << crashes << notValid;
    // The stalling file is met in windowsPaintWhileMetafileDraws.
}

void TestHostilePictures::hostileFilesGiveAnError()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    const controls::LoadedPicture picture = controls::loadPicture(file);
    QVERIFY(!picture.ok());
    QCOMPARE(picture.error, error);
    // The program goes on drawing metafiles afterwards.
    const auto good = controls::loadPicture(data(QStringLiteral("clipart-van.wmf")));
    // Loaded after the failure on purpose: a crash in the renderer must not spoil the next
    // drawing.
    QVERIFY2(good.ok(), qPrintable(good.error));
}

void TestHostilePictures::windowsPaintWhileMetafileDraws()
{
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first paints have to be over before counting begins.
    QTRY_VERIFY(window.paints > 0);

    // Stays -1 if the timer never fires, which is told apart below from a true count of 0.
    int paintsBefore = -1;
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    // loadPicture() does not return until the drawing is done or given up, so this can only fire
    // from an event loop that runs inside that call.
    QTimer::singleShot(500, &window, [&] {
        paintsBefore = window.paints;
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            cursorDuring = cursor->shape();
        // Only queues a paint. The count therefore rises above paintsBefore only if the loop goes
        // on turning after this callback, for instance from 2 to 3.
        window.update();
    });

    const controls::LoadedPicture picture = controls::loadPicture(stalls);
    // Nothing has run since the drawing gave up: the paints counted are those made during it.
    const int paintsDuring = window.paints;
    QCOMPARE(picture.error, tooSlow);
    QVERIFY(paintsBefore >= 0); // the timer ran while the metafile was being drawn
    QVERIFY2(paintsDuring > paintsBefore,
             qPrintable(QStringLiteral("%1 -> %2").arg(paintsBefore).arg(paintsDuring)));
    QCOMPARE(cursorDuring, Qt::WaitCursor);
    // The wait cursor has to be taken back after a failed drawing too.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestHostilePictures::cardDialogKeepsTypedCard_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::addRow("renderer crashes") << crashes << notValid;
    QTest::addRow("renderer stalls") << stalls << tooSlow;
}

void TestHostilePictures::cardDialogKeepsTypedCard()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    // Declared first, so it is destroyed last, after the forms and the dialog.
    TempAlias alias;
    TOtpuskForm otpusk;
    TNasnForm nasn;
    controls::WindowRef otpuskRef;
    controls::WindowRef nasnRef;
    otpuskRef.set(&otpusk);
    nasnRef.set(&nasn);
    TTabbedNotebookDlg1 dialog(otpuskRef, nasnRef);
    controls::showWindow(&dialog);
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);

    // Object names of the edit boxes with the text for each. The same list is used to type the
    // card and later to check that nothing was lost.
    const QList<std::pair<const char*, QString>> typed = {
        {"NameEdit", QStringLiteral("Сидоров")},
        {"SurnameEdit", QStringLiteral("Олег")},
        {"TabNumEdit", QStringLiteral("77")},
        {"PasportEdit", QStringLiteral("123")},
        {"AddressEdit", QStringLiteral("ул. Речная, 7")}};
    // The text goes in one character at a time as key events, because setText() would pass by
    // whatever reacts to a user's editing. The key code is unknown, and the character itself
    // travels as the event's text.
    for (const auto& [name, text] : typed) {
        QLineEdit* box = dialog.findChild<QLineEdit*>(QLatin1String(name));
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Lives outside the callback because its texts are read after the dialogs have closed. It
    // stays null if the file dialog was never handled.
    std::unique_ptr<ModalAnswer> errorBox;
    ModalAnswer fileDialog([&](QWidget* modal) {
        auto* nameBox = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        // If some other window came up, it is closed so that the test does not hang, and the check
        // on errorBox then reports the failure.
        if (!qobject_cast<QFileDialog*>(modal) || !nameBox || !buttons) {
            modal->close();
            return;
        }
        // Made before Open is clicked, since that click is what brings up the error box.
        errorBox = std::make_unique<ModalAnswer>(QStringLiteral("&Cancel"));
        nameBox->setText(file);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("FotoBtn")),
                      Qt::LeftButton);
    QVERIFY(errorBox);
    QCOMPARE(errorBox->texts(), QStringList{error});

    QVERIFY(dialog.isVisible());
    // A refused picture leaves neither a file name nor an image behind.
    QVERIFY(dialog.FotoName().isEmpty());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    for (const auto& [name, text] : typed)
        QCOMPARE(dialog.findChild<QLineEdit*>(QLatin1String(name))->text(), text);
    // The card typed before is stored as typed.
    ModalAnswer noBox(QStringLiteral("&Cancel"));
    // The dialog has to be usable after the error: adding the card must bring up no further box.
    QTest::mouseClick(dialog.AddBtn(), Qt::LeftButton);
    QCOMPARE(noBox.count(), 0);
    db::Table cards(QStringLiteral("PRESCARD.DB"));
    cards.Open();
    // 77 is the number typed into TabNumEdit, so finding it shows that the card went in under the
    // typed key.
    QVERIFY(cards.FindKey(77));
    QCOMPARE(cards.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Сидоров"));
    QVERIFY(cards.FieldByName(QStringLiteral("FOTO")).AsString().isEmpty());
    closeLeftoverModals();
}

QTEST_MAIN(TestHostilePictures)
#include "test_hostile_pictures.moc"
