// The assigns hub and the channel-presence backend on the offline
// application against the in-process unit. An observer net object plays
// another client of "Mixer".
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "expansion/cLariatStatusBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cRegistryRouter.h"
#include "routing/cAssignsHub.h"
#include "routing/cChannelStatusBackend.h"
#include "routing/cGroupBackend.h"
#include "shell/cChannelMapperDiscovery.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;

// Returns how many listeners the named object informs of param, or -1 while the registry or the
// object does not exist yet. Because -1 fails tests such as ">= 1", callers can poll this during
// start-up without a separate check. The poll lock is held for the look-up and the count together,
// so the object found is still the one asked.
int InformListItems(const char* objectName, UWORD param)
{
    cSyscallPollLocker lock;
    cNetObject* object = gRegistryRouter ? gRegistryRouter->FindObjectByName(objectName) : nullptr;
    return object ? object->GetNumberOfInformListItems(param) : -1;
}

// Builds the 32-byte payload of a group-flags parameter, one byte per group: Flags({9}) has byte 9
// set to 1 and the other 31 at 0, Flags({}) means no group. The indices must lie in 0 to 31.
QByteArray Flags(std::initializer_list<int> set)
{
    QByteArray bytes(32, '\0');
    for (int g : set)
        bytes[g] = 1;
    return bytes;
}

// Hands a message straight to the hub's entry point, without the unit or a link in between, so a
// test can choose methods and payload lengths that "Mixer" would not send. The message is sized
// from the payload, which is how a 31-byte or 33-byte one comes about.
void Deliver(cAssignsHub* hub, UWORD method, const QByteArray& payload)
{
    cTBNetMessage message(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    message.mMethod = method;
    // No connection and no source: the message belongs to no real sender that could be answered.
    message.mConnectionId = INVALID_CONNECTION;
    message.mSource = INVALID_HANDLE;
    message.mDestination = hub->GetHandle();
    hub->EntrypointMessage(message);
}
} // namespace

// The tests share one manager, one hub and one observer, and Qt Test runs them in the order they
// are declared. What a test changes is therefore still there for the next, which is why many of
// them clear flags first or put old values back at the end.
class tst_RoutingHubs : public QObject
{
    Q_OBJECT
public:
    explicit tst_RoutingHubs(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // Needs a manager; initTestCase checks for one before the first use.
    cAssignsHub* Hub() const { return Manager()->AssignsHub(); }
    cSystemStartup& mStartup;
    // Plays the other client. It is a net object, so it is created and destroyed under the poll
    // lock.
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    // Goes offline and waits first for the connection, then for the end of the busy phase, before
    // it touches the hub. If a check fails here, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Hub());
        QVERIFY(Manager()->ChannelStatusBackend());
        cSyscallPollLocker lock;
        mObserver = std::make_unique<cPEQObserver>("Routing Test Observer");
        // The flags of crosspoint (7, 2): the range starts at 0x82A0 with 64 parameters per first
        // index, so 0x82A0 + 7 * 64 + 2 = 0x8462.
        mObserver->subscribe(QStringLiteral("Mixer"), 0x8462);
        // The fader of the group with index 2, which groupFaderReachesUnit moves.
        mObserver->subscribe(QStringLiteral("Mixer"), 0x7242);
    }
    void cleanupTestCase()
    {
        {
            // The inner block releases the lock before the disconnection, so that it is not held
            // through the wait below.
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // Every crosspoint-group parameter of "Mixer" informs the hub, and the
    // hub's parameters inform "Mixer" back; first and last of the range.
    void crosspointGroupLinksBothWays()
    {
        // Polled, as the links are made in the background. At least one listener is asked for, not
        // exactly one, since other objects may listen to "Mixer" too.
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems("Mixer", 0x82A0) >= 1, true, WAIT_MS);
        // 64 * 64 crosspoints make 4096 parameters, so the last is 0x82A0 + 0xFFF = 0x929F.
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems("Mixer", 0x929F) >= 1, true, WAIT_MS);
        // The hub numbers the same crosspoints from 0x1000 to 0x1FFF, and here exactly one
        // listener is expected.
        QCOMPARE(InformListItems("SM Assigns Hub", 0x1000), 1);
        QCOMPARE(InformListItems("SM Assigns Hub", 0x1FFF), 1);
    }

