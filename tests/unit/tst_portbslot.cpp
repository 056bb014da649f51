// The option slot: start-up byte for byte over the fake device, the card
// driver made for each id, the slot without a device, "Option Card
// Discovery" and "Port B Socket Type".
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "expansion/cOptionCardDiscoveryNetObject.h"
#include "expansion/cOptionCardDriverBase.h"
#include "expansion/cPortBPlusDanteNetObject.h"
#include "expansion/cPortBPlusMADIMk2Status.h"
#include "expansion/cPortBPlusManager.h"
#include "expansion/cPortBPlusWaves3NetObject.h"
#include "expansion/cPortBSocketType.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Answers the slot control read (bus 40) with controlByte, 0 and the card
// register read (bus 83, setting 0x1800) with cardByte; a card's status
// reads on bus 83 report its FPGA ready and done, other reads zeros;
// write-only transfers get nothing.
void AnswerSlot(cFakeUSBDevice& device, int controlByte, int cardByte)
{
    // The lambda copies both bytes, because the device calls it long after this function has
    // returned.
    device.mResponder = [=](const QByteArray& p) -> QByteArray {
        // A set low bit in byte 8 marks a write: CONTROL_READ has 0x18 there, ASSERT 0x19. The
        // size test comes first, so the five-byte pin packets are turned away before bytes 7 and 8
        // are looked at.
        if (p.size() < 10 || UBYTE(p[2]) != 0x02 || (UBYTE(p[8]) & 0x01))
            return QByteArray();
        if (UBYTE(p[7]) == 40)
            return Bytes({controlByte, 0});
        // Has to stand before the general answer below, which would otherwise give 0xC0 for the
        // card register on the same bus.
        if (UBYTE(p[7]) == 83 && UBYTE(p[8]) == 0x18)
            return Bytes({cardByte});
        // The reply is as long as the data behind the ten header bytes, so a 12-byte packet gets
        // two bytes. The size test above keeps the length from going negative.
        return QByteArray(p.size() - 10, UBYTE(p[7]) == 83 ? char(0xC0) : char(0));
    };
}

std::unique_ptr<cPortBPlusManager> MakeSlot(cUSBManager& usb, cPortBSocketType* types = nullptr)
{
    // Four of these numbers reappear in the expected packets: 40 is 0x28 and 83 is 0x53, the two
    // buses, while 77 is 0x4D and 56 is 0x38, the two pins. The slot still writes through usb when
    // it is destroyed, so the manager must outlive it.
    return std::unique_ptr<cPortBPlusManager>(new cPortBPlusManager(&usb, 40, 77, 83, 41, 56, types, nullptr));
}

// The value a new subscriber of parameter 0x1000 of object is sent.
int SyncedValue(cNetObject& object, UWORD parameter = PARAMETER_BASE)
{
    // Returns -1 if no value arrives, which no unsigned byte can be mistaken for.
    cProbeObject probe("Sync Probe", 4);
    // The link always ends at the probe's PARAMETER_BASE, whichever parameter is asked for, so the
    // loop below can look for that one method. The final 1 requests the present value; socketTypes
    // passes 0 and gets later changes only.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(), PARAMETER_BASE,
                                parameter, 0, 1));
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod == PARAMETER_BASE && m.GetLength() >= 1)
            return m.GetDataBufferUBYTE(0);
    return -1;
}

// The recall-safe flag of a card driver's net object, -1 for an object that
// has none.
int RecallSafe(cNetObject* object)
{
    // A null object fails all three casts and also ends at -1. The flag comes back as 0 or 1.
    if (auto* dante = dynamic_cast<cPortBPlusDanteNetObject*>(object))
        return dante->GetRecallSafe();
    if (auto* waves = dynamic_cast<cPortBPlusWaves3NetObject*>(object))
        return waves->GetRecallSafe();
    if (auto* madi = dynamic_cast<cPortBPlusMADIMk2Status*>(object))
        return madi->GetRecallSafe();
    return -1;
}

