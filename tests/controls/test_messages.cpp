// The program's message boxes, the general error report around a command, showing windows
// and the program font.
#include "controls/ErrorReport.h"
#include "controls/MessageBoxes.h"
#include "controls/ProgramFont.h"
#include "controls/Translations.h"
#include "controls/WindowRef.h"
#include "db/Error.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

namespace
{

// Opens real modal boxes and windows and compares what the user would see with what is expected. A
// box call returns only once its box is closed, so a ModalAnswer is created before the call; it
// presses a button or runs a callback while the box is up and keeps a record of what it saw. Box
// lets a data row name the call to make, and a switch in the test body turns it into that call.
// The font and translation tests change application-wide state, which is why they stand last.
enum class Box { Error, Confirm, Report, System };

} // namespace

// Lets a Box travel through QVariant, which addColumn and QFETCH rely on. The macro specialises a
// global Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Box)

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void boxes_data();
    void boxes();
    void confirmationKeys_data();
    void confirmationKeys();
    void boxTextIsNotMarkup();
    void systemMessageHasNoOwner();
    void closingABoxKeepsTheProgramRunning_data();
    void closingABoxKeepsTheProgramRunning();

    void errorReport_data();
    void errorReport();
    void commandWithoutErrorShowsNothing();

    void showWindowBringsItBack();
    void windowRefIsSharedByCopies();

    void programFont();
    void qtDialogsSpeakRussian();
};

// Qt Test runs this after each test function and each data row, also after a failed one, so a box
// left open by a failure does not block the next test.
void TestMessages::cleanup()
{
    closeLeftoverModals();
}

// "press" names the button without its mnemonic mark, while "buttons" holds the captions with it,
// so a lost "&" makes the row fail. Only confirm() gives an answer; for the other kinds "result"
// is the untouched false.
void TestMessages::boxes_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("result");

    QTest::newRow("error box") << Box::Error << "Cancel"
                               << "Error" << int(QMessageBox::Critical) << QStringList{"&Cancel"}
                               << false;
    QTest::newRow("confirm yes") << Box::Confirm << "Yes"
                                 << "Confirm" << int(QMessageBox::Question)
                                 << QStringList{"&Yes", "&No"} << true;
    QTest::newRow("confirm no") << Box::Confirm << "No"
                                << "Confirm" << int(QMessageBox::Question)
                                << QStringList{"&Yes", "&No"} << false;
    QTest::newRow("error report") << Box::Report << "OK"
                                  << "Личная карта" << int(QMessageBox::Critical)
                                  << QStringList{"OK"} << false;
    // Here the title is input as well as expectation: the test hands it to showSystemMessage,
    // while the other kinds bring their own title.
    QTest::newRow("system message")
        << Box::System << "OK"
        << "Поиск" << int(QMessageBox::Information) << QStringList{"OK"} << false;
}

void TestMessages::boxes()
{
    QFETCH(Box, box);
    QFETCH(QString, press);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(bool, result);

    // Blanks and the odd letters of the program's texts come through unchanged.
    const QString text = QStringLiteral("Вы уверены, что хотите удалить эту запись?!  ");
    QWidget owner;
    // Must exist before the switch: the call below blocks in the box's own event loop until
    // something presses a button.
    ModalAnswer answer(press);
    bool answered = false;
    switch (box) {
    case Box::Error:
        controls::showErrorBox(&owner, text);
        break;
    case Box::Confirm:
        answered = controls::confirm(&owner, text);
        break;
    case Box::Report:
        controls::showErrorReport(&owner, text);
        break;
    case Box::System:
        controls::showSystemMessage(title, text);
        break;
    }

    // Checked first because a failed QCOMPARE leaves the test, so first() below is not reached
    // with an empty list.
    QCOMPARE(answer.count(), 1);
    const ModalAnswer::Seen& seen = answer.seen().first();
    QCOMPARE(seen.className, QStringLiteral("QMessageBox"));
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, icon);
    // The order of a message box's buttons depends on the platform's style, so both lists are
    // sorted: {"&Yes", "&No"} becomes {"&No", "&Yes"} on either side.
    QStringList shown = seen.buttons;
    shown.sort();
    buttons.sort();
    QCOMPARE(shown, buttons);
    QCOMPARE(answered, result);
}

void TestMessages::confirmationKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("result");
    QTest::newRow("Enter takes the default, Yes") << int(Qt::Key_Return) << true;
    QTest::newRow("Esc answers No") << int(Qt::Key_Escape) << false;
}

void TestMessages::confirmationKeys()
{
    QFETCH(int, key);
    QFETCH(bool, result);
    // The key goes to the box itself and not to a button, so the box's own default and escape
    // buttons decide the answer.
    ModalAnswer answer([key](QWidget* modal) { QTest::keyClick(modal, Qt::Key(key)); });
    QCOMPARE(controls::confirm(nullptr, QStringLiteral("Удалить?")), result);
    QCOMPARE(answer.count(), 1);
}

