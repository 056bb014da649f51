// The zone backends on the offline application against the in-process
// unit with eight zones: what their controls send and receive, pairing,
// the links a zone queues and their order, the late links to the zone's
// intermediates, the crossover and the zone's outputs, and the group
// summary. An observer net object plays
// another client of the unit's objects.
//
// The manager links every zone in the background once the connection has
// completed; what must happen to a zone whose links were not made yet is
// done at the end of the backends' construction, before that.
#include "TBNetTestSupport.h"
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "LinkQueueSupport.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "editors/cAmbientCompensatorBackend.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cSystemBuilder.h"
#include "editors/cCompressorBackend.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cGroupBackend.h"
#include "routing/cSourceSelectorBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;
constexpr int ZONES = 8;

ULONG RequestedLinks()
{
    cSyscallPollLocker lock;
    return gSystemBuilder ? gSystemBuilder->GetNumberOfRequestedLinks() : 0;
}

// Queued links between "Mixer" and the mixer hub for a zone's fader, mute
// and 32 memberships. The caller holds the dispatch lock.
int QueuedMixerLinks(int zone)
{
    QSet<int> params;
    for (int g = 0; g < cZoneChannelBackend::GROUPS; ++g)
        params << cZoneChannelBackend::GROUP_MEMBER_BASE + zone * cZoneChannelBackend::GROUPS + g;
    params << cZoneChannelBackend::FADER_BASE + zone << cZoneChannelBackend::MUTE_BASE + zone;
    int count = 0;
    for (const sParameterLinkingCommand& command : gSystemBuilder->GetQueuedCommands())
        if (qstrcmp(command.mSourcePath, "Mixer") == 0 && qstrcmp(command.mDestinationPath, "SM Mixer Hub") == 0
            && params.contains(command.mSourceParameter) && !command.mRemove)
            ++count;
    return count;
}

} // namespace

