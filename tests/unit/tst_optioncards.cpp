// The Dante, Waves and MADI cards of the option slot, each made by the
// slot manager over the fake USB device (the slot, the card's FPGA and, for
// Dante, a scripted network module), then driven through their net objects
// and the kicker tick.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "expansion/MADICommon.h"
#include "expansion/cPortBPlusDante.h"
#include "expansion/cPortBPlusDanteNetObject.h"
#include "expansion/cPortBPlusMADIMk2Driver.h"
#include "expansion/cPortBPlusMADIMk2Status.h"
#include "expansion/cPortBPlusManager.h"
#include "expansion/cPortBPlusWaves3.h"
#include "expansion/cPortBPlusWaves3NetObject.h"
#include "expansion/cPortBSocketType.h"
#include "system/cEthernetSwitchSetup.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
// The hardware behind the slot: the slot control register, the card id,
// the card's FPGA (ready, and done unless told otherwise), the Dante
// module's byte stream (4-byte reads; its status says data while bytes are
// left) and the MADI card's 25-byte exchange answer.
class cCardHardware
{
public:
    explicit cCardHardware(int cardByte) : mCardByte(cardByte) {}

    // Answers one packet: byte 2 is the command, byte 7 the bus, bytes 8 and 9 the setting, and
    // the data starts at 10. The order of the tests matters, because several reads share bus 83
    // and differ only in setting or length.
    QByteArray Respond(const QByteArray& p)
    {
        // Bit 0 of the setting's high byte marks a transfer that only writes, such as 0x1500
        // against the read 0x1400. Those get no answer.
        if (p.size() < 10 || UBYTE(p[2]) != 0x02 || (UBYTE(p[8]) & 0x01))
            return QByteArray();
        const int bus = UBYTE(p[7]);
        const int setting = (UBYTE(p[8]) << 8) | UBYTE(p[9]);
        const int count = p.size() - 10;
        // In the thread test this runs on the kicker's thread while the test queues module bytes,
        // so both take the lock.
        std::lock_guard<std::mutex> lock(mMutex);
        if (bus == 40)
            return Bytes({0x0B, 0});
        // Asked before the length checks below, so a card id read of one byte is not taken for the
        // FPGA loader's status.
        if (bus == 83 && setting == 0x1800)
            return Bytes({mCardByte});
        // Bit 0x80 says ready and 0x40 done; clearing mFPGADone drops only the second.
        if (bus == 83 && count == 1) // the FPGA loader's status read
            return Bytes({0x80 | (mFPGADone ? 0x40 : 0)});
        if (bus == 83 && count == 2) // the Dante status read
            return Bytes({0, mModule.empty() ? 0 : 0x20});
        // Takes up to four bytes from the stream and fills the group with zeros once it runs dry.
        if (bus == 41 && setting == 0x1400 && count == 4) {
            QByteArray group(4, 0);
            for (int i = 0; i < 4 && !mModule.empty(); ++i) {
                group[i] = char(mModule.front());
                mModule.pop_front();
            }
            return group;
        }
        if (bus == 41 && setting == 0x1C00 && count == 25)
            return mMADIAnswer;
        // Other reads get zeros of the length asked for.
        return QByteArray(count, 0);
    }

    void QueueModuleBytes(const QByteArray& bytes)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (char c : bytes)
            mModule.push_back(UBYTE(c));
    }

    std::mutex mMutex;
    int mCardByte;
    bool mFPGADone = true;
    std::deque<UBYTE> mModule;
    QByteArray mMADIAnswer = QByteArray(25, 0);
};

// A "DNTE" frame from the module: declared payload length, then the payload
// (positions 0 up), padded to whole 4-byte groups.
QByteArray ModuleFrame(int declaredLength, UBYTE command, const QByteArray& data)
{
    // The declared length is a separate argument so that a test can state a false one. A true one
    // is the data size plus 4, because the payload starts with four bytes holding the command at
    // position 1.
    QByteArray frame("DNTE");
    frame += Bytes({declaredLength >> 8, declaredLength & 0xFF, 0, 0, 0, command, 0, 0});
    frame += data;
    // The module is read four bytes at a time, so an unpadded frame would leave a partial group.
    while (frame.size() % 4)
        frame += char(0);
    return frame;
}
QByteArray VersionFrame(int major, int minor)
{
    // Four command bytes and two of data make 6; with the 8 bytes before them that is 14, padded
    // to 16.
    return ModuleFrame(6, 3, Bytes({major, minor}));
}

