/*
 * Carries a termination signal out of the asynchronous handler and into the Qt event loop through
 * a static socket pair. The handler writes the signal number to one end; a notifier on the other
 * end wakes HandleSigInt, which reads it and quits the application. The pair exists only while a
 * manager lives, so a signal caught before or after that is swallowed.
 */
#include "cUnixSignalManager.h"

#include "TBNetTrace.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

int cUnixSignalManager::SignalFileDescriptor[2] = {-1, -1};

int cUnixSignalManager::SetUpUnixHandler()
{
    struct sigaction action = {};
    action.sa_handler = cUnixSignalManager::UnixSignalHandler;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a blocking call interrupted by one of these signals can fail with EINTR.
    action.sa_flags = 0;
    for (int signalNumber : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1}) {
        if (sigaction(signalNumber, &action, nullptr) != 0) {
            TRACE_ERR("Error setting up unix signal handler");
            // Signals earlier in the list keep the handler already installed.
            return 1;
        }
    }
    return 0;
}

void cUnixSignalManager::UnixSignalHandler(int signalNumber)
{
    if (signalNumber == SIGUSR1)
        return;
    const int descriptor = SignalFileDescriptor[0];
    if (descriptor < 0)
        return;
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int savedErrno = errno;
    const int value = signalNumber;
    const ssize_t written = ::write(descriptor, &value, sizeof value);
    (void)written;
    errno = savedErrno;
}

cUnixSignalManager::cUnixSignalManager(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalFileDescriptor) != 0) {
        TRACE_ERR("Couldn't create signal socketpair");
        SignalFileDescriptor[0] = SignalFileDescriptor[1] = -1;
        return;
    }
    mNotifier = new QSocketNotifier(SignalFileDescriptor[1], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &cUnixSignalManager::HandleSigInt);
}

cUnixSignalManager::~cUnixSignalManager()
{
    // Goes first, so the notifier never watches a closed descriptor.
    delete mNotifier;
    // The handler stops writing before the descriptors go, so it never
    // writes to a number reused by another file.
    const int writer = SignalFileDescriptor[0];
    const int reader = SignalFileDescriptor[1];
    SignalFileDescriptor[0] = -1;
    SignalFileDescriptor[1] = -1;
    if (writer >= 0)
        ::close(writer);
    if (reader >= 0)
        ::close(reader);
}

void cUnixSignalManager::HandleSigInt()
{
    mNotifier->setEnabled(false);
    int signalNumber = 0;
    // Takes one int per activation; a second signal's bytes stay in the socket and fire the
    // notifier again.
    const ssize_t got = ::read(SignalFileDescriptor[1], &signalNumber, sizeof signalNumber);
    (void)got;
    QCoreApplication::quit();
    mNotifier->setEnabled(true);
}
