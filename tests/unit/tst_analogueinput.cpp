// Mic preamps: the analogue input's settings, switching sequence, gain
// tracking and scene methods, and the local preamps' gain table and packet.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cAnalogueInput.h"
#include "audio/cInputDriverBase.h"
#include "audio/cUnitMicPreInputDriver.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

// Records what the input asks of its hardware, with the tick it happened on.
class cRecordingInputDriver : public cInputDriverBase
{
public:
    // The gain is logged in 1/256 dB, so +27 dB reads as 6912, and without a tick, unlike the
    // other entries.
    void SetGain(UWORD, GAIN gain) override { mCalls << QString("gain %1").arg(gain); }
    void SetPad(UWORD, bool on) override { mCalls << QString("pad %1 @%2").arg(on).arg(mTick); }
    void SetPhPwr(UWORD, bool on) override { mCalls << QString("phantom %1 @%2").arg(on).arg(mTick); }
    void MuteInput(UWORD) override { mCalls << QString("mute @%1").arg(mTick); }
    void UnMuteInput(UWORD) override { mCalls << QString("unmute @%1").arg(mTick); }
    cAnalogueInput* GetAnalogueInput(UWORD) const override { return nullptr; }
    QStringList mCalls;
    int mTick = 0;
};

// One input on recording hardware. Members are destroyed in reverse order, so the input goes
// before the driver it points to and before the storage in the base.
struct sInputFixture : sBlockFixture {
    cRecordingInputDriver mHardware;
    std::unique_ptr<cAnalogueInput> mInput;
    sInputFixture()
    {
        mInput.reset(new cAnalogueInput(*mStorage, &mHardware, 3, "Unit Analogue Input, Number 04"));
        // Calls made while the input was being built are dropped, so a test's list starts empty.
        mHardware.mCalls.clear();
    }
    // The clock moves before the input acts, so the first tick is logged as @1; an entry marked @0
    // was made outside any tick.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            ++mHardware.mTick;
            mInput->ActionTick();
        }
    }
};

// Builds the five-byte status: version, gain as a signed word, pad, phantom. The gain goes in as
// it is, while the gain parameters go through GainToUWORD first, so the two forms cannot be
// swapped.
QByteArray Blob(int gain, int pad, int phantom, int version = 1)
{
    return QByteArray(1, char(version)) + Word16(gain) + char(pad) + char(phantom);
}

} // namespace

class tst_AnalogueInput : public QObject
{
    Q_OBJECT
private slots:
    void trackingDelta_data();
    void trackingDelta();
    void padSwitchingSequence();
    void sceneMethods();
    void relativeUpdate();
    void shortMessagesIgnored_data();
    void shortMessagesIgnored();
    void storedAcrossRestart();
    void gainRows_data();
    void gainRows();
    void micPrePacket();
};

// A delta is old minus new, each cut down to whole dB, times 256: from the default +27 dB to 7808
// (30.5 dB) it is (27 - 30) * 256 = -768. An empty list means that no message is sent, not a delta
// of zero.
void tst_AnalogueInput::trackingDelta_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("gain");
    QTest::addColumn<QList<QByteArray>>("deltas");
    QTest::newRow("+27.0 to +27.9 dB: same whole dB") << 0x1001 << 7142 << QList<QByteArray>{};
    QTest::newRow("+27.0 to +30.5 dB") << 0x1001 << 7808 << QList<QByteArray>{Word16(-768)};
    QTest::newRow("+27 to +20 dB") << 0x1001 << 5120 << QList<QByteArray>{Word16(1792)};
    QTest::newRow("without tracking") << 0x1002 << 7808 << QList<QByteArray>{};
}

