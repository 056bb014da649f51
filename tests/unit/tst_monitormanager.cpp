// "Monitor Manager" and its driver: listen-unit channel codes, listen
// points applied on the fourth tick with the output silent until then,
// relaying, level and mute, sync-up of new subscribers, storage, payload
// checks and refused values.
#include "ProcessingTestSupport.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cChannelMapper.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cMonitorManager.h"
#include "audio/cMonitorManagerDriver.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cCoeffLookup.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

using RouterStructures::sChannelMap;

namespace {

constexpr UWORD LEVEL_ADDRESS = 12; // monitor unit 0, utility coefficient 12
// Start of the addresses to which the selector offsets are added, for the input processor and the
// mix processor alike.
constexpr UWORD CONSTANTS = 0xE000;

// The FPGA mixer's listen row of (unit, source), lane unit.
UWORD ListenAddress(int unit, int source)
{
    return UWORD(((1408 + unit + 4 * source) << 3) + unit);
}

// Shortens the expected write lists; the address is narrowed to 16 bits here, so callers can add
// offsets as plain ints.
sFDSPWrite W(int processor, int address, ULONG word)
{
    return {processor, UWORD(address), word};
}

// Orders writes by processor and address so that tests need not fix the order between different
// addresses. The sort is stable: two writes to one address keep their sequence, so an earlier and
// a later level can still be told apart.
std::vector<sFDSPWrite> Sorted(std::vector<sFDSPWrite> w)
{
    std::stable_sort(w.begin(), w.end(), [](const sFDSPWrite& a, const sFDSPWrite& b) {
        return a.mProcessor != b.mProcessor ? a.mProcessor < b.mProcessor : a.mAddress < b.mAddress;
    });
    return w;
}

// The coefficient expected at the output for a gain: the table value with its low four bits
// cleared.
ULONG Level(SWORD gain)
{
    return COEFF_LOOKUP.GetCoeffS1d23(gain) & ~0xFu;
}

// A bus owns two listen units, 2 * bus and 2 * bus + 1, and switching it off writes 0 for all
// three sources of both. Bus 1 therefore gives six writes, for units 2 and 3.
std::vector<sFDSPWrite> ListensOff(int bus)
{
    std::vector<sFDSPWrite> w;
    for (int unit : {2 * bus, 2 * bus + 1})
        for (int source = 0; source < 3; ++source)
            w.push_back(W(FDSP_MIXER, ListenAddress(unit, source), 0));
    return w;
}

// Subscribes probe to parameter method of object and asks for its value
// (a link with sync).
void SubscribeSynced(cNetObject& object, cProbeObject& probe, UWORD method)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(), method,
                                method, 0, 1));
}

