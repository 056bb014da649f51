// Configuration files through the custom-controller reply thread's runner
// document and whole-file reply. Input: device type byte, scene byte, one
// byte of a held resource id, then the file's bytes. Aborts when the chunks
// do not come in order, when any but the last is not full, when the
// announced last index does not fit the bytes sent, or when a document does
// not end with the root's end tag.
#include "FuzzSupport.h"
#include "midi/cReplyWorkerThread.h"

#include <QFile>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace CustomController;

namespace {

char gHome[] = "/tmp/fuzz_ccrunner_XXXXXX";

__attribute__((constructor(101))) void UseScratchHome()
{
    fuzz::UseScratchHome(gHome);
}

class cCollector : public cNetObject
{
public:
    cCollector()
        : cNetObject("Fuzz Runner", 0, false, false)
    {
    }
    ~cCollector() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL)
            mReceived.push_back(message);
    }
    std::vector<cTBNetMessage> mReceived;
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_ccrunner");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mPath = QString::fromLocal8Bit(gHome) + "/CustomControllerConfig.xml";
        mCollector = new cCollector;
        mWorker = new cReplyWorkerThread(0, 500, mPath);
        mWorker->start();
    }
    QCoreApplication* mApp;
    QString mPath;
    cCollector* mCollector;
    cReplyWorkerThread* mWorker;
};

bool Finished(const std::vector<cTBNetMessage>& received)
{
    for (const cTBNetMessage& m : received) {
        if (m.mMethod == M_REPLY_FAIL)
            return true;
        if (m.GetLength() >= 4 && m.GetDataBufferUWORD(0) == m.GetDataBufferUWORD(2))
            return true;
    }
    return false;
}

// The reply's bytes, checking its chunk headers; aborts on a fault.
QByteArray Collect(cCollector& collector, bool& refused)
{
    while (!Finished(collector.mReceived)) {
        gRegistryRouter->SyscallPoll();
        QThread::yieldCurrentThread();
    }
    QByteArray bytes;
    refused = false;
    int index = 0;
    int last = -1;
    for (const cTBNetMessage& m : collector.mReceived) {
        if (m.mMethod == M_REPLY_FAIL) {
            refused = true;
            continue;
        }
        if (m.GetLength() < 4 || m.GetDataBufferUWORD(0) != index || (last >= 0 && m.GetDataBufferUWORD(2) != last))
            abort();
        last = m.GetDataBufferUWORD(2);
        if (index < last && m.GetLength() - 4 != cReplyWorkerThread::CHUNK_SIZE)
            abort();
        bytes.append(reinterpret_cast<const char*>(m.GetDataBuffer()) + 4, m.GetLength() - 4);
        ++index;
    }
    collector.mReceived.clear();
    if (!refused && (index != last + 1 || (!bytes.isEmpty() && (bytes.size() - 1) / cReplyWorkerThread::CHUNK_SIZE != last)))
        abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 3 || size > 200000)
        return 0;
    {
        QFile file(target.mPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char*>(data) + 3, qint64(size - 3));
    }
    sRunnerInformItem runner;
    runner.mHandle = target.mCollector->GetHandle();
    runner.mDeviceType = data[0] % 4;
    runner.mUserName = "Bob";
    target.mWorker->SetCurrentSceneNumberAndName(data[1], "Intro 2", {runner}, 1);

    cTBNetMessage answer(0);
    answer.mConnectionId = LOCAL_CONNECTION;
    answer.mDestination = target.mCollector->GetHandle();
    answer.mSource = 1;
    answer.mMethod = M_REPLY_OK;
    target.mWorker->AddRunnerReplyToQueue(answer, runner.mDeviceType, runner.mUserName, {int(data[2])});
    bool refused = false;
    const QByteArray document = Collect(*target.mCollector, refused);
    if (!refused && size > 3 && !document.endsWith("</CustomControllerConfig>"))
        abort();

    target.mWorker->AddFullReplyToQueue(answer);
    const QByteArray whole = Collect(*target.mCollector, refused);
    if (!refused && whole != QByteArray(reinterpret_cast<const char*>(data) + 3, int(size - 3)))
        abort();
    return 0;
}
