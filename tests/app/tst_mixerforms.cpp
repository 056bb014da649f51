// Runs the QML tests of the automatic mic mixer, ambient compensation and
// crossover pages (the tst_*.qml files of the mixers folder) on the
// application's own start-up, offline against the in-process unit.
// "mixerSupport" gives them an observer net object on the unit's objects,
// what QML cannot reach of the backends, and the count of QML warnings,
// which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "QPainterPathWrapper.h"
#include "Syscall.h"
#include "cSystemBuilder.h"
#include "editors/cXOverGraphBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QVariantList>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

class cMixerFormSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cMixerFormSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cMixerFormSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Mixer Form Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    Q_INVOKABLE void setInputName(int input, const QString& name)
    {
        if (cInputChannelBackend* backend = mStartup.Manager()->inputChannelBackend(input))
            backend->setName(name);
    }
    Q_INVOKABLE bool zoneLinked(int zone) const
    {
        cZoneChannelBackend* backend = mStartup.Manager()->zoneChannelBackend(zone);
        return backend && backend->IsInitialLinkingComplete();
    }
    // The unit's AMM channel table emptied by another client.
    Q_INVOKABLE void clearAMMTable()
    {
        observer();
        mObserver->setParameter(QStringLiteral("Automatic Mic Mixer"), 4162, QByteArray(64, char(254)));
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
    // A way line of the crossover graph as a list of points.
    Q_INVOKABLE QVariantList xoverLine(int way) const
    {
        QVariantList points;
        QPainterPathWrapper* line = mStartup.Manager()->xoverGraphBackend()->Line(way);
        if (!line)
            return points;
        const QPainterPath& path = line->painterPath();
        for (int i = 0; i < path.elementCount(); ++i)
            points << QPointF(path.elementAt(i).x, path.elementAt(i).y);
        return points;
    }

    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
};

class cMixerFormTestSetup : public cPageTestSetup
{
public:
    cMixerFormTestSetup() { Publish(QStringLiteral("mixerSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cMixerFormSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(mixerforms, cMixerFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_mixerforms.moc"