// One unit's slot with the card of cardByte, the Ethernet switch and the
// socket types, over the fake device; storage in dir.
struct sSlotRig {
    // Builds the slot over the fake device. The slot finds and programs the card in its own
    // constructor, so card type and FPGA state must be settled before this runs. Passing false for
    // clearStorage reopens an earlier rig's file, which is how the tests play a restart.
    sSlotRig(int cardByte, const QString& storagePath, bool clearStorage = true)
        : mHardware(cardByte)
    {
        // Set before the USB manager exists, so that the first packets are already answered. The
        // lambda holds this, so a rig must stay where it was built.
        mDevice.mResponder = [this](const QByteArray& p) { return mHardware.Respond(p); };
        mUSB.reset(new cUSBManager("/dev/fake", "Version 1.1", &mDevice));
        mSwitch.reset(new cEthernetSwitchSetup(mUSB.get()));
        mTypes.reset(new cPortBSocketType("Port B Socket Type"));
        mStorage.reset(new cNonVolatileStorageManager(storagePath, 4096, clearStorage, true));
        mSlot.reset(new cPortBPlusManager(mUSB.get(), 40, 77, 83, 41, 56, mTypes.get(), mSwitch.get()));
    }
    // Tears down users before what they use: the slot holds bare pointers to the socket types, the
    // switch and the USB manager.
    ~sSlotRig()
    {
        mSlot.reset();
        mTypes.reset();
        mSwitch.reset();
        mUSB.reset();
    }
    // Kept apart from the constructor, so a test can look at what the card does before its net
    // object exists.
    void CreateNetObjects() { mSlot->CreateNetObjects(*mStorage); }
    // Null when the slot holds another card; DanteObject() passes that on, and the thread test
    // uses it to tell the cards apart.
    cPortBPlusDante* Dante() const { return dynamic_cast<cPortBPlusDante*>(mSlot->GetCardDriver()); }
    cPortBPlusDanteNetObject* DanteObject() const { return Dante() ? Dante()->GetDanteNetObject() : nullptr; }
    cPortBPlusWaves3* Waves() const { return dynamic_cast<cPortBPlusWaves3*>(mSlot->GetCardDriver()); }
    cPortBPlusMADIMk2Driver* MADI() const { return dynamic_cast<cPortBPlusMADIMk2Driver*>(mSlot->GetCardDriver()); }
    // SPI transfers to bus with setting, as (data bytes) in order.
    QList<QByteArray> Transfers(int bus, int setting) const
    {
        // Reads the same header fields as Respond() and cuts off its ten bytes, so the tests
        // compare data only.
        QList<QByteArray> found;
        for (const QByteArray& p : mDevice.Packets(0x02))
            if (p.size() >= 10 && UBYTE(p[7]) == bus && ((UBYTE(p[8]) << 8) | UBYTE(p[9])) == setting)
                found << p.mid(10);
        return found;
    }
    // The last state written to the switch's option-card port: 1 enabled,
    // 0 disabled, -1 none.
    int SwitchPort() const
    {
        // Later packets overwrite earlier ones, so the result is the last state written and not
        // the first.
        int state = -1;
        for (const QByteArray& p : mDevice.Packets(0x11))
            if (p == Bytes({0, 8, 0x11, 0x10, 0x00, 0x03, 0x96, 0x61}))
                state = 1;
            else if (p == Bytes({0, 8, 0x11, 0x10, 0x00, 0x10, 0x96, 0x61}))
                state = 0;
        return state;
    }

    // Declared before the USB manager, so that both the hardware and the fake device outlive it.
    cCardHardware mHardware;
    cFakeUSBDevice mDevice;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cEthernetSwitchSetup> mSwitch;
    std::unique_ptr<cPortBSocketType> mTypes;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cPortBPlusManager> mSlot;
};

// Without a source there is no sender to answer; tests that expect a reply or an echo rule pass a
// probe's handle.
void Send(const cNetObject& target, UWORD method, const QByteArray& payload, UWORD source = INVALID_HANDLE)
{
    cTBNetMessage message(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    message.mConnectionId = LOCAL_CONNECTION;
    message.mDestination = target.GetHandle();
    message.mSource = source;
    message.mMethod = method;
    PostAndPoll(message);
}

// Links a parameter of the object to a freely chosen one of the probe, so that one probe can tell
// several subscriptions apart. The probe's parameter comes before the object's in the link
// message. With sync the object is asked for its current value on linking.
void Subscribe(cNetObject& object, UWORD parameter, cProbeObject& probe, UWORD probeParameter, bool sync = false)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(),
                                probeParameter, parameter, 0, sync ? 1 : 0));
}

// Drives the side of the net objects that runs on the registry's tick. KickerTick() on the USB
// manager drives the hardware side, and the tests choose the order of the two.
void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

// Payloads the probe received with method, taken from its record.
QList<QByteArray> Take(cProbeObject& probe, UWORD method)
{
    // Only the matching messages leave the record; the rest stay in order. A test can therefore
    // take what it expects and then check that nothing else came.
    QList<QByteArray> taken;
    std::vector<cTBNetMessage> kept;
    for (const cTBNetMessage& m : probe.mReceived) {
        if (m.mMethod == method)
            taken << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        else
            kept.push_back(m);
    }
    probe.mReceived = kept;
    return taken;
}

// The channel of every mic-pre frame among transfers to the card.
QList<int> MicPreChannels(const QList<QByteArray>& cardWrites)
{
    QList<int> channels;
    // A mic-pre frame has 16 bytes with command 0 at byte 9 and the channel at byte 12, behind the
    // 12 bytes of header.
    for (const QByteArray& d : cardWrites)
        if (d.size() == 16 && d.startsWith("DNTE") && d[9] == 0)
            channels << UBYTE(d[12]);
    return channels;
}

QByteArray Word(UWORD value)
{
    return Bytes({value >> 8, value & 0xFF});
}
} // namespace

class tst_OptionCards : public QObject
{
    Q_OBJECT
private slots:
    void danteGainChangeSendsOneFrame();
    void danteSendsEightPerKick();
    void danteReadRunAndVersion();
    void danteFraming_data();
    void danteFraming();
    void danteReports();
    void danteTakesStoredInputSettings();
    void danteStatusAndStorage();
    void danteFPGAFailure();
    void wavesBridge();
    void madiExchange();
    void madiConversions();
    void madiStatusObject();
    void madiRefusesBadLengths();
    void exchangeLoopBesideSyscallSide();

private:
    // Shared by the tests of this class, so each uses a file name of its own and does not meet the
    // settings of another.
    QTemporaryDir mDir;
};

