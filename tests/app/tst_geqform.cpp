// Runs the graphic EQ page's QML tests (the tst_*.qml files of the geq
// folder) on the application's own start-up, offline against the
// in-process unit. "geqSupport" gives them zone 1's GEQ form, linked, an
// observer net object on the unit's objects, the graph driver's band words
// and the count of QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cParamHub.h"
#include "cRegistryRouter.h"
#include "processing/cGraphicEQUnit.h"
#include "cSystemBuilder.h"
#include "editors/cGEQFormBackend.h"
#include "routing/cZoneChannelBackend.h"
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

class cGEQFormSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cGEQFormSupport(cSystemStartup& startup) : mStartup(startup) {}
    ~cGEQFormSupport() override { Release(); }

    QObject* observer()
    {
        if (!mObserver) {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("GEQ Form Observer");
            QQmlEngine::setObjectOwnership(mObserver.get(), QQmlEngine::CppOwnership);
        }
        return mObserver.get();
    }
    // Zone 1's form, its links made afresh; linked() is true once its hub
    // has had the unit's answer on its last link.
    Q_INVOKABLE QObject* formBackend()
    {
        cZoneChannelBackend* zone = mStartup.Manager()->zoneChannelBackend(0);
        cGEQFormBackend* form = zone ? zone->geqFormBackend() : nullptr;
        if (form && !mLinking) {
            mLinking = true;
            connect(form->Hub(), &cParamHub::firstMessageReceivedSignal, this, [this] { mLinked = true; });
            form->Hub()->RequestSignalOnFirstMessage(cGEQFormBackend::TYPE_PARAM);
            form->RecreateLinks();
            QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
        }
        return form;
    }
    Q_INVOKABLE bool linked() const { return mLinked; }
    // The graph driver's words of a band as eight-digit upper-case hex.
    Q_INVOKABLE QStringList bandWords(int band) const
    {
        cZoneChannelBackend* zone = mStartup.Manager()->zoneChannelBackend(0);
        if (!zone)
            return {};
        const sGEQBandData d = zone->geqFormBackend()->geqGraphDriver()->GetBandData(band);
        QStringList words;
        for (SLONG w : {d.A0, d.A1, d.A2, d.B1, d.B2})
            words << QStringLiteral("%1").arg(quint32(w), 8, 16, QLatin1Char('0')).toUpper();
        return words;
    }
    // The fader word the unit's graphic EQ object of zone 1 holds for band.
    Q_INVOKABLE int unitFader(int band) const
    {
        cSyscallPollLocker lock;
        cNetObject* object = gRegistryRouter ? gRegistryRouter->FindObjectByName("GEQ, Zone 01") : nullptr;
        auto* unit = dynamic_cast<cGraphicEQUnit*>(object);
        return unit ? unit->GetFader(band) : -1;
    }

    void Release()
    {
        cSyscallPollLocker lock;
        mObserver.reset();
    }

private:
    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    bool mLinking = false;
    bool mLinked = false;
};

class cGEQFormTestSetup : public cPageTestSetup
{
public:
    cGEQFormTestSetup() { Publish(QStringLiteral("geqSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cGEQFormSupport mSupport{Startup()};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(geqform, cGEQFormTestSetup)

} // namespace ZRM_TOPIC

#include "tst_geqform.moc"
