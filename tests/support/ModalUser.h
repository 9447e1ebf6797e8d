#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

// A user in front of the program's modal widgets: answers each one that comes up with the
// handler of the step under way, or closes it when the step has none, and keeps what each
// showed ("class: text" with a message box's text), so that an unexpected message is seen,
// not waited on. The handler may open modal widgets of its own; they are answered meanwhile.
class ModalUser
{
public:
    using Handler = std::function<void(QWidget*)>;
    ModalUser();
    // For the next step: its handler, and nothing seen yet (the same dialog may come up again).
    void answerWith(Handler handler);
    const QStringList& seen() const { return seen_; }

private:
    void poll();

    Handler handler_;
    QStringList seen_;
    QPointer<QWidget> last_;
    QTimer timer_;
};