void tst_OptionCards::danteGainChangeSendsOneFrame()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0xE5, mDir.filePath("gain.nv"));
    // Card byte 0xE5 is the 128-channel card; 0xE4, used further down, is the one with 64.
    QVERIFY(rig.Dante() && rig.Dante()->Is128Channels());
    QCOMPARE(rig.mSlot->GetHardwareFailure(), ULONG(0));
    rig.CreateNetObjects();
    cPortBPlusDanteNetObject& dante = *rig.DanteObject();

    // Pads start at 0x1081 and gains at 0x1001, so these two messages set channel 4. They end up
    // in a single frame.
    Send(dante, 0x1085, Bytes({1}));
    Send(dante, 0x1005, Word(0x8500));
    // Cleared after the settings went in, so the record holds just what the next kick sends.
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    // The last four bytes are channel 4, gain 0x8500 with its low byte first, and the flags with
    // the pad bit set.
    const QByteArray frame = Bytes({0x44, 0x4E, 0x54, 0x45, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                                    0x85, 0x01});
    // Register to SPI access first, then the one frame, write only, to bus 41.
    QCOMPARE(rig.Transfers(83, 0x1500), QList<QByteArray>{Bytes({0x19})});
    QCOMPARE(rig.Transfers(41, 0x1500), QList<QByteArray>{frame});
    // The filtered lists above cannot show the order between two buses; the raw packets can.
    const QList<QByteArray> packets = rig.mDevice.Packets(0x02);
    QCOMPARE(packets.first(), Bytes({0, 0x0B, 2, 0, 0, 0, 1, 83, 0x15, 0, 0x19}));
    // The second byte is the packet's whole length: 10 bytes of header and 16 of frame make 0x1A.
    QCOMPARE(packets[1], Bytes({0, 0x1A, 2, 0, 0, 0, 0x10, 41, 0x15, 0}) + frame);

    // The same value again is sent again.
    Send(dante, 0x1005, Word(0x8500));
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    QCOMPARE(rig.Transfers(41, 0x1500), QList<QByteArray>{frame});
    // The register is still at SPI access from the first kick, so it is not written again.
    QVERIFY(rig.Transfers(83, 0x1500).isEmpty());
}

void tst_OptionCards::danteSendsEightPerKick()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0xE5, mDir.filePath("kicks.nv"));
    rig.CreateNetObjects();
    cPortBPlusDanteNetObject& dante = *rig.DanteObject();
    // Sets the channels from the highest down. The frames still go out from the lowest up, which
    // shows that the channel number and not the order of arrival decides.
    auto pend = [&](int from, int to) {
        for (int c = to - 1; c >= from; --c)
            Send(dante, UWORD(0x1001 + c), Word(UWORD(0x8000 + c)));
    };
    // Clears the record before each kick, so the result lists the channels of that kick alone.
    auto kick = [&] {
        rig.mDevice.ClearPackets();
        rig.mUSB->KickerTick();
        return MicPreChannels(rig.Transfers(41, 0x1500));
    };
    auto range = [](int from, int to) {
        QList<int> r;
        for (int c = from; c < to; ++c)
            r << c;
        return r;
    };
    pend(0, 20);
    QCOMPARE(kick(), range(0, 8));
    QCOMPARE(kick(), range(8, 16));
    QCOMPARE(kick(), range(16, 20));
    // The count runs on: four more fill this kick's eight.
    pend(20, 40);
    // The first twenty left four in the current group of eight, so only 20 to 23 fit here; after
    // that the kicks carry full eights again.
    QCOMPARE(kick(), range(20, 24));
    QCOMPARE(kick(), range(24, 32));
    QCOMPARE(kick(), range(32, 40));
    QCOMPARE(kick(), QList<int>());
}

void tst_OptionCards::danteReadRunAndVersion()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0xE5, mDir.filePath("version.nv"));
    rig.CreateNetObjects();
    cPortBPlusDanteNetObject& dante = *rig.DanteObject();
    cProbeObject listener("Listener");
    Subscribe(dante, 0x1000, listener, PARAMETER_BASE);

    // The frame is 16 bytes with its padding, hence the four reads counted below.
    rig.mHardware.QueueModuleBytes(VersionFrame(2, 7));
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    // Status, then SPI access, four data reads (magic, length, payload
    // positions 0-3 and 4-5) between status reads, and back to rest once
    // the module has no more.
    QCOMPARE(rig.Transfers(41, 0x1400).size(), 4);
    // 0x19 selects SPI access and 0x99 puts the register back to rest.
    QCOMPARE(rig.Transfers(83, 0x1500), (QList<QByteArray>{Bytes({0x19}), Bytes({0x99})}));
    QCOMPARE(rig.Transfers(83, 0x1400).last(), Bytes({0x00, 0x19}));
    QCOMPARE(rig.Dante()->GetState(), SLONG(cPortBPlusDante::STATE_IDLE));

    // The kick only fetches the bytes; the text is looked at after the tick has taken them up.
    Tick();
    QCOMPARE(QByteArray(dante.GetVersionText().c_str()), QByteArray("UF V2.7"));
    // Length 8 includes the literal's own zero behind the seven characters.
    QCOMPARE(Take(listener, PARAMETER_BASE), QList<QByteArray>{QByteArray("UF V2.7", 8)});
    // A new subscriber gets the text with its terminating zero.
    Subscribe(dante, 0x1000, listener, PARAMETER_BASE + 1, true);
    QCOMPARE(Take(listener, PARAMETER_BASE + 1), QList<QByteArray>{QByteArray("UF V2.7", 8)});
}

void tst_OptionCards::danteFraming_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("channels128");

    // If this were taken despite its false length, channel 3 would get a new gain and flags, which
    // the checks in danteFraming() would catch.
    QTest::newRow("declared 130") << ModuleFrame(130, 1, Bytes({3, 0x90, 0, 3})) << true;
    // The length needs both bytes: 0x0200 is 512, though its low byte alone is 0.
    QTest::newRow("declared 0x0200") << ModuleFrame(0x0200, 1, QByteArray(40, char(0xFF))) << true;
    QTest::newRow("declared 0xFFFF") << ModuleFrame(0xFFFF, 2, QByteArray(16, char(0xFF))) << true;
    QTest::newRow("magic two bytes in")
        << Bytes({0, 0, 'D', 'N', 'T', 'E', 0, 8, 0, 0, 0, 1, 0, 0, 3, 0x90, 0, 3, 0, 0}) << true;
    // Channels count from 0, so a 128-channel card ends at 127 and the 64-channel card of the next
    // row at 63.
    QTest::newRow("channel 200") << ModuleFrame(8, 1, Bytes({200, 0x90, 0, 3})) << true;
    QTest::newRow("channel 64 of 64") << ModuleFrame(8, 1, Bytes({64, 0x90, 0, 3})) << false;
    // A mic-pre report needs 8, four command bytes and four of data. This row and the next two
    // each declare one byte less than their command needs: 7 for 8, 19 for 20, 5 for 6.
    QTest::newRow("short mic-pre report") << ModuleFrame(7, 1, Bytes({3, 0x90, 0})) << true;
    QTest::newRow("short channel status") << ModuleFrame(19, 2, QByteArray(15, char(0xFF))) << true;
    QTest::newRow("short version") << ModuleFrame(5, 3, Bytes({9})) << true;
}