void TestMessages::boxTextIsNotMarkup()
{
    // Starts with a value the last check refuses, so the test passes only if the callback really
    // read the format from the box.
    Qt::TextFormat format = Qt::RichText;
    ModalAnswer answer([&format](QWidget* modal) {
        format = qobject_cast<QMessageBox*>(modal)->textFormat();
        modal->close();
    });
    // A message may quote names in angle brackets or other signs; as plain text the tags show as
    // typed instead of turning the words bold.
    controls::showErrorReport(nullptr, QStringLiteral("<b>Field 'NAME' not found</b>"));
    QCOMPARE(answer.count(), 1);
    QCOMPARE(format, Qt::PlainText);
}

void TestMessages::systemMessageHasNoOwner()
{
    // A marker that is only compared, not dereferenced. It is not null, so the check for a null
    // parent fails unless the callback has overwritten it; NonModal below plays the same part for
    // the modality.
    QWidget* parent = reinterpret_cast<QWidget*>(1);
    Qt::WindowModality modality = Qt::NonModal;
    ModalAnswer answer([&](QWidget* modal) {
        parent = modal->parentWidget();
        modality = modal->windowModality();
        modal->close();
    });
    controls::showSystemMessage(QStringLiteral("Поиск"), QStringLiteral("Найдено: 3"));
    QCOMPARE(answer.count(), 1);
    QCOMPARE(parent, nullptr);
    QCOMPARE(modality, Qt::ApplicationModal);
}

void TestMessages::closingABoxKeepsTheProgramRunning_data()
{
    QTest::addColumn<Box>("box");
    QTest::addColumn<QString>("press");
    QTest::newRow("error box") << Box::Error << "Cancel";
    QTest::newRow("confirmation") << Box::Confirm << "No";
    QTest::newRow("error report") << Box::Report << "OK";
    QTest::newRow("system message") << Box::System << "OK";
}