// The monitor manager on top of the processor and mixer objects and a fake USB device that
// collects the packets, so tests can compare the words written. mMonitorDriver is the last member
// and is destroyed first, while the storage, mapper and processors it was given still exist.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAMixer mMixer{&mDriver};
    cFPGAInputProc mInput{&mDriver};
    cFPGAMonitorProc mMonitor{&mDriver};
    cFPGAMixProc mMix{&mDriver};
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cNonVolatileStorageManager> mMapperStorage;
    std::unique_ptr<cChannelMapper> mMapper;
    cProbeObject mApp{"app", 8};
    cProbeObject mOther{"other", 8};
    std::unique_ptr<cMonitorManagerDriver> mMonitorDriver;

    // The mapper gets its own storage file and is built once, before the monitor driver that takes
    // a pointer to it. The last call throws away the writes of the set-up, so a test starts with
    // an empty list.
    sFixture()
    {
        *mConfiguration.mNumberOfZones = 16;
        mMapperStorage.reset(new cNonVolatileStorageManager(mDir.filePath("mapper"), 1 << 16, true, true));
        mMapper.reset(new cChannelMapper(*mMapperStorage, mConfiguration, nullptr));
        Build(true);
        Writes();
    }
    // Builds the monitor driver again as after a restart; clear decides whether the stored
    // settings are wiped or kept. The old driver goes before the storage it refers to, and the old
    // storage before a new one opens the same file. Pending writes are drained before the new
    // driver is made, so the next Writes() returns those of its construction.
    void Build(bool clear)
    {
        mMonitorDriver.reset();
        mStorage.reset();
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 16, clear, true));
        Writes();
        mMonitorDriver.reset(new cMonitorManagerDriver(*mStorage, &mInput, &mMix, nullptr, &mMixer, &mMonitor,
                                                       mMapper.get()));
    }
    cMonitorManager& Mon() { return *mMonitorDriver->GetMonitorManager(); }
    // Sends out what is queued, decodes the packets and empties the device, so each call returns
    // the writes since the previous one.
    std::vector<sFDSPWrite> Writes()
    {
        mDriver.USBStart();
        std::vector<sFDSPWrite> w = DecodeFDSPBatches(mDevice.Packets());
        mDevice.ClearPackets();
        return w;
    }
    // Drains the writes that came before, so the result holds those caused by the n ticks alone.
    std::vector<sFDSPWrite> Ticks(int n)
    {
        Writes();
        for (int i = 0; i < n; ++i)
            Mon().ActionTick();
        return Writes();
    }
    void Send(UWORD method, const QByteArray& payload) { SendTo(Mon(), mApp, method, payload); }
    // The router entry feeding monitor input channel.
    sChannelMap MonitorInput(int channel) const
    {
        // The mapper numbers its entries across all ports, so the channel is added to the index at
        // which the monitor processor's port begins.
        return mMapper->GetChannelMap(UWORD(mMapper->GetChannelMapIndex(cChannelMapper::MONITOR_PROCESSOR_PORT)
                                            + channel));
    }
};

} // namespace

class tst_MonitorManager : public QObject
{
    Q_OBJECT
private slots:
    void channelCodes_data();
    void channelCodes();
    void construction();
    void inputPointOnFourthTick();
    void zonePointOnBusOne();
    void samePointAgainOnlyRelayed();
    void pointZeroSwitchesOff();
    void changeDuringCountdownRestartsIt();
    void levelAndMuteAtOnce();
    void syncUp();
    void storageKeepsLevelNotPoints();
    void refusedValues_data();
    void refusedValues();
    void shortPayloadsIgnored_data();
    void shortPayloadsIgnored();
    void clearAll();
};

// The rows fit one rule: the low three bits of the channel move to the top of a byte, the upper
// five move down by three, and the byte is multiplied by 16. Channel 5 gives 5 << 5 = 160, times
// 16 = 2560; channel 8 gives 1 * 16 = 16; channel 63 gives (224 + 7) * 16 = 3696, which is 0xE7 *
// 16.
void tst_MonitorManager::channelCodes_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("code");
    QTest::newRow("1") << 1 << 512;
    QTest::newRow("8") << 8 << 16;
    QTest::newRow("5") << 5 << 2560;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("63") << 63 << 0xE7 * 16;
    QTest::newRow("255") << 255 << 4080;
}

void tst_MonitorManager::channelCodes()
{
    QFETCH(int, channel);
    QFETCH(int, code);
    QCOMPARE(int(cMonitorManagerDriver::ChannelCode(UBYTE(channel))), code);
}

void tst_MonitorManager::construction()
{
    sFixture f;
    // Fresh storage: 0 dB unmuted between the sentinels.
    QCOMPARE(int(f.Mon().GetLevel()), 0);
    QVERIFY(!f.Mon().GetMute());
    UWORD begin;
    UWORD end;
    // The two marker words enclose the stored record: one at its start, one 24 bytes further on.
    // memcpy reads them without relying on the alignment of the address.
    std::memcpy(&begin, f.mStorage->GetStartAddress(), 2);
    std::memcpy(&end, f.mStorage->GetStartAddress() + 24, 2);
    QCOMPARE(begin, UWORD(4682));
    QCOMPARE(end, UWORD(10408));

    // The 0 dB coefficient first, both buses off, then the stored level.
    f.Build(true);
    // The level address is written twice with the same word on fresh storage, so the expected list
    // needs both entries: 1 + 12 + 1 writes in all.
    std::vector<sFDSPWrite> expected{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0))};
    for (int bus : {0, 1})
        for (const sFDSPWrite& w : ListensOff(bus))
            expected.push_back(w);
    expected.push_back(W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0)));
    QCOMPARE(Sorted(f.Writes()), Sorted(expected));
    // Monitor inputs 16 and 24 are the two entries a listen point is routed to; muted means that
    // silence is routed.
    QVERIFY(f.MonitorInput(16).mMute);
    QVERIFY(f.MonitorInput(24).mMute);
}