void tst_OptionCards::danteFraming()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, channels128);
    cRecordingLogger logger;
    cRegistryScope registry;
    // No device behind it: the driver is fed by hand, so the tests control each group of four
    // bytes.
    cUSBManager usb(nullptr, "Version 1.1");
    cPortBSocketType types("Port B Socket Type");
    cNonVolatileStorageManager storage(mDir.filePath("framing.nv"), 4096, true, true);
    cPortBPlusDante driver(&usb, 83, 41, nullptr, &types, channels128);
    driver.CreateNetObjects(storage);
    cPortBPlusDanteNetObject& dante = *driver.GetDanteNetObject();

    // A valid frame after the bad one is still found.
    stream += VersionFrame(2, 7);
    // Hands over whole groups only, as the card's reads would. The streams in the table are
    // multiples of four, so no tail is lost.
    for (int at = 0; at + 4 <= stream.size(); at += 4)
        driver.AddRxDataToQueue(reinterpret_cast<const UBYTE*>(stream.constData() + at));
    Tick();

    QCOMPARE(QByteArray(dante.GetVersionText().c_str()), QByteArray("UF V2.7"));
    // Checks 128 channels even for the 64-channel card, so a report past its end would show as
    // well.
    for (int c = 0; c < 128; ++c) {
        const sDanteMicPre micPre = dante.GetChannel(UBYTE(c));
        QCOMPARE(micPre.mGain, cPortBPlusDanteNetObject::DEFAULT_GAIN);
        QCOMPARE(micPre.mFlags, UBYTE(0));
        QCOMPARE(types.GetSocketType(c), ULONG(0));
    }
    // A refused report must not leave a channel waiting to be sent to the card.
    QVERIFY(!dante.HasPendingChannel());
}

void tst_OptionCards::danteReports()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    cUSBManager usb(nullptr, "Version 1.1");
    cPortBSocketType types("Port B Socket Type");
    cNonVolatileStorageManager storage(mDir.filePath("reports.nv"), 4096, true, true);
    cPortBPlusDante driver(&usb, 83, 41, nullptr, &types, true);
    driver.CreateNetObjects(storage);
    cPortBPlusDanteNetObject& dante = *driver.GetDanteNetObject();
    cProbeObject listener("Listener");
    // Channel 3 seen through three parameters, one in each block of 128: gain, pad and one more.
    // Each has its own number at the probe.
    Subscribe(dante, 0x1004, listener, PARAMETER_BASE);
    Subscribe(dante, 0x1084, listener, PARAMETER_BASE + 1);
    Subscribe(dante, 0x1104, listener, PARAMETER_BASE + 2);
    cProbeObject typeListener("Type Listener");
    Subscribe(types, 0x1000, typeListener, PARAMETER_BASE);
    Subscribe(types, 0x1002, typeListener, PARAMETER_BASE + 1);
    Subscribe(types, 0x1001, typeListener, PARAMETER_BASE + 2);
    // Empties both records, so the checks below see only what the fed frames cause.
    listener.mReceived.clear();
    typeListener.mReceived.clear();

    // Feeds one frame in groups of four and ticks once, so that its effects are complete when it
    // returns.
    auto feed = [&](const QByteArray& frame) {
        for (int at = 0; at + 4 <= frame.size(); at += 4)
            driver.AddRxDataToQueue(reinterpret_cast<const UBYTE*>(frame.constData() + at));
        Tick();
    };
    // Only the pad changed: only the pad is informed, and nothing goes back
    // to the card.
    feed(ModuleFrame(8, 1, Bytes({3, 0x85, 0x00, 0x01})));
    QCOMPARE(Take(listener, PARAMETER_BASE + 1), QList<QByteArray>{Bytes({1})});
    // The pad was taken out by the line above; the gain and the third parameter would still be
    // here if they had been informed.
    QVERIFY(listener.mReceived.empty());
    QVERIFY(!dante.HasPendingChannel());

    // One bit per channel, lowest bit first: 16 bytes cover 128 channels, and 0x05 in the first
    // names channels 0 and 2.
    QByteArray status(16, 0);
    status[0] = 0x05;
    feed(ModuleFrame(20, 2, status));
    QCOMPARE(types.GetSocketType(0), ULONG(INPUT_SOCKET_ANALOGUE));
    QCOMPARE(types.GetSocketType(2), ULONG(INPUT_SOCKET_ANALOGUE));
    // The neighbours of the set bits, the first channel of the second byte and the last channel of
    // all, where a wrong bit order would show.
    for (int c : {1, 3, 8, 127})
        QCOMPARE(types.GetSocketType(c), ULONG(INPUT_SOCKET_NONE));
    QCOMPARE(Take(typeListener, PARAMETER_BASE), QList<QByteArray>{Bytes({2})});
    QCOMPARE(Take(typeListener, PARAMETER_BASE + 1), QList<QByteArray>{Bytes({2})});
    // Channel 1 is subscribed too, but its type stayed the same, so it is not informed.
    QVERIFY(typeListener.mReceived.empty());
    // The same status again changes nothing; a cleared bit goes back to 0.
    feed(ModuleFrame(20, 2, status));
    QVERIFY(typeListener.mReceived.empty());
    status[0] = 0x01;
    feed(ModuleFrame(20, 2, status));
    QCOMPARE(types.GetSocketType(2), ULONG(INPUT_SOCKET_NONE));
    QCOMPARE(Take(typeListener, PARAMETER_BASE + 1), QList<QByteArray>{Bytes({0})});
}