class tst_ZoneChannels : public QObject
{
    Q_OBJECT
public:
    explicit tst_ZoneChannels(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cZoneChannelBackend* Zone(int z) const { return Manager()->zoneChannelBackend(z); }

    // Connects offline; onBuilt runs once the backends exist, before the
    // connection completes (and before any background linking).
    void Connect(const std::function<void()>& onBuilt)
    {
        ConnectOffline(*Manager(), [this] { return Zone(63) != nullptr; }, onBuilt);
    }
    void Disconnect() { DisconnectOffline(*Manager()); }
    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }
    // Eight zones, these zone pairs stereo, these ways; waits until the
    // zones follow.
    void SetZones(std::initializer_list<int> stereo, std::initializer_list<std::pair<int, int>> ways)
    {
        const QList<bool> pairs = Pairs(stereo);
        const QList<int> allWays = Ways(ways);
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(ZONES, pairs, allWays);
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == ZONES, WAIT_MS);
        for (int z = 0; z < ZONES; ++z) {
            QTRY_COMPARE_WITH_TIMEOUT(Zone(z)->NumberOfXOverWays(), allWays.at(z), WAIT_MS);
            QTRY_COMPARE_WITH_TIMEOUT((z % 2) ? Zone(z)->IsStereoRHS() : Zone(z)->IsStereoLHS(), pairs.at(z / 2),
                                      WAIT_MS);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        WaitForBuilder();
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;

    // What the construction hook saw.
    bool mAwaitedAfterShow = false;
    bool mCompleteAfterShow = true;
    ULONG mLinksOfShow = 0;
    ULONG mLinksOfSecondShow = 1;
    bool mCompensatorMadeOnce = false;
    bool mInactiveCompleteAtOnce = false;
    bool mInactiveAwaited = true;
    int mRefreshedUnlinked = -1;
    bool mPendingRightWasPending = false;
    bool mPendingRightComplete = false;
    std::unique_ptr<QSignalSpy> mCompressorFirstValue;
    // The builder's queue once the 64 zones were built, and what showing
    // zone 6 added to it.
    QStringList mLinksAfterBuild;
    QStringList mLinksOfShowing;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        // The unit keeps its mix structure between runs.
        Connect([] {});
        SetZones({2}, {});
        Disconnect();
        // The zones are added to the model in one insertion, still inside
        // the manager's build and its hold of the dispatch lock.
        const QMetaObject::Connection built =
            connect(Manager()->zoneChannelBackends(), &QAbstractItemModel::rowsInserted, this, [this] {
                cSyscallPollLocker lock;
                mLinksAfterBuild = QueuedLinks();
            });
        Connect([this] {
            // Unpairing a right half before its links started refreshes
            // nothing.
            {
                cSyscallPollLocker lock;
                const int before = QueuedMixerLinks(5);
                Zone(5)->SetActiveStatusAndXOvers(true, 0, false);
                mRefreshedUnlinked = QueuedMixerLinks(5) - before;
                Zone(5)->SetActiveStatusAndXOvers(true, 0, true);
            }
            cZoneChannelBackend* zone = Zone(6);
            mCompressorFirstValue =
                std::make_unique<QSignalSpy>(zone->compressorBackend(), &cCompressorBackend::initialLinksCompleted);
            cSyscallPollLocker lock;
            const ULONG before = RequestedLinks();
            const size_t queued = gSystemBuilder->GetQueuedCommands().size();
            zone->becameVisible(true);
            mLinksOfShow = RequestedLinks() - before;
            mLinksOfShowing = QueuedLinks(queued);
            cParamHub* compensatorHub = zone->ambientCompensatorBackend()->Hub();
            mAwaitedAfterShow = Manager()->ZoneLinkAwaited() == zone;
            mCompleteAfterShow = zone->IsInitialLinkingComplete();
            const ULONG again = RequestedLinks();
            zone->becameVisible(true);
            mLinksOfSecondShow = RequestedLinks() - again;
            mCompensatorMadeOnce = compensatorHub && zone->ambientCompensatorBackend()->Hub() == compensatorHub;

            // A pending zone that becomes a right half is complete then.
            Zone(7)->becameVisible(false);
            mPendingRightWasPending = !Zone(7)->IsInitialLinkingComplete();
            Zone(7)->SetActiveStatusAndXOvers(true, 0, true);
            mPendingRightComplete = Zone(7)->IsInitialLinkingComplete();
            Zone(7)->SetActiveStatusAndXOvers(true, 0, false);

            // Zone 21 is beyond the eight.
            Zone(20)->becameVisible(true);
            mInactiveCompleteAtOnce = Zone(20)->IsInitialLinkingComplete();
            mInactiveAwaited = Manager()->ZoneLinkAwaited() == Zone(20);
        });
        disconnect(built);
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Zone Test Observer");
        }
    }
    void cleanupTestCase()
    {
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Disconnect();
    }

    // ------------------------------------------------------------- links

    void shownZoneKeepsTheWindowBusyUntilItsCompressorAnswers()
    {
        QVERIFY(mAwaitedAfterShow);
        QVERIFY(!mCompleteAfterShow);
        QVERIFY(mLinksOfShow > 0);
        QCOMPARE(mLinksOfSecondShow, ULONG(0));
        // The first showing made the compensator's hub; the second kept it.
        QVERIFY(mCompensatorMadeOnce);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(6)->IsInitialLinkingComplete(), WAIT_MS);
        QCOMPARE(mCompressorFirstValue->count(), 1);
        QVERIFY(Manager()->ZoneLinkAwaited() == nullptr);
        QVERIFY(!Manager()->isBusy());
        QVERIFY(Zone(6)->InsertHub()->IsTargeted());

        QVERIFY(mInactiveCompleteAtOnce);
        QVERIFY(!mInactiveAwaited);
        QCOMPARE(mRefreshedUnlinked, 0);
        QVERIFY(mPendingRightWasPending);
        QVERIFY(mPendingRightComplete);
    }

    // The links a zone queues, in order. Built, zone 3: the mixer hub's
    // gain, mute, total gain and balance, its source selector's links and
    // the priority ducker's two inputs; its meters link only while shown,
    // and the hubs not targeted yet (names and colours, crossover, insert)
    // and the drivers another part of the build made first (the group
    // memberships, made by the assigns hub) add none.
    // Shown, zone 7: the noise compensator, then the intermediates in the
    // order of CreateIntermediateLinks, the insert hub last.
    void zoneLinksInOrder()
    {
        const int zone = 2;
        const auto at = [](int base, int offset) { return QString::number(base + offset, 16); };
        QStringList built;
        for (int base : {0x7100, 0x7180, 0x71C0, 0x7200})
            built << QStringLiteral("Mixer 0x%1 > SM Mixer Hub 0x%1 sync both").arg(at(base, zone));
        // The selector: its list, the two fade times and the current source,
        // then per place its on-level, name and colour.
        QList<int> selector{0x1000, 0x103D, 0x103E, 0x1040};
        for (int k = 0; k < 20; ++k)
            selector << 0x1001 + k << 0x1015 + k << 0x1029 + k;
        for (int parameter : selector)
            built << QStringLiteral("Source Select Controller 03 0x%1 > SM Source Select Ctlr 03 0x%1 sync both")
                         .arg(at(parameter, 0));
        for (int base : {0x10C0, 0x1100})
            built << QStringLiteral("Multi Priority Ducker 0x%1 > SM Priority Ducker Hub 0x%1 sync both")
                         .arg(at(base, zone));
        const int first = mLinksAfterBuild.indexOf(built.first());
        QVERIFY2(first >= 0, "zone 3 made no mixer links");
        QCOMPARE(mLinksAfterBuild.mid(first, built.size()), built);
        for (const QString& link : mLinksAfterBuild)
            QVERIFY2(!link.contains(QLatin1String("> SM Zone Meter")), qPrintable(link));
        // Zone 4's links follow at once.
        QCOMPARE(mLinksAfterBuild.value(first + built.size()),
                 QStringLiteral("Mixer 0x%1 > SM Mixer Hub 0x%1 sync both").arg(at(0x7100, zone + 1)));

        // Shown: the objects linked, each run of links to one object once.
        QStringList objects;
        for (const QString& link : mLinksOfShowing) {
            const QString object = link.section(QStringLiteral(" > "), 1).section(QStringLiteral(" 0x"), 0, 0);
            if (objects.isEmpty() || objects.last() != object)
                objects << object;
        }
        QCOMPARE(objects, (QStringList{"SM Ambient Comp Hub 7", "SM PEQ HUB ZN 07", "SM Zone Delay Bypass 07",
                                       "SM Zone Delay Value 07", "SM Comp Intermediate Z 7",
                                       "SM CompSCSelect Inter Hub Zone 7", "SM Zone Limiter Inter Hub 7",
                                       "SM XOver Levels 07", "SM GEQ Hub Zone 07", "SM PEQ HUB ZN SEC 07",
                                       "SM GEQ Graph Driver 07", "SM Insert Intermediate Zone 7"}));
    }

    void unpairingRefreshesTheZonesMixerLinks()
    {
        Zone(5)->becameVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(5)->AreLinksMade(), WAIT_MS);
        WaitForBuilder();
        int before = 0;
        int after = 0;
        {
            cSyscallPollLocker lock;
            before = QueuedMixerLinks(5);
            Zone(5)->SetActiveStatusAndXOvers(true, 0, false);
            after = QueuedMixerLinks(5);
            Zone(5)->SetActiveStatusAndXOvers(true, 0, true);
        }
        QCOMPARE(after - before, 34);
        WaitForBuilder();
    }

    // ---------------------------------------------------------- controls

    void mixerControls()
    {
        cZoneChannelBackend* zone = Zone(6);
        for (int p : {0x7106, 0x7186, 0x7206})
            mObserver->subscribe(QStringLiteral("Mixer"), p);
        WaitForBuilder();
        // The unit keeps its values between runs: move away first.
        zone->faderDriver()->setValue(0.5f);
        zone->faderDriver()->setValue(1.0f);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(0x7106).contains(Bytes({0x8A, 0x00})), WAIT_MS);
        zone->muteSwitchDriver()->setValue(false);
        zone->muteSwitchDriver()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(0x7186).contains(Bytes({0x01})), WAIT_MS);
        zone->balanceDriver()->setValueUWORD(36);
        zone->balanceDriver()->setValueUWORD(37);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(0x7206).contains(Bytes({0x00, 0x25})), WAIT_MS);

        // Another client's fader moves ours and is not sent back.
        const int sent = mObserver->receivedPayloads(0x7106).size();
        mObserver->setUWORD(QStringLiteral("Mixer"), 0x7106, 0x7800);
        QTRY_COMPARE_WITH_TIMEOUT(zone->faderDriver()->valueUWORD(), 0x7800, WAIT_MS);
        WaitForBuilder();
        QCOMPARE(mObserver->receivedPayloads(0x7106).size(), sent);
        zone->muteSwitchDriver()->setValue(false);

        // The total gain shows what the unit works out (0x71C6): it follows
        // the fader.
        QTRY_VERIFY_WITH_TIMEOUT(zone->totalGainDriver()->valueUWORD() != 0, WAIT_MS);
        const int total = zone->totalGainDriver()->valueUWORD();
        zone->faderDriver()->setValueUWORD(0x7000);
        QTRY_VERIFY_WITH_TIMEOUT(zone->totalGainDriver()->valueUWORD() != total, WAIT_MS);
    }

    void nameAndPairs_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("numbered");
        QTest::addColumn<bool>("hasRight");
        QTest::newRow("mono 7") << 6 << "7: Foyer" << false;
        QTest::newRow("left of 5/6") << 4 << "5/6: Hall" << true;
        QTest::newRow("right of 5/6") << 5 << "6: Stage" << false;
    }
    void nameAndPairs()
    {
        QFETCH(int, zone);
        QFETCH(QString, numbered);
        QFETCH(bool, hasRight);
        mObserver->subscribe(QStringLiteral("Zone Channel Name Colour Manager"), 4102);
        WaitForBuilder();
        const QStringList names = {"", "", "", "", "Hall", "Stage", "Foyer"};
        cZoneChannelBackend* backend = Zone(zone);
        // The unit keeps its names between runs: another one first.
        backend->setName(QStringLiteral("Other"));
        QTRY_COMPARE_WITH_TIMEOUT(backend->name(), QStringLiteral("Other"), WAIT_MS);
        QSignalSpy named(backend, &cZoneChannelBackend::nameChanged);
        backend->setName(names.at(zone));
        QTRY_COMPARE_WITH_TIMEOUT(backend->name(), names.at(zone), WAIT_MS);
        QVERIFY(named.count() >= 1);
        if (zone == 6)
            QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedPayloads(4102).size() > 0
                                         && mObserver->receivedPayloads(4102).last().startsWith("Foyer"),
                                     WAIT_MS);
        QCOMPARE(backend->numberedName(), numbered);
        QCOMPARE(backend->stereoRHSBackend(), hasRight ? Zone(zone + 1) : nullptr);
        QCOMPARE(backend->rhsMeterDriver(), hasRight ? Zone(zone + 1)->meterPostFaderDriver() : nullptr);
        QCOMPARE(backend->meterDriver(), backend->meterPostFaderDriver());
        QVERIFY(backend->sourceSelector());
        QCOMPARE(QByteArray(backend->sourceSelector()->GetName()),
                 QStringLiteral("SM Source Select Ctlr %1").arg(zone + 1, 2, 10, QLatin1Char('0')).toLatin1());
        QCOMPARE(backend->meterPostGEQDriver()->netObjectName(),
                 QStringLiteral("SM Zone Meter PostGeq %1").arg(zone + 1, 2, 10, QLatin1Char('0')));
    }

    // ----------------------------------------------------- crossover

    void crossoverWaysOfAPair()
    {
        SetZones({1, 2}, {});
        cZoneChannelBackend* zone = Zone(2);
        // The zone's view shows from here on.
        zone->becameVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(zone->IsInitialLinkingComplete(), WAIT_MS);
        QSignalSpy ways(zone, &cZoneChannelBackend::xOversChanged);
        QSignalSpy delays(zone, &cZoneChannelBackend::xoverDelaysAndLimitersChanged);
        zone->setXOversConfig(3);
        QTRY_COMPARE_WITH_TIMEOUT(zone->NumberOfXOverWays(), 3, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Zone(3)->NumberOfXOverWays(), 3, WAIT_MS);
        QCOMPARE(ways.count(), 1);
        QVERIFY(delays.count() >= 1);
        QCOMPARE(zone->zoneOutputs(), QStringList({"Full Range", "Low", "Mid", "High"}));
        QVERIFY(zone->XOverHub()->IsTargeted());
        cQtSignalSlotContinuousControllerDriver* values[] = {zone->xover0DelayValueDriver(),
                                                            zone->xover1DelayValueDriver(),
                                                            zone->xover2DelayValueDriver()};
        for (int w = 0; w < 3; ++w) {
            QVERIFY(values[w]);
            QCOMPARE(values[w]->netObjectName(), QStringLiteral("SMDelay, XOver 03 Way %1").arg(w + 1, 2, 10, QLatin1Char('0')));
        }
        QVERIFY(zone->xover2DelayBypassDriver());
        QVERIFY(!zone->xover3DelayValueDriver());
        QVERIFY(!zone->xover3DelayBypassDriver());
        // The right half has none.
        QVERIFY(!Zone(3)->xover0DelayValueDriver());
        WaitForBuilder();
        // The way delays reach the unit.
        mObserver->subscribe(QStringLiteral("Delay, XOver 03 Way 02 - Intermediate"), 0x1000);
        WaitForBuilder();
        const int delay = values[1]->networkValue() == 100 ? 200 : 100;
        values[1]->SetNetworkValue(delay);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(0x1000).contains(delay), WAIT_MS);
    }

    void slopes()
    {
        cZoneChannelBackend* zone = Zone(2);
        QCOMPARE(zone->NumberOfXOverWays(), 3);
        mObserver->subscribe(QStringLiteral("XOver 03 - Intermediate"), 4107);
        WaitForBuilder();
        QSignalSpy lower(zone, &cZoneChannelBackend::xover0LowerSlopeChanged);
        zone->setXOver0LowerSlope(2);
        zone->setXOver0LowerSlope(3);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(4107).contains(7), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(zone->xover0LowerSlope(), 3, WAIT_MS);
        QVERIFY(lower.count() >= 1);
        // A type outside the family reads outside 0-5.
        mObserver->setUBYTE(QStringLiteral("XOver 03 - Intermediate"), 4108, 8);
        QTRY_COMPARE_WITH_TIMEOUT(zone->xover0HigherSlope(), -2, WAIT_MS);
        // The third point is there with three ways too.
        zone->setXOver2LowerSlope(1);
        QTRY_COMPARE_WITH_TIMEOUT(zone->xover2LowerSlope(), 1, WAIT_MS);
        // Out of range: refused.
        zone->setXOver1HigherSlope(6);
        zone->setXOverNLowerSlope(3, 0);
    }

    void detailsCoalesce()
    {
        cZoneChannelBackend* zone = Zone(2);
        WaitForBuilder();
        QTest::qWait(50);
        QSignalSpy details(zone, &cZoneChannelBackend::xoverDetailsChanged);
        // Changes arriving on the drivers within one burst.
        for (int i = 0; i < 5; ++i) {
            zone->xoverFreq0Driver()->setValueFromHub(UWORD(20000 + i));
            zone->xoverFreq1Driver()->setValueFromHub(UWORD(30000 + i));
        }
        QCOMPARE(details.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(details.count(), 1, WAIT_MS);
        QTest::qWait(60);
        QCOMPARE(details.count(), 1);
    }

    void waysOfARightHalfAndRemovedWays()
    {
        cZoneChannelBackend* zone = Zone(2);
        QPointer<QObject> old = zone->xover0DelayValueDriver();
        QVERIFY(old);
        QSignalSpy delays(zone, &cZoneChannelBackend::xoverDelaysAndLimitersChanged);
        // Replaced way drivers go later, not at once (QML may hold them),
        // and QML hears of the change.
        {
            cSyscallPollLocker lock;
            zone->setXOverDrivers();
        }
        QCOMPARE(delays.count(), 1);
        QVERIFY(old);
        zone->setXOversConfig(0);
        QTRY_COMPARE_WITH_TIMEOUT(zone->NumberOfXOverWays(), 0, WAIT_MS);
        QVERIFY(!zone->xover0DelayValueDriver());
        QVERIFY(!zone->xover0DelayBypassDriver());
        QTRY_VERIFY_WITH_TIMEOUT(!old, WAIT_MS);
        QCOMPARE(zone->zoneOutputs(), QStringList({"Output"}));
        // Refused: nothing changes.
        zone->setXOversConfig(5);
        QTest::qWait(50);
        QCOMPARE(zone->NumberOfXOverWays(), 0);
        WaitForBuilder();
        SetZones({2}, {});
    }

    // ----------------------------------------------------- outputs

    void outputTargets()
    {
        cChannelMapperManager* patches = Manager()->ChannelMapperManager();
        const sAudioSource zone6 = Source(ZONE_SOURCE, 6);
        const sAudioSource none = Source(NO_SOURCE, 0);
        // The unit keeps its patches between runs (and has defaults):
        // nothing fed by zones 6 and 7 to start with.
        const int kinds[][2] = {{4, 12}, {5, 4}, {6, 128}, {7, 128}, {8, 256}};
        for (const auto& kind : kinds)
            for (int d = 0; d < kind[1]; ++d) {
                const sAudioSource current = patches->GetSourceForPatch(kind[0], UWORD(d));
                if (current == zone6 || current == Source(ZONE_SOURCE, 5))
                    QVERIFY(patches->SetSourceForPatch(kind[0], UWORD(d), none));
            }
        QTRY_COMPARE_WITH_TIMEOUT(Zone(6)->stripOutputs(), QStringList{"Unassigned"}, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Zone(5)->stripOutputs(), QStringList{"Unassigned"}, WAIT_MS);
        QSignalSpy changed(Zone(6), &cZoneChannelBackend::outputChangedSignal);
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 0, zone6));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 1, zone6));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 4, zone6));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_IMX6, 2, Source(ZONE_SOURCE, 5)));
        QTRY_COMPARE_WITH_TIMEOUT(Zone(6)->zoneOutputTargets(),
                                  QStringList{"Local Output 1, Local Output 2... (3 Total)"}, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, WAIT_MS);
        QCOMPARE(Zone(6)->stripOutputs(), QStringList{"Local Output 1..."});
        // Two fed: no single polarity to offer.
        QCOMPARE(Zone(6)->zoneOutputPolarityDrivers(), QList<QObject*>{nullptr});
        // i.MX6 channel 3 shows on the strip only; a right half's patch
        // change reaches its left.
        QSignalSpy left(Zone(4), &cZoneChannelBackend::outputChangedSignal);
        QTRY_COMPARE_WITH_TIMEOUT(Zone(5)->zoneOutputTargets(), QStringList{"Unassigned"}, WAIT_MS);
        QCOMPARE(Zone(5)->stripOutputs().size(), 1);
        QVERIFY(Zone(5)->stripOutputs().at(0) != QStringLiteral("Unassigned"));
        QCOMPARE(Zone(4)->stripOutputs().size(), 2);
        QCOMPARE(Zone(4)->stripOutputs().at(1), Zone(5)->stripOutputs().at(0));
        Zone(5)->OutputChangedNotification();
        QCOMPARE(left.count(), 1);

        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 1, none));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 4, none));
        QTRY_COMPARE_WITH_TIMEOUT(Zone(6)->zoneOutputTargets(), QStringList{"Local Output 1"}, WAIT_MS);
        QCOMPARE(Zone(6)->zoneOutputPolarityDrivers(),
                 QList<QObject*>{Manager()->OutputPolarityDriver(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 0)});
        QVERIFY(Zone(6)->zoneOutputPolarityDrivers().at(0));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 0, none));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_IMX6, 2, none));
        QTRY_COMPARE_WITH_TIMEOUT(Zone(6)->zoneOutputTargets(), QStringList{"Unassigned"}, WAIT_MS);
        QCOMPARE(Zone(6)->stripOutputs(), QStringList{"Unassigned"});
    }

    void outputPopUp()
    {
        SetZones({}, {{1, 2}});
        cChannelMapperManager* patches = Manager()->ChannelMapperManager();
        // Local 1 fed by zone 2's whole output, local 2 by a way of zone 11
        // (beyond the eight), local 3 by zone 7.
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 0, Source(ZONE_SOURCE, 1)));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 1,
                                           Source(XOVER_WAY_SOURCE, 10 * 256)));
        QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2,
                                           Source(XOVER_WAY_SOURCE, 1 * 256 + 0)));
        QTRY_COMPARE_WITH_TIMEOUT(patches->GetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 2),
                                  Source(XOVER_WAY_SOURCE, 256), WAIT_MS);
        std::unique_ptr<cGridSelectionTabsBackend> popup(Zone(1)->createZoneOutputRoutingGridSelection(1));
        QVERIFY(popup);
        QCOMPARE(popup->gridType(), 4);
        QCOMPARE(popup->grids()->count(), 3);
        cGridSelectionBackend* local = popup->grids()->at(0);
        QCOMPARE(local->items()->count(), 12);
        QCOMPARE(local->columns(), 4);
        QCOMPARE(popup->grids()->at(1)->columns(), 16);
        const bool present0 = Manager()->ChannelStatusBackend()->OutputChannelPresent(4, 0);
        const QString bang = present0 ? QString() : QStringLiteral("!");
        // The zone's own other output is elsewhere; a way of a zone beyond
        // the count is not; the way the pop-up is for is selected.
        QCOMPARE(local->items()->at(0)->text(), QStringLiteral("1*") + bang);
        QCOMPARE(local->items()->at(0)->param1(), 4 + 9 + (present0 ? 0 : 18));
        QVERIFY(local->items()->at(1)->text().startsWith(QStringLiteral("2")));
        QVERIFY(!local->items()->at(1)->text().contains(QLatin1Char('*')));
        QVERIFY(local->items()->at(2)->selected());
        // Tandem outputs the unit lacks end in "!".
        cGridSelectionBackend* tandem = popup->grids()->at(1);
        for (int d = 0; d < 128; ++d) {
            if (!Manager()->ChannelStatusBackend()->OutputChannelPresent(6, d)) {
                QVERIFY(tandem->items()->at(d)->text().endsWith(QLatin1Char('!')));
                QCOMPARE(tandem->items()->at(d)->param1(), 6 + 18);
                break;
            }
        }
        QVERIFY(!Zone(1)->createZoneOutputRoutingGridSelection(3));
        for (int d = 0; d < 3; ++d)
            QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, UWORD(d), Source(NO_SOURCE, 0)));
        SetZones({2}, {});
    }

    // ------------------------------------------------------ group summary

    void groupSummary()
    {
        cZoneChannelBackend* zone = Zone(6);
        for (int g = 0; g < 4; ++g) {
            Manager()->groupBackend(g)->setName(QStringLiteral("G%1").arg(g));
            QTRY_COMPARE_WITH_TIMEOUT(Manager()->groupBackend(g)->name(), QStringLiteral("G%1").arg(g), WAIT_MS);
        }
        // Memberships as another client sets them.
        for (int g = 0; g < cZoneChannelBackend::GROUPS; ++g)
            mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7AA0 + 6 * 32 + g, 0);
        QTRY_COMPARE_WITH_TIMEOUT(zone->groupGainSummary(), QString(), WAIT_MS);
        Manager()->groupBackend(0)->muteSwitchDriver()->setValue(false);
        Manager()->groupBackend(0)->faderDriver()->setValueUWORD(0x8A00);
        Manager()->groupBackend(3)->muteSwitchDriver()->setValue(true);
        QSignalSpy changed(zone, &cZoneChannelBackend::groupGainSummaryChanged);
        mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7AA0 + 6 * 32 + 3, 1);
        mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7AA0 + 6 * 32 + 0, 1);
        QTRY_COMPARE_WITH_TIMEOUT(zone->groupGainSummary(),
                                  QStringLiteral("Control Groups Assigned:\n\nG3: MUTED\nG0: +10.0 dB"), WAIT_MS);
        QVERIFY(changed.count() >= 2);
        Manager()->groupBackend(0)->muteSwitchDriver()->setValue(true);
        QTRY_COMPARE_WITH_TIMEOUT(zone->groupGainSummary(),
                                  QStringLiteral("Control Groups Assigned:\n\nG0: MUTED\nG3: MUTED"), WAIT_MS);
        for (int g : {0, 3})
            mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7AA0 + 6 * 32 + g, 0);
        QTRY_COMPARE_WITH_TIMEOUT(zone->groupGainSummary(), QString(), WAIT_MS);
        Manager()->groupBackend(0)->muteSwitchDriver()->setValue(false);
        Manager()->groupBackend(3)->muteSwitchDriver()->setValue(false);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_ZoneChannels>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_zonechannels.moc"