// Follows one listen point through its whole course: the command is relayed and the output
// silenced at once, three ticks do nothing, and the fourth sets the selectors, listens, routing
// and level together. Silence during the wait keeps the switch-over from being heard.
void tst_MonitorManager::inputPointOnFourthTick()
{
    sFixture f;
    Subscribe(f.Mon(), f.mOther, 0x1000);
    f.mOther.mReceived.clear();

    // The payload is the point, the channel type (0 for an input, 1 for a zone) and the channels
    // for the two sides.
    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    QCOMPARE(Received(f.mOther, 0x1000), QList<QByteArray>{Bytes({6, 0, 5, 5})});
    // Silent at once.
    QCOMPARE(f.Writes(), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, 0)}));
    QVERIFY(f.Ticks(3).empty());
    QVERIFY(f.MonitorInput(16).mMute);

    // The offsets 19 and 20 take the code of the point, one for each side, and 23 and 24 take the
    // channel codes, here 2560 for channel 5 on both. The level comes back in the same tick.
    const std::vector<sFDSPWrite> expected{
        W(FDSP_INPUT_PROCESSOR, CONSTANTS + 19, 912),
        W(FDSP_INPUT_PROCESSOR, CONSTANTS + 20, 912),
        W(FDSP_INPUT_PROCESSOR, CONSTANTS + 23, 2560),
        W(FDSP_INPUT_PROCESSOR, CONSTANTS + 24, 2560),
        W(FDSP_MIXER, ListenAddress(0, 0), cFPGAMixer::LISTEN_ON_WORD),
        W(FDSP_MIXER, ListenAddress(1, 0), cFPGAMixer::LISTEN_ON_WORD),
        W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0)),
    };
    QCOMPARE(Sorted(f.Ticks(1)), Sorted(expected));
    // The monitor inputs take the input processor's listens.
    QCOMPARE(int(f.MonitorInput(16).mSourcePort), int(cChannelMapper::INPUT_PROCESSOR_PORT));
    QCOMPARE(int(f.MonitorInput(16).mSourceChannel), 96);
    QCOMPARE(int(f.MonitorInput(24).mSourceChannel), 224);
    QVERIFY(!f.MonitorInput(16).mMute);
    // The countdown has ended, so further ticks must not apply the point again.
    QCOMPARE(int(f.Mon().GetPending(0)), int(cMonitorManager::IDLE));
    QVERIFY(f.Ticks(10).empty());
}

void tst_MonitorManager::zonePointOnBusOne()
{
    // The zone case differs from the input case in the processor that gets the selectors, the
    // mixer source (1 instead of 0) and the port behind the monitor inputs.
    sFixture f;
    // Stereo zone pair 3 and 4, post limiter, on bus 1: slots 2 and 3.
    f.Send(0x1001, Bytes({14, 1, 2, 3}));
    f.Ticks(3);
    // The two sides carry different channels here, so swapped sides would show: channel 2 gives 64
    // * 16 = 1024 and channel 3 gives 96 * 16 = 1536. Bus 1 uses listen units 2 and 3.
    const std::vector<sFDSPWrite> expected{
        W(FDSP_MIX_PROCESSOR, CONSTANTS + 24, 2528),
        W(FDSP_MIX_PROCESSOR, CONSTANTS + 25, 2528),
        W(FDSP_MIX_PROCESSOR, CONSTANTS + 28, cMonitorManagerDriver::ChannelCode(2)),
        W(FDSP_MIX_PROCESSOR, CONSTANTS + 29, cMonitorManagerDriver::ChannelCode(3)),
        W(FDSP_MIXER, ListenAddress(2, 1), cFPGAMixer::LISTEN_ON_WORD),
        W(FDSP_MIXER, ListenAddress(3, 1), cFPGAMixer::LISTEN_ON_WORD),
        W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0)),
    };
    QCOMPARE(Sorted(f.Ticks(1)), Sorted(expected));
    // Bus 1 arrives at the same monitor inputs, 16 and 24, as bus 0 does.
    QCOMPARE(int(f.MonitorInput(16).mSourcePort), int(cChannelMapper::MIX_PROCESSOR_PORT));
    QCOMPARE(int(f.MonitorInput(16).mSourceChannel), 64);
    QCOMPARE(int(f.MonitorInput(24).mSourceChannel), 192);
}