void tst_AnalogueInput::trackingDelta()
{
    QFETCH(int, method);
    QFETCH(int, gain);
    QFETCH(QList<QByteArray>, deltas);
    sInputFixture f;
    f.Subscribe(*f.mInput, 0x1005);
    f.Subscribe(*f.mInput, 0x1001);
    f.Subscribe(*f.mInput, 0x1002);
    f.mApp.mReceived.clear();
    f.SendWord(*f.mInput, UWORD(method), GainToUWORD(GAIN(gain)));
    QCOMPARE(f.Informed(0x1005), deltas);
    // The other gain parameter follows (the sender is not echoed).
    const UWORD other = method == 0x1001 ? 0x1002 : 0x1001;
    QCOMPARE(f.Informed(other), QList<QByteArray>{Word16(GainToUWORD(GAIN(gain)))});
    QCOMPARE(f.mHardware.mCalls, QStringList{QString("gain %1").arg(gain)});
    // Back to +27 dB with tracking: a delta whenever the whole dB moved
    // (a gain set without tracking moved the reference with it).
    f.mApp.mReceived.clear();
    f.SendWord(*f.mInput, 0x1001, GainToUWORD(6912));
    // gain >> 8 is the whole dB left by the first step: 7142 gives 27 and no second delta, 7808
    // gives 30 and 5120 gives 20, with one delta each.
    QCOMPARE(f.Informed(0x1005).size(), (gain >> 8) != 27 ? 1 : 0);
}

void tst_AnalogueInput::padSwitchingSequence()
{
    sInputFixture f;
    f.SendByte(*f.mInput, 0x1004, 1);
    f.Ticks(40);
    // The mute leads the switching by 5 ticks and outlasts it by 20. Phantom is written although
    // just the pad changed, because the switching step writes both settings as they stand.
    QCOMPARE(f.mHardware.mCalls, (QStringList{"mute @1", "phantom 0 @6", "pad 1 @6", "unmute @26"}));
    QCOMPARE(int(f.mInput->GetSwitchingState()), 0);

    // The same value again switches nothing; a change mid-sequence restarts it.
    f.mHardware.mCalls.clear();
    f.SendByte(*f.mInput, 0x1004, 1);
    f.Ticks(30);
    QVERIFY(f.mHardware.mCalls.isEmpty());
    // The clock stands at 40 + 30 = 70. The phantom change mutes at 71; the pad change after tick
    // 73 starts over with a mute at 74, so the switching falls at 74 + 5 = 79 and the unmute at 79
    // + 20 = 99. The phantom change is not lost: it goes out in the same step as the pad.
    f.SendByte(*f.mInput, 0x1003, 1);
    f.Ticks(3);
    f.SendByte(*f.mInput, 0x1004, 0);
    f.Ticks(40);
    QCOMPARE(f.mHardware.mCalls, (QStringList{"mute @71", "mute @74", "phantom 1 @79", "pad 0 @79", "unmute @99"}));
}

// The steps form one chain: each starts from the gain the one before it left, so none can be moved
// or removed alone.
void tst_AnalogueInput::sceneMethods()
{
    cRecordingLogger log;
    sInputFixture f;
    QCOMPARE(f.Status(*f.mInput), Blob(6912, 0, 0));

    f.Send(*f.mInput, M_ALL_SET_CURRENT_STORE, Blob(7680, 1, 1, 2));
    QVERIFY(log.Contains("Mismatched version numbers"));
    QCOMPARE(int(f.mInput->GetGain()), 6912);

    // Method 10 sets without a tracking delta; 256 sends one.
    f.Subscribe(*f.mInput, 0x1005);
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_SET_CURRENT_STORE, Blob(7680, 0, 1));
    QCOMPARE(int(f.mInput->GetGain()), 7680);
    QVERIFY(f.mInput->GetPhantomPower());
    QVERIFY(f.Informed(0x1005).isEmpty());
    // From 30 to 32 dB the delta is (30 - 32) * 256 = -512. Had method 10 left the reference at
    // +27 dB, it would be -1280.
    f.Send(*f.mInput, 256, Blob(8192, 0, 1));
    QCOMPARE(f.Informed(0x1005), QList<QByteArray>{Word16(-512)});

    f.mInput->SetRecallFilter(true);
    f.Send(*f.mInput, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Blob(2560, 0, 0));
    QCOMPARE(int(f.mInput->GetGain()), 8192);

    // Nothing has changed since tracking was switched on, so the absolute update fails with an
    // empty payload. One gain change, to 8448 (+33 dB), is enough for the reply to become OK.
    f.SendByte(*f.mInput, M_CURRENT_STORE_TRACKING_CHANGES, 1);
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    QCOMPARE(f.mApp.mReceived.back().mMethod, UWORD(M_REPLY_FAIL));
    QCOMPARE(int(f.mApp.mReceived.back().GetLength()), 0);
    f.SendWord(*f.mInput, 0x1002, GainToUWORD(8448));
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray());
    QCOMPARE(f.mApp.mReceived.back().mMethod, UWORD(M_REPLY_OK));

    // Defaults go to the hardware at once, with a tracking delta.
    f.mHardware.mCalls.clear();
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    // There is no mute and no waiting for ticks: the writes come straight from the message, at
    // tick 0 because this test never moves the clock. The delta is (33 - 27) * 256 = 1536, counted
    // from the gain set through 0x1002.
    QCOMPARE(f.mHardware.mCalls, (QStringList{"gain 6912", "pad 0 @0", "phantom 0 @0"}));
    QCOMPARE(f.Informed(0x1005), QList<QByteArray>{Word16(1536)});
}