void tst_OptionCards::danteTakesStoredInputSettings()
{
    // The slot's input objects keep the mic-pre settings across restarts:
    // when the links stand, their values reach "Port B Dante" and go to the
    // module, and the inputs keep what they stored.
    cRecordingLogger logger;
    // With the builder this time, as the links between inputs and card are made from its queue.
    cRegistryScope registry(true);
    std::vector<std::unique_ptr<cProbeObject>> inputs;
    char name[64];
    // The names count from 1, so "Number 05" is inputs[4] and belongs to channel 4. The probes are
    // registered before the card's net object, so that the links find them.
    for (int c = 1; c <= 64; ++c) {
        snprintf(name, sizeof name, "Port B Analogue Input, Number %02d", c);
        inputs.emplace_back(new cProbeObject(name, 5));
    }
    inputs[4]->mValues[1] = 0x9000; // gain of channel 4 (4097)
    inputs[4]->mValues[4] = 0x0100; // pad of channel 4 (4100), the byte read first
    sSlotRig rig(0xE4, mDir.filePath("inputs.nv"));
    rig.CreateNetObjects();
    // Polls until the builder has made its links, with a bound so that a stuck queue ends in the
    // check below.
    for (int i = 0; i < 20 && gSystemBuilder->GetNumberOfQueuedCommands() > 0; ++i)
        Poll();
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    cPortBPlusDanteNetObject& dante = *rig.DanteObject();
    QCOMPARE(dante.GetChannel(4).mGain, UWORD(0x9000));
    QCOMPARE(dante.GetChannel(4).mFlags, UBYTE(DANTE_PAD_MASK));
    // Channel 5 took the 0 its input holds in place of its own default: at linking the input's
    // value wins.
    QCOMPARE(dante.GetChannel(5).mGain, UWORD(0));
    // The card's defaults must not flow back over what the inputs stored, so only inputs[4] has a
    // gain other than 0.
    for (const std::unique_ptr<cProbeObject>& input : inputs)
        QCOMPARE(input->mValues[1], UWORD(input.get() == inputs[4].get() ? 0x9000 : 0));
    // Changes still go both ways.
    QCOMPARE(dante.GetNumberOfInformListItems(0x1005), UWORD(1));
    // One link from card to input as well as one from input to card.
    QCOMPARE(inputs[4]->GetNumberOfInformListItems(0x1001), UWORD(1));
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    // Eight channels go out per kick, from the lowest up, so channel 4 is among the first.
    QVERIFY(MicPreChannels(rig.Transfers(41, 0x1500)).contains(4));
}

void tst_OptionCards::danteStatusAndStorage()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    const QString path = mDir.filePath("status.nv");
    {
        // The inner block ends this rig before a second one opens the same file.
        sSlotRig rig(0xE5, path);
        rig.CreateNetObjects();
        cPortBPlusDanteNetObject& dante = *rig.DanteObject();
        // A damaged (here: blank) block: bridge off and both sentinels
        // written, 8 bytes apart as the storage aligns its claims.
        QVERIFY(!dante.BridgeBlockWasValid());
        QVERIFY(!dante.GetBridge());
        const UBYTE* nv = rig.mStorage->GetStartAddress();
        UWORD begin = 0;
        UWORD end = 0;
        // Copied out bytewise, since the storage address is a plain byte pointer.
        std::memcpy(&begin, nv, 2);
        std::memcpy(&end, nv + 16, 2);
        QCOMPARE(begin, UWORD(61935));
        QCOMPARE(end, UWORD(41459));

        cProbeObject client("Client");
        // Recall-safe until the audio core says otherwise.
        Send(dante, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 1}), client.GetHandle());
        QVERIFY(!dante.GetBridge());
        // With the filter off, the same message that was just ignored is applied.
        rig.mSlot->SetRecallFilter(false);
        Send(dante, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 1}), client.GetHandle());
        QVERIFY(dante.GetBridge());
        rig.mUSB->KickerTick();
        QCOMPARE(rig.SwitchPort(), 1);
        // Version 2 is refused, and so is the single byte further down; both would otherwise have
        // touched a bridge that is on.
        Send(dante, M_ALL_SET_CURRENT_STORE, Bytes({2, 0}), client.GetHandle());
        QVERIFY(logger.Contains("Mismatched version numbers"));
        Send(dante, M_ALL_SET_CURRENT_STORE, Bytes({1}), client.GetHandle());
        QVERIFY(dante.GetBridge());
        Send(dante, M_ALL_GET_CURRENT_STORE, QByteArray(), client.GetHandle());
        QCOMPARE(Take(client, M_REPLY_OK), QList<QByteArray>{Bytes({1, 1})});
    }
    // After a restart the stored bridge reaches the switch at once.
    sSlotRig rig(0xE5, path, false);
    rig.CreateNetObjects();
    QVERIFY(rig.DanteObject()->BridgeBlockWasValid());
    QVERIFY(rig.DanteObject()->GetBridge());
    // The restored state is written out by the kick, without a client having sent anything.
    rig.mUSB->KickerTick();
    QCOMPARE(rig.SwitchPort(), 1);
}

void tst_OptionCards::danteFPGAFailure()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    // Built by hand because sSlotRig programs the card in its constructor, too early to clear
    // mFPGADone on its hardware.
    cCardHardware hardware(0xE4);
    hardware.mFPGADone = false;
    cFakeUSBDevice device;
    device.mResponder = [&hardware](const QByteArray& p) { return hardware.Respond(p); };
    cUSBManager usb("/dev/fake", "Version 1.1", &device);
    cPortBPlusManager slot(&usb, 40, 77, 83, 41, 56, nullptr, nullptr);
    // The card object exists in spite of the failure; the slot reports the failure through
    // GetHardwareFailure().
    cPortBPlusDante* dante = dynamic_cast<cPortBPlusDante*>(slot.GetCardDriver());
    QVERIFY(dante && !dante->Is128Channels());
    QCOMPARE(slot.GetHardwareFailure(), ULONG(4));
    QCOMPARE(logger.Count("FPGA Programming failed"), 1);
    // The whole image went out in 512-byte packets all the same.
    QCOMPARE(device.Packets(0x03).size(), int((464196 - 512 + 511) / 512));
}