void tst_MonitorManager::samePointAgainOnlyRelayed()
{
    sFixture f;
    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    // Four ticks complete the first command, so the repeat below meets a point that is already
    // applied.
    f.Ticks(4);
    Subscribe(f.Mon(), f.mOther, 0x1000);
    f.mOther.mReceived.clear();

    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    QCOMPARE(Received(f.mOther, 0x1000), QList<QByteArray>{Bytes({6, 0, 5, 5})});
    // A repeat must not silence the output or start a countdown, otherwise resending the current
    // point would interrupt the sound.
    QVERIFY(f.Writes().empty());
    QCOMPARE(int(f.Mon().GetPending(0)), int(cMonitorManager::IDLE));
    QVERIFY(f.Ticks(5).empty());
}

void tst_MonitorManager::pointZeroSwitchesOff()
{
    sFixture f;
    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    f.Ticks(4);
    QVERIFY(!f.MonitorInput(16).mMute);

    // Point 0 needs no channel type or channels, so a single byte is enough.
    f.Send(0x1000, Byte(0));
    // At once: the old listens off and the output silent.
    std::vector<sFDSPWrite> expected = ListensOff(0);
    expected.push_back(W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, 0));
    QCOMPARE(Sorted(f.Writes()), Sorted(expected));
    QVERIFY(f.Ticks(3).empty());
    // The old source is still routed during the countdown; the listens that are off and the zero
    // level keep it silent.
    QVERIFY(!f.MonitorInput(16).mMute);

    // Fourth tick: listens off, silence routed, level back.
    expected = ListensOff(0);
    expected.push_back(W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0)));
    QCOMPARE(Sorted(f.Ticks(1)), Sorted(expected));
    QVERIFY(f.MonitorInput(16).mMute);
    QVERIFY(f.MonitorInput(24).mMute);
    QCOMPARE(int(f.Mon().GetPoint(0)), 0);
}

// Two of the four ticks have passed when a new point arrives. Without a restart it would be
// applied two ticks later, inside the three that must stay empty.
void tst_MonitorManager::changeDuringCountdownRestartsIt()
{
    sFixture f;
    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    f.Ticks(2);
    f.Send(0x1000, Bytes({1, 0, 8, 9}));
    f.Writes();
    QVERIFY(f.Ticks(3).empty());
    const std::vector<sFDSPWrite> w = f.Ticks(1);
    // The selectors must be those of the second command: 64 for point 1 instead of 912 for point
    // 6, then channel 8 as 16 and channel 9 as 33 * 16 = 528.
    QVERIFY(std::find(w.begin(), w.end(), W(FDSP_INPUT_PROCESSOR, CONSTANTS + 19, 64)) != w.end());
    QVERIFY(std::find(w.begin(), w.end(), W(FDSP_INPUT_PROCESSOR, CONSTANTS + 23, 16)) != w.end());
    QVERIFY(std::find(w.begin(), w.end(), W(FDSP_INPUT_PROCESSOR, CONSTANTS + 24,
                                            cMonitorManagerDriver::ChannelCode(9)))
            != w.end());
}

