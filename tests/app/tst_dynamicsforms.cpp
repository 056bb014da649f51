// Runs the dynamics editors' QML tests (the tst_*.qml files of the dynamics
// folder) on the application's own start-up, offline against the
// in-process unit. "dynamicsSupport" gives them a channel's gate,
// compressor and limiter backends (made as the channel backends will make
// theirs), an observer net object on the unit's objects, input names, and
// the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "DynamicsTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "routing/cInputChannelBackend.h"
#include "cParamHub.h"
#include "routing/cZoneChannelBackend.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cLimiterBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cDynamicsFormSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cDynamicsFormSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cDynamicsFormSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Dynamics Form Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Input 0's editors, linked; true once each hub has had its first
    // message from the unit.
    Q_INVOKABLE QObject* gateBackend() { return Input().mGate; }
    Q_INVOKABLE QObject* compressorBackend() { return Input().mCompressor; }
    Q_INVOKABLE QObject* limiterBackend() { return Zone().mLimiters[0]; }
    Q_INVOKABLE bool linked() const { return mPending == 0; }
    Q_INVOKABLE void setInputName(int input, const QString& name)
    {
        if (cInputChannelBackend* backend = mStartup.Manager()->inputChannelBackend(input))
            backend->setName(name);
    }

    void Release()
    {
        ReleaseDynamicsEditors(mInput);
        ReleaseDynamicsEditors(mZone);
        mInputMade = mZoneMade = false;
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    void Await(cParamHub* hub, UWORD method)
    {
        ++mPending;
        // Counted once: the hub's signal also answers requests of the
        // editors' owners (an input waits for its compressor's first value).
        auto counted = std::make_shared<bool>(false);
        connect(hub, &cParamHub::firstMessageReceivedSignal, this, [this, counted] {
            if (!*counted) {
                *counted = true;
                --mPending;
            }
        });
        hub->RequestSignalOnFirstMessage(method);
    }
    sDynamicsEditors& Input()
    {
        if (!mInputMade) {
            mInputMade = true;
            mInput = MakeDynamicsEditors(*mStartup.Manager(), false, 0);
            // Links are made in queue order: the last driver's answer means
            // the hub's links are all made.
            Await(mInput.mGate->GateHub(), 0x1004);
            Await(mInput.mGate->FilterHub(), 0x1000);
            Await(mInput.mGate->SelectHub(), 0x1000);
            Await(mInput.mCompressor->CompressorHub(), 0x1023);
            mInput.mGate->RecreateLinks();
            mInput.mCompressor->RecreateLinks();
        }
        return mInput;
    }
    sDynamicsEditors& Zone()
    {
        if (!mZoneMade) {
            mZoneMade = true;
            mZone = MakeDynamicsEditors(*mStartup.Manager(), true, 0);
            Await(mZone.mLimiters[0]->Hub(), 0x1000);
            mZone.mLimiters[0]->RecreateLinks();
        }
        return mZone;
    }

    cSystemStartup& mStartup;
    sDynamicsEditors mInput;
    sDynamicsEditors mZone;
    bool mInputMade = false;
    bool mZoneMade = false;
    int mPending = 0;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cDynamicsFormTestSetup : public cPageTestSetup
{
public:
    cDynamicsFormTestSetup() { Publish(QStringLiteral("dynamicsSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cDynamicsFormSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(dynamicsforms, cDynamicsFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_dynamicsforms.moc"
