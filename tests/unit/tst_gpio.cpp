// GPIO port: the exchange, the output enable after the first exchange,
// active-low inputs, and the GPIO manager's non-volatile block.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "controllers/cGPIOManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "controllers/cGPIOUSBDriver.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

// Each test builds its own registry and its own storage file in a temporary directory, so neither
// registered objects nor stored bytes carry over between cases.
class tst_GPIO : public QObject
{
    Q_OBJECT
private slots:
    void exchangeAndOutputs();
    void inputs_data();
    void inputs();
    void withoutDevice();
    void switchesAndLEDs();
    void managerClaimsItsBlock();
};

namespace {
// Byte 1 is the packet's whole length, 0x0B for these 11 bytes, and byte 6 counts the bytes from
// index 10 on, here one. That last byte holds the output bits: output 0 is bit 0, output 1 is bit
// 1.
QByteArray Exchange(int outputs)
{
    return Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x0A, 0x1C, 0, outputs});
}
} // namespace

void tst_GPIO::exchangeAndOutputs()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    // Pin 27 starts high so that the low level checked below has to come from the driver's
    // constructor.
    device.SetPin(27, true);
    // Drops whatever the manager sent while it was set up; the packet indexes below count from
    // here.
    device.ClearPackets();
    cGPIOUSBDriver gpio(&manager, storage);
    // Constructor: first exchange, then the outputs are enabled.
    QCOMPARE(device.Packets(), (QList<QByteArray>{Exchange(0), Bytes({0, 5, 0x0B, 27, 0})}));
    QVERIFY(!device.Pin(27));
    // This changes the output byte held in the driver; the packet leaves with the next kicker
    // tick.
    gpio.SetGPOState(1, true);
    manager.KickerTick();
    QCOMPARE(device.Packets().last(), Exchange(0x02));
    gpio.SetGPOState(0, true);
    gpio.SetGPOState(1, false);
    manager.KickerTick();
    manager.KickerTick();
    // Packets 0 to 2 are the constructor's two and the 0x02 exchange. The two state changes cost
    // no packet of their own, and the second tick repeats 0x01 although nothing changed, because
    // the same exchange also brings in the inputs.
    QCOMPARE(device.Packets().mid(3), (QList<QByteArray>{Exchange(0x01), Exchange(0x01)}));
}

void tst_GPIO::inputs_data()
{
    QTest::addColumn<int>("inputByte");
    QTest::addColumn<bool>("input0");
    QTest::addColumn<bool>("input1");
    QTest::newRow("0x00 both active") << 0x00 << true << true;
    // A clear bit means an active input: 0xFE is 1111 1110, so input 0 reads active and input 1
    // does not.
    QTest::newRow("0xFE input 0 active") << 0xFE << true << false;
    QTest::newRow("0xFD input 1 active") << 0xFD << false << true;
    QTest::newRow("0xFF none") << 0xFF << false << false;
}

void tst_GPIO::inputs()
{
    QFETCH(int, inputByte);
    QFETCH(bool, input0);
    QFETCH(bool, input1);
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cFakeUSBDevice device;
    // Must be in place before the driver is built: no tick follows in this test, so it is the
    // constructor's exchange that fetches the byte.
    device.mResponder = [&](const QByteArray&) { return QByteArray(1, char(inputByte)); };
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cGPIOUSBDriver gpio(&manager, storage);
    QCOMPARE(gpio.GetSwitchState(0), input0);
    QCOMPARE(gpio.GetSwitchState(1), input1);
    // Holds for the 0x00 row too, where bit 2 is clear and a bare bit test would report an active
    // input. An index past the two inputs has to read inactive.
    QVERIFY(!gpio.GetSwitchState(2));
}