    // Follows a local change both ways: the signal must have come by the time the setter returns,
    // while the payload is awaited at the observer, as it travels through the unit.
    void localGroupFlagGoesToUnitOnce()
    {
        // The hub and the observer both listen to "Mixer"; the unit keeps
        // its settings between runs, so start from no group.
        QTRY_VERIFY_WITH_TIMEOUT(InformListItems("Mixer", 0x8462) >= 2, WAIT_MS);
        Hub()->setCrosspointToGroups(7, 2, QVector<bool>(32, false));
        QTRY_VERIFY_WITH_TIMEOUT(!Hub()->crosspointToGroups(7, 2), WAIT_MS);
        const int before = mObserver->receivedPayloads(0x8462).size();
        QSignalSpy changed(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        Hub()->setCrosspointToGroup(7, 2, 9, true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0), (QList<QVariant>{7, 2}));
        QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedPayloads(0x8462).size(), before + 1, WAIT_MS);
        // The payload carries all 32 flags of the crosspoint, not just the one that changed.
        QCOMPARE(mObserver->receivedPayloads(0x8462).last(), Flags({9}));
        // Group -1 asks whether the crosspoint is in any group at all, the same question as
        // crosspointToGroups.
        QVERIFY(Hub()->crosspointToGroup(7, 2, -1));
        QVERIFY(Hub()->crosspointToGroups(7, 2));
        QVERIFY(Hub()->crosspointToGroup(7, 2, 9));

        // Unchanged: nothing sent, nothing emitted (also for the vector).
        Hub()->setCrosspointToGroup(7, 2, 9, true);
        QVector<bool> same(32, false);
        same[9] = true;
        Hub()->setCrosspointToGroups(7, 2, same);
        QCOMPARE(changed.count(), 1);

