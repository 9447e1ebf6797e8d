// The behaviour every window shares (title bar, activation, Esc, closing) and handlers that
// run under the general error report, driven through real windows, keys and buttons.
#include "controls/Handlers.h"
#include "controls/MessageBoxes.h"
#include "controls/WindowBehaviour.h"
#include "controls/WindowRef.h"
#include "db/Error.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace
{

// A window with one edit box, a cancel button and one more button.
template <typename Base> struct Window : Base {
    // Builds the controls as children of the window, so the pointers kept below stay valid for as
    // long as the window lives. The default title bar lets most tests write just Window<QDialog>
    // or Window<QWidget>.
    Window(controls::TitleBar titleBar = controls::TitleBar::SystemMenuAndMinimize)
    {
        // The base is a template parameter, so its members are not found by a bare name; Base:: or
        // this-> is needed.
        Base::resize(300, 120);
        edit = new QLineEdit(this);
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->move(0, 40);
        other = new QPushButton(QStringLiteral("Go"), this);
        other->move(100, 40);
        behaviour = new controls::WindowBehaviour(this, titleBar);
    }
    QLineEdit* edit;
    QPushButton* cancel;
    QPushButton* other;
    controls::WindowBehaviour* behaviour;
};

// Waits until the window is active, because focus, keys and the activation counts below depend on
// it. A failed wait marks the running test as failed.
void show(QWidget* window)
{
    controls::showWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    // The windows are local to each test; a box still open is what could reach into the next one.
    void cleanup() { closeLeftoverModals(); }

    void titleBar_data();
    void titleBar();
    void escapePressesTheCancelButton_data();
    void escapePressesTheCancelButton();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void closingRunsTheCloseHandlerAndHides();
    void activation();

    void handlerErrorsAreReported_data();
    void handlerErrorsAreReported();
    void handlerTakesTheSignalsArguments();
};

void TestWindow::titleBar_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<bool>("closeBox");
    // The enum is carried as int and cast back in the test, so it needs no metatype declaration.
    QTest::addRow("window") << false << int(controls::TitleBar::SystemMenuAndMinimize) << true;
    QTest::addRow("dialog") << true << int(controls::TitleBar::SystemMenuAndMinimize) << true;
    QTest::addRow("minimise only") << false << int(controls::TitleBar::MinimizeOnly) << false;
}

void TestWindow::titleBar()
{
    QFETCH(bool, dialog);
    QFETCH(int, titleBar);
    QFETCH(bool, closeBox);
    // The two window types share only QWidget as a base, whose virtual destructor lets one pointer
    // own either.
    std::unique_ptr<QWidget> window;
    if (dialog)
        window = std::make_unique<Window<QDialog>>(controls::TitleBar(titleBar));
    else
        window = std::make_unique<Window<QWidget>>(controls::TitleBar(titleBar));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(window->isWindow());
    // WindowBehaviour changes the title bar's buttons but must keep the kind of window it was
    // given.
    QCOMPARE(window->windowType(), dialog ? Qt::Dialog : Qt::Window);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeBox);
    // Closing such a window does not count for Qt's quit on the last window closed.
    QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
}

void TestWindow::escapePressesTheCancelButton_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("withButton");
    QTest::addRow("dialog with a cancel button") << true << true;
    QTest::addRow("dialog without one") << true << false;
    QTest::addRow("window with a cancel button") << false << true;
    QTest::addRow("window without one") << false << false;
}

void TestWindow::escapePressesTheCancelButton()
{
    QFETCH(bool, dialog);
    QFETCH(bool, withButton);
    std::unique_ptr<QWidget> window;
    QPushButton* cancel = nullptr;
    controls::WindowBehaviour* behaviour = nullptr;
    QLineEdit* edit = nullptr;
    if (dialog) {
        // Window<QDialog> and Window<QWidget> are unrelated types, so the branch copies out the
        // pointers it needs, and the rest of the test is written once for both.
        auto* w = new Window<QDialog>;
        window.reset(w);
        std::tie(cancel, behaviour, edit) = std::tuple(w->cancel, w->behaviour, w->edit);
    } else {
        auto* w = new Window<QWidget>;
        window.reset(w);
        std::tie(cancel, behaviour, edit) = std::tuple(w->cancel, w->behaviour, w->edit);
    }
    int pressed = 0;
    connect(cancel, &QPushButton::clicked, [&] { ++pressed; });
    // Without this call Esc must do nothing at all. A plain QDialog would reject itself on Esc and
    // disappear, which the visibility checks below would catch.
    if (withButton)
        behaviour->setEscapeButton(cancel);
    show(window.get());
    // The key is sent to the edit box, so it has to find its way from a child control to the
    // window's handling.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(pressed, withButton ? 1 : 0);
    // Esc only presses the button: the window closes only if the button's command does so.
    QVERIFY(window->isVisible());
    // A disabled cancel button is not pressed.
    cancel->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_Escape);
    // The count stays where it was, 1 with the button and 0 without, so the second Esc added
    // nothing.
    QCOMPARE(pressed, withButton ? 1 : 0);
    QVERIFY(window->isVisible());
}