void tst_GPIO::withoutDevice()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cUSBManager manager(nullptr, "Version 1.1");
    cGPIOUSBDriver gpio(&manager, storage);
    gpio.SetGPOState(0, true);
    manager.KickerTick();
    // No exchange answers: the input byte stays inactive, so nothing is
    // pressed.
    QVERIFY(!gpio.GetSwitchState(0));
    QVERIFY(!gpio.GetSwitchState(1));
    // The output state is kept in the driver although there is no device to take it.
    QCOMPARE(gpio.GetOutputByte(), UBYTE(1));
}

void tst_GPIO::switchesAndLEDs()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cFakeUSBDevice device;
    UBYTE inputs = 0xFF;
    device.mResponder = [&](const QByteArray&) { return QByteArray(1, char(inputs)); };
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cGPIOUSBDriver gpio(&manager, storage);
    cProbeObject probe("Probe", 4);
    cNetObject* gpi2 = gRegistryRouter->FindObjectByName("GPI 02");
    cNetObject* gpo1 = gRegistryRouter->FindObjectByName("GPO 01");
    QVERIFY(gpi2 && gpo1 && gRegistryRouter->FindObjectByName("GPI 01") && gRegistryRouter->FindObjectByName("GPO 02")
            && gRegistryRouter->FindObjectByName("GPIO Manager"));
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, gpi2->GetHandle(), 0, probe.GetHandle(),
                                PARAMETER_BASE, PARAMETER_BASE, 0, 0));
    // Lets the switch object take the inactive state as its starting point. The count of one
    // inform below relies on this tick staying silent.
    gRegistryRouter->RegistryTick();
    Poll();
    inputs = 0xFD; // input 1 becomes active
    // The order matters: the kicker tick fetches the new input byte, the registry tick lets the
    // switch object notice the change, and Poll delivers the inform.
    manager.KickerTick();
    gRegistryRouter->RegistryTick();
    Poll();
    QCOMPARE(probe.mReceived.back().mMethod, UWORD(PARAMETER_BASE));
    QCOMPARE(probe.mReceived.back().GetDataBufferUBYTE(0), UBYTE(1));
    int informs = 0;
    for (const cTBNetMessage& m : probe.mReceived)
        informs += m.mMethod == PARAMETER_BASE;
    QCOMPARE(informs, 1);

    cTBNetMessage on(1);
    on.SetDataBufferUBYTE(1, 0);
    on.mConnectionId = 0;
    on.mDestination = gpo1->GetHandle();
    on.mSource = probe.GetHandle();
    on.mMethod = PARAMETER_BASE;
    PostAndPoll(on);
    // The message sets bit 0 in the driver at once, but the device sees it with the exchange on
    // the next kicker tick.
    QCOMPARE(gpio.GetOutputByte(), UBYTE(0x01));
    manager.KickerTick();
    QCOMPARE(device.Packets().last(), Exchange(0x01));
}

void tst_GPIO::managerClaimsItsBlock()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    const UBYTE* start = storage.GetStartAddress();
    {
        cGPIOManager manager("GPIO Manager", storage);
        // The two arrays are opposites, so mixed-up input and output tables would fail the checks.
        const bool inputs[] = {true, false};
        const bool outputs[] = {false, true};
        manager.SetSceneFilters(inputs, outputs);
        QVERIFY(manager.GetInputSafe(0) && !manager.GetInputSafe(1));
        QVERIFY(!manager.GetOutputSafe(0) && manager.GetOutputSafe(1));
    }
    // Sentinel at 0, three 144-byte tables at 8, 152, 296, end sentinel at 440.
    QCOMPARE(*reinterpret_cast<const UWORD*>(start), UWORD(5034));
    QCOMPARE(*reinterpret_cast<const UWORD*>(start + 440), UWORD(5195));
    // The 2-byte sentinel at 440, rounded up to a multiple of 8, makes 448 the next free offset.
    // The block stays claimed after the manager is gone.
    QCOMPARE(static_cast<UBYTE*>(storage.AllocateBBSRAM(1)) - start, 448);
}

ZRM_TEST_GUILESS_MAIN(tst_GPIO)

} // namespace ZRM_TOPIC

#include "tst_gpio.moc"