void tst_OptionCards::wavesBridge()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    const QString path = mDir.filePath("waves.nv");
    {
        sSlotRig rig(0x23, path);
        QVERIFY(rig.Waves());
        QCOMPARE(rig.Transfers(83, 0x1500).first(), Bytes({0x5F}));
        rig.CreateNetObjects();
        auto* waves = dynamic_cast<cPortBPlusWaves3NetObject*>(rig.Waves()->GetNetObject());
        QVERIFY(waves);
        QCOMPARE(QByteArray(waves->GetName()), QByteArray("Port B Waves3"));
        cProbeObject a("Client A");
        cProbeObject b("Client B");
        // Both clients listen, and only one of them writes; that separates informing the others
        // from echoing to the sender.
        Subscribe(*waves, 0x1000, a, PARAMETER_BASE);
        Subscribe(*waves, 0x1000, b, PARAMETER_BASE);
        // Informed to the others, not echoed to the sender.
        Send(*waves, 0x1000, Bytes({1}), a.GetHandle());
        QVERIFY(waves->GetBridge());
        QVERIFY(Take(a, PARAMETER_BASE).isEmpty());
        QCOMPARE(Take(b, PARAMETER_BASE), QList<QByteArray>{Bytes({1})});

        // 14 waits for the recall filter; 10 always applies.
        Send(*waves, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 0}), a.GetHandle());
        // The recall filter is on from the start, so this recall changed nothing.
        QVERIFY(waves->GetBridge());
        Send(*waves, M_ALL_SET_CURRENT_STORE, Bytes({1, 0}), a.GetHandle());
        QVERIFY(!waves->GetBridge());
        // A change that comes by blob is informed to its sender as well, unlike the direct write
        // above.
        QCOMPARE(Take(a, PARAMETER_BASE), QList<QByteArray>{Bytes({0})});
        // From here on the recall that was refused above is applied.
        rig.mSlot->SetRecallFilter(false);
        Send(*waves, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 1}), a.GetHandle());
        QVERIFY(waves->GetBridge());
        Send(*waves, M_ALL_GET_CURRENT_STORE, QByteArray(), a.GetHandle());
        QCOMPARE(Take(a, M_REPLY_OK), QList<QByteArray>{Bytes({1, 1})});
    }
    // A restart with a good block sets the switch port before any client.
    sSlotRig rig(0x21, path, false);
    // 0x21 also gives a Waves card, and it reads the bridge state that the 0x23 card left in the
    // file.
    rig.CreateNetObjects();
    rig.mUSB->KickerTick();
    QCOMPARE(rig.SwitchPort(), 1);
}

void tst_OptionCards::madiExchange()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0x2A, mDir.filePath("madi.nv"));
    cPortBPlusMADIMk2Driver* madi = rig.MADI();
    QVERIFY(madi);
    // An exchange is one leading byte and four groups of six, one group per pair of links. The
    // last byte of each group is the pair's configuration: 6, 12, 18 and 24.
    auto pairBytes = [](const QByteArray& exchange) {
        return Bytes({UBYTE(exchange[6]), UBYTE(exchange[12]), UBYTE(exchange[18]), UBYTE(exchange[24])});
    };
    // Control register 0x7F at construction, 0x81 once programmed.
    QCOMPARE(rig.Transfers(83, 0x1D00), (QList<QByteArray>{Bytes({0x7F}), Bytes({0x81})}));
    // The first exchange runs as the slot enables its outputs, before the
    // net object exists.
    QList<QByteArray> exchanges = rig.Transfers(41, 0x1C00);
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges[0].size(), 25);
    QCOMPARE(UBYTE(exchanges[0][0]), UBYTE(0x01));
    QCOMPARE(pairBytes(exchanges[0]), Bytes({0x00, 0x60, 0x60, 0x00}));

    rig.CreateNetObjects();
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    exchanges = rig.Transfers(41, 0x1C00);
    QCOMPARE(exchanges.size(), 1);
    // The net object's settings add bit 0x04 to each pair, which enables redundancy.
    QCOMPARE(pairBytes(exchanges[0]), Bytes({0x04, 0x64, 0x64, 0x04}));
    for (int k = 0; k < 4; ++k)
        QCOMPARE(exchanges[0].mid(1 + 6 * k, 4), Bytes({0, 0, 0, 0}));
    // Nothing wanted, nothing sent.
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    // The exchange runs only after a change or a request, not on each kick.
    QVERIFY(rig.Transfers(41, 0x1C00).isEmpty());

    // Clears bit 0x04 of pair 0. The sync link goes into the top three bits of the same byte, so
    // link 5 gives 5 << 5 = 0xA0.
    madi->SetEnableRedundant(0, false);
    madi->SetSyncSourceLinkNumber(5);
    sMADIRxConfig config;
    config.mFlags[0] = true;
    config.mFlags[2] = true;
    config.mValue = 9;
    madi->SetMADIRxConfig(3, config);
    // The link status words come back with the exchange.
    QByteArray answer(25, 0);
    // The answer has three bytes per link, high byte first, after one leading byte. Link 0 is
    // bytes 1 to 3, here 0x00C0FF, and link 7 is bytes 22 to 24.
    answer[1] = 0x00;
    answer[2] = char(0xC0);
    answer[3] = char(0xFF);
    answer[24] = 0x7F; // link 7, low byte
    rig.mHardware.mMADIAnswer = answer;
    rig.mDevice.ClearPackets();
    rig.mUSB->KickerTick();
    exchanges = rig.Transfers(41, 0x1C00);
    QCOMPARE(exchanges.size(), 1);
    // The settings made since the last kick went out in one exchange, not one each.
    QCOMPARE(UBYTE(exchanges[0][6]), UBYTE(0xA0));
    // Link 3 is the second link of pair 1.
    QCOMPARE(UBYTE(exchanges[0][10]), UBYTE(0x95));
    // The low seven bits are the number, and flag i is bit 7 + i: 0xC0FF gives 127 with flags 0, 7
    // and 8.
    const sMADIStatus link0 = madi->GetMADIStatus(0);
    QCOMPARE(link0.mNumber, UBYTE(127));
    QVERIFY(link0.mFlags[0] && link0.mFlags[7] && link0.mFlags[8]);
    QCOMPARE(madi->GetMADIStatus(7).mNumber, UBYTE(0x7F));

    // Links run from 0 to 7 and pairs from 0 to 3, so each of these three is one past the end.
    madi->SetSyncSourceLinkNumber(8);
    madi->SetEnableRedundant(4, true);
    madi->SetMADIRxConfig(8, config);
    QCOMPARE(logger.Count("Invalid MADI Sync Source Link Number"), 1);
    QCOMPARE(logger.Count("Invalid LinkPair"), 1);
    QCOMPARE(logger.Count("Invalid Link"), 2); // the pair's trace holds it too
    // The refused calls left the byte as it was.
    QCOMPARE(madi->GetConfigByte(0), UBYTE(0xA0));
}

