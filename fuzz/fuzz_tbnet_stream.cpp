// Arbitrary bytes into the TBNet receive paths: the first byte picks a
// chunk size; the first half of the rest goes, in chunks, to a TCP stream's
// parser and the second half, one chunk per datagram, to a UDP side's. What
// parses is delivered into a registry holding a file receiver (in a
// temporary folder, emptied now and then), a continuous controller and a
// discovery object.

#include "Syscall.h"
#include "cContinuousController.h"
#include "cDiscoveryObjectBase.h"
#include "cEventLogger.h"
#include "cRegistryRouter.h"
#include "cTBNetFileReceiver.h"
#include "cTCPConnection.h"
#include "cUDPConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// A fader that remembers what it is told to show.
class cFader : public cContinuousControllerDriver
{
public:
    cFader()
        : cContinuousControllerDriver("Fader", 0, 0xFFFF, false)
    {
    }
    UBYTE ReadControllerTouched() override { return 0; }
    UWORD ReadControllerValue() override { return mValue; }
    void WriteControllerValue(UWORD value) override { mValue = value; }
    UWORD mValue = 0;
};

class cQuietLogger : public cEventLogger
{
public:
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

struct sWorld {
    sWorld()
    {
        static int argc = 1;
        static char name[] = "fuzz_tbnet_stream";
        static char* argv[] = {name, nullptr};
        mApp = new QCoreApplication(argc, argv);
        cEventLogger::SetInstance(&mLogger);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mReceiver = new cTBNetFileReceiver("File Receiver", mFolder.path());
        mFader = new cFader;
        mDiscovery = new cDiscoveryObjectBase("Discovery", "", "Box Identification", 0, 12);
        mTcp = new cTCPConnection(mSocket, 1);
        mUdp = new cUDPConnection(2, QHostAddress(QHostAddress::LocalHost), 0);
    }
    QCoreApplication* mApp;
    cQuietLogger mLogger;
    QTemporaryDir mFolder;
    QTcpSocket mSocket; // never connected: nothing is written anywhere
    cTBNetFileReceiver* mReceiver;
    cFader* mFader;
    cDiscoveryObjectBase* mDiscovery;
    cTCPConnection* mTcp;
    cUDPConnection* mUdp;
    unsigned mRuns = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sWorld* world = new sWorld;
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0]) + 1;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    const size_t half = length / 2;
    for (size_t at = 0; at < half; at += chunk)
        world->mTcp->MessageReceived(rest + at, ULONG(std::min(chunk, half - at)));
    for (size_t at = half; at < length; at += chunk)
        world->mUdp->MessageReceived(rest + at, ULONG(std::min(chunk, length - at)));
    gRegistryRouter->SyscallPoll();
    if (++world->mRuns % 1000 == 0) {
        QDir folder(world->mFolder.path());
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(file);
    }
    return 0;
}