// Expected packets in full. Byte 1 is the packet's length, byte 6 the number of data bytes, byte 7
// the bus and byte 8 the read or write setting.
const QByteArray CONTROL_READ = Bytes({0, 0x0C, 2, 0, 0, 0, 2, 0x28, 0x18, 0, 0x70, 0xF0});
const QByteArray ASSERT = Bytes({0, 0x0C, 2, 0, 0, 0, 2, 0x28, 0x19, 0, 0x70, 0xF3});
const QByteArray RELEASE = Bytes({0, 0x0C, 2, 0, 0, 0, 2, 0x28, 0x19, 0, 0x73, 0x63});
// Differs from RELEASE only in the first data byte, 0x63 for 0x73, which clears bit 0x10.
const QByteArray ENABLE_OUTPUTS = Bytes({0, 0x0C, 2, 0, 0, 0, 2, 0x28, 0x19, 0, 0x63, 0x63});
const QByteArray CARD_READ = Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x53, 0x18, 0, 0});
// In the pin packets byte 3 is the pin and byte 4 the level.
const QByteArray STARTUP_PIN_LOW = Bytes({0, 5, 0x0B, 0x38, 0});
const QByteArray STARTUP_PIN_HIGH = Bytes({0, 5, 0x0B, 0x38, 1});
const QByteArray SLOT_PIN_LOW = Bytes({0, 5, 0x0B, 0x4D, 0});
const QByteArray SLOT_PIN_HIGH = Bytes({0, 5, 0x0B, 0x4D, 1});
} // namespace

class tst_PortBSlot : public QObject
{
    Q_OBJECT
private slots:
    void emptySlotStartsUpByteForByte();
    // Qt Test pairs this with cardIds by its _data suffix and runs cardIds once per row.
    void cardIds_data();
    void cardIds();
    void withoutDevice();
    void discoveryRefusesSets();
    void socketTypes();
};

void tst_PortBSlot::emptySlotStartsUpByteForByte()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    cFakeUSBDevice device;
    AnswerSlot(device, 0x0B, 0xFF);
    cUSBManager usb("/dev/fake", "Version 1.1", &device);
    // Drops anything sent while the manager was built, so the list compared below holds the slot's
    // packets alone.
    device.ClearPackets();
    // Started before the slot is built, so the check proves that the constructor itself waits.
    // Only a lower bound is tested, so a slow machine cannot fail it.
    QElapsedTimer timer;
    timer.start();
    {
        std::unique_ptr<cPortBPlusManager> slot = MakeSlot(usb);
        // The slot is held asserted for 100 ms.
        QVERIFY(timer.elapsed() >= 100);
        QCOMPARE(device.Packets(), (QList<QByteArray>{STARTUP_PIN_LOW, CONTROL_READ, SLOT_PIN_LOW, ASSERT, RELEASE,
                                                      CARD_READ, STARTUP_PIN_HIGH}));
        // The control byte 0x0B is split in two: the low bits give 3, the rest 0x08.
        QCOMPARE(slot->GetMaskByte(), UBYTE(3));
        QCOMPARE(slot->GetControlHighBits(), UBYTE(0x08));
        // Only the low six bits are the ID, so 0xFF reads as 0x3F, or 63, here the empty slot.
        QCOMPARE(slot->GetCardID(), UBYTE(0x3F));
        QVERIFY(!slot->GetCardDriver());
        QCOMPARE(slot->GetHardwareFailure(), ULONG(0));
        QVERIFY(!slot->IsSPITransactionAllowed());
        QCOMPARE(SyncedValue(*slot->GetDiscoveryObject()), 63);
        // Start-up is over: later kicks write nothing.
        device.ClearPackets();
        usb.KickerTick();
        QVERIFY(device.Packets().isEmpty());
    }
    // The list was cleared inside the block, so this one packet comes from the slot's destructor.
    QCOMPARE(device.Packets(), (QList<QByteArray>{SLOT_PIN_HIGH}));
    QCOMPARE(usb.GetNumberOfDrivers(), UBYTE(0));
    QVERIFY(logger.Records().empty());
}

