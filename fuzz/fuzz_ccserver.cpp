// Requests from the network into the custom-controller configuration
// server, with a configuration file in a scratch folder. Input: records of
// a selector byte (low three bits: method 256 to 262, or a scene parameter
// for 7; high bit: from the logged-in sender), a length byte, and that many
// payload bytes (fewer at the input's end).
#include "FuzzSupport.h"
#include "midi/cConfigManager.h"

#include <QThread>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace CustomController;

namespace {

char gHome[] = "/tmp/fuzz_ccserver_XXXXXX";

__attribute__((constructor(101))) void UseScratchHome()
{
    fuzz::UseScratchHome(gHome);
}

// Fixed users, scene names and request paths.
class cFuzzServer : public cConfigManager
{
public:
    explicit cFuzzServer(const QString& path)
        : cConfigManager("Fuzz CC Server", 0, 500, path)
    {
    }

protected:
    void GetNetObjectNameAndParameter(const std::string& request, UWORD& status, tNameParamList& pairs) override
    {
        status = UWORD(request.size() & 1);
        pairs = {{"Mixer", 0x1000}, {request, 0x1001}};
    }
    std::string UserName(UWORD id) override { return id == 0 ? "Admin" : "Guest"; }
    std::string UserPassword(UWORD id) override { return id == 0 ? "secret" : ""; }
    bool UserHasPassword(UWORD id) override { return id == 0; }
    bool UserIsActive(UWORD) override { return true; }
    int NumberOfUserProfiles() const override { return 2; }
    std::string GetSceneName(UWORD scene) const override { return "Scene " + std::to_string(scene); }
};

// Receives what the server answers, and drops it.
class cSink : public cNetObject
{
public:
    cSink()
        : cNetObject("Fuzz CC Client", 0, false, false)
    {
    }
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage&) override {}
};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_ccserver");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mPath = QString::fromLocal8Bit(gHome) + "/CustomControllerConfig.xml";
        mSink = new cSink;
    }
    QCoreApplication* mApp;
    QString mPath;
    cSink* mSink;
};

void Send(cFuzzServer& server, UWORD source, UWORD method, const uint8_t* payload, size_t length)
{
    cTBNetMessage message{UWORD(length)};
    if (length > 0)
        std::memcpy(message.GetDataBuffer(), payload, length);
    message.mMethod = method;
    fuzz::Deliver(message, server.GetHandle(), source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size > 0x10000)
        return 0;
    // A fresh server each input: its lists start empty and its reply
    // thread is stopped and joined at the end.
    cFuzzServer* server = new cFuzzServer(target.mPath);
    const UWORD loggedIn = target.mSink->GetHandle();
    const QByteArray login = cConfigManager::LoginHash("Guest") + '\0' + '\0';
    Send(*server, loggedIn, cConfigManager::M_AUTHENTICATE, reinterpret_cast<const uint8_t*>(login.constData()),
         size_t(login.size()));

    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* payload = data + at + 2;
        at += 2 + length;
        const UWORD source = (selector & 0x80) ? loggedIn : UWORD(0x7777);
        const int kind = selector & 7;
        if (kind == 7) {
            Send(*server, source, UWORD(PARAMETER_BASE + ((selector >> 3) & 1)), payload, length);
            for (int tick = 0; tick < 60; ++tick)
                server->ActionTick();
        } else {
            Send(*server, source, UWORD(cConfigManager::M_GET_RUNNER_CONFIG + kind), payload, length);
        }
    }
    server->ConnectionTerminated(LOCAL_CONNECTION, false);
    delete server;
    // What the reply thread sent before it ended.
    gRegistryRouter->SyscallPoll();
    return 0;
}