        // Clearing the last flag clears the any-group answer.
        Hub()->setCrosspointToGroups(7, 2, QVector<bool>(32, false));
        // One signal for the whole vector, however many flags it holds.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!Hub()->crosspointToGroup(7, 2, -1));
        QVERIFY(!Hub()->crosspointToGroups(7, 2));
        // This also proves that the unchanged calls above sent nothing: an extra payload would
        // have made up the count early, and the last one would then still be Flags({9}) instead of
        // the cleared flags.
        QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedPayloads(0x8462).size(), before + 2, WAIT_MS);
        QCOMPARE(mObserver->receivedPayloads(0x8462).last(), Flags({}));
    }

    // A value from another client always counts as a change.
    void remoteGroupFlagsEmitEveryTime()
    {
        QSignalSpy changed(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        mObserver->setParameter(QStringLiteral("Mixer"), 0x8462, Flags({31}));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, WAIT_MS);
        QCOMPARE(changed.at(0), (QList<QVariant>{7, 2}));
        QVERIFY(Hub()->crosspointToGroup(7, 2, 31));
        QVERIFY(!Hub()->crosspointToGroup(7, 2, 30));
        // The same flags again: the stored value stays as it is, yet a second signal must come,
        // unlike for the local setter.
        mObserver->setParameter(QStringLiteral("Mixer"), 0x8462, Flags({31}));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, WAIT_MS);
        // Leaves the crosspoint in no group, as the unit keeps its settings.
        Hub()->setCrosspointToGroups(7, 2, QVector<bool>(32, false));
    }

    // Unlike the group flags, a zone flag from the unit emits only when its value differs from the
    // one held.
    void inputToZoneFromUnit()
    {
        QSignalSpy changed(Hub(), &cAssignsHub::inputToZoneChanged);
        // 64 parameters per input: input 3, zone 5 is 0x5000 + 197 = 0x50C5.
        const UWORD method = UWORD(0x5000 + 3 * 64 + 5);
        const bool before = Hub()->inputToZone(3, 5);
        // The opposite of the present value, so that it is a change whatever the unit had stored.
        mObserver->setUBYTE(QStringLiteral("Mixer"), method, before ? 0 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, WAIT_MS);
        QCOMPARE(changed.at(0), (QList<QVariant>{3, 5}));
        QCOMPARE(Hub()->inputToZone(3, 5), !before);
        // The same value again, then a change elsewhere as a marker: only
        // the marker emits.
        mObserver->setUBYTE(QStringLiteral("Mixer"), method, before ? 0 : 1);
        // The absence of a signal cannot be waited for, so a change at 0x5106 is sent after the
        // repeated value. Once it has emitted, the repeat has been handled too, and signal number
        // two must be the marker's.
        const bool marker = Hub()->inputToZone(4, 6);
        mObserver->setUBYTE(QStringLiteral("Mixer"), UWORD(0x5000 + 4 * 64 + 6), marker ? 0 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, WAIT_MS);
        QCOMPARE(changed.at(1), (QList<QVariant>{4, 6}));
        // Puts both flags back; these are two more real changes, hence 4 in all.
        mObserver->setUBYTE(QStringLiteral("Mixer"), method, before ? 1 : 0);
        mObserver->setUBYTE(QStringLiteral("Mixer"), UWORD(0x5000 + 4 * 64 + 6), marker ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, WAIT_MS);
    }

    void entrypointBounds()
    {
        cRecordingLogger logger;
        QSignalSpy changed(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        // The last method of the range: 0x1FFF - 0x1000 = 4095 = 63 * 64 + 63, so crosspoint (63,
        // 63).
        Deliver(Hub(), 0x1FFF, Flags({0}));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, WAIT_MS);
        QCOMPARE(changed.at(0), (QList<QVariant>{63, 63}));
        QVERIFY(Hub()->crosspointToGroup(63, 63, 0));
        // Longer payloads: bytes past the 32nd are ignored.
        QByteArray longer = Flags({});
        // Byte 32 is set but bytes 0 to 31 are zero, so a hub that reads just 32 bytes clears the
        // flag set above.
        longer.append(char(1));
        Deliver(Hub(), 0x1FFF, longer);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, WAIT_MS);
        QVERIFY(!Hub()->crosspointToGroups(63, 63));

        // Short payload and a method past the range: dropped, traced.
        Deliver(Hub(), 0x1FFF, Flags({1}).left(31));
        Deliver(Hub(), 0x2000, Flags({1}));
        // Nothing is expected to come, so there is no condition to wait for; the event loop is run
        // to let a wrongly queued signal show up before the count is compared.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 2);
        QVERIFY(logger.Contains("31 bytes"));
        QVERIFY(!Hub()->crosspointToGroups(63, 63));
    }

    // Valid first and second indices are 0 to 63 and groups 0 to 31. The setters must refuse
    // anything else without a signal, and the getters answer false.
    void indicesRefused()
    {
        cRecordingLogger logger;
        QSignalSpy changed(Hub(), &cAssignsHub::crosspointToGroupsChanged);
        Hub()->setCrosspointToGroup(64, 0, 0, true);
        Hub()->setCrosspointToGroup(0, 0, 32, true);
        Hub()->setCrosspointToGroup(0, -1, 0, true);
        // One flag short of 32: the vector is refused as a whole, not applied to the first 31
        // groups, which the crosspoint (0, 0) check below confirms.
        Hub()->setCrosspointToGroups(0, 0, QVector<bool>(31, true));
        Hub()->setInputToGroup(0, 32, true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!Hub()->crosspointToGroup(0, 0, 32));
        QVERIFY(!Hub()->inputToZone(64, 0));
        QVERIFY(!Hub()->crosspointToGroups(0, 0));
        // The four setter calls with a bad index account for 4; the getters may trace as well,
        // hence "at least".
        QVERIFY(logger.Count("out of range") >= 4);
        QVERIFY(logger.Contains("31 crosspoint group flags refused"));
    }

    // ------------------------------------------------- control groups

    void groupFaderReachesUnit()
    {
        cGroupBackend* group = Manager()->groupBackend(2);
        QVERIFY(group->faderDriver());
        // Waits until the observer's link is among the listeners, as a value sent earlier would
        // not reach it.
        QTRY_VERIFY_WITH_TIMEOUT(InformListItems("Mixer", 0x7242) >= 2, WAIT_MS);
        // The half-way value comes first so that 1.0 is a change even if the fader already stood
        // there.
        group->faderDriver()->setValue(0.5f);
        group->faderDriver()->setValue(1.0f);
        // Full travel arrives as 0x8A00. The test looks for it among all values received, so it
        // does not matter whether 0.5 was passed on as well.
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->received(0x7242).contains(0x8A00), WAIT_MS);
    }

    // Input 3 is put in the group and input 4 serves as the counter-example. Only the group's
    // members are to be told that their summary of group gains changed.
    void groupMuteAnnouncedToMembersOnly()
    {
        cGroupBackend* group = Manager()->groupBackend(2);
        Hub()->setInputToGroup(3, 2, true);
        QSignalSpy member(Manager()->inputChannelBackend(3), &cInputChannelBackend::groupGainSummaryChanged);
        QSignalSpy other(Manager()->inputChannelBackend(4), &cInputChannelBackend::groupGainSummaryChanged);
        const bool before = group->muteSwitchDriver()->value();
        mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7282, before ? 0 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(group->muteSwitchDriver()->value(), !before, WAIT_MS);
        // No wait is needed: by the time the driver shows the new value, the members must have
        // been told.
        QCOMPARE(member.count(), 1);
        QCOMPARE(other.count(), 0);
        mObserver->setUBYTE(QStringLiteral("Mixer"), 0x7282, before ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(group->muteSwitchDriver()->value(), before, WAIT_MS);
    }

    void groupMembersChosen()
    {
        cGroupBackend* group = Manager()->groupBackend(2);
        Hub()->setInputToGroup(3, 2, true);
        // The list is the complete new membership, not an addition: 4 and 6 join, input 3 leaves
        // because it is missing, and 64 and -1 are ignored as no such inputs exist.
        group->gridItemsChosen(cGroupBackend::INPUT_GRID, {4, 6, 64, -1});
        QVERIFY(Hub()->inputToGroup(4, 2));
        QVERIFY(Hub()->inputToGroup(6, 2));
        QVERIFY(!Hub()->inputToGroup(3, 2));
        QVERIFY(group->InputIsMember(4));
        QVERIFY(!group->InputIsMember(64));
        // The subscriptions below need "Mixer" to be known to the observer.
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->handleOf(QStringLiteral("Mixer")) != INVALID_HANDLE, WAIT_MS);
        // Both reach the unit's "Mixer" on the hub's tick.
        mObserver->subscribe(QStringLiteral("Mixer"), 0x7322);
        // There are 32 groups per input, so the flags of inputs 4 and 6 for the same group lie 2 *
        // 32 = 64 apart: 0x7322 and 0x7362.
        mObserver->subscribe(QStringLiteral("Mixer"), 0x7362);
        // The observer's links queue behind the channels' background links:
        // a change sent before they are made would not reach it.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        // An empty choice removes every member.
        group->gridItemsChosen(cGroupBackend::INPUT_GRID, {});
        QVERIFY(!Hub()->inputToGroup(4, 2));
        QVERIFY(!Hub()->inputToGroup(6, 2));
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x7322).contains(0), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(0x7362).contains(0), WAIT_MS);
    }

    // A stereo pair takes one entry in the grid, under its left input, with both numbers. Numbers
    // shown to the user start at 1, indices at 0.
    void groupInputPopupAndNames()
    {
        cInputChannelBackend* left = Manager()->inputChannelBackend(0);
        cInputChannelBackend* right = Manager()->inputChannelBackend(1);
        const QString leftName = left->name();
        left->setName(QStringLiteral("Lectern"));
        left->SetStereoLHS(true);
        right->SetStereoRHS(true);
        cGroupBackend* group = Manager()->groupBackend(0);
        group->setName(QStringLiteral("Bar"));
        // The caller owns the grid it gets, so it is held in a smart pointer.
        std::unique_ptr<cGridSelectionTabsBackend> tabs(group->createInputAssignGrid());
        QCOMPARE(tabs->title(), QStringLiteral("Inputs assigned to Bar"));
        QCOMPARE(tabs->mode(), cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE_SINGLE_PARAM);
        cGridSelectionBackend* grid = tabs->grids()->at(0);
        QCOMPARE(grid->items()->count(), 64);
        QCOMPARE(grid->items()->at(0)->text(), QStringLiteral("1/2: Lectern"));
        // The right input keeps its place but is hidden and has no text, so an item's index
        // remains the input's index.
        QVERIFY(!grid->items()->at(1)->visible());
        QCOMPARE(grid->items()->at(1)->text(), QString());
        QCOMPARE(grid->items()->at(2)->text(), QStringLiteral("3: %1").arg(Manager()->inputChannelBackend(2)->name()));
        QCOMPARE(group->numberedName(), QStringLiteral("1: Bar"));
        cGroupBackend* last = Manager()->groupBackend(31);
        const QString lastName = last->name();
        last->setName(QString());
        // An empty name still leaves the number, colon and space.
        QCOMPARE(last->numberedName(), QStringLiteral("32: "));
        last->setName(lastName);
        // Undoes the pairing and the name, as later tests and later runs see the same inputs.
        left->SetStereoLHS(false);
        right->SetStereoRHS(false);
        left->setName(leftName);
    }

    // ------------------------------------------------- channel presence

    void presence_data()
    {
        // Each row gives a source and the two answers expected for it offline: whether it is
        // present, and its input type, which is 0 for the sources here that are not local inputs.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("inputType");
        QTest::newRow("local input") << int(LOCAL_INPUT_SOURCE) << 3 << true << 2;
        QTest::newRow("signal generator") << int(SIGNAL_GENERATOR_SOURCE) << 2 << true << 0;
        QTest::newRow("playback") << int(PLAYBACK_SOURCE) << 1 << true << 0;
        QTest::newRow("tandem input, none connected") << int(TANDEM_INPUT_SOURCE) << 4 << false << 0;
        // A number past the range still counts as present, but has no input type.
        QTest::newRow("I/O port input past the range") << int(IO_PORT_INPUT_SOURCE) << 128 << true << 0;
    }
    void presence()
    {
        QFETCH(int, type);
        QFETCH(int, number);
        QFETCH(bool, present);
        QFETCH(int, inputType);
        const cChannelStatusBackend* status = Manager()->ChannelStatusBackend();
        QCOMPARE(status->AudioSourcePresent(Source(ULONG(type), UWORD(number))), present);
        QCOMPARE(status->AudioSourceInputType(Source(ULONG(type), UWORD(number))), inputType);
    }

    void outputsAndSocketTypes()
    {
        cChannelStatusBackend* status = Manager()->ChannelStatusBackend();
        // Tandem outputs need an expander, and offline there is none; the I/O port and local
        // outputs do not depend on one.
        QVERIFY(!status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT, 3));
        QVERIFY(status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT, 3));
        QVERIFY(status->OutputChannelPresent(cChannelMapperDiscovery::PATCH_LOCAL_OUTPUT, 3));

        QSignalSpy presences(status, &cChannelStatusBackend::audioSourcePresencesChanged);
        QSignalSpy types(status, &cChannelStatusBackend::audioSourceInputTypesChanged);
        QSignalSpy outputs(status, &cChannelStatusBackend::outputChannelPresencesChanged);
        // Parameter 4101 is 0x1000 + 5, the socket type of I/O port input 5, which is asked for
        // below.
        cParamHubUBYTEDriver* socket = Manager()->PortBSocketTypeHub()->UBYTEDriverForParam(4101);
        const UBYTE before = socket->value();
        // Ends at 1 from any start, with a known number of changes. From 1 it goes to 2 and back,
        // two changes; from 0, say, it goes to 1 and the second call changes nothing, one change.
        socket->setValueFromHub(before == 1 ? 2 : 1);
        socket->setValueFromHub(1);
        const int changes = before == 1 ? 2 : 1;
        // Each real change of a socket type raises all three signals once, before the setter
        // returns.
        QCOMPARE(presences.count(), changes);
        QCOMPARE(types.count(), changes);
        QCOMPARE(outputs.count(), changes);
        QCOMPARE(status->AudioSourceInputType(Source(IO_PORT_INPUT_SOURCE, 5)), 1);

        // A change of the expanders' status raises all three; offline there
        // is no expander, so nothing is on the Tandem port.
        cLariatStatusBackend* lariat = Manager()->lariatStatusBackendUnit();
        QVERIFY(lariat);
        // Emitted by hand, as no expander is there to change its status. The signal alone must
        // raise the three, even though the answers stay the same.
        emit lariat->statusChanged();
        QCOMPARE(presences.count(), changes + 1);
        QCOMPARE(types.count(), changes + 1);
        QCOMPARE(outputs.count(), changes + 1);
        QVERIFY(!status->AudioSourcePresent(Source(TANDEM_INPUT_SOURCE, 4)));
        // Comes after the counts are compared, because it may raise the signals again.
        socket->setValueFromHub(before);
    }
};

// Sets no temporary data folder for the unit, unlike a test that needs an empty one, so tests must
// not count on default settings.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_RoutingHubs>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_routinghubs.moc"
