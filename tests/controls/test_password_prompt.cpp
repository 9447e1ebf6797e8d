// The dialog in which the program asks for a database server's password.
#include "controls/PasswordPrompt.h"
#include "db/Password.h"
#include "support/ModalAnswer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Runs the password dialog once per data row and checks both what it shows and what the caller
// gets back. Each row installs the dialog as the prompt, prepares a ModalAnswer whose callback
// types and presses a button, and only then asks for the password. The callback leaves what it saw
// in local variables, which are compared after the call returns.
class TestPasswordPrompt : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        closeLeftoverModals();
        // The prompt is set outside this object, so it is replaced with an empty one after each
        // row.
        db::setPasswordPrompt({});
    }

    void asksWithDotsAndGivesWhatWasTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("given");
        QTest::newRow("typed and OK") << QStringLiteral("Пароль 1; 'x'") << true << true;
        QTest::newRow("cancelled") << QStringLiteral("secret") << false << false;
        // OK on an empty field counts as no password, so the result has no value, just as after
        // Cancel.
        QTest::newRow("nothing typed") << QString() << true << false;
    }

    void asksWithDotsAndGivesWhatWasTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(bool, given);
        controls::usePasswordDialog();
        QString shownQuestion;
        // Starts as Normal so that a dialog without a PasswordEdit field fails the echo comparison
        // below.
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // QPointer turns null when the widget is deleted, which the last check relies on.
        QPointer<QLineEdit> edit;
        ModalAnswer answer([&](QWidget* modal) {
            const auto* label = modal->findChild<QLabel*>();
            shownQuestion = label ? label->text() : QString();
            edit = modal->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
            if (edit) {
                echo = edit->echoMode();
                // Typed key by key, as a keyboard with Cyrillic letters sends them.
                for (const QChar c : typed) {
                    // The key code is 0 because QLineEdit inserts the event's text, here one
                    // character.
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(edit, &press);
                }
            }
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            QTest::mouseClick(
                buttons->button(accepted ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                Qt::LeftButton);
        });
        const std::optional<QString> password =
            db::askPassword(QStringLiteral("Пароль пользователя ivanova для базы данных kadry:"));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen().front().title, QStringLiteral("Пароль"));
        QCOMPARE(shownQuestion,
                 QStringLiteral("Пароль пользователя ivanova для базы данных kadry:"));
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(password.has_value(), given);
        if (given)
            QCOMPARE(*password, typed);
        // The dialog and what was typed into it are gone.
        QVERIFY(edit.isNull());
    }
};

QTEST_MAIN(TestPasswordPrompt)
#include "test_password_prompt.moc"
