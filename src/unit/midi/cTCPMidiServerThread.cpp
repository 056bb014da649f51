/*
 * Runs the TCP MIDI server on its own thread: the server is built, served by an event loop and
 * deleted there. Its bound port is published under a mutex to wake waiting callers, and managers
 * left over from a stop are collected for the destructor.
 */
#include "cTCPMidiServerThread.h"

#include "Syscall.h"
#include "cMIDIManager.h"
#include "cTCPMidiServer.h"

#include <chrono>

// A send cap of 0 or less selects the default, so -1 gives 4194304 bytes.
cTCPMidiServerThread::cTCPMidiServerThread(bool useTLS, cUserProfileManager* profiles, quint16 plainPort,
                                           quint16 tlsPort, int handshakeTimeoutMs, int loginTimeoutMs,
                                           qint64 maxPendingSendBytes)
    : mUseTLS(useTLS)
    , mProfiles(profiles)
    , mPlainPort(plainPort)
    , mTLSPort(tlsPort)
    , mHandshakeTimeoutMs(handshakeTimeoutMs)
    , mLoginTimeoutMs(loginTimeoutMs)
    , mMaxPendingSendBytes(maxPendingSendBytes > 0 ? maxPendingSendBytes : MAX_PENDING_SEND_BYTES)
{
}

cTCPMidiServerThread::~cTCPMidiServerThread()
{
    // Joined first, so the server thread can add no more orphans.
    Stop();
    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> orphans(mMutex);
    for (cMIDIManager* manager : mOrphans)
        delete manager;
    mOrphans.clear();
}

void cTCPMidiServerThread::Stop()
{
    cSyscallPollLocker lock;
    // Set before quit(), so the server's teardown in run() already sees the stop.
    mStopping.store(true);
    quit();
    wait();
}

void cTCPMidiServerThread::run()
{
    setPriority(QThread::NormalPriority);
    // Made here so that it belongs to this thread.
    auto* server = new cTCPMidiServer(mUseTLS, mProfiles, mUseTLS ? mTLSPort : mPlainPort, mHandshakeTimeoutMs,
                                      mLoginTimeoutMs, mMaxPendingSendBytes, this);
    SetListening(server->isListening() ? server->serverPort() : 0);
    exec();
    delete server;
    SetListening(0);
}

void cTCPMidiServerThread::SetListening(quint16 port)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mBoundPort.store(port);
    mTriedListening = true;
    mListeningCondition.notify_all();
}

quint16 cTCPMidiServerThread::WaitForListening(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The flag lets late callers return at once; a time-out yields 0.
    mListeningCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mTriedListening; });
    return mBoundPort.load();
}

void cTCPMidiServerThread::AdoptManager(cMIDIManager* manager)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOrphans.push_back(manager);
}