void tst_OptionCards::madiConversions()
{
    sMADIRxConfig config;
    config.mFlags[0] = true;
    config.mFlags[2] = true;
    config.mValue = 9;
    // Flag i is bit i and the value takes the upper four bits: 9 << 4 gives 0x90, and flags 0 and
    // 2 add 0x05.
    QCOMPARE(MADICommon::MADIRxConfigToUBYTE(config), UBYTE(0x95));
    config.mValue = 0x1F; // only the low four bits fit
    QCOMPARE(MADICommon::MADIRxConfigToUBYTE(config), UBYTE(0xF5));

    // The upper bits 0xFC0000 belong to neither number nor flags and must not leak into them.
    const sMADIStatus status = MADICommon::ULONGToMADIStatus(0xC0FF | 0xFC0000);
    QCOMPARE(status.mNumber, UBYTE(127));
    for (int i = 0; i < sMADIStatus::NUMBER_OF_FLAGS; ++i)
        QCOMPARE(status.mFlags[i], i == 0 || i == 7 || i == 8);
}

void tst_OptionCards::madiStatusObject()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0x2A, mDir.filePath("madistatus.nv"));
    rig.CreateNetObjects();
    auto* status = rig.MADI()->GetStatusObject();
    QVERIFY(status);
    QCOMPARE(QByteArray(status->GetName()), QByteArray("Port B MADI Mk2 Status"));
    cProbeObject client("Client");

    // Tracking with no change since: the store is not asked again.
    Send(*status, M_CURRENT_STORE_TRACKING_CHANGES, Bytes({1}), client.GetHandle());
    Send(*status, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray(), client.GetHandle());
    QCOMPARE(Take(client, M_REPLY_FAIL), QList<QByteArray>{QByteArray()});
    // Sets the sync link and so counts as a change for the tracking.
    Send(*status, 0x1001, Bytes({5}), client.GetHandle());
    // 5 << 5 is 0xA0, and 0x04 is the redundancy that the net object turned on.
    QCOMPARE(rig.MADI()->GetConfigByte(0), UBYTE(0xA4));
    Send(*status, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray(), client.GetHandle());
    const QList<QByteArray> blobs = Take(client, M_REPLY_OK);
    QCOMPARE(blobs.size(), 1);
    // Version, sync link, one redundancy byte for each of four pairs, twelve more configuration
    // bytes, then five bytes for each of eight links: 18 + 40 = 58.
    const QByteArray expected = Bytes({1, 5, 1, 1, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2}) + QByteArray(40, 0);
    QCOMPARE(blobs[0], expected);

    // The blob restores what it holds and informs the others.
    cProbeObject listener("Listener");
    Subscribe(*status, 0x1001, listener, PARAMETER_BASE);
    Subscribe(*status, 0x1002, listener, PARAMETER_BASE + 1);
    QByteArray blob = expected;
    // Bytes 1 and 2 are the sync link and pair 0's redundancy; 18 and 22 are the first flag and
    // the value of link 0.
    blob[1] = 2;
    blob[2] = 0;
    blob[18] = 1;
    blob[22] = 3;
    Send(*status, M_ALL_SET_CURRENT_STORE, blob, client.GetHandle());
    QCOMPARE(status->GetSyncLink(), UBYTE(2));
    // 2 << 5 is 0x40, and bit 0x04 is gone with the redundancy.
    QCOMPARE(rig.MADI()->GetConfigByte(0), UBYTE(0x40));
    QCOMPARE(Take(listener, PARAMETER_BASE), QList<QByteArray>{Bytes({2})});
    const QList<QByteArray> configs = Take(listener, PARAMETER_BASE + 1);
    QCOMPARE(configs.size(), 1);
    // Parameter 0x1002 carries the blob without version and sync link, so it is compared from byte
    // 2 on.
    QCOMPARE(configs[0], blob.mid(2));

    // No sync answer for the report parameter.
    cProbeObject late("Late");
    // Asks for a sync value that this parameter does not have; the refusal is logged, but the link
    // still stands and carries the reports below.
    Subscribe(*status, 0x1000, late, PARAMETER_BASE, true);
    QCOMPARE(logger.Count("No matching method at this level."), 1);
    QVERIFY(Take(late, PARAMETER_BASE).isEmpty());

    // Every 50 ticks a report of the eight links.
    QByteArray answer(25, 0);
    answer[2] = char(0xC0);
    answer[3] = char(0xFF);
    rig.mHardware.mMADIAnswer = answer;
    // One tick short of a report; the next one sends it.
    for (int i = 0; i < 49; ++i)
        Tick();
    QVERIFY(Take(late, PARAMETER_BASE).isEmpty());
    Tick();
    QList<QByteArray> reports = Take(late, PARAMETER_BASE);
    QCOMPARE(reports.size(), 1);
    // A version byte and twelve bytes for each of eight links: 1 + 8 * 12 = 97.
    QCOMPARE(reports[0].size(), 97);
    // That report asked for an exchange; the next one carries its statuses.
    rig.mUSB->KickerTick();
    for (int i = 0; i < 50; ++i)
        Tick();
    reports = Take(late, PARAMETER_BASE);
    QCOMPARE(reports.size(), 1);
    // After the version come link 0's number and its flags, with 0, 7 and 8 set as in the answer
    // 0xC0FF.
    QCOMPARE(reports[0].mid(0, 13), Bytes({1, 127, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}));
}

