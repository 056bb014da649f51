// The crosspoint backends and the routing of inputs and zones on the
// offline application against the in-process unit with 16 zones: what the
// crosspoints bind, the inputs' and zones' lists of active crosspoints,
// the stereo refreshes, the crosspoint's group summary, the routing
// pop-ups and their results, and the zone outputs' patching with its
// warning. Observer net objects play another client of "Mixer", "Mix
// Mixer" and "Channel Mapper".
#include "TBNetTestSupport.h"
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cAssignsHub.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "routing/cZoneInputCrossBackend.h"
#include "routing/cZoneZoneCrossBackend.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Switches crosspoints through their drivers, pop-up results or another client, and checks the
// backend's state, the Qt signals and the payloads that subscribed observers receive. Helpers set
// the stereo pairs, the zone count and the routing, and wait until the unit and the system builder
// have settled. The unit keeps these between runs, so the first slot sets them to 16 mono zones,
// mono inputs and cleared routing, and tests that change the structure put it back. A crosspoint's
// parameter is a base plus 64 times the source index plus the zone index: 0x5309 is 0x5000 + 12 *
// 64 + 9.
constexpr int WAIT_MS = 60000;
// Valid zone indexes are 0 to 15 with this count; the tests use zone 20 as one beyond it.
constexpr int ZONES = 16;
// Long enough for a second 20 ms rebuild to have come, were there one.
constexpr int QUIET_MS = 150;

// What a changed-only pop-up reports on OK: param1 (and param2 unless the
// mode takes one parameter) and the new state of every changed item.
void Collect(const cGridSelectionTabsBackend& tabs, QList<int>* params, QList<bool>* states)
{
    // Goes through the tabs in order and the items in order within each, which fixes the order of
    // the reported parameters.
    for (int g = 0; g < tabs.grids()->count(); ++g) {
        cGridSelectionBackend* grid = tabs.grids()->at(g);
        for (int k = 0; k < grid->items()->count(); ++k) {
            cGridSelectionBackendItem* item = grid->items()->at(k);
            // Compared with the state at opening, so an item switched twice counts as unchanged.
            if (item->selected() == item->initialSelected())
                continue;
            *params << item->param1();
            // With two parameters per item, the parameter list is twice as long as the state list;
            // in the single-parameter mode both have the same length.
            if (!tabs.isSingleParamMode())
                *params << item->param2();
            *states << item->selected();
        }
    }
}

// Link commands between a unit object and a hub, as (parameter, remove).
QSet<QPair<int, bool>> HubCommands(const std::vector<sParameterLinkingCommand>& commands, const char* unitObject,
                                   const char* hub)
{
    // A set drops order and duplicates: what counts is which parameters were linked or unlinked,
    // not how often.
    QSet<QPair<int, bool>> found;
    // Both paths have to match in full, and only links with the unit object as source and the hub
    // as destination are taken.
    for (const sParameterLinkingCommand& command : commands)
        if (qstrcmp(command.mSourcePath, unitObject) == 0 && qstrcmp(command.mDestinationPath, hub) == 0)
            found.insert(qMakePair(int(command.mSourceParameter), bool(command.mRemove)));
    return found;
}
} // namespace

