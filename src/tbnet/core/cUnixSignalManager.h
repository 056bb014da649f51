#pragma once
// Turns the POSIX termination signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM)
// into an orderly quit of the Qt event loop. The handler only writes the
// signal number (a 4-byte int) into a Unix socket pair; the manager reads it
// on the thread that owns it and asks the application to quit. SIGUSR1 is
// caught and swallowed.

#include <QObject>

class QSocketNotifier;

class cUnixSignalManager : public QObject
{
    Q_OBJECT
public:
    explicit cUnixSignalManager(QObject* parent = nullptr);
    ~cUnixSignalManager() override;

    // Installs the handler for the five signals; 0, or 1 (traced) when an
    // installation failed.
    static int SetUpUnixHandler();
    static void UnixSignalHandler(int signalNumber);

    // [0] written by the handler, [1] read by the manager; -1 when closed.
    static int SignalFileDescriptor[2];

public slots:
    void HandleSigInt();

private:
    QSocketNotifier* mNotifier = nullptr;
};
