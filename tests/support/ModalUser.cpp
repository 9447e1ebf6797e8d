/*
 * Polls every 10 ms for an active modal widget, records it and hands it to the step's handler; the
 * timer also fires inside a dialog's own event loop.
 */
#include "ModalUser.h"

#include <QApplication>
#include <QMessageBox>

ModalUser::ModalUser()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

void ModalUser::answerWith(Handler handler)
{
    handler_ = std::move(handler);
    seen_.clear();
    last_ = nullptr;
}

void ModalUser::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == last_)
        return;
    // Set before the handler runs, so a nested poll does not answer this widget again.
    last_ = modal;
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        text = box->text();
    seen_ << QStringLiteral("%1: %2").arg(QString::fromLatin1(modal->metaObject()->className()),
                                          text);
    const Handler handler = handler_; // the step may set another one meanwhile
    if (handler)
        handler(modal);
    else
        modal->close();
}