void tst_OptionCards::madiRefusesBadLengths()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    sSlotRig rig(0x2A, mDir.filePath("madibad.nv"));
    rig.CreateNetObjects();
    auto* status = rig.MADI()->GetStatusObject();
    cProbeObject client("Client");
    cProbeObject listener("Listener");
    Subscribe(*status, 0x1002, listener, PARAMETER_BASE);
    listener.mReceived.clear();
    Send(*status, M_ALL_GET_CURRENT_STORE, QByteArray(), client.GetHandle());
    const QByteArray before = Take(client, M_REPLY_OK).value(0);
    QCOMPARE(before.size(), 58);

    // Alters the sync link and a configuration byte, so a blob that was wrongly taken would differ
    // in either part.
    QByteArray changed = before;
    changed[1] = 6;
    changed[6] = 9;
    Send(*status, M_ALL_SET_CURRENT_STORE, changed.left(57), client.GetHandle());
    QCOMPARE(logger.Count("Problem with message length"), 1);
    // The configuration is 56 bytes; this one is a byte short and the next a byte long. Both are
    // refused like the short blob, which makes three log lines.
    Send(*status, 0x1002, changed.mid(2, 55), client.GetHandle());
    Send(*status, 0x1002, changed.mid(2) + Bytes({0}), client.GetHandle());
    QCOMPARE(logger.Count("Problem with message length"), 3);

    Send(*status, M_ALL_GET_CURRENT_STORE, QByteArray(), client.GetHandle());
    QCOMPARE(Take(client, M_REPLY_OK).value(0), before);
    QVERIFY(listener.mReceived.empty());
    // The exact length is taken.
    Send(*status, 0x1002, changed.mid(2), client.GetHandle());
    Send(*status, M_ALL_GET_CURRENT_STORE, QByteArray(), client.GetHandle());
    // Compared from byte 2 only: the message carried no sync link, so the altered byte 1 was not
    // sent.
    QCOMPARE(Take(client, M_REPLY_OK).value(0).mid(2), changed.mid(2));
}

void tst_OptionCards::exchangeLoopBesideSyscallSide()
{
    // The kicker tick on its own thread while the syscall side sets and
    // reads what the exchange loop uses: mic-pre settings and module
    // reports for Dante, configuration and statuses for MADI.
    cRecordingLogger logger;
    cRegistryScope registry;
    for (int cardByte : {0xE5, 0x2A}) {
        sSlotRig rig(cardByte, mDir.filePath(QStringLiteral("threads%1.nv").arg(cardByte)));
        rig.CreateNetObjects();
        // Both are shared between the two threads, hence atomic: stop ends the loop, and kicks
        // shows that it really ran.
        std::atomic<bool> stop{false};
        std::atomic<int> kicks{0};
        std::thread kicker([&] {
            while (!stop) {
                rig.mUSB->KickerTick();
                ++kicks;
            }
        });
        for (int round = 0; round < 200; ++round) {
            // Null for the MADI card, so this one test chooses its messages by the card in the
            // slot.
            if (cPortBPlusDanteNetObject* dante = rig.DanteObject()) {
                Send(*dante, UWORD(0x1001 + round % 128), Word(UWORD(0x8000 + round)));
                // The fake hardware is fed from this thread while the kicker reads it, which is
                // why its queue has a lock.
                if (round % 20 == 0)
                    rig.mHardware.QueueModuleBytes(ModuleFrame(8, 1, Bytes({round % 128, 0x90, 0, 3})) +
                                                   VersionFrame(1, round % 10));
            } else {
                Send(*rig.MADI()->GetStatusObject(), 0x1001, Bytes({round % 8}));
            }
            Tick();
        }
        // Makes sure that the loop overlapped the work enough; a fast run of the rounds alone
        // could end before many kicks.
        QTRY_VERIFY_WITH_TIMEOUT(kicks > 50, 60000);
        stop = true;
        // After the join the kicks below run on this thread, so the final state can be checked
        // without a race.
        kicker.join();
        // Up to 128 channels may still wait, eight a kick.
        for (int i = 0; i < 20; ++i)
            rig.mUSB->KickerTick();
        // Takes up the module bytes that the last kicks fetched, so that the version text is
        // current. Twenty kicks can carry 160 channels, more than the 128 there are.
        Tick();
        if (cPortBPlusDanteNetObject* dante = rig.DanteObject()) {
            QVERIFY(!dante->HasPendingChannel());
            QVERIFY(QByteArray(dante->GetVersionText().c_str()).startsWith("UF V1."));
        } else {
            // The last round is 199, and 199 % 8 is 7; the configuration byte is then 7 << 5 with
            // 0x04, or 0xE4.
            QCOMPARE(rig.MADI()->GetStatusObject()->GetSyncLink(), UBYTE(199 % 8));
            QCOMPARE(rig.MADI()->GetConfigByte(0), UBYTE(((199 % 8) << 5) | 0x04));
        }
    }
}

ZRM_TEST_GUILESS_MAIN(tst_OptionCards)

} // namespace ZRM_TOPIC

#include "tst_optioncards.moc"