void tst_MonitorManager::levelAndMuteAtOnce()
{
    sFixture f;
    Subscribe(f.Mon(), f.mOther, 0x1002);
    Subscribe(f.Mon(), f.mOther, 0x1003);
    f.mOther.mReceived.clear();

    // A gain travels as a word offset by 0x8000, so 0x8000 - 2560 is the gain -2560.
    f.Send(0x1002, Word(0x8000 - 2560));
    QCOMPARE(f.Writes(), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(-2560))}));
    f.Send(0x1003, Byte(1));
    QCOMPARE(f.Writes(), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, 0)}));
    // Mute leaves the stored level untouched, so unmuting brings back the -2560 without a new
    // level command.
    f.Send(0x1003, Byte(0));
    QCOMPARE(f.Writes(), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(-2560))}));
    // The word 0 stands for off: the output coefficient becomes 0 and the stored level GAIN_OFF.
    f.Send(0x1002, Word(0));
    QCOMPARE(f.Writes(), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, 0)}));
    QCOMPARE(int(f.Mon().GetLevel()), int(GAIN_OFF));
    // Not relayed.
    QVERIFY(f.mOther.mReceived.empty());
}

// A new subscriber is told the values the manager holds, even though no tick has run and the point
// on bus 0 is not yet applied. A bus without a point answers with a single zero byte.
void tst_MonitorManager::syncUp()
{
    sFixture f;
    f.Send(0x1000, Bytes({13, 1, 7, 7}));
    f.Send(0x1002, Word(0x8000 + 512));
    f.Send(0x1003, Byte(1));
    for (UWORD m : {0x1000, 0x1001, 0x1002, 0x1003})
        SubscribeSynced(f.Mon(), f.mOther, m);
    QCOMPARE(Received(f.mOther, 0x1000), QList<QByteArray>{Bytes({13, 1, 7, 7})});
    QCOMPARE(Received(f.mOther, 0x1001), QList<QByteArray>{Byte(0)});
    QCOMPARE(Received(f.mOther, 0x1002), QList<QByteArray>{Word(0x8000 + 512)});
    QCOMPARE(Received(f.mOther, 0x1003), QList<QByteArray>{Byte(1)});

    // A point outside the list is stored but not told.
    f.Send(0x1001, Byte(20));
    // A new probe has no earlier messages, so an empty list means that the sync itself sent
    // nothing for point 20.
    cProbeObject late("late", 8);
    SubscribeSynced(f.Mon(), late, 0x1001);
    QVERIFY(Received(late, 0x1001).isEmpty());
}

void tst_MonitorManager::storageKeepsLevelNotPoints()
{
    sFixture f;
    f.Send(0x1000, Bytes({6, 0, 5, 5}));
    f.Ticks(4);
    f.Send(0x1002, Word(0x8000 - 256));
    f.Send(0x1003, Byte(1));
    // Opens the same storage file without clearing it, as after a restart: level and mute come
    // back, while the bus starts without a listen point.
    f.Build(false);
    QCOMPARE(int(f.Mon().GetLevel()), -256);
    QVERIFY(f.Mon().GetMute());
    QCOMPARE(int(f.Mon().GetPoint(0)), 0);
    // The stored (muted) level is what construction leaves at the output.
    std::vector<sFDSPWrite> levels;
    for (const sFDSPWrite& w : f.Writes())
        if (w.mProcessor == FDSP_MONITOR_PROCESSOR && w.mAddress == LEVEL_ADDRESS)
            levels.push_back(w);
    // Construction writes the level twice, first the 0 dB coefficient and then the stored state.
    // With mute stored, the second write has to be 0.
    QCOMPARE(levels.size(), size_t(2));
    QCOMPARE(levels.back().mWord, ULONG(0));
}

// Points 0 to 14 are in the list, so 15 is the first one beyond it. The trace column stays empty
// where no message is checked.
void tst_MonitorManager::refusedValues_data()
{
    QTest::addColumn<QByteArray>("point");
    QTest::addColumn<QString>("trace");
    QTest::newRow("point 15") << Bytes({15, 0, 5, 5}) << QString();
    QTest::newRow("point 255") << Bytes({255}) << QString();
    QTest::newRow("channel type 2") << Bytes({6, 2, 5, 5}) << QString();
    QTest::newRow("channel type 7") << Bytes({6, 7, 5, 5}) << QString("Unknown Channel Type");
}

