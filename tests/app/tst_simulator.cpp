// The controller simulator's backends offline against the in-process unit:
// which unit parameter each simulated control is linked to, the local names
// of several simulators, retargeting, and the popout manager's numbering
// and removal of simulators, also when the connection ends. Links are read
// off the system builder's queue while the dispatch lock holds the builder
// still.
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "SignalCounter.h"
#include "Syscall.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCPopoutManager.h"
#include "controllers/cIPCSimulatorBackend.h"
#include "controllers/cIPCSimulatorStripBackend.h"
#include "controllers/cIPCtlrSimUtilityStripBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include "audio/cMixer.h"
#include "cQtSwitchDrivers.h"
#include "cSwitchObject.h"
#include "cSoftControlSetting.h"
#include "controllers/cIPCtlrManager.h"
#include "cTBNetMessage.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QPointer>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace ZRM_TOPIC
{

namespace
{
// Upper limit for every polled wait below. The QTRY macros go on as soon as their condition holds,
// so only a failing wait takes this long.
constexpr int WAIT_MS = 60000;
using nSystemManagerControllers::eControllerType;

// Gives INVALID_HANDLE both when there is no registry router and when the name is not registered.
// The handle is used after the lock is released, so the caller has to keep the object alive
// meanwhile.
UWORD HandleOf(const QByteArray& name)
{
    cSyscallPollLocker lock;
    cNetObject* object = gRegistryRouter ? gRegistryRouter->FindObjectByName(name.constData()) : nullptr;
    return object ? object->GetHandle() : INVALID_HANDLE;
}

// A parameter message to a local object, as the unit's objects send them.
void Post(UWORD handle, UWORD method, const QByteArray& payload)
{
    cTBNetMessage message;
    message.SetLength(UWORD(payload.size()));
    // The cast through UBYTE keeps bytes from 0x80 upward intact where char is signed: the value
    // 149 is held as char -107 and goes out as 0x95.
    for (int i = 0; i < payload.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = handle;
    message.mSource = 0;
    message.mMethod = method;
    SyscallSendMessage(message);
}

// The state the switch object last read from its driver and sent on.
int SwitchSent(const QByteArray& name)
{
    // Needs a live gRegistryRouter, unlike HandleOf and Registered, so it is only for use while
    // connected.
    cSyscallPollLocker lock;
    auto* object = dynamic_cast<cSwitchObject*>(gRegistryRouter->FindObjectByName(name.constData()));
    // A missing object, or one of another type, gives -1, which cannot be mistaken for the 0 of a
    // released key that pressesActThroughTheSlot waits for.
    return object ? object->GetValue() : -1;
}

// A missing mixer reads as not muted. The lock covers both the lookup and the read, as the mixer
// is worked on by another thread.
bool InputMuted(int input)
{
    cSyscallPollLocker lock;
    auto* mixer = dynamic_cast<cMixer*>(gRegistryRouter->FindObjectByName("Mixer"));
    return mixer && mixer->GetInputAttributes(input).mMute != 0;
}

// May be asked with no registry router, where it answers false.
bool Registered(const QByteArray& name)
{
    cSyscallPollLocker lock;
    return gRegistryRouter && gRegistryRouter->FindObjectByName(name.constData()) != nullptr;
}

// The queued commands that name an object of the local prefix, in order.
// The caller holds the dispatch lock.
std::vector<sParameterLinkingCommand> QueuedFor(const QByteArray& localPrefix)
{
    std::vector<sParameterLinkingCommand> found;
    // The prefix is joined with the start of the object name because it ends in a bare number:
    // "Sim 1" alone would also match "Sim 10IP Controller ...", while "Sim 1IP Controller" does
    // not.
    for (const sParameterLinkingCommand& command : gSystemBuilder->GetQueuedCommands())
        if (QByteArray(command.mDestinationPath).startsWith(localPrefix + "IP Controller"))
            found.push_back(command);
    return found;
}
} // namespace

// All tests share one offline connection, made in initTestCase, and each leaves no simulators
// behind through cleanup. Simulator numbers keep counting from test to test, so tests compare them
// relative to one another; connectionEnds alone expects an absolute number, having just
// reconnected.
class tst_Simulator : public QObject
{
    Q_OBJECT
public:
    explicit tst_Simulator(cSystemStartup& startup) : mStartup(startup) {}

private:
    // Manager and popout manager are asked for afresh at each use instead of being kept, so
    // nothing stored here goes stale when connectionEnds disconnects and connects again.
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cIPCPopoutManager* Popouts() const { return Manager()->ipcPopoutManager(); }

    void Connect()
    {
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        // Being connected is not enough to start on: the manager must also have finished its work
        // before the popout manager is checked and the tests begin.
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Popouts());
    }
    // Closes every simulator and lets the deferred deletions and the
    // builder's queue run out.
    void CloseAll()
    {
        // There may be no popout manager here, since cleanup also runs after a test that failed
        // while disconnected.
        if (Popouts())
            Popouts()->DestroySims();
        // Deferred deletions normally wait for the event loop, so they are delivered here for all
        // receivers. The builder is waited for last, so that commands queued by the test or by the
        // deletions do not reach the next test. A test's own dispatch lock is gone by now, as it
        // is local to the test body; with it held the queue could not run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
    }

    // Held by reference and not owned; it must outlive the test object.
    cSystemStartup& mStartup;

private slots:
    void initTestCase() { Connect(); }
    void cleanup() { CloseAll(); }
    void cleanupTestCase()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // One control of a simulator and the link that feeds it: from the unit
    // object's parameter to the local object's parameter.
    void links_data()
    {
        // The rows keep to a pattern: switches want no sync but a bidirectional link, LEDs and
        // ranges want sync in one direction, and the control values and rotary pushes want both.
        // The local names leave out the simulator's prefix, which links() puts in front.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<int>("localParameter");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("unitParameter");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("bidirect");

        // Plain ints, because the column is of type int; links() casts back to eControllerType.
        const int WC6 = nSystemManagerControllers::WC_6_TYPE, WC8 = nSystemManagerControllers::WC_8_TYPE,
                  WC1 = nSystemManagerControllers::WC_1_TYPE, WCGPIO = nSystemManagerControllers::WC_GPIO_TYPE,
                  GPIO = nSystemManagerControllers::INTERNAL_GPIO_TYPE;
        // Slots count from 0 and the unit's object names from 1, so slot 2 is "WC8 Manager 03".
        QTest::newRow("WC8 strip 1 upper switch") << WC8 << 2 << QByteArray("IP Controller Soft Switch 01") << 0x1000
                                                  << QByteArray("WC8 Manager 03") << 0x1006 << false << true;
        // Lower controls are numbered after all the upper ones: on a WC8 the lower LED of strip 8
        // is 8 + 8 = 16.
        QTest::newRow("WC8 strip 8 lower LED") << WC8 << 2 << QByteArray("IP Controller Soft LED 16") << 0x1000
                                               << QByteArray("WC8 Manager 03") << 0x102C << true << false;
        QTest::newRow("WC8 strip 3 fader range") << WC8 << 0 << QByteArray("IP Controller Continuous Ctlr 03") << 0x1002
                                                 << QByteArray("WC8 Manager 01") << 0x1046 << true << false;
        QTest::newRow("WC8 view switch") << WC8 << 0 << QByteArray("IP Controller Soft Switch 23") << 0x1000
                                         << QByteArray("WC8 Manager 01") << 0x101C << false << true;
        // The same numbering with six strips: the lower switch of strip 2 is 6 + 2 = 08.
        QTest::newRow("WC6 strip 2 lower switch") << WC6 << 0 << QByteArray("IP Controller Soft Switch 08") << 0x1000
                                                  << QByteArray("WC6 Manager 01") << 0x100D << false << true;
        QTest::newRow("WC6 strip 2 rotary push") << WC6 << 0
                                                 << QByteArray("IP Controller Latching Switch Control 02") << 0x1000
                                                 << QByteArray("WC6 Manager 01") << 0x102D << true << true;
        QTest::newRow("WC6 strip 1 main value") << WC6 << 3 << QByteArray("IP Controller Continuous Ctlr 01") << 0x1000
                                                << QByteArray("WC6 Manager 04") << 0x1038 << true << true;
        // Shift controls follow the six main ones, so strip 6 has 6 + 6 = 12. The range goes to
        // parameter 0x1002 of the object whose value is 0x1000.
        QTest::newRow("WC6 strip 6 shift range") << WC6 << 0 << QByteArray("IP Controller Continuous Ctlr 12") << 0x1002
                                                 << QByteArray("WC6 Manager 01") << 0x105B << true << false;
        // The layer LEDs come after the 2 x 6 strip LEDs, which makes layer 3 number 12 + 3 = 15.
        QTest::newRow("WC6 layer 3 LED") << WC6 << 0 << QByteArray("IP Controller Soft LED 15") << 0x1000
                                         << QByteArray("WC6 Manager 01") << 0x1027 << true << false;
        // Screens are fed by an object of their own and not by the slot's manager: slot 0 gives
        // the "1" and strip 2 the "02". This row and the next share both objects and differ in
        // parameter and sync.
        QTest::newRow("WC6 strip 2 screen, state") << WC6 << 0 << QByteArray("IP Controller LCD Screen 02") << 0x1003
                                                   << QByteArray("WC6 - 1 LCD Screen Manager 02") << 0x1003 << false
                                                   << false;
        QTest::newRow("WC6 strip 2 screen, text") << WC6 << 0 << QByteArray("IP Controller LCD Screen 02") << 0x1004
                                                  << QByteArray("WC6 - 1 LCD Screen Manager 02") << 0x1004 << true
                                                  << false;
        // A WC1 has one strip, yet its shift control is number 07 as on a WC6, not 02.
        QTest::newRow("WC1 shift value") << WC1 << 1 << QByteArray("IP Controller Continuous Ctlr 07") << 0x1000
                                         << QByteArray("WC1 Manager 02") << 0x1009 << true << true;
        QTest::newRow("WC1 rotary push") << WC1 << 0 << QByteArray("IP Controller Latching Switch Control 01") << 0x1000
                                         << QByteArray("WC1 Manager 01") << 0x1006 << true << true;
        QTest::newRow("WCGPIO strip 3 LED") << WCGPIO << 1 << QByteArray("IP Controller Soft LED 03") << 0x1000
                                            << QByteArray("WCGPIO Manager 02") << 0x100C << true << false;
        // The unit's own GPIO object carries no slot number in its name.
        QTest::newRow("unit GPIO input 2") << GPIO << 0 << QByteArray("IP Controller Soft Switch 02") << 0x1000
                                           << QByteArray("GPIO Manager") << 0x1001 << false << true;
    }
    void links()
    {
        QFETCH(int, type);
        QFETCH(int, slot);
        QFETCH(QByteArray, local);
        QFETCH(int, localParameter);
        QFETCH(QByteArray, unit);
        QFETCH(int, unitParameter);
        QFETCH(bool, sync);
        QFETCH(bool, bidirect);

        // Taken before the simulator is made; otherwise the builder could work off the link
        // commands before they are read.
        cSyscallPollLocker lock;
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(slot, eControllerType(type));
        const QByteArray prefix = sim->LocalPrefix();
        int matches = 0;
        for (const sParameterLinkingCommand& command : QueuedFor(prefix)) {
            // Path and parameter are both needed, since one local object can have several links,
            // such as a screen's state and text.
            if (QByteArray(command.mDestinationPath) != prefix + local
                || command.mDestinationParameter != localParameter)
                continue;
            ++matches;
            QCOMPARE(QByteArray(command.mSourcePath), unit);
            QCOMPARE(int(command.mSourceParameter), unitParameter);
            QCOMPARE(command.mSync, sync);
            QCOMPARE(command.mBidirect, bidirect);
            QVERIFY(!command.mRemove);
            QVERIFY(command.mLinkFailedCallback);
        }
        // Without this count a link that was never queued would pass, as the loop would compare
        // nothing. It also catches a link queued twice.
        QCOMPARE(matches, 1);
    }

    // Every control's links, all from the slot's objects: a WC6 has 6 x 9
    // strip links, 6 x 13 screen links and 14 utility links.
    void linkCounts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("strips");
        QTest::addColumn<bool>("utility");
        // That makes 6 x 22 + 14 = 146 for a WC6, 8 x 19 + 14 = 166 for a WC8 and 5 + 13 = 18 for
        // a WC1. The counts are exact, so a link added to or dropped from a control has to be
        // entered here too.
        QTest::newRow("WC6") << int(nSystemManagerControllers::WC_6_TYPE) << 6 * (9 + 13) + 14 << 6 << true;
        QTest::newRow("WC8") << int(nSystemManagerControllers::WC_8_TYPE) << 8 * (6 + 13) + 14 << 8 << true;
        QTest::newRow("WC1") << int(nSystemManagerControllers::WC_1_TYPE) << 5 + 13 << 1 << false;
        QTest::newRow("WCGPIO") << int(nSystemManagerControllers::WC_GPIO_TYPE) << 8 * 2 << 8 << false;
        QTest::newRow("unit GPIO") << int(nSystemManagerControllers::INTERNAL_GPIO_TYPE) << 2 * 2 << 2 << false;
        // Types without controls still give a simulator, with an empty strip list and no utility
        // strip.
        QTest::newRow("level sensing") << int(nSystemManagerControllers::LEVEL_SENSING_TYPE) << 0 << 0 << false;
        QTest::newRow("invalid") << int(nSystemManagerControllers::CONTROL_TYPE_INVALID) << 0 << 0 << false;
    }
    void linkCounts()
    {
        QFETCH(int, type);
        QFETCH(int, links);
        QFETCH(int, strips);
        QFETCH(bool, utility);
        cSyscallPollLocker lock;
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(0, eControllerType(type));
        QCOMPARE(int(QueuedFor(sim->LocalPrefix()).size()), links);
        QCOMPARE(sim->strips()->count(), strips);
        QCOMPARE(sim->utilityStrip() != nullptr, utility);
        QCOMPARE(sim->unitType(), type);
    }

    // Two simulators of one slot name their objects apart, and both stand.
    void twoSimulatorsOfOneSlot()
    {
        cIPCSimulatorBackend* first = Popouts()->addIPSimulator(0, nSystemManagerControllers::WC_6_TYPE);
        cIPCSimulatorBackend* second = Popouts()->addIPSimulator(0, nSystemManagerControllers::WC_6_TYPE);
        const QByteArray a = first->LocalPrefix(), b = second->LocalPrefix();
        QVERIFY(a.startsWith("Sim ") && b.startsWith("Sim "));
        // Four characters are the length of "Sim ", so "Sim 7" yields 7. Only the difference is
        // checked, because earlier tests have used up numbers.
        QCOMPARE(b.mid(4).toInt(), a.mid(4).toInt() + 1);
        for (const QByteArray& prefix : {a, b})
            for (const char* name : {"IP Controller Soft Switch 01", "IP Controller LCD Screen 06",
                                     "IP Controller Continuous Ctlr 12", "IP Controller Soft LED 19"})
                QVERIFY2(Registered(prefix + name), (prefix + name).constData());
        Popouts()->removeIpSimulator(first);
        // Checked at once, with no event processing in between: the names must be free when
        // removeIpSimulator returns, even though the simulator itself may be deleted later.
        QVERIFY(!Registered(a + "IP Controller Soft Switch 01"));
        QVERIFY(!Registered(a + "IP Controller LCD Screen 06"));
        QVERIFY(Registered(b + "IP Controller Soft Switch 01"));
    }

    // Retargeting to another slot takes every old link away before the new
    // ones are made; the same slot queues nothing.
    void selectedSlotChanged()
    {
        // Held for the whole test, so that the commands of all steps pile up in the queue and can
        // be told apart by position.
        cSyscallPollLocker lock;
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(0, nSystemManagerControllers::WC_8_TYPE);
        const QByteArray prefix = sim->LocalPrefix();
        const size_t made = QueuedFor(prefix).size();
        sim->selectedSlotChanged(nSystemManagerControllers::WC_8_TYPE, 0);
        QCOMPARE(QueuedFor(prefix).size(), made);

        sim->selectedSlotChanged(nSystemManagerControllers::WC_8_TYPE, 4);
        QCOMPARE(sim->SlotIndex(), 4);
        const std::vector<sParameterLinkingCommand> all = QueuedFor(prefix);
        // With 166 links on a WC8 the queue holds 498 commands: 0 to 165 from the creation, 166 to
        // 331 the removals for slot 0, and 332 to 497 the new links for slot 4.
        QCOMPARE(all.size(), 3 * made);
        for (size_t i = made; i < 2 * made; ++i) {
            QVERIFY(all[i].mRemove);
            // Two forms of source path occur, the manager's and the screens'. The space after the
            // number keeps "WC8 - 1 " from matching a two-digit slot such as "WC8 - 10 ".
            QVERIFY2(QByteArray(all[i].mSourcePath).contains("8 Manager 01")
                         || QByteArray(all[i].mSourcePath).startsWith("WC8 - 1 "),
                     all[i].mSourcePath);
        }
        for (size_t i = 2 * made; i < all.size(); ++i) {
            QVERIFY(!all[i].mRemove);
            QVERIFY2(QByteArray(all[i].mSourcePath).contains("8 Manager 05")
                         || QByteArray(all[i].mSourcePath).startsWith("WC8 - 5 "),
                     all[i].mSourcePath);
        }
        // Another type rebuilds the simulator.
        QSignalSpy typeChanged(sim, &cIPCSimulatorBackend::unitTypeChanged);
        // The simulator object and its prefix stay the same; the strips and local objects are
        // replaced.
        sim->selectedSlotChanged(nSystemManagerControllers::WC_1_TYPE, 0);
        QCOMPARE(typeChanged.count(), 1);
        QCOMPARE(sim->strips()->count(), 1);
        QVERIFY(!sim->utilityStrip());
        // Registered takes the dispatch lock again while this test holds it, so the lock has to
        // nest within one thread.
        QVERIFY(!Registered(prefix + "IP Controller Soft Switch 01"));
        QVERIFY(Registered(prefix + "IP Controller Continuous Ctlr 07"));
    }

    // Numbers count on through closes; a simulator the manager does not
    // list is deleted all the same.
    void popoutNumbering()
    {
        // QPointer turns null once its simulator is deleted, which is how the deferred deletion is
        // observed.
        QList<QPointer<cIPCSimulatorBackend>> sims;
        for (int i = 0; i < 3; ++i)
            sims << Popouts()->addIPSimulator(0, nSystemManagerControllers::INTERNAL_GPIO_TYPE);
        const int base = sims[0]->LocalPrefix().mid(4).toInt();
        QCOMPARE(sims[1]->LocalPrefix(), QByteArray("Sim ") + QByteArray::number(base + 1));
        QCOMPARE(sims[2]->LocalPrefix(), QByteArray("Sim ") + QByteArray::number(base + 2));
        Popouts()->removeIpSimulator(sims[1]);
        QCOMPARE(Popouts()->Simulators().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(sims[1].isNull(), WAIT_MS);
        QPointer<cIPCSimulatorBackend> next = Popouts()->addIPSimulator(0, nSystemManagerControllers::WC_1_TYPE);
        // The number freed by the removal is not given out again: if base is 5, the three had 5, 6
        // and 7, and after 6 is closed the next one is 8.
        QCOMPARE(next->LocalPrefix(), QByteArray("Sim ") + QByteArray::number(base + 3));

        // Built directly and not through addIPSimulator, so the manager has no entry for it.
        QPointer<cIPCSimulatorBackend> unlisted(new cIPCSimulatorBackend(
            "", "Unlisted ", Popouts(), nSystemManagerControllers::INTERNAL_GPIO_TYPE, 0));
        QVERIFY(Registered("Unlisted IP Controller Soft Switch 01"));
        Popouts()->removeIpSimulator(unlisted);
        QVERIFY(!Registered("Unlisted IP Controller Soft Switch 01"));
        // Two GPIO simulators and the WC1 one; removing the unlisted simulator must not take a
        // listed one with it.
        QCOMPARE(Popouts()->Simulators().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(unlisted.isNull(), WAIT_MS);
    }

    // A simulator under load: another thread floods its LEDs and screens
    // with values (delivered on the syscall thread) while the GUI thread
    // presses its keys and reads its drivers; the last values sent are the
    // ones shown.
    void underLoad()
    {
        QPointer<cIPCSimulatorBackend> sim = Popouts()->addIPSimulator(2, nSystemManagerControllers::WC_6_TYPE);
        const QByteArray prefix = sim->LocalPrefix();
        // Lets the links be made first, so that their making does not run alongside the flood.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        // Handles are looked up once, up front, so the sender thread needs no registry access.
        // LEDs 01 to 06 are the upper ones, which upperLEDDriver reads below.
        std::vector<UWORD> leds, screens;
        for (int n = 0; n < 6; ++n) {
            leds.push_back(HandleOf(prefix + "IP Controller Soft LED " + QByteArray::number(n + 1).rightJustified(2, '0')));
            screens.push_back(HandleOf(prefix + "IP Controller LCD Screen " + QByteArray::number(n + 1).rightJustified(2, '0')));
        }
        for (UWORD handle : leds)
            QVERIFY(handle != INVALID_HANDLE);
        for (UWORD handle : screens)
            QVERIFY(handle != INVALID_HANDLE);

        constexpr int ROUNDS = 150;
        std::atomic<bool> done{false};
        // The lambda uses the handles and the flag by reference, so the thread must be joined
        // before they go out of scope. No QVERIFY or QCOMPARE may stand between here and the join:
        // a failing one returns from the test, and destroying a std::thread that is still joinable
        // ends the program.
        std::thread sender([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                const QByteArray text = "L" + QByteArray::number(round) + '\0';
                for (size_t n = 0; n < leds.size(); ++n) {
                    Post(leds[n], 0x1000, QByteArray(1, char(round % 8)));
                    Post(screens[n], 0x1004, text);
                    Post(screens[n], 0x100B, QByteArray(1, char(round & 0xFF)));
                }
            }
            // The closing values differ from those of the last round, which are 149 % 8 = 5 and
            // "L149", so a lost final message shows up.
            for (size_t n = 0; n < leds.size(); ++n) {
                Post(leds[n], 0x1000, QByteArray(1, char(3)));
                // The length is given because the constructor would otherwise stop at the
                // terminator and leave it out of the payload.
                Post(screens[n], 0x1004, QByteArray("Done\0", 5));
            }
            // Says that everything is posted, not that it has been delivered; the checks after the
            // join therefore poll.
            done = true;
        });
        cIPCSimulatorStripBackend* first = sim->strips()->at(0);
        bool press = false;
        // The values read are thrown away. What counts is that the drivers are read and the key is
        // set while messages arrive on the other thread.
        while (!done) {
            press = !press;
            first->upperSwitchDriver()->setValue(press);
            for (cIPCSimulatorStripBackend* strip : *sim->strips()) {
                (void)strip->upperLEDDriver()->GetIntegerValue();
                (void)strip->screenDriver()->midAreaText1();
                (void)strip->screenDriver()->southGainWidgetValue();
            }
            QCoreApplication::processEvents();
        }
        sender.join();
        // The loop can end with the key in either position, so it is released explicitly.
        first->upperSwitchDriver()->setValue(false);
        for (cIPCSimulatorStripBackend* strip : *sim->strips()) {
            QTRY_COMPARE_WITH_TIMEOUT(strip->screenDriver()->midAreaText1(), QStringLiteral("Done"), WAIT_MS);
            QTRY_COMPARE_WITH_TIMEOUT(strip->upperLEDDriver()->GetIntegerValue(), 3, WAIT_MS);
        }
        Popouts()->removeIpSimulator(sim);
        QTRY_VERIFY_WITH_TIMEOUT(sim.isNull(), WAIT_MS);
    }

    // Each press of a simulated key toggles the mute its slot's setting
    // names, and its LED follows the mute.
    void pressesActThroughTheSlot()
    {
        {
            cSoftControlSetting setting;
            cSoftControlSetting::sMuteData mute{};
            mute.mFirstChannel = 1;
            mute.mMuteType = cSoftControlSetting::TOGGLE;
            setting.SetMuteData(cSoftControlSetting::INPUT_MUTE, mute);
            cSyscallPollLocker lock;
            // "WC6 Manager 02" is slot 1, the slot the simulator below is made for.
            auto* wall = dynamic_cast<cIPCtlrManager*>(gRegistryRouter->FindObjectByName("WC6 Manager 02"));
            QVERIFY(wall);
            // Index 7 counts from 0 and is switch 08, the lower one of strip 2, which is the key
            // taken from strips()->at(1) further down. The LED setting uses the same index.
            wall->NewSoftSwitchPressSetting(0, 7, setting);
            wall->NewSoftLEDSetting(0, 7, setting);
        }
        // The lock ended with the block above; waiting for the builder while holding it would
        // never succeed.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(1, nSystemManagerControllers::WC_6_TYPE);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorStripBackend* strip = sim->strips()->at(1);
        cQtBooleanSwitchDriver* key = strip->lowerSwitchDriver();
        cQtIntegerSwitchDriver* led = strip->lowerLEDDriver();
        // The mute may start either way, so the expected states are worked out from this reading.
        const bool before = InputMuted(1);
        // The switch object takes its first reading as where it starts; a
        // press before that would never be sent. The key is read on the
        // syscall thread under the dispatch lock.
        {
            const cSignalCounter reads(key, &cQtBooleanSwitchDriver::SwitchRead);
            QTRY_VERIFY_WITH_TIMEOUT(reads.count() > 0, WAIT_MS);
        }
        for (int press = 1; press <= 3; ++press) {
            // Odd presses flip the starting state and even ones restore it: starting unmuted, the
            // three presses expect muted, unmuted, muted; starting muted, the reverse.
            const bool muted = (press % 2 == 1) != before;
            key->setValue(true);
            // The mixer shows that the press acted on the unit, and the LED that the result came
            // back to the simulator.
            QTRY_COMPARE_WITH_TIMEOUT(InputMuted(1), muted, WAIT_MS);
            QTRY_COMPARE_WITH_TIMEOUT(led->GetIntegerValue() > 0, muted, WAIT_MS);
            key->setValue(false);
            // Keys are read every tick, as a device's are: the release is
            // sent before the next press.
            QTRY_COMPARE_WITH_TIMEOUT(SwitchSent(key->netObjectName().toLatin1()), 0, WAIT_MS);
        }
    }

    // Ending the connection deletes every simulator with its objects; the
    // next connection's numbers start again.
    void connectionEnds()
    {
        QPointer<cIPCSimulatorBackend> sim = Popouts()->addIPSimulator(1, nSystemManagerControllers::WC_6_TYPE);
        const QByteArray prefix = sim->LocalPrefix();
        QVERIFY(Registered(prefix + "IP Controller Soft Switch 01"));
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
        // Waited for on its own, as the simulator's deletion need not be complete when the manager
        // reports the connection gone.
        QTRY_VERIFY_WITH_TIMEOUT(sim.isNull(), WAIT_MS);
        QVERIFY(!Registered(prefix + "IP Controller Soft Switch 01"));
        QVERIFY(!Registered(prefix + "IP Controller LCD Screen 01"));
        // Needed beyond this test too: cleanup and cleanupTestCase go on with the shared
        // connection.
        Connect();
        QPointer<cIPCSimulatorBackend> fresh = Popouts()->addIPSimulator(0, nSystemManagerControllers::WC_1_TYPE);
        QCOMPARE(fresh->LocalPrefix(), QByteArray("Sim 0"));
    }
};

// The macro stands in for the function head and supplies the argc and argv used in the body.
ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_Simulator>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_simulator.moc"
