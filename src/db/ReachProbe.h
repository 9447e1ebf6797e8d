#pragma once

#include <QObject>

namespace db
{

// A try at reaching the lost server of a database that never keeps the program waiting: it
// runs on the event loop of the thread that made it and says once, through `finished`,
// whether the server answered, so that connecting to it again then does not wait on a
// server out of reach. Destroying it gives the try up; it may be destroyed once `finished`
// has been sent (a queued connection), not while it is being sent.
class ReachProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void finished(bool answered);
};

} // namespace db
