// Runs the QML tests of the I/O patch page, its grid view and pop-up and
// the direct outputs page (the tst_*.qml files of the iopages folder) on
// the application's own start-up, offline against the in-process unit.
// "ioSupport" gives them an observer net object on the unit's objects, the
// channel mapper's mirror and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "routing/cInputChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cIOPagesSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cIOPagesSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cIOPagesSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("IO Pages Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    Q_INVOKABLE bool inputLinked(int input) const
    {
        cInputChannelBackend* backend = mStartup.Manager()->inputChannelBackend(input);
        return backend && backend->IsInitialLinkingComplete();
    }
    // What feeds a destination in the manager's mirror, as [type, number].
    Q_INVOKABLE QList<int> sourceFor(int patchType, int index) const
    {
        const sAudioSource s = Mapper()->GetSourceForPatch(patchType, UWORD(index));
        return {int(s.mSourceType), int(s.mSourceNumber)};
    }
    Q_INVOKABLE bool patch(int patchType, int index, int sourceType, int sourceNumber)
    {
        sAudioSource s;
        s.mSourceType = ULONG(sourceType);
        s.mSourceNumber = UWORD(sourceNumber);
        return Mapper()->SetSourceForPatch(patchType, UWORD(index), s);
    }
    // The bytes of the latest payload the observer got for param.
    Q_INVOKABLE QList<int> lastPayload(int param) const
    {
        QList<int> bytes;
        if (!mObserver)
            return bytes;
        const QList<QByteArray> payloads = mObserver->receivedPayloads(param);
        if (!payloads.isEmpty())
            for (char c : payloads.last())
                bytes << int(quint8(c));
        return bytes;
    }
    // A mouse move over the item's window while the left button is held,
    // carrying these modifiers. The test library's own moves carry none,
    // and every input event sets the application's modifier state, so a
    // move of theirs would let go of a held Shift.
    Q_INVOKABLE void moveMouse(QObject* item, qreal x, qreal y, int modifiers)
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        QQuickWindow* window = quickItem ? quickItem->window() : nullptr;
        if (!window)
            return;
        const QPointF scene = quickItem->mapToScene(QPointF(x, y));
        QMouseEvent event(QEvent::MouseMove, scene, scene, window->mapToGlobal(scene.toPoint()), Qt::NoButton,
                          Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        QGuiApplication::sendEvent(window, &event);
    }
    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cChannelMapperManager* Mapper() const { return mStartup.Manager()->ChannelMapperManager(); }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cIOPagesTestSetup : public cPageTestSetup
{
public:
    cIOPagesTestSetup() { Publish(QStringLiteral("ioSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cIOPagesSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(iopages, cIOPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_iopages.moc"
