#pragma once
// Base of an object that does long-lived background work on a thread of its
// own (a connection, the keep-alive sender and receiver, the event logger).
// A cThreadController moves it onto its thread; InitOnThread then runs
// there first, so timers and sockets made in it belong to that thread.
// The worker is deleted on its own thread when the thread ends.

#include <QObject>

class cThreadWorker : public QObject
{
    Q_OBJECT
public:
    cThreadWorker();
    ~cThreadWorker() override;

protected slots:
    // Runs once on the worker's thread as soon as that thread starts.
    virtual void InitOnThread();

private:
    friend class cThreadController;
};