// The boxes are opened from inside a running exec(), because only a running event loop can be
// ended by Qt's automatic quit. The filter notes such a quit, and the test then ends the loop
// itself with exit().
void TestMessages::closingABoxKeepsTheProgramRunning()
{
    QFETCH(Box, box);
    QFETCH(QString, press);

    // Qt's quit on the last window closed arrives as a posted quit event; it is kept from the
    // application here and only noted.
    class QuitWatch : public QObject
    {
    public:
        bool asked = false;
        // Returning true swallows the quit event, so the loop goes on and the test can finish in
        // order; other events pass through untouched.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == qApp && event->type() == QEvent::Quit) {
                asked = true;
                return true;
            }
            return false;
        }
    } quit;
    qApp->installEventFilter(&quit);

    // As in the program: only the main window's own close ends it, so no shown window counts
    // for Qt's quit on the last window closed. A box without an owner, shown while none of the
    // program's windows is active (the user is in another program), must not count either.
    QWidget window;
    window.setAttribute(Qt::WA_QuitOnClose, false);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    // A zero timer fires once exec() below is processing events, so the box runs in a loop nested
    // in the application's own.
    QTimer::singleShot(0, &window, [&] {
        ModalAnswer answer(press);
        switch (box) {
        case Box::Error:
            controls::showErrorBox(nullptr, QStringLiteral("Данные не были введены!"));
            break;
        case Box::Confirm:
            controls::confirm(nullptr, QStringLiteral("Удалить?"));
            break;
        case Box::Report:
            controls::showErrorReport(nullptr, QStringLiteral("disk I/O error"));
            break;
        case Box::System:
            controls::showSystemMessage(QStringLiteral("Ошибка"), QStringLiteral("Нельзя"));
            break;
        }
        QVERIFY(answer.count() == 1);
        // Posted after the quit event the closed box may have posted.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    // Taken off before the check, which may return early, so that later quit events reach the
    // application again.
    qApp->removeEventFilter(&quit);
    QVERIFY(!quit.asked);
}

void TestMessages::errorReport_data()
{
    QTest::addColumn<std::function<void()>>("fail");
    QTest::addColumn<QString>("text");

    // Built once so that the thrown copy and the expected text come from the same object; the
    // wording of the message is not repeated here.
    const db::Error notInteger =
        db::Error::notInteger(QStringLiteral("12a"), QStringLiteral("NUMBER ID"));
    QTest::newRow("table engine") << std::function<void()>([notInteger] { throw notInteger; })
                                  << notInteger.text();
    QTest::newRow("engine's own message")
        << std::function<void()>([] { throw db::Error(QStringLiteral("Ключ уже есть: 7")); })
        << QStringLiteral("Ключ уже есть: 7");
    // For an exception that is not the engine's own, the text of what() is expected in the box.
    QTest::newRow("other exception")
        << std::function<void()>([] { throw std::runtime_error("disk I/O error"); })
        << QStringLiteral("disk I/O error");
}

void TestMessages::errorReport()
{
    QFETCH(std::function<void()>, fail);
    QFETCH(QString, text);

    QWidget owner;
    QWidget* boxParent = nullptr;
    ModalAnswer answer([&boxParent](QWidget* modal) {
        boxParent = modal->parentWidget();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    // Records how far the command got: "first" alone shows that it started and was left at the
    // exception.
    QStringList steps;
    // The exception must not leave runReported: it becomes a box and the return value false, by
    // which a caller can tell that the command did not finish.
    const bool ok = controls::runReported(&owner, [&] {
        steps << QStringLiteral("first");
        fail();
        steps << QStringLiteral("after the error");
    });

    QVERIFY(!ok);
    QCOMPARE(steps, QStringList{QStringLiteral("first")});
    QCOMPARE(answer.count(), 1);
    QCOMPARE(answer.seen().first().title, QStringLiteral("Личная карта"));
    QCOMPARE(answer.seen().first().text, text);
    QCOMPARE(answer.seen().first().icon, int(QMessageBox::Critical));
    // The report belongs to the window handed to runReported, so it is modal over the window the
    // command came from.
    QCOMPARE(boxParent, &owner);
}

void TestMessages::commandWithoutErrorShowsNothing()
{
    ModalAnswer answer;
    // Adding 2 and expecting 2 proves a single run: no run would leave 0, two runs would give 4.
    int steps = 0;
    QVERIFY(controls::runReported(nullptr, [&steps] { steps += 2; }));
    QCOMPARE(steps, 2);
    QTest::qWait(50); // time for a box to come up, were there one
    QCOMPARE(answer.count(), 0);
}

void TestMessages::showWindowBringsItBack()
{
    controls::showWindow(nullptr); // a window not created yet is not an error

    QWidget first;
    auto* typed = new QLineEdit(&first);
    QWidget second;
    controls::showWindow(&first);
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    typed->setText(QStringLiteral("набрано"));
    // Takes the activation away from the first window, so the later check that it is active shows
    // a real change.
    controls::showWindow(&second);
    QVERIFY(QTest::qWaitForWindowActive(&second));

    // Leaves the window minimised, so showWindow has to restore it as well as raise and activate
    // it.
    first.hide();
    first.showMinimized();
    controls::showWindow(&first);
    QVERIFY(first.isVisible());
    QVERIFY(!first.isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(&first));
    // The same widget came back with its contents, rather than a fresh one.
    QCOMPARE(typed->text(), QStringLiteral("набрано"));
}

void TestMessages::windowRefIsSharedByCopies()
{
    // Both references are const and set() still works through one of them: the pointer lives in
    // state shared by the copies, not in the reference itself.
    const controls::WindowRef ref;
    const controls::WindowRef heldElsewhere = ref; // taken before the window exists
    QCOMPARE(heldElsewhere.get(), nullptr);
    heldElsewhere.show(); // nothing to show yet

    auto window = std::make_unique<QWidget>();
    ref.set(window.get());
    QCOMPARE(heldElsewhere.get(), window.get());
    heldElsewhere.show();
    QVERIFY(window->isVisible());

    // Deleting the window empties the references by itself; nobody calls set(nullptr), and a
    // holder sees null instead of a dangling pointer.
    window.reset();
    QCOMPARE(heldElsewhere.get(), nullptr);
}

void TestMessages::programFont()
{
    // Kept for comparison, since useProgramFont may change the size but must leave the family
    // alone.
    const QString family = QApplication::font().family();
    controls::useProgramFont();
    QCOMPARE(QApplication::font().pixelSize(), 12);
    QCOMPARE(QApplication::font().family(), family);
    // A widget created afterwards takes the application font, so the size reaches real controls.
    QCOMPARE(QLineEdit().font().pixelSize(), 12);
}

void TestMessages::qtDialogsSpeakRussian()
{
    // Looked up in the context Qt's own file dialog uses. Without a translator the source text
    // comes back, which gives the value to differ from.
    const QString english = QCoreApplication::translate("QFileDialog", "Look in:");
    controls::useRussianTranslations();
    const QString russian = QCoreApplication::translate("QFileDialog", "Look in:");
    QVERIFY(russian != english);
    // A difference alone could be any language; a Cyrillic letter is required too.
    QVERIFY2(russian.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))), qPrintable(russian));
}

// Makes a QApplication, which widgets need, and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestMessages)
#include "test_messages.moc"
