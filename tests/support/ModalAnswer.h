#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Answers the modal widgets that a test's action opens, the way a user would: waits until a
// modal widget is up, records what it shows and presses its button with the given text
// (mnemonic ampersands ignored). Use before the action that opens the box.
class ModalAnswer
{
public:
    struct Seen {
        QString className; // e.g. "QMessageBox"
        QString title;
        QString text;
        QStringList buttons;
        int icon = 0; // QMessageBox::Icon for message boxes
    };

    // Presses `button` on each of the next `count` modal widgets.
    explicit ModalAnswer(const QString& button = QStringLiteral("OK"), int count = 1);
    // Presses buttons[i] on the i-th of the next buttons.size() modal widgets.
    explicit ModalAnswer(const QStringList& buttons);
    // Runs `handle` on the next modal widget instead of pressing a button (it must close it).
    explicit ModalAnswer(std::function<void(QWidget*)> handle);
    ~ModalAnswer();

    const QList<Seen>& seen() const { return seen_; }
    int count() const { return static_cast<int>(seen_.size()); }
    // The texts of the boxes seen, in order.
    QStringList texts() const;

private:
    void poll();

    QString button_;
    QStringList buttons_;
    int remaining_;
    std::function<void(QWidget*)> handle_;
    QList<Seen> seen_;
    QObject context_; // timers die with the object
};

// Closes the modal widgets a failed check left up, so that they do not answer for the next
// test; bounded, since a widget may refuse to close.
void closeLeftoverModals();
