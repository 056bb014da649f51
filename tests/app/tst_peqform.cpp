// Runs the PEQ editor's QML tests (the tst_*.qml files of the peq folder)
// on the application's own start-up, offline against the in-process unit.
// "peqSupport" gives them a channel's PEQ interface (made as the input
// backends will make theirs), an observer net object on the unit's
// objects, and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cParamHub.h"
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

class cPEQFormSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cPEQFormSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cPEQFormSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>();
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Input (0-based) PEQ interface, made once.
    Q_INVOKABLE QObject* inputInterface(int input)
    {
        if (!mInterface) {
            mInterface = MakePEQInterface(*mStartup.Manager(), cPEQBandDriverInterface::PEQ_LOCATION_INPUT, input, -1,
                                          false);
            // The hub's links are queued in parameter order: the answer on
            // the last one (band 8's width range) means all are made.
            connect(mInterface->Hub(), &cParamHub::firstMessageReceivedSignal, this, [this] { mLinked = true; });
            mInterface->Hub()->RequestSignalOnFirstMessage(4157);
            {
                cSyscallPollLocker lock;
                mInterface->CreateAssignments();
            }
            // Kept here, as a channel backend keeps its own: never the
            // script engine's to collect.
            QQmlEngine::setObjectOwnership(mInterface, QQmlEngine::CppOwnership);
        }
        return mInterface;
    }
    Q_INVOKABLE bool interfaceLinked() const { return mLinked; }

    void Release()
    {
        cSyscallPollLocker lock;
        // An input backend's own interface stays with its backend.
        if (mInterface && !mInterface->parent())
            delete mInterface;
        mInterface = nullptr;
        mObserver.reset();
    }

private:
    cSystemStartup& mStartup;
    cPEQBandDriverInterface* mInterface = nullptr;
    bool mLinked = false;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cPEQFormTestSetup : public cPageTestSetup
{
public:
    cPEQFormTestSetup() { Publish(QStringLiteral("peqSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cPEQFormSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(peqform, cPEQFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_peqform.moc"