void TestWindow::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<int>("key");
    QTest::addRow("dialog, Return") << true << int(Qt::Key_Return);
    QTest::addRow("dialog, keypad Enter") << true << int(Qt::Key_Enter);
    QTest::addRow("window, Return") << false << int(Qt::Key_Return);
}

// With a default button set, a dialog would give Enter to that button even while another has the
// focus. The test asks for the focused one, and for the default only when the focus is in an edit
// box.
void TestWindow::enterPressesTheFocusedButton()
{
    QFETCH(bool, dialog);
    QFETCH(int, key);
    std::unique_ptr<QWidget> window;
    QPushButton* cancel = nullptr;
    QPushButton* other = nullptr;
    QLineEdit* edit = nullptr;
    if (dialog) {
        auto* w = new Window<QDialog>;
        window.reset(w);
        std::tie(cancel, other, edit) = std::tuple(w->cancel, w->other, w->edit);
    } else {
        auto* w = new Window<QWidget>;
        window.reset(w);
        std::tie(cancel, other, edit) = std::tuple(w->cancel, w->other, w->edit);
    }
    // The windows' buttons: one default button, the others never default by focus.
    for (QPushButton* button : {cancel, other})
        button->setAutoDefault(false);
    other->setDefault(true);
    // Keeps names in order instead of counts, so a wrong button, a double press and a wrong order
    // all show.
    QStringList pressed;
    connect(cancel, &QPushButton::clicked, [&] { pressed << QStringLiteral("cancel"); });
    connect(other, &QPushButton::clicked, [&] { pressed << QStringLiteral("default"); });
    show(window.get());

    cancel->setFocus();
    // The keypad key is sent with KeypadModifier, as a real keyboard does.
    QTest::keyClick(cancel, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(pressed, QStringList{QStringLiteral("cancel")});
    // The default button is a feature of QDialog, so a plain window has nothing to check here.
    if (dialog) {
        // Enter in an edit box still takes the default button.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(pressed, (QStringList{QStringLiteral("cancel"), QStringLiteral("default")}));
    }
    // Enter with Ctrl is not the button's.
    pressed.clear();
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return, Qt::ControlModifier);
    // Only the focused button is ruled out; whether the default button takes Ctrl+Enter is left
    // open.
    QVERIFY(!pressed.contains(QStringLiteral("cancel")));
}

void TestWindow::closingRunsTheCloseHandlerAndHides()
{
    Window<QDialog> window;
    int closed = 0;
    // Puts two difficult cases into one handler: it closes the window again from within the close,
    // and then fails.
    window.behaviour->onClose([&] {
        ++closed;
        // A command that closes the window itself does not run the handler again.
        window.close();
        throw db::Error(QStringLiteral("table busy"));
    });
    show(&window);
    // Has to be in place before close(), since the report opens during that call and blocks it.
    ModalAnswer report(QStringLiteral("OK"));
    // The handler's error is reported but does not veto the closing: close() still returns true
    // and the window ends hidden.
    QVERIFY(window.close());
    QCOMPARE(closed, 1);
    QCOMPARE(report.texts(), QStringList{QStringLiteral("table busy")});
    QVERIFY(!window.isVisible());

    // Shown again, it is the same window with what it held.
    window.edit->setText(QStringLiteral("kept"));
    show(&window);
    QCOMPARE(window.edit->text(), QStringLiteral("kept"));
}

