#pragma once
// Tells the event thread that a worker thread has finished its part. The call back is connected
// on the event thread and the worker only emits a signal without arguments, so the event thread
// reads nothing the worker wrote until it joins the worker. (A functor handed to Qt's queue by
// the worker would be read across threads through Qt's own locks, which ThreadSanitizer cannot
// see; the join it does see.)

#include <QObject>
#include <functional>

class TWorkerDone : public QObject {
    Q_OBJECT
public:
    explicit TWorkerDone(std::function<void()> onDone);

signals:
    // Emitted by the worker; the call back runs on the thread that made this object.
    void finished();
};