// The slots share one unit and its routing, so each test that switches crosspoints or pairs
// channels has to undo that before it ends; several checks expect exact lists or exact counts of
// changes.
class tst_Crosspoints : public QObject
{
    Q_OBJECT
public:
    explicit tst_Crosspoints(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cInputChannelBackend* Input(int i) const { return Manager()->inputChannelBackend(i); }
    cZoneChannelBackend* Zone(int z) const { return Manager()->zoneChannelBackend(z); }
    // Takes the zone first and the input second. The assigns hub's calls further down take the
    // input first.
    cZoneInputCrossBackend* Cross(int zone, int input) const { return Manager()->zoneInputCrossBackend(zone, input); }
    // Takes the receiving zone first and the feeding zone second.
    cZoneZoneCrossBackend* ZoneCross(int to, int from) const { return Manager()->zoneZoneCrossBackend(to, from); }

    // Tests call this after subscribing and before making the change they listen for. A time-out
    // is recorded as a failure but returns only from this helper, so the calling test goes on.
    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }
    // 16 zones, these zone pairs stereo; waits until the zones follow and
    // the unit has recalled the settings it carried across a change of the
    // count.
    void SetZones(std::initializer_list<int> stereo, int zones = ZONES)
    {
        // The list holds pair indexes, not zone indexes: {1} makes zones 2 and 3 a pair.
        const QList<bool> pairs = Pairs(stereo);
        // Has to be taken before the change, because the wait for the carried settings below
        // refers to it.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        Manager()->setZonesConfig(zones, pairs, Ways({}));
        QTRY_COMPARE_WITH_TIMEOUT(Manager()->numberOfZones(), zones, WAIT_MS);
        // Looks at the right half of each of the 32 pairs, zone 2k + 1, so zones beyond the count
        // are awaited too.
        for (int k = 0; k < 32; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(Zone(2 * k + 1)->IsStereoRHS(), pairs.at(k), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Without this, names and levels recalled late could overwrite what the next test sets.
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        WaitForBuilder();
    }
    // These input pairs stereo, the others mono.
    void SetInputPairs(std::initializer_list<int> stereo)
    {
        const QList<bool> pairs = Pairs(stereo);
        Manager()->setInputsStereoConfig(pairs);
        // Entry k covers inputs 2k and 2k + 1; the flag on the right half shows that the change
        // has arrived.
        for (int k = 0; k < 32; ++k)
            QTRY_COMPARE_WITH_TIMEOUT(Input(2 * k + 1)->IsStereoRHS(), pairs.at(k), WAIT_MS);
        WaitForBuilder();
    }
    // Switches a crosspoint from here; the hub sends it on its next tick.
    void SetAssign(int zone, int input, bool on) { Cross(zone, input)->assignSwitchDriver()->setValue(on); }
    void SetZoneAssign(int to, int from, bool on) { ZoneCross(to, from)->assignSwitchDriver()->setValue(on); }
    // Every crosspoint of input 12 and of zone 9 off, and the ones the
    // tests switch.
    void ClearAssigns()
    {
        // Goes up to 63, past the configured count, because a crosspoint of zone 20 is switched
        // too. Those already off are left alone, so clean routing causes no traffic.
        for (int z = 0; z < 64; ++z)
            if (Cross(z, 12)->IsAssigned())
                SetAssign(z, 12, false);
        // These zone numbers, and those in the loop below, are the ones the tests route to. A test
        // that uses another zone has to add it here or clear it itself.
        for (int i = 0; i < 64; ++i)
            for (int z : {3, 4, 5, 9})
                if (Cross(z, i)->IsAssigned())
                    SetAssign(z, i, false);
        for (int s = 0; s < 64; ++s)
            for (int z : {4, 9, 20})
                if (ZoneCross(z, s)->IsAssigned())
                    SetZoneAssign(z, s, false);
        WaitForBuilder();
    }

    // Every crosspoint's assign changes, by sender, while it is connected.
    void WatchAssigns()
    {
        // Counts start from nothing on each call, so a test sees just the changes made since.
        mAssignChanges.clear();
        // Each lambda keeps its own crosspoint as the key, and the connection is stored so that it
        // can be dropped again.
        for (cZoneInputCrossBackend* cross : Manager()->ZoneInputCrossBackends())
            mWatch << connect(cross, &cZoneInputCrossBackend::assignStatusChanged, this,
                              [this, cross] { mAssignChanges[cross]++; });
        for (cZoneZoneCrossBackend* cross : Manager()->ZoneZoneCrossBackends())
            mWatch << connect(cross, &cZoneZoneCrossBackend::assignStatusChanged, this,
                              [this, cross] { mAssignChanges[cross]++; });
    }
    // Drops the connections but keeps the counts, which stay readable until the next WatchAssigns.
    void StopWatching()
    {
        for (const QMetaObject::Connection& c : mWatch)
            disconnect(c);
        mWatch.clear();
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mMixer;
    std::unique_ptr<cPEQObserver> mMixMixer;
    std::unique_ptr<cPEQObserver> mPatches;
    QList<QMetaObject::Connection> mWatch;
    // A crosspoint gets an entry with its first change, so an empty table means that none changed
    // and the table's size is the number of crosspoints that did.
    QHash<QObject*, int> mAssignChanges;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        {
            // The three observers join the net in one hold of the poll lock and leave it the same
            // way at the end.
            cSyscallPollLocker lock;
            mMixer = std::make_unique<cPEQObserver>("XP Mixer Observer");
            mMixMixer = std::make_unique<cPEQObserver>("XP Mix Mixer Observer");
            mPatches = std::make_unique<cPEQObserver>("XP Patch Observer");
        }
        // The unit keeps its structure, routing and patches between runs.
        SetInputPairs({});
        SetZones({});
        // Comes last, once the pairs and the zone count are settled.
        ClearAssigns();
    }
    void cleanupTestCase()
    {
        StopWatching();
        // Lets the builder finish its queued links before the observers they may concern are
        // destroyed.
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            mMixer.reset();
            mMixMixer.reset();
            mPatches.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    // Qt Test calls this after each test function, also after one that returned early on a failed
    // check. Some watching lambdas refer to local variables of the test, so their connections must
    // not stay for the next one.
    void cleanup() { StopWatching(); }

    // ------------------------------------------------------------ binding

    void inputCrosspointBinds()
    {
        // Zone 9 and input 12 give the offset 12 * 64 + 9 = 0x309 in each parameter used below.
        cZoneInputCrossBackend* cross = Cross(9, 12);
        QCOMPARE(cross->Zone(), 9);
        QCOMPARE(cross->Input(), 12);
        QVERIFY(cross->isZoneInputCross() && !cross->isZoneZoneCross() && !cross->isInputChannel());
        // The mixer hub's drivers of "Mixer" 0x2309, 0x4309, 0x5309, 0x6309.
        cParamHub* hub = Manager()->MixerHub();
        // These compare addresses: the hub has to hand out the very driver that the crosspoint
        // holds, not a second one for the same parameter.
        QCOMPARE(hub->BoolDriverForParam(0x4309, false), cross->muteSwitchDriver());
        QCOMPARE(hub->BoolDriverForParam(0x5309, false), cross->assignSwitchDriver());
        QCOMPARE(hub->CCDriverForParam(0x6309, 0, 0xFFFF, false, false), cross->totalGainDriver());
        // With 0x8000 as 0 dB and 256 steps to the dB, the fader runs from 0x4400, -60 dB, to
        // 0x8A00, +10 dB.
        QCOMPARE(hub->GainDriverForParam(0x2309, 0x4400, 0x8A00, true), cross->faderDriver());
        // The crosspoint shows its input's meter and has none of its own.
        QCOMPARE(cross->meterDriver(), Input(12)->meterDriver());

        for (int p : {0x2309, 0x4309})
            mMixer->subscribe(QStringLiteral("Mixer"), p);
        WaitForBuilder();
        // Moved to the top first, so that 0.5 is a change wherever the fader stood before.
        cross->faderDriver()->setValue(1.0f);
        cross->faderDriver()->setValue(0.5f);
        // Half way between 0x4400 and 0x8A00 is 0x6700. The payload is searched for in the whole
        // list, since others may come before it.
        QTRY_VERIFY_WITH_TIMEOUT(mMixer->receivedPayloads(0x2309).contains(Bytes({0x67, 0x00})), WAIT_MS);
        // Off and then on, for the same reason: the switch has to change whatever state it was in.
        cross->muteSwitchDriver()->setValue(false);
        cross->muteSwitchDriver()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(mMixer->receivedPayloads(0x4309).contains(Bytes({0x01})), WAIT_MS);
        cross->muteSwitchDriver()->setValue(false);

        // The total gain is the unit's: it follows the crosspoint's fader
        // once the crosspoint routes.
        SetAssign(9, 12, true);
        // Starts from 0 dB; the step to 0x7000 below is 16 dB down and has to move the total.
        cross->faderDriver()->setValueUWORD(0x8000);
        QTRY_VERIFY_WITH_TIMEOUT(cross->totalGainDriver()->valueUWORD() != 0, WAIT_MS);
        const int total = cross->totalGainDriver()->valueUWORD();
        cross->faderDriver()->setValueUWORD(0x7000);
        QTRY_VERIFY_WITH_TIMEOUT(cross->totalGainDriver()->valueUWORD() != total, WAIT_MS);
        SetAssign(9, 12, false);

        // Names and colours of the input and the zone are relayed.
        QSignalSpy named(cross, &cZoneInputCrossBackend::nameChanged);
        QSignalSpy zoneNamed(cross, &cZoneInputCrossBackend::zoneNameChanged);
        QSignalSpy coloured(cross, &cZoneInputCrossBackend::colourChanged);
        QSignalSpy zoneColoured(cross, &cZoneInputCrossBackend::zoneColourChanged);
        // The unit keeps names between runs, so the one not in use is picked; setting the present
        // name again would be no change to wait for. The colours below are chosen the same way.
        const QString inputName = Input(12)->name() == QLatin1String("Lectern") ? "Pulpit" : "Lectern";
        const QString zoneName = Zone(9)->name() == QLatin1String("Bar") ? "Patio" : "Bar";
        Input(12)->setName(inputName);
        Zone(9)->setName(zoneName);
        Input(12)->setColourIndex(UBYTE(Input(12)->colourIndex() == 3 ? 4 : 3));
        Zone(9)->setColourIndex(UBYTE(Zone(9)->colourIndex() == 5 ? 6 : 5));
        QTRY_COMPARE_WITH_TIMEOUT(cross->name(), inputName, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(cross->zoneName(), zoneName, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(named.count() >= 1 && zoneNamed.count() >= 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(coloured.count() >= 1 && zoneColoured.count() >= 1, WAIT_MS);
        QCOMPARE(cross->colour(), Input(12)->colour());
        QCOMPARE(cross->zoneColour(), Zone(9)->colour());
    }

    void zoneCrosspointBinds()
    {
        cZoneZoneCrossBackend* cross = ZoneCross(9, 12);
        QCOMPARE(cross->ZoneTo(), 9);
        QCOMPARE(cross->ZoneFrom(), 12);
        QVERIFY(cross->isZoneZoneCross() && !cross->isZoneInputCross());
        cParamHub* hub = Manager()->MixMixerHub();
        // The same numbers as for the input crosspoint, but on the other hub, with the feeding
        // zone in the place of the input: 12 * 64 + 9.
        QCOMPARE(hub->BoolDriverForParam(0x4309, false), cross->muteSwitchDriver());
        QCOMPARE(hub->BoolDriverForParam(0x5309, false), cross->assignSwitchDriver());
        QCOMPARE(hub->GainDriverForParam(0x2309, 0x4400, 0x8A00, true), cross->faderDriver());
        // The meter is that of the feeding zone.
        QCOMPARE(cross->meterDriver(), Zone(12)->meterDriver());

        for (int p : {0x2309, 0x4309, 0x5309})
            mMixMixer->subscribe(QStringLiteral("Mix Mixer"), p);
        WaitForBuilder();
        cross->faderDriver()->setValue(1.0f);
        cross->faderDriver()->setValue(0.5f);
        QTRY_VERIFY_WITH_TIMEOUT(mMixMixer->receivedPayloads(0x2309).contains(Bytes({0x67, 0x00})), WAIT_MS);
        cross->muteSwitchDriver()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(mMixMixer->receivedPayloads(0x4309).contains(Bytes({0x01})), WAIT_MS);
        cross->muteSwitchDriver()->setValue(false);
        cross->assignSwitchDriver()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(mMixMixer->receivedPayloads(0x5309).contains(Bytes({0x01})), WAIT_MS);
        cross->assignSwitchDriver()->setValue(false);
        // Looks at the last payload only, because an off may also have been received before the
        // switch went on.
        QTRY_VERIFY_WITH_TIMEOUT(mMixMixer->receivedPayloads(0x5309).endsWith(Bytes({0x00})), WAIT_MS);

        // The source zone's name and colour are relayed.
        QSignalSpy named(cross, &cZoneZoneCrossBackend::nameChanged);
        QSignalSpy coloured(cross, &cZoneZoneCrossBackend::colourChanged);
        // Picks whichever name is not in use, so that the setting is a real change.
        const QString name = Zone(12)->name() == QLatin1String("Lobby") ? "Atrium" : "Lobby";
        Zone(12)->setName(name);
        Zone(12)->setColourIndex(UBYTE(Zone(12)->colourIndex() == 1 ? 2 : 1));
        QTRY_COMPARE_WITH_TIMEOUT(cross->name(), name, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(named.count() >= 1 && coloured.count() >= 1, WAIT_MS);
        QCOMPARE(cross->colour(), Zone(12)->colour());
    }

    // ------------------------------------------------------- active lists

    void activeListsFollowTheOnSwitch()
    {
        cZoneInputCrossBackend* cross = Cross(9, 12);
        mMixer->subscribe(QStringLiteral("Mixer"), 0x5309);
        WaitForBuilder();
        // Relies on cleared routing; were the crosspoint already on, the steps below would prove
        // nothing.
        QVERIFY(!Input(12)->activeCrosspoints().contains(cross));
        // An input's result list names zones only, one number for each item, so {9} is zone index
        // 9.
        Input(12)->gridItemsChanged(0, {9}, {true});
        QTRY_VERIFY_WITH_TIMEOUT(mMixer->receivedPayloads(0x5309).contains(Bytes({0x01})), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Input(12)->activeCrosspoints().contains(cross), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(9)->allActiveCrosspoints().contains(cross), WAIT_MS);

        // Another client switches it off: gone from both, one change each.
        QTest::qWait(QUIET_MS);
        // Set up after the quiet wait, so that signals from switching on are not counted with
        // those from switching off.
        QSignalSpy inputChanged(Input(12), &cInputChannelBackend::activeCrosspointsChanged);
        QSignalSpy zoneChanged(Zone(9), &cZoneChannelBackend::allActiveCrosspointsChanged);
        mMixer->setUBYTE(QStringLiteral("Mixer"), 0x5309, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Input(12)->activeCrosspoints().contains(cross), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Zone(9)->allActiveCrosspoints().contains(cross), WAIT_MS);
        // The count is read only after a second rebuild would have had time to come.
        QTest::qWait(QUIET_MS);
        QCOMPARE(inputChanged.count(), 1);
        QCOMPARE(zoneChanged.count(), 1);
    }

    void zoneCountGatesTheInputsList()
    {
        cZoneInputCrossBackend* cross = Cross(20, 12);
        // Zone 20 lies above the count of 16: the crosspoint can be switched on, but the input
        // must not list it.
        SetAssign(20, 12, true);
        // A missing entry proves something only once a rebuild has had time to run.
        QTest::qWait(QUIET_MS);
        QVERIFY(!Input(12)->activeCrosspoints().contains(cross));
        // A zone at or above the count lists its input crosspoints only.
        SetZoneAssign(20, 5, true);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(20)->allActiveCrosspoints().contains(cross), WAIT_MS);
        QVERIFY(!Zone(20)->allActiveCrosspoints().contains(ZoneCross(20, 5)));

        // With 24 zones, index 20 is within the count, so both crosspoints appear without being
        // switched again.
        SetZones({}, 24);
        QTRY_VERIFY_WITH_TIMEOUT(Input(12)->activeCrosspoints().contains(cross), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(20)->allActiveCrosspoints().contains(ZoneCross(20, 5)), WAIT_MS);
        SetZones({});
        QTRY_VERIFY_WITH_TIMEOUT(!Input(12)->activeCrosspoints().contains(cross), WAIT_MS);
        // Cleared explicitly because the assigns stay on when the zone count drops.
        SetAssign(20, 12, false);
        SetZoneAssign(20, 5, false);
    }

    void rightZoneOfAPairAddsNothing()
    {
        SetZones({1});
        // The right half is switched first, so by the time the left half's crosspoint is listed
        // the right half's has had its chance too.
        SetAssign(3, 12, true);
        SetAssign(2, 12, true);
        QTRY_VERIFY_WITH_TIMEOUT(Input(12)->activeCrosspoints().contains(Cross(2, 12)), WAIT_MS);
        QVERIFY(!Input(12)->activeCrosspoints().contains(Cross(3, 12)));
        SetAssign(3, 12, false);
        SetAssign(2, 12, false);
        SetZones({});
    }

    void burstGivesOneRebuild()
    {
        QTest::qWait(QUIET_MS);
        // The quiet wait before this lets earlier rebuilds finish, so that the count starts clean.
        QSignalSpy changed(Input(12), &cInputChannelBackend::activeCrosspointsChanged);
        // Ten switches at once, as a scene recall brings them.
        Input(12)->gridItemsChanged(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, QVector<bool>(10, true).toList());
        // Still zero right after the call: the switches only ask for a rebuild, which comes later
        // and covers the ten together.
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, WAIT_MS);
        QTest::qWait(QUIET_MS);
        QCOMPARE(changed.count(), 1);
        // One rebuild has to contain the ten crosspoints, not just the first that was switched.
        QCOMPARE(Input(12)->activeCrosspoints().size(), 10);
        Input(12)->gridItemsChanged(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, QVector<bool>(10, false).toList());
        QTRY_VERIFY_WITH_TIMEOUT(Input(12)->activeCrosspoints().isEmpty(), WAIT_MS);
        WaitForBuilder();
        ClearAssigns();
    }

    // ------------------------------------------------------------ stereo

    void unpairingZonesRefreshesTheirCrosspoints()
    {
        // Pair index 1 is zones 2 and 3, which the change further down separates again.
        SetZones({1});
        // Changes of the left and right flags are counted for each crosspoint, so both a missing
        // and a doubled signal show.
        QHash<QObject*, int> lhs;
        QHash<QObject*, int> rhs;
        for (cZoneInputCrossBackend* cross : Manager()->ZoneInputCrossBackends()) {
            mWatch << connect(cross, &cZoneInputCrossBackend::isStereoLHSChanged, this, [&lhs, cross] { lhs[cross]++; });
            mWatch << connect(cross, &cZoneInputCrossBackend::isStereoRHSChanged, this, [&rhs, cross] { rhs[cross]++; });
        }
        for (cZoneZoneCrossBackend* cross : Manager()->ZoneZoneCrossBackends()) {
            mWatch << connect(cross, &cZoneZoneCrossBackend::isStereoLHSChanged, this, [&lhs, cross] { lhs[cross]++; });
            mWatch << connect(cross, &cZoneZoneCrossBackend::isStereoRHSChanged, this, [&rhs, cross] { rhs[cross]++; });
        }
        // The dispatch lock is held from zone 2's change (before any
        // crosspoint of zones 2 and 3 hears of it) until the manager has
        // told every zone, so the builder takes nothing off its queue
        // meanwhile.
        std::vector<sParameterLinkingCommand> before;
        std::vector<sParameterLinkingCommand> after;
        bool locked = false;
        mWatch << connect(Zone(2), &cZoneChannelBackend::isStereoLHSChanged, this, [&] {
            // The lock is taken once only: not while it is held, nor after the second snapshot has
            // been made.
            if (locked || !after.empty())
                return;
            SyscallMessagesPollLock();
            locked = true;
            before = gSystemBuilder->GetQueuedCommands();
        });
        mWatch << connect(Manager(), &cSystemManager::zoneStereosChanged, this, [&] {
            if (!locked)
                return;
            // The second snapshot is made before the lock is released, while the builder can still
            // take nothing away.
            after = gSystemBuilder->GetQueuedCommands();
            locked = false;
            SyscallMessagesPollUnLock();
        });
        Manager()->setZonesConfig(ZONES, Pairs({}), Ways({}));
        QTRY_VERIFY_WITH_TIMEOUT(!Zone(3)->IsStereoRHS(), WAIT_MS);
        // Releases the lock if the manager's signal did not come while it was held; otherwise
        // message dispatch would stay blocked.
        if (locked) {
            locked = false;
            SyscallMessagesPollUnLock();
        }
        StopWatching();
        // Also protects the next step, which starts at the old size and needs the second snapshot
        // to be the longer one.
        QVERIFY(after.size() > before.size());
        // The commands the change queued: the queue only grew at its tail.
        const std::vector<sParameterLinkingCommand> added(after.begin() + long(before.size()), after.end());
        // Keeps only the parameters within a range, since the same two objects may have other
        // links that the change also touches.
        auto inCrosspointRange = [](const QSet<QPair<int, bool>>& commands, int from, int to) {
            QSet<QPair<int, bool>> kept;
            for (const auto& c : commands)
                if (c.first >= from && c.first <= to)
                    kept.insert(c);
            return kept;
        };
        // The first range reaches past the three blocks expected below and takes in the total
        // gains at 0x6000; the second is another 4096 parameters, 64 * 64. None of these extra
        // ones are expected, so relinking one would fail the comparison.
        const QSet<QPair<int, bool>> mixer =
            inCrosspointRange(HubCommands(added, "Mixer", "SM Mixer Hub"), 0x2000, 0x6FFF) +
            inCrosspointRange(HubCommands(added, "Mixer", "SM Mixer Hub"), 0x82A0, 0x929F);
        const QSet<QPair<int, bool>> mixMixer =
            inCrosspointRange(HubCommands(added, "Mix Mixer", "SM Mix Mixer Hub"), 0x2000, 0x5FFF);
        QSet<QPair<int, bool>> expectedMixer;
        QSet<QPair<int, bool>> expectedMixMixer;
        // Each link is expected twice, once removed and once made again.
        for (int remove = 0; remove < 2; ++remove) {
            // The three blocks of the faders, the mutes and the assigns.
            for (int base : {0x2000, 0x4000, 0x5000}) {
                // For zone 3 and input 12, for example, the fader is 0x2000 + 12 * 64 + 3 =
                // 0x2303. That gives 64 * 3 * 2 = 384 mixer commands.
                for (int other = 0; other < 64; ++other) {
                    // Every input crosspoint of zone 3.
                    expectedMixer.insert(qMakePair(base + other * 64 + 3, bool(remove)));
                    // Zone crosspoints into 3, from 3 and from 2.
                    expectedMixMixer.insert(qMakePair(base + other * 64 + 3, bool(remove)));
                    // The three groups overlap where zones 2 and 3 feed zone 3; the set holds
                    // those once, which leaves 190 parameters for each base.
                    expectedMixMixer.insert(qMakePair(base + 3 * 64 + other, bool(remove)));
                    expectedMixMixer.insert(qMakePair(base + 2 * 64 + other, bool(remove)));
                }
            }
        }
        QCOMPARE(mixer, expectedMixer);
        // Full equality also says what must not be relinked, such as the crosspoint from zone 5
        // into zone 2.
        QCOMPARE(mixMixer, expectedMixMixer);

        // Zone 3 loses its right flag and zone 2 its left one, so each crosspoint has to signal
        // the flag that changed, once, and not the other.
        for (int i = 0; i < 64; ++i) {
            QCOMPARE(rhs.value(Cross(3, i)), 1);
            QCOMPARE(lhs.value(Cross(3, i)), 0);
            QCOMPARE(lhs.value(Cross(2, i)), 1);
            QCOMPARE(rhs.value(Cross(2, i)), 0);
        }
        // Starts at 4 to keep clear of crosspoints between zones 2 and 3 themselves, where both
        // ends change.
        for (int other = 4; other < 64; ++other) {
            QCOMPARE(rhs.value(ZoneCross(3, other)), 1);
            QCOMPARE(rhs.value(ZoneCross(other, 3)), 1);
            QCOMPARE(lhs.value(ZoneCross(other, 2)), 1);
            QCOMPARE(rhs.value(ZoneCross(other, 2)), 0);
            QCOMPARE(lhs.value(ZoneCross(2, other)), 1);
            QCOMPARE(rhs.value(ZoneCross(2, other)), 0);
        }
        // Crosspoints of other zones hear nothing.
        QCOMPARE(lhs.value(Cross(5, 0)) + rhs.value(Cross(5, 0)), 0);
        QCOMPARE(lhs.value(ZoneCross(5, 6)) + rhs.value(ZoneCross(5, 6)), 0);
        WaitForBuilder();
    }

    void pairingInputsDropsTheRightHalfsCrosspoints()
    {
        // Inputs 10 and 11 are still mono here, so both crosspoints are listed before pair index 5
        // joins them.
        SetAssign(5, 10, true);
        SetAssign(5, 11, true);
        QTRY_VERIFY_WITH_TIMEOUT(Zone(5)->allActiveCrosspoints().contains(Cross(5, 11)), WAIT_MS);
        QVERIFY(Zone(5)->allActiveCrosspoints().contains(Cross(5, 10)));
        SetInputPairs({5});
        QTRY_VERIFY_WITH_TIMEOUT(!Zone(5)->allActiveCrosspoints().contains(Cross(5, 11)), WAIT_MS);
        // Checked after the right half has gone, so the same rebuild has to have kept the left
        // half.
        QVERIFY(Zone(5)->allActiveCrosspoints().contains(Cross(5, 10)));
        QVERIFY(Cross(0, 11)->InputStereoRHS());
        QVERIFY(Cross(0, 10)->InputStereoLHS());
        // The left half's crosspoint takes the right input's meter as its second one.
        QCOMPARE(Cross(0, 10)->rhsMeterDriver(), Input(11)->meterDriver());
        SetInputPairs({});
        // Comes back without being switched: pairing hid the crosspoint from the list but left its
        // assign on.
        QTRY_VERIFY_WITH_TIMEOUT(Zone(5)->allActiveCrosspoints().contains(Cross(5, 11)), WAIT_MS);
        ClearAssigns();
    }

    // --------------------------------------------------- group summary

    void crosspointGroupSummary()
    {
        cAssignsHub* assigns = Manager()->AssignsHub();
        // Group index g is named G(g + 1), so the text below can be traced back to the indexes.
        // Only index 0 is muted.
        for (int g = 0; g < 9; ++g) {
            cGroupBackend* group = Manager()->groupBackend(g);
            group->setName(QStringLiteral("G%1").arg(g + 1));
            group->muteSwitchDriver()->setValue(g == 0);
            QTRY_COMPARE_WITH_TIMEOUT(group->name(), QStringLiteral("G%1").arg(g + 1), WAIT_MS);
        }
        // With 256 steps to the dB around 0x8000, these are 0.0 dB, +2.5 dB (0x280 is 640) and -10
        // dB.
        Manager()->groupBackend(3)->faderDriver()->setValueUWORD(0x8000);
        Manager()->groupBackend(6)->faderDriver()->setValueUWORD(0x8280);
        Manager()->groupBackend(8)->faderDriver()->setValueUWORD(0x7600);
        QVector<bool> groups(32, false);
        for (int g : {0, 3, 6, 8})
            groups[g] = true;
        // The input comes first here, so this is input 12 into zone 9, the same crosspoint as
        // Cross(9, 12).
        assigns->setCrosspointToGroups(12, 9, groups);
        // Three groups are spelled out in index order and the fourth, G9, is only counted. A muted
        // group shows MUTED in place of its level.
        QTRY_COMPARE_WITH_TIMEOUT(
            Cross(9, 12)->groupGainSummary(),
            QStringLiteral("Control Groups Assigned to XP:  G1: MUTED; G4: 0.0 dB; G7: +2.5 dB (+1 others...)"),
            WAIT_MS);
        WaitForBuilder();
        // Updates still under way from the setting up must not be counted by the spies below.
        QTest::qWait(QUIET_MS);

        // A membership change reaches that crosspoint only.
        QSignalSpy mine(Cross(9, 12), &cZoneInputCrossBackend::groupGainSummaryChanged);
        QSignalSpy sameZone(Cross(9, 13), &cZoneInputCrossBackend::groupGainSummaryChanged);
        QSignalSpy sameInput(Cross(10, 12), &cZoneInputCrossBackend::groupGainSummaryChanged);
        // Takes out G9, the group that was only counted, so the note about others has to go.
        assigns->setCrosspointToGroup(12, 9, 8, false);
        QTRY_VERIFY_WITH_TIMEOUT(mine.count() >= 1, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Cross(9, 12)->groupGainSummary(),
                                  QStringLiteral("Control Groups Assigned to XP:  G1: MUTED; G4: 0.0 dB; G7: +2.5 dB"),
                                  WAIT_MS);
        // One neighbour shares the zone and the other shares the input, so a refresh of a whole
        // row or column would show here.
        QCOMPARE(sameZone.count(), 0);
        QCOMPARE(sameInput.count(), 0);
        // With no groups left the summary is an empty string, without its heading.
        assigns->setCrosspointToGroups(12, 9, QVector<bool>(32, false));
        QTRY_COMPARE_WITH_TIMEOUT(Cross(9, 12)->groupGainSummary(), QString(), WAIT_MS);
        // Unmutes G1, the one group that was muted; the names and fader levels stay as set.
        Manager()->groupBackend(0)->muteSwitchDriver()->setValue(false);
    }

    // ------------------------------------------------------ routing pop-ups

    void inputsRoutingPopUp()
    {
        // Pair index 0 makes zones 0 and 1 one item, shown as 1/2.
        SetZones({0});
        SetAssign(4, 12, true);
        std::unique_ptr<cGridSelectionTabsBackend> popup(Input(12)->createMixRoutingGridSelection());
        QVERIFY(popup);
        QCOMPARE(popup->title(), QStringLiteral("Zones using ") + Input(12)->numberedName());
        // Each item is a zone, so one parameter is enough and the result list holds zone indexes
        // only.
        QCOMPARE(popup->mode(), cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY_SINGLE_PARAM);
        QCOMPARE(popup->resultObject(), static_cast<QObject*>(Input(12)));
        QCOMPARE(popup->grids()->count(), 1);
        cGridSelectionBackend* grid = popup->grids()->at(0);
        QCOMPARE(grid->title(), QStringLiteral("Zones"));
        QCOMPARE(grid->items()->count(), ZONES);
        QCOMPARE(grid->items()->at(0)->text(), QStringLiteral("1/2: ") + Zone(0)->name());
        // The right half keeps a hidden, empty item, so item positions still equal zone indexes
        // and the count stays 16.
        QVERIFY(!grid->items()->at(1)->visible());
        QCOMPARE(grid->items()->at(1)->text(), QString());
        QCOMPARE(grid->items()->at(4)->text(), QStringLiteral("5: ") + Zone(4)->name());
        // Selected from the start because the crosspoint was switched on before the pop-up was
        // made.
        QVERIFY(grid->items()->at(4)->selected());
        QVERIFY(!grid->items()->at(0)->selected());

        grid->items()->at(0)->setSelected(true);
        grid->items()->at(4)->setSelected(false);
        QList<int> params;
        QList<bool> states;
        Collect(*popup, &params, &states);
        // One item was switched on and one off; the other 14 are unchanged and left out.
        QCOMPARE(params, QList<int>({0, 4}));
        QCOMPARE(states, QList<bool>({true, false}));
        Input(12)->gridItemsChanged(popup->gridType(), params, states);
        // Checked without waiting: the crosspoints' state changes within the call itself.
        QVERIFY(Cross(0, 12)->IsAssigned());
        QVERIFY(!Cross(4, 12)->IsAssigned());
        // Empty lists change nothing.
        WatchAssigns();
        Input(12)->gridItemsChanged(0, {}, {});
        QVERIFY(mAssignChanges.isEmpty());
        StopWatching();
        WaitForBuilder();
        // Clears the one crosspoint that the pop-up's result left on.
        SetAssign(0, 12, false);
        SetZones({});
    }

    void zonesMixRoutingPopUp()
    {
        SetInputPairs({5});
        SetZones({1});
        std::unique_ptr<cGridSelectionTabsBackend> popup(Zone(4)->createMixRoutingGridSelection());
        QVERIFY(popup);
        QCOMPARE(popup->title(), QStringLiteral("Channels routed to ") + Zone(4)->numberedName());
        // The grid type tells which tabs the pop-up has: 0 for inputs, 1 for zones, 2 for both.
        QCOMPARE(popup->gridType(), 2);
        QCOMPARE(popup->mode(), cGridSelectionTabsBackend::GRID_SELECTION_CHANGED_ONLY);
        QCOMPARE(popup->grids()->count(), 2);
        cGridSelectionBackend* inputs = popup->grids()->at(0);
        cGridSelectionBackend* zones = popup->grids()->at(1);
        QCOMPARE(inputs->title(), QStringLiteral("Inputs"));
        QCOMPARE(zones->title(), QStringLiteral("Zones"));
        QCOMPARE(inputs->items()->count(), 64);
        QCOMPARE(zones->items()->count(), ZONES);
        QCOMPARE(inputs->items()->at(10)->text(), QStringLiteral("11/12: ") + Input(10)->name());
        QCOMPARE(inputs->items()->at(9)->text(), QStringLiteral("10: ") + Input(9)->name());
        QVERIFY(!inputs->items()->at(11)->visible());
        QCOMPARE(inputs->items()->at(11)->text(), QString());
        QCOMPARE(inputs->items()->at(11)->param1(), 11);
        // The second parameter gives the kind of source, 1 for a zone and 0 for an input, so one
        // result list can mix the two tabs.
        QCOMPARE(zones->items()->at(4)->param2(), 1);
        // The zone finds itself among the zones.
        QCOMPARE(zones->items()->at(4)->text(), QStringLiteral("5: ") + Zone(4)->name());
        QCOMPARE(zones->items()->at(2)->text(), QStringLiteral("3/4: ") + Zone(2)->name());
        QCOMPARE(popup->grids()->count(), 2);
        std::unique_ptr<cGridSelectionTabsBackend> inputsOnly(Zone(4)->createRoutingGridSelection());
        QCOMPARE(inputsOnly->title(), QStringLiteral("Inputs routed to ") + Zone(4)->numberedName());
        QCOMPARE(inputsOnly->grids()->count(), 1);
        QCOMPARE(inputsOnly->gridType(), 0);
        std::unique_ptr<cGridSelectionTabsBackend> zonesOnly(Zone(4)->createZoneZoneRoutingGridSelection());
        QCOMPARE(zonesOnly->title(), QStringLiteral("Zones routed to ") + Zone(4)->numberedName());
        QCOMPARE(zonesOnly->grids()->at(0)->items()->count(), ZONES);
        QCOMPARE(zonesOnly->gridType(), 1);

        // 0x5084 is 0x5000 + 2 * 64 + 4, zone 2 into zone 4. 0x51C4 below is 0x5000 + 7 * 64 + 4,
        // input 7 into zone 4.
        mMixMixer->subscribe(QStringLiteral("Mix Mixer"), 0x5084);
        mMixer->subscribe(QStringLiteral("Mixer"), 0x51C4);
        WaitForBuilder();
        // Two pairs and two states: {2, 1} is zone index 2 and {7, 0} is input index 7.
        Zone(4)->gridItemsChanged(2, {2, 1, 7, 0}, {true, true});
        QTRY_VERIFY_WITH_TIMEOUT(mMixMixer->receivedPayloads(0x5084).contains(Bytes({0x01})), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(mMixer->receivedPayloads(0x51C4).contains(Bytes({0x01})), WAIT_MS);
        QVERIFY(ZoneCross(4, 2)->IsAssigned());
        QVERIFY(Cross(4, 7)->IsAssigned());
        QTRY_VERIFY_WITH_TIMEOUT(Zone(4)->allActiveCrosspoints().contains(ZoneCross(4, 2)), WAIT_MS);
        // Input crosspoints come first.
        QCOMPARE(Zone(4)->allActiveCrosspoints().first(), static_cast<QObject*>(Cross(4, 7)));

        // Right halves named in the result are skipped, whatever the grid.
        WatchAssigns();
        // Zone 3 and input 11 are right halves and are passed over; only input 7 is acted on,
        // which makes one change in all.
        Zone(4)->gridItemsChanged(0, {3, 1, 11, 0, 7, 0}, {true, true, false});
        QVERIFY(!Cross(4, 7)->IsAssigned());
        QCOMPARE(mAssignChanges.size(), 1);
        StopWatching();
        WaitForBuilder();
        ClearAssigns();
        SetZones({});
        SetInputPairs({});
    }

    // --------------------------------------------------------- zone outputs

    void zoneOutputPatch()
    {
        cChannelMapperManager* patches = Manager()->ChannelMapperManager();
        const int local = cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT;
        // Zone 3 (index 2) feeds nothing to begin with.
        for (int d = 0; d < 12; ++d)
            if (patches->GetSourceForPatch(local, UWORD(d)) == Source(ZONE_SOURCE, 2))
                QVERIFY(patches->SetSourceForPatch(local, UWORD(d), Source(NO_SOURCE, 0)));
        // Gives the output a known owner, zone index 4, so that taking it over below is a real
        // change.
        QVERIFY(patches->SetSourceForPatch(local, 4, Source(ZONE_SOURCE, 4)));
        mPatches->subscribe(QStringLiteral("Channel Mapper"), 4100);
        WaitForBuilder();
        QTRY_COMPARE_WITH_TIMEOUT(Zone(2)->zoneOutputTargets().value(0), QStringLiteral("Unassigned"), WAIT_MS);

        // The second number of the pair is the output, counted from zero, so 4 is shown as "Local
        // Output 5".
        Zone(2)->gridItemsChanged(3, {4, 4}, {true});
        // The emptiness test has to come first, since last() needs an entry. The three bytes at
        // offset 12 describe the source, and the last of them is the zone index, 2.
        QTRY_VERIFY_WITH_TIMEOUT(!mPatches->receivedPayloads(4100).isEmpty() &&
                                     mPatches->receivedPayloads(4100).last().mid(12, 3) == Bytes({9, 0, 2}),
                                 WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Zone(2)->zoneOutputTargets().value(0), QStringLiteral("Local Output 5"), WAIT_MS);
        Zone(2)->gridItemsChanged(3, {4, 4}, {false});
        // Switching off leaves the output with no source; it does not give it back to zone index
        // 4, which had it before.
        QTRY_VERIFY_WITH_TIMEOUT(mPatches->receivedPayloads(4100).last().mid(12, 3) == Bytes({1, 0, 0}), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(Zone(2)->zoneOutputTargets().value(0), QStringLiteral("Unassigned"), WAIT_MS);

        // Refused: an output the zone lacks, a destination that would wrap,
        // and a short list.
        const int sent = mPatches->receivedPayloads(4100).size();
        Zone(2)->gridItemsChanged(4, {4, 6}, {true});
        // 65542 cut to 16 bits is 6, so a missing range check would patch output index 6; the
        // check below looks at that output.
        Zone(2)->gridItemsChanged(3, {4, 65536 + 6}, {true});
        Zone(2)->gridItemsChanged(3, {4}, {true});
        QVERIFY(!(patches->GetSourceForPatch(local, 6) == Source(ZONE_SOURCE, 2)));
        QVERIFY(!(patches->GetSourceForPatch(local, 4) == Source(ZONE_SOURCE, 2)));
        // Gives a wrongly sent patch a chance to arrive before the payloads are counted again.
        WaitForBuilder();
        QCOMPARE(mPatches->receivedPayloads(4100).size(), sent);
        // Hands the output back to zone index 4, as it was at the start of the test.
        QVERIFY(patches->SetSourceForPatch(local, 4, Source(ZONE_SOURCE, 4)));
    }

    void zoneOutputWarning_data()
    {
        // In each pair the second number is the output index. The rows with 13 first expect an
        // output in use, 22 an unavailable one, 31 both, and 4 neither.
        QTest::addColumn<QList<int>>("params");
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<QString>("warning");
        const QString head = QStringLiteral("\nWARNING!\n\n");
        const QString tail = QStringLiteral("\n\nApply changes anyway?");
        QTest::newRow("one taken") << QList<int>{13, 4} << QList<bool>{true}
                                   << head + "This will remove existing assignments!\n\nZone 5 currently assigned to "
                                             "Local Output 5\n" + tail;
        // Only the first three outputs are written out; the other two are summed up as "2 more".
        QTest::newRow("five taken")
            << QList<int>{13, 4, 13, 5, 13, 6, 13, 7, 13, 8} << QList<bool>{true, true, true, true, true}
            << head + "This will remove existing assignments!\n\nZone 5 currently assigned to Local Output 5\nZone 6 "
                      "currently assigned to Local Output 6\nZone 7 currently assigned to Local Output 7\n(... 2 "
                      "more)\n" + tail;
        QTest::newRow("absent only") << QList<int>{22, 9} << QList<bool>{true}
                                     << head + "Channels unavailable:\n\nLocal Output 10\n" + tail;
        QTest::newRow("absent and taken")
            << QList<int>{31, 4} << QList<bool>{true}
            << head + "This will remove existing assignments!\n\nZone 5 currently assigned to Local Output 5\n\n"
                      "Channels unavailable:\n\nLocal Output 5\n" + tail;
        // Switching off takes nothing from another zone, so it needs no warning even for outputs
        // that are in use or unavailable.
        QTest::newRow("only off") << QList<int>{13, 4, 22, 9} << QList<bool>{false, false} << QString();
        QTest::newRow("free and present") << QList<int>{4, 9} << QList<bool>{true} << QString();
        // One number is no pair, so there is nothing to ask about and the text stays empty.
        QTest::newRow("short list") << QList<int>{13} << QList<bool>{true} << QString();
    }
    void zoneOutputWarning()
    {
        QFETCH(QList<int>, params);
        QFETCH(QList<bool>, states);
        QFETCH(QString, warning);
        cChannelMapperManager* patches = Manager()->ChannelMapperManager();
        // Output indexes 4 to 8 are given to the zones of the same index, which the expected texts
        // rely on: output 4 belongs to "Zone 5". Patches that are already right are not sent
        // again.
        for (int d = 4; d < 9; ++d)
            if (!(patches->GetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, UWORD(d)) ==
                  Source(ZONE_SOURCE, d)))
                QVERIFY(patches->SetSourceForPatch(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, UWORD(d),
                                                   Source(ZONE_SOURCE, d)));
        // Asked of zone index 2, which holds none of those outputs. An empty text means that no
        // confirmation is needed.
        QCOMPARE(Zone(2)->shouldConfirmGridItemsChanged(0, params, states), warning);
    }

    // --------------------------------------------------- bad lists from QML

    void badListsChangeNothing_data()
    {
        // Chooses who gets the list: zone 9, which takes pairs, or input 12, which takes single
        // zone indexes.
        QTest::addColumn<bool>("zone");
        QTest::addColumn<int>("gridType");
        QTest::addColumn<QList<int>>("params");
        QTest::addColumn<QList<bool>>("states");
        // 64 is the first index past the end and -1 lies below the start, so both ends of the
        // range are tried.
        QTest::newRow("input: zone 64") << false << 0 << QList<int>{64} << QList<bool>{true};
        QTest::newRow("input: zone -1") << false << 0 << QList<int>{-1} << QList<bool>{true};
        QTest::newRow("zone: input 70") << true << 2 << QList<int>{70, 0} << QList<bool>{true};
        QTest::newRow("zone: zone 64") << true << 1 << QList<int>{64, 1} << QList<bool>{true};
        // A parameter without its kind cannot be told to be an input or a zone, so it must not be
        // acted on.
        QTest::newRow("zone: half a pair") << true << 2 << QList<int>{5} << QList<bool>{true};
    }
    void badListsChangeNothing()
    {
        QFETCH(bool, zone);
        QFETCH(int, gridType);
        QFETCH(QList<int>, params);
        QFETCH(QList<bool>, states);
        // Watches the crosspoints of both mixers, so a change to a wrong one would be noticed as
        // well.
        WatchAssigns();
        if (zone)
            Zone(9)->gridItemsChanged(gridType, params, states);
        else
            Input(12)->gridItemsChanged(gridType, params, states);
        // Read straight after the call, because a switch made from here signals within the call.
        QVERIFY(mAssignChanges.isEmpty());
        StopWatching();
    }

    void inputWalksTheShorterList()
    {
        WatchAssigns();
        // One zone but two states: the second state has no zone to go with it and must be ignored,
        // while the first still counts.
        Input(12)->gridItemsChanged(0, {3}, {true, true});
        QCOMPARE(mAssignChanges.size(), 1);
        // The one change has to be that of zone 3, the only zone named.
        QVERIFY(mAssignChanges.contains(Cross(3, 12)));
        StopWatching();
        WaitForBuilder();
        ClearAssigns();
    }
};

// Hands over to RunOnStartup, which is given this test class and returns the exit code.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_Crosspoints>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_crosspoints.moc"