// The payload is two statuses, from and to. The reply is the input's own status moved by their
// gain difference and held in range: 55 + (40 - 30) = 65 dB comes back as 15360, +60 dB. Pad and
// phantom stay off in the reply though the second status has them on.
void tst_AnalogueInput::relativeUpdate()
{
    sInputFixture f;
    f.SendWord(*f.mInput, 0x1002, GainToUWORD(14080)); // +55 dB
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_RELATIVE_UPDATE_CURRENT_STORE, Blob(7680, 0, 0) + Blob(10240, 1, 1));
    QCOMPARE(f.mApp.mReceived.back().mMethod, UWORD(M_REPLY_OK));
    const cTBNetMessage& m = f.mApp.mReceived.back();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength()), Blob(15360, 0, 0));
    QCOMPARE(int(f.mInput->GetGain()), 14080); // the input itself is untouched
    f.mApp.mReceived.clear();
    f.Send(*f.mInput, M_ALL_RELATIVE_UPDATE_CURRENT_STORE, Blob(15360, 0, 0) + Blob(0, 0, 0));
    const cTBNetMessage& low = f.mApp.mReceived.back();
    // 55 + (0 - 60) = -5 dB comes back as 1280, +5 dB, the lower limit. Offset 1 skips the version
    // byte.
    QCOMPARE(low.GetDataBufferSWORD(1), SWORD(1280));
}

void tst_AnalogueInput::shortMessagesIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("status") << int(M_ALL_SET_CURRENT_STORE) << 4;
    QTest::newRow("tracked status") << 256 << 4;
    QTest::newRow("relative update") << int(M_ALL_RELATIVE_UPDATE_CURRENT_STORE) << 9;
    QTest::newRow("gain") << 0x1001 << 1;
    QTest::newRow("gain untracked") << 0x1002 << 1;
    QTest::newRow("phantom") << 0x1003 << 0;
    QTest::newRow("pad") << 0x1004 << 0;
}

void tst_AnalogueInput::shortMessagesIgnored()
{
    QFETCH(int, method);
    QFETCH(int, length);
    cRecordingLogger log;
    sInputFixture f;
    f.mApp.mReceived.clear();
    // Each row is one byte short of what its method needs. The filler 1 is also a valid version
    // number, so a status cannot be turned down for its version instead of its length.
    f.Send(*f.mInput, UWORD(method), QByteArray(length, char(1)));
    QVERIFY(log.Contains("ignored"));
    QVERIFY(f.mApp.mReceived.empty());
    QCOMPARE(f.Status(*f.mInput), Blob(6912, 0, 0));
    QVERIFY(f.mHardware.mCalls.isEmpty());
}

// A setting is stored when its message arrives: no tick runs here, so the pad has not been
// switched yet, but it is on after the restart. 9000 is not a whole dB, so rounding in storage
// would show.
void tst_AnalogueInput::storedAcrossRestart()
{
    sInputFixture f;
    f.SendWord(*f.mInput, 0x1001, GainToUWORD(9000));
    f.SendByte(*f.mInput, 0x1004, 1);
    f.mInput.reset();
    f.Reopen(false);
    f.mInput.reset(new cAnalogueInput(*f.mStorage, &f.mHardware, 3, "Unit Analogue Input, Number 04"));
    QCOMPARE(int(f.mInput->GetGain()), 9000);
    QVERIFY(f.mInput->GetPad());
    UWORD sentinel;
    memcpy(&sentinel, f.Raw(), 2);
    QCOMPARE(sentinel, UWORD(4900));
    memcpy(&sentinel, f.Raw() + 4 * 8, 2);
    QCOMPARE(sentinel, UWORD(10280));
}