void tst_PortBSlot::cardIds_data()
{
    // Column names and types must match the QFETCH lines in cardIds.
    QTest::addColumn<int>("cardByte");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("netObject");

    // The Dante, Waves and MADI drivers: their net object tells them apart.
    QTest::newRow("E5 Dante 128") << 0xE5 << QString() << QString("Port B Dante");
    QTest::newRow("24 Dante 64") << 0x24 << QString() << QString("Port B Dante");
    QTest::newRow("21 Waves") << 0x21 << QString() << QString("Port B Waves3");
    QTest::newRow("A3 Waves V2") << 0xA3 << QString() << QString("Port B Waves3");
    // The Tandem card's start-up is tested with the card (tst_tandemcard).
    QTest::newRow("2A MADI") << 0x2A << QString() << QString("Port B MADI Mk2 Status");
    QTest::newRow("20 unsupported") << 0x20 << QString("Card type not supported") << QString();
    QTest::newRow("22 unsupported") << 0x22 << QString("Card type not supported") << QString();
    QTest::newRow("26 invalid") << 0x26 << QString("Invalid mOptionCardId = 0x26") << QString();
    // The trace shows the masked ID: 0xE7 & 0x3F is 0x27.
    QTest::newRow("E7 invalid") << 0xE7 << QString("Invalid mOptionCardId = 0x27") << QString();
    QTest::newRow("29 invalid") << 0x29 << QString("Invalid mOptionCardId = 0x29") << QString();
}

void tst_PortBSlot::cardIds()
{
    QFETCH(int, cardByte);
    QFETCH(QString, trace);
    QFETCH(QString, netObject);
    cRecordingLogger logger;
    cRegistryScope registry;
    cFakeUSBDevice device;
    AnswerSlot(device, 0x0B, cardByte);
    cUSBManager usb("/dev/fake", "Version 1.1", &device);
    device.ClearPackets();
    cPortBSocketType types("Port B Socket Type");
    std::unique_ptr<cPortBPlusManager> slot = MakeSlot(usb, &types);

    const UBYTE id = UBYTE(cardByte & 0x3F);
    QCOMPARE(slot->GetCardID(), id);
    QCOMPARE(SyncedValue(*slot->GetDiscoveryObject()), int(id));

    const bool driverMade = !netObject.isEmpty();
    const QList<QByteArray> startUp{STARTUP_PIN_LOW, CONTROL_READ, SLOT_PIN_LOW, ASSERT, RELEASE, CARD_READ};
    const QList<QByteArray> packets = device.Packets();
    if (!driverMade) {
        // No driver: the outputs stay disabled.
        QCOMPARE(packets, startUp + QList<QByteArray>{STARTUP_PIN_HIGH});
    } else {
        // A real card driver writes its own transfers and programs its card
        // between the slot's steps.
        QCOMPARE(packets.mid(0, startUp.size()), startUp);
        // indexOf gives -1 for a missing packet, so this one test demands both that the outputs
        // are enabled and that it happens after the six start-up packets.
        QVERIFY(packets.indexOf(ENABLE_OUTPUTS) > startUp.size() - 1);
        QCOMPARE(packets.last(), STARTUP_PIN_HIGH);
    }
    QCOMPARE(slot->GetCardDriver() != nullptr, driverMade);
    if (trace.isEmpty())
        QVERIFY(logger.Records().empty());
    else
        QCOMPARE(logger.Count(trace.toStdString()), 1);

    // What the audio core hands on reaches the card driver's net object;
    // without a driver it goes nowhere.
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    slot->CreateNetObjects(storage);
    if (!driverMade) {
        // Passes if the call simply returns, as there is no driver to receive the flag.
        slot->SetRecallFilter(true);
        return;
    }
    cNetObject* object = slot->GetCardDriver()->GetNetObject();
    QVERIFY(object);
    QCOMPARE(QString::fromLatin1(object->GetName()), netObject);
    // Both values are tried, so a flag stuck at its initial state fails one pass, and the -1 of an
    // unknown object fails both.
    for (bool safe : {false, true}) {
        slot->SetRecallFilter(safe);
        QCOMPARE(RecallSafe(object), int(safe));
    }
}