// Each activation runs the handler once; coming back from the window's own boxes does not.
void TestWindow::activation()
{
    Window<QWidget> window;
    Window<QWidget> elsewhere;
    elsewhere.move(400, 0);
    int activations = 0;
    bool fail = false;
    // Counts before it throws, so a failed activation is counted like any other.
    window.behaviour->onActivate([&] {
        ++activations;
        if (fail)
            throw db::Error(QStringLiteral("cannot open"));
    });
    show(&window);
    QCOMPARE(activations, 1);

    // The window's own box takes the activation and gives it back.
    {
        // The inner scope ends this answer before the later parts, which count their own boxes.
        ModalAnswer answer(QStringLiteral("&Cancel"));
        controls::showErrorBox(&window, QStringLiteral("Данные не были введены!"));
        QCOMPARE(answer.count(), 1);
    }
    // Asks for the activation explicitly, as the window system may not return it by itself after
    // the box.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    // Leaves time for a late activation event, which would raise the count to 2.
    QTest::qWait(50);
    QCOMPARE(activations, 1);

    // Another window of the program and back: a new activation.
    show(&elsewhere);
    show(&window);
    QCOMPARE(activations, 2);

    // A failing handler is reported once; closing its report is no new activation.
    show(&elsewhere);
    // Set only after the other window is active, so the next return to the window is the first
    // activation to fail.
    fail = true;
    {
        ModalAnswer report(QStringLiteral("OK"), 3);
        // Called directly and not through show(), because the report takes the activation from the
        // window as soon as the handler fails.
        controls::showWindow(&window);
        QTRY_COMPARE(report.count(), 1);
        // The window system gives the activation back once the report is closed.
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        // Were closing the report taken for a new activation, the handler would fail again and a
        // second report would come up within this time.
        QTest::qWait(100);
        QCOMPARE(report.count(), 1);
        QCOMPARE(report.texts(), QStringList{QStringLiteral("cannot open")});
    }
    // Two before this part and one failing run make 3.
    QCOMPARE(activations, 3);

    // An activation that reaches a window already hidden again is stale.
    window.hide();
    QEvent activate(QEvent::WindowActivate);
    // Delivered straight to the window, without the window system. The handler would still throw
    // here, so an unwanted run would show in the count.
    QApplication::sendEvent(&window, &activate);
    QCOMPARE(activations, 3);
}

void TestWindow::handlerErrorsAreReported_data()
{
    QTest::addColumn<int>("kind"); // 0: engine error, 1: other exception, 2: none
    QTest::addColumn<QStringList>("reports");
    QTest::addRow("engine error") << 0 << QStringList{QStringLiteral("Key violation")};
    QTest::addRow("other exception") << 1 << QStringList{QStringLiteral("bad_alloc-like")};
    QTest::addRow("no error") << 2 << QStringList{};
}

void TestWindow::handlerErrorsAreReported()
{
    QFETCH(int, kind);
    QFETCH(QStringList, reports);
    // A window with the handler as its own member function, the usual form in which connectHandler
    // gets its receiver and slot.
    struct Receiver : Window<QWidget> {
        int kind = 0;
        // Ends at 1 when the handler was left by an exception and at 2 when it ran to its end.
        int stepsDone = 0;
        void handler()
        {
            ++stepsDone;
            if (kind == 0)
                throw db::Error(QStringLiteral("Key violation"));
            if (kind == 1)
                throw std::runtime_error("bad_alloc-like");
            ++stepsDone;
        }
    } window;
    window.kind = kind;
    // A throwing slot must not let its exception into Qt's event loop; connectHandler turns it
    // into a report.
    controls::connectHandler(window.other, &QPushButton::clicked, &window, &Receiver::handler);
    show(&window);
    ModalAnswer answer(QStringLiteral("OK"));
    QTest::mouseClick(window.other, Qt::LeftButton);
    // The row without an error waits, so that an unexpected box has time to appear before the
    // empty list is accepted.
    QTest::qWait(reports.isEmpty() ? 50 : 0);
    QCOMPARE(answer.texts(), reports);
    QCOMPARE(window.stepsDone, kind == 2 ? 2 : 1);
    // The row without an error has no record to look at, and at(0) needs one.
    if (!reports.isEmpty()) {
        QCOMPARE(answer.seen().at(0).title, controls::applicationTitle());
        QCOMPARE(answer.seen().at(0).buttons, QStringList{QStringLiteral("OK")});
    }
}

void TestWindow::handlerTakesTheSignalsArguments()
{
    Window<QWidget> window;
    QString typed;
    int edits = 0;
    controls::connectHandler(window.edit, &QLineEdit::textEdited, &window,
                             [&](const QString& text) { typed = text; });
    // The same signal feeds a handler that takes its text and one that takes nothing, so a handler
    // may leave out the arguments it does not use.
    controls::connectHandler(window.edit, &QLineEdit::textEdited, &window, [&] { ++edits; });
    show(&window);
    // Sends two keys, so textEdited comes twice: typed goes from "4" to "42" and edits reaches 2.
    QTest::keyClicks(window.edit, QStringLiteral("42"));
    QCOMPARE(typed, QStringLiteral("42"));
    QCOMPARE(edits, 2);

    // The connection ends with its receiver.
    auto receiver = std::make_unique<QObject>();
    int calls = 0;
    controls::connectHandler(window.edit, &QLineEdit::textEdited, receiver.get(), [&] { ++calls; });
    // Destroying the receiver is the only disconnection made. The next key still changes the text
    // and emits the signal, but calls stays 0, so the lambda is not run for an object that is
    // gone.
    receiver.reset();
    QTest::keyClicks(window.edit, QStringLiteral("7"));
    QCOMPARE(calls, 0);
}

// These tests need a QApplication and a window system that can activate windows, since several
// wait for a window to become active.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