// The row is the whole dB held to 0..60: 7040 / 256 = 27.5 gives row 27, while -1 and 15361 land
// on the end rows.
void tst_AnalogueInput::gainRows_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("row");
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("0 dB") << 0 << 0;
    QTest::newRow("+27.5 dB") << 7040 << 27;
    QTest::newRow("+60 dB") << 15360 << 60;
    QTest::newRow("above +60 dB") << 15361 << 60;
    QTest::newRow("top of the range") << 32767 << 60;
}

void tst_AnalogueInput::gainRows()
{
    QFETCH(int, gain);
    QFETCH(int, row);
    QCOMPARE(cUnitMicPreInputDriver::GainRow(GAIN(gain)), row);
    sBlockFixture f;
    cUnitMicPreInputDriver driver(&f.mManager, nullptr, *f.mStorage);
    f.SendWord(*driver.GetAnalogueInput(2), 0x1001, GainToUWORD(GAIN(gain)));
    QCOMPARE(driver.GetGainCode(2), cUnitMicPreInputDriver::GAIN_TABLE[row].mCode);
    QCOMPARE(driver.GetTrim(2), cUnitMicPreInputDriver::GAIN_TABLE[row].mTrim);
}

void tst_AnalogueInput::micPrePacket()
{
    cRecordingLogger log;
    sBlockFixture f;
    f.mDevice.ClearPackets();
    cUnitMicPreInputDriver driver(&f.mManager, nullptr, *f.mStorage);
    // The first packet: every input at +27 dB (code 0x14), pads and phantom off.
    QList<QByteArray> packets = f.mDevice.Packets(0x02);
    QCOMPARE(packets.size(), 1);
    // Eleven leading bytes are followed by three groups of five: two gain codes, a switch byte,
    // two gain codes. That puts the switch bytes at 13, 18 and 23 and leaves twelve gain codes,
    // one per input.
    QByteArray expected = Bytes({0x00, 0x1A, 0x02, 0, 0, 0, 0x10, 0x3A, 0x1D, 0, 0});
    expected += QByteArray(15, char(0x14));
    for (int at : {13, 18, 23})
        expected[at] = 0;
    QCOMPARE(packets[0], expected);
    QCOMPARE(f.mDevice.Pin(11), false);

    // Input index 3: pad bit 7, phantom bit 6 of byte 23, after the sequence.
    cAnalogueInput* input = driver.GetAnalogueInput(3);
    QCOMPARE(QString(input->GetName()), QString("Unit Analogue Input, Number 04"));
    f.SendByte(*input, 0x1004, 1);
    f.SendByte(*input, 0x1003, 1);
    f.SendWord(*input, 0x1001, GainToUWORD(15360));
    // Pad and phantom are written on the sixth tick (mute on 1, switching on 6); with fewer ticks
    // byte 23 would still be zero.
    for (int i = 0; i < 6; ++i)
        input->ActionTick();
    f.mDevice.ClearPackets();
    f.mManager.USBStart();
    packets = f.mDevice.Packets(0x02);
    QCOMPARE(packets.size(), 1);
    QCOMPARE(UBYTE(packets[0][23]), UBYTE(0xC0));
    QCOMPARE(UBYTE(packets[0][21]), UBYTE(0x77)); // input 4's gain code
    // Nothing changed: nothing sent.
    f.mDevice.ClearPackets();
    f.mManager.USBStart();
    QVERIFY(f.mDevice.Packets(0x02).isEmpty());

    QVERIFY(driver.GetAnalogueInput(12) == nullptr);
    QVERIFY(log.Contains("Invalid Port Number 12"));
}

ZRM_TEST_GUILESS_MAIN(tst_AnalogueInput)

} // namespace ZRM_TOPIC

#include "tst_analogueinput.moc"
