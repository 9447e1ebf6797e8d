/*
 * Answers modal widgets from timers, so a test can call code that blocks in a nested event loop.
 * Constructors queue poll() at zero delay; it runs once events are processed, retries every 10 ms
 * until a visible modal widget is up, records it in seen_ and answers it, until remaining_ reaches
 * zero.
 */
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace
{
QString plain(QString text)
{
    // Works on a by-value copy, so "&Yes" and "Yes" compare equal while the widget keeps its
    // label.
    return text.remove(QLatin1Char('&'));
}
} // namespace

ModalAnswer::ModalAnswer(const QString& button, int count) : button_(button), remaining_(count)
{
    QTimer::singleShot(0, &context_, [this] { poll(); });
}

ModalAnswer::ModalAnswer(const QStringList& buttons)
    : buttons_(buttons), remaining_(static_cast<int>(buttons.size()))
{
    QTimer::singleShot(0, &context_, [this] { poll(); });
}

ModalAnswer::ModalAnswer(std::function<void(QWidget*)> handle)
    : remaining_(1), handle_(std::move(handle))
{
    QTimer::singleShot(0, &context_, [this] { poll(); });
}

ModalAnswer::~ModalAnswer() = default;

QStringList ModalAnswer::texts() const
{
    QStringList out;
    for (const Seen& s : seen_)
        out << s.text;
    return out;
}

void ModalAnswer::poll()
{
    if (remaining_ <= 0)
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        QTimer::singleShot(10, &context_, [this] { poll(); });
        return;
    }
    Seen seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
    }
    // seen_ does not hold the current widget yet, so its size is this widget's index: 0 for the
    // first.
    const QString wanted = buttons_.isEmpty() ? button_ : buttons_.value(seen_.size());
    const auto buttons = modal->findChildren<QAbstractButton*>();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : buttons) {
        if (!b->isVisible())
            continue;
        seen.buttons << b->text();
        if (!target && plain(b->text()) == plain(wanted))
            target = b;
    }
    seen_ << seen;
    --remaining_;
    // Without a matching button the widget is closed, so the blocked test goes on and seen() shows
    // which buttons were offered.
    if (handle_)
        handle_(modal);
    else if (target)
        target->click();
    else
        modal->close();
    if (remaining_ > 0)
        QTimer::singleShot(10, &context_, [this] { poll(); });
}

void closeLeftoverModals()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->hide();
        // Lets the closing take effect before the next round looks for a modal widget.
        QCoreApplication::processEvents();
    }
}
