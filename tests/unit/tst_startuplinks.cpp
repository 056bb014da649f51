// Links the unit's objects ask for themselves at start-up, made although
// the other end registers only after the first attempt failed: the MIDI
// map's scene link both ways, and the custom-controller server's links from
// the scene manager. A probe stands for the scene manager; the registry is
// ticked by hand.
#include "ParamWriteWatch.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cMixerConfiguration.h"
#include "cRegistryRouter.h"
#include "cRetriedLink.h"
#include "cSystemBuilder.h"
#include "midi/cConfigManagerTamarind.h"
#include "midi/cSceneNames.h"
#include "midi/cUnitMIDIManager.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

constexpr const char* SCENE_MANAGER = "Unit Scene Manager";

void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
    Settle();
}

// Enough ticks for a failed link to be tried again, with room to spare.
void TickPastRetry()
{
    for (int i = 0; i < 2 * cRetriedLink::RETRY_TICKS; ++i)
        Tick();
}

// The scene numbers the map informed the scene manager of.
QList<int> ScenesAsked(cProbeObject& sceneManager)
{
    QList<int> scenes;
    for (const cTBNetMessage& m : sceneManager.mReceived)
        if (m.mMethod == PARAMETER_BASE && m.GetLength() == 2)
            scenes << int(m.GetDataBufferUWORD(0));
    return scenes;
}

} // namespace

class tst_StartupLinks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mapLinksToALateSceneManager_data();
    void mapLinksToALateSceneManager();
    void serverLinksFromALateSceneManager();

private:
    void StreamToMap(const QByteArray& bytes);

    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cRecordingLogger> mLogger;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cUnitMIDIManager> mMap;
    std::unique_ptr<cProbeObject> mSceneManager;
    std::unique_ptr<cProbeObject> mClient;
};

void tst_StartupLinks::init()
{
    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cRecordingLogger());
    mClient.reset(new cProbeObject("MIDI Client 01"));
}

void tst_StartupLinks::cleanup()
{
    {
        cSyscallPollLocker lock;
        mMap.reset();
        mSceneManager.reset();
        mClient.reset();
    }
    Settle();
    mLogger.reset();
    mScope.reset();
}

void tst_StartupLinks::StreamToMap(const QByteArray& bytes)
{
    PostAndPoll(Message(mMap->GetHandle(), mClient->GetHandle(), cMIDIManager::STREAM_PARAMETER, bytes));
    Settle();
}

// The map is made before the scene manager, so its first link attempt
// fails. What is played before the scene manager exists is carried out
// once the link is made, each program change once and in the order played;
// what is played after it at once.
void tst_StartupLinks::mapLinksToALateSceneManager_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QList<int>>("asked");
    QTest::newRow("played after the link") << QByteArray() << QByteArray::fromHex("c005") << QList<int>{5};
    QTest::newRow("played before the link") << QByteArray::fromHex("c005") << QByteArray() << QList<int>{5};
    QTest::newRow("two before the link, then one after")
        << QByteArray::fromHex("c005c006") << QByteArray::fromHex("c007") << QList<int>{5, 6, 7};
}

void tst_StartupLinks::mapLinksToALateSceneManager()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QList<int>, asked);
    {
        cSyscallPollLocker lock;
        mMap.reset(new cUnitMIDIManager("MIDI Manager", nullptr, nullptr, nullptr, nullptr, mConfiguration,
                                        nullptr));
    }
    Settle();
    QCOMPARE(int(mMap->GetNumberOfInformListItems(cUnitMIDIManager::SCENE_PARAMETER)), 0);
    // Tried again and again meanwhile, told once.
    TickPastRetry();
    TickPastRetry();
    QCOMPARE(mLogger->Count("\"Unit Scene Manager\" 0x1000 to \"MIDI Manager\" 0x1002 not made yet"), 1);
    if (!before.isEmpty())
        StreamToMap(before);
    {
        cSyscallPollLocker lock;
        mSceneManager.reset(new cProbeObject(SCENE_MANAGER));
    }
    TickPastRetry();
    QCOMPARE(int(mMap->GetNumberOfInformListItems(cUnitMIDIManager::SCENE_PARAMETER)), 1);
    if (!after.isEmpty())
        StreamToMap(after);
    TickPastRetry();
    QCOMPARE(ScenesAsked(*mSceneManager), asked);
}

// The server's links from the scene manager (header changed, to the
// server and to its scene names; recalled scene; recall asked) are made
// once the scene manager registers.
void tst_StartupLinks::serverLinksFromALateSceneManager()
{
    using CustomController::cConfigManagerTamarind;
    std::unique_ptr<cConfigManagerTamarind> server;
    {
        cSyscallPollLocker lock;
        server.reset(new cConfigManagerTamarind(nullptr, nullptr, mConfiguration));
    }
    Settle();
    TickPastRetry();
    {
        cSyscallPollLocker lock;
        mSceneManager.reset(new cProbeObject(SCENE_MANAGER, 0x10));
    }
    TickPastRetry();
    QList<int> links;
    for (UWORD parameter : {UWORD(PARAMETER_BASE + 4), UWORD(PARAMETER_BASE + 5), UWORD(PARAMETER_BASE + 6)})
        links << int(mSceneManager->GetNumberOfInformListItems(parameter));
    QCOMPARE(links, (QList<int>{2, 1, 1}));
    {
        cSyscallPollLocker lock;
        server.reset();
    }
}

ZRM_TEST_GUILESS_MAIN(tst_StartupLinks)

} // namespace ZRM_TOPIC

#include "tst_startuplinks.moc"