// A refused point still silences the output and runs the countdown. On the fourth tick the level
// must return, or a bad command would leave the monitor silent.
void tst_MonitorManager::refusedValues()
{
    QFETCH(QByteArray, point);
    QFETCH(QString, trace);
    sFixture f;
    cRecordingLogger logger;
    f.Send(0x1000, point);
    f.Writes();
    f.Ticks(3);
    // Only the output level returns; no selector, listen or routing change.
    QCOMPARE(f.Ticks(1), (std::vector<sFDSPWrite>{W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, Level(0))}));
    QVERIFY(f.MonitorInput(16).mMute);
    if (!trace.isEmpty())
        QVERIFY(logger.Contains(trace.toStdString()));

    // A bus beyond the two writes nothing.
    f.mMonitorDriver->NewMonitorSettings(AUDIO_CHANNEL_INPUT, 5, 5, nMonitor::POST_PEQ, 2);
    f.mMonitorDriver->ClearFPGAProcessorListenPoints(7);
    QVERIFY(f.Writes().empty());
    QVERIFY(logger.Contains("PAFL Number out of range for listen"));
    QVERIFY(logger.Contains("PAFLNumber Out of Range"));
}

// A point other than 0 needs all four bytes here, a level two and a mute one; each row falls short
// of its length.
void tst_MonitorManager::shortPayloadsIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("point 6 in 2 bytes") << 0x1000 << Bytes({6, 0});
    QTest::newRow("point 1 in 3 bytes, bus 1") << 0x1001 << Bytes({1, 0, 3});
    QTest::newRow("point empty") << 0x1000 << QByteArray();
    QTest::newRow("level 1 byte") << 0x1002 << Byte(0x80);
    QTest::newRow("mute empty") << 0x1003 << QByteArray();
}

// A short command must leave no trace at all: nothing is written or relayed, and neither bus
// starts a countdown that would silence the output.
void tst_MonitorManager::shortPayloadsIgnored()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    sFixture f;
    Subscribe(f.Mon(), f.mOther, UWORD(method));
    f.mOther.mReceived.clear();
    f.Send(UWORD(method), payload);
    QVERIFY(f.Writes().empty());
    QVERIFY(f.mOther.mReceived.empty());
    QCOMPARE(int(f.Mon().GetPending(0)), int(cMonitorManager::IDLE));
    QCOMPARE(int(f.Mon().GetPending(1)), int(cMonitorManager::IDLE));
    QVERIFY(f.Ticks(5).empty());
}

void tst_MonitorManager::clearAll()
{
    sFixture f;
    // Puts a point on bus 1 and lets it take effect, while bus 0 stays off, so clearing has one
    // bus to change and one to leave alone.
    f.Send(0x1001, Bytes({2, 0, 9, 9}));
    f.Ticks(4);
    for (UWORD m : {0x1000, 0x1001})
        Subscribe(f.Mon(), f.mOther, m);
    f.mOther.mReceived.clear();

    f.Mon().ClearAllMonitorSource();
    // Delivers the messages that clearing posted, so the subscriber has them before the checks.
    Poll();
    // Bus 0 was already off: only bus 1 is told and switched.
    QCOMPARE(ReceivedMethods(f.mOther), QList<int>{0x1001});
    QCOMPARE(Received(f.mOther, 0x1001), QList<QByteArray>{Byte(0)});
    QCOMPARE(int(f.Mon().GetPending(0)), int(cMonitorManager::IDLE));
    QCOMPARE(int(f.Mon().GetPending(1)), int(cMonitorManager::COUNTING_DOWN));
    // Clearing a bus behaves like point 0: its listens go off and the output is silenced at once,
    // and the countdown does the rest.
    std::vector<sFDSPWrite> expected = ListensOff(1);
    expected.push_back(W(FDSP_MONITOR_PROCESSOR, LEVEL_ADDRESS, 0));
    QCOMPARE(Sorted(f.Writes()), Sorted(expected));
}

ZRM_TEST_GUILESS_MAIN(tst_MonitorManager)

} // namespace ZRM_TOPIC

#include "tst_monitormanager.moc"