void tst_PortBSlot::withoutDevice()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    cUSBManager usb(nullptr, "Version 1.1");
    std::unique_ptr<cPortBPlusManager> slot = MakeSlot(usb);
    // Without a device the ID stays 0, unlike the 0x3F read from an empty slot.
    QCOMPARE(slot->GetCardID(), UBYTE(0));
    QCOMPARE(slot->GetMaskByte(), UBYTE(0));
    QVERIFY(!slot->GetCardDriver());
    QCOMPARE(slot->GetHardwareFailure(), ULONG(0));
    QCOMPARE(SyncedValue(*slot->GetDiscoveryObject()), 0);
    QVERIFY(logger.Records().empty());
}

void tst_PortBSlot::discoveryRefusesSets()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    cOptionCardDiscoveryNetObject discovery("Option Card Discovery", 0x25);
    cTBNetMessage set(1);
    // 0x21 differs from the 0x25 given at construction, so an accepted write would show in both
    // checks below.
    set.SetDataBufferUBYTE(0x21, 0);
    set.mConnectionId = 0;
    set.mDestination = discovery.GetHandle();
    set.mSource = INVALID_HANDLE;
    set.mMethod = PARAMETER_BASE;
    PostAndPoll(set);
    QCOMPARE(logger.Count("Option Card ID cannot be set"), 1);
    QCOMPARE(discovery.GetCardId(), UBYTE(0x25));
    QCOMPARE(SyncedValue(discovery), 0x25);
}

void tst_PortBSlot::socketTypes()
{
    cRecordingLogger logger;
    cRegistryScope registry;
    cPortBSocketType types("Port B Socket Type");
    cProbeObject writer("Writer", 4);
    cProbeObject listener("Listener", 4);
    // Channel 4 lives at PARAMETER_BASE + 4, and each probe receives it on its own PARAMETER_BASE.
    for (cProbeObject* probe : {&writer, &listener})
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, types.GetHandle(), 0, probe->GetHandle(),
                                    PARAMETER_BASE, PARAMETER_BASE + 4, 0, 0));
    // Lists the received values in order of arrival, so repeated or missing informs show up as
    // well as wrong ones.
    auto informs = [](const cProbeObject& probe) {
        QList<int> values;
        for (const cTBNetMessage& m : probe.mReceived)
            if (m.mMethod == PARAMETER_BASE)
                values << m.GetDataBufferUBYTE(0);
        return values;
    };

    types.SetInputSocketType(128, INPUT_SOCKET_ANALOGUE);
    QCOMPARE(logger.Count("Out-of-range ChannelNumber = 128"), 1);

    types.SetInputSocketType(4, INPUT_SOCKET_ANALOGUE);
    // Setting the same type again must not inform again: the listener ends up with a single 2.
    types.SetInputSocketType(4, INPUT_SOCKET_ANALOGUE);
    Poll();
    QCOMPARE(informs(listener), QList<int>{2});
    QCOMPARE(types.GetSocketType(4), ULONG(INPUT_SOCKET_ANALOGUE));

    // A client's write is stored and informed to everyone but the writer.
    cTBNetMessage write(1);
    write.SetDataBufferUBYTE(INPUT_SOCKET_DIGITAL, 0);
    write.mConnectionId = 0;
    write.mDestination = types.GetHandle();
    // The source handle is what identifies the writer, which keeps only the earlier 2 while the
    // listener gets 2 and then 1.
    write.mSource = writer.GetHandle();
    write.mMethod = PARAMETER_BASE + 4;
    PostAndPoll(write);
    QCOMPARE(types.GetSocketType(4), ULONG(INPUT_SOCKET_DIGITAL));
    QCOMPARE(informs(listener), (QList<int>{2, 1}));
    QCOMPARE(informs(writer), QList<int>{2});
    QCOMPARE(SyncedValue(types, PARAMETER_BASE + 4), 1);
}

ZRM_TEST_GUILESS_MAIN(tst_PortBSlot)

} // namespace ZRM_TOPIC

#include "tst_portbslot.moc"
