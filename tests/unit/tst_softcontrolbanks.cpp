// The unit's three owners of soft-control settings over one store: what a
// restart keeps, what damaged sentinels load, and a GPIO input pressed
// through the port itself acting on a mute.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "controllers/cGPIOManager.h"
#include "controllers/cGPIOUSBDriver.h"
#include "controllers/cLevelSensingSoftSwitches.h"
#include "controllers/cMIDISoftControlManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Polls until the system builder has no work left. A null builder ends the loop at once, and the
// cap of 20000 polls turns a builder that stays busy into a failed check later instead of a hang.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

cUnitSoftControlSetting Mute(int first, int type = 0)
{
    cUnitSoftControlSetting s;
    s.SetMuteData(cSoftControlSetting::INPUT_MUTE, {UBYTE(first), 0, cSoftControlSetting::eMuteType(type), false});
    return s;
}

// Packs the setting and addresses the owner by its handle. The method picks the slot: 0x1004 is
// the first GPIO press, while the MIDI and level sensing slots start at 0x1000.
void Send(cNetObject* to, UWORD method, const cSoftControlSetting& setting)
{
    cTBNetMessage m;
    setting.SetLengthAndPackMessage(m);
    m.mConnectionId = 0;
    m.mDestination = to->GetHandle();
    m.mSource = 1;
    m.mMethod = method;
    PostAndPoll(m);
}

// The three owners in the unit's claim order.
struct sOwners {
    explicit sOwners(cNonVolatileStorageManager& storage)
        : mGPIO("GPIO Manager", storage)
        , mMIDI("MIDI Soft Control Manager", storage)
        , mSensing("level Sensing Soft Switch Manager", storage)
    {
    }
    // Members are constructed in declaration order, and each claims its part of the store in turn.
    // Reordering them would move the offsets that damagedSentinelsLoadDefaults_data relies on.
    cGPIOManager mGPIO;
    cMIDISoftControlManager mMIDI;
    cLevelSensingSoftSwitches mSensing;
};

} // namespace

class tst_SoftControlBanks : public QObject
{
    Q_OBJECT
private slots:
    void restartKeepsSettings();
    void damagedSentinelsLoadDefaults_data();
    void damagedSentinelsLoadDefaults();
    void inputPressedThroughThePort();
};

// Each slot gets its own channel (GPIO 0 to 5, MIDI 10 to 29, level sensing 30 to 59), so a record
// restored into the wrong slot or the wrong owner fails its comparison.
void tst_SoftControlBanks::restartKeepsSettings()
{
    cRegistryScope registry(true);
    QTemporaryDir dir;
    const QString path = dir.filePath("nv");
    {
        cNonVolatileStorageManager storage(path, 16384, false, true);
        // Declared after the storage, so at the end of the block the owners are destroyed first.
        // The second pair below then starts from what the path holds.
        sOwners owners(storage);
        for (int i = 0; i < 6; ++i)
            Send(&owners.mGPIO, UWORD(0x1004 + i), Mute(i));
        for (int i = 0; i < 20; ++i)
            Send(&owners.mMIDI, UWORD(0x1000 + i), Mute(10 + i));
        for (int i = 0; i < 30; ++i)
            Send(&owners.mSensing, UWORD(0x1000 + i), Mute(30 + i));
        Settle();
    }
    Settle();
    cNonVolatileStorageManager storage(path, 16384, false, true);
    sOwners owners(storage);
    // Parameters run through the tables in order: i = 3 was sent to 0x1007 and is read back as
    // table 1, index 1.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(owners.mGPIO.GetSetting(i / 2, i % 2), Mute(i)); // press, release, LED
    for (int i = 0; i < 20; ++i)
        QCOMPARE(owners.mMIDI.GetSetting(0, i), Mute(10 + i));
    for (int i = 0; i < 30; ++i)
        QCOMPARE(owners.mSensing.GetSetting(i / 10, i % 10), Mute(30 + i));
    QVERIFY(owners.mMIDI.GetObject(0, 19));
    Settle();
}

void tst_SoftControlBanks::damagedSentinelsLoadDefaults_data()
{
    // Offsets with 8-byte aligned claims: GPIO at 0 (end at 440), MIDI at
    // 448 (end at 1896), level sensing at 1904.
    QTest::addColumn<int>("offset");
    QTest::newRow("GPIO begin") << 0;
    QTest::newRow("MIDI end") << 1896;
    QTest::newRow("level sensing begin") << 1904;
}

// Each row damages one owner's region and expects that owner alone to fall back to defaults; the
// other two must still return what was stored.
void tst_SoftControlBanks::damagedSentinelsLoadDefaults()
{
    QFETCH(int, offset);
    cRegistryScope registry(true);
    QTemporaryDir dir;
    const QString path = dir.filePath("nv");
    {
        cNonVolatileStorageManager storage(path, 16384, false, true);
        sOwners owners(storage);
        Send(&owners.mGPIO, 0x1004, Mute(1));
        Send(&owners.mMIDI, 0x1013, Mute(2));
        // 0x1014 is entry 20, the first of the third table of ten, read below through
        // SENSING_TABLE. The MIDI method 0x1013 is that owner's last slot, 19.
        Send(&owners.mSensing, 0x1014, Mute(3));
        Settle();
        // Break one sentinel.
        UBYTE* start = const_cast<UBYTE*>(storage.GetStartAddress());
        start[offset] ^= 0xFF;
    }
    Settle();
    cNonVolatileStorageManager storage(path, 16384, false, true);
    sOwners owners(storage);
    const bool gpio = offset == 0;
    const bool midi = offset == 1896;
    const bool sensing = offset == 1904;
    QCOMPARE(owners.mGPIO.GetSetting(cGPIOManager::PRESS_TABLE, 0) == Mute(1), !gpio);
    QCOMPARE(owners.mMIDI.GetSetting(0, 19) == Mute(2), !midi);
    const cSoftControlSetting& led = owners.mSensing.GetSetting(cLevelSensingSoftSwitches::SENSING_TABLE, 0);
    QCOMPARE(led == Mute(3), !sensing);
    // The level sensing default is a filled-in sensing setting, not an empty one, so its function
    // and hold are checked; the GPIO default below is function 0.
    if (sensing) {
        QCOMPARE(int(led.GetFunction()), int(cSoftControlSetting::LEVEL_SENSING));
        QCOMPARE(int(led.GetLevelSensingData().mHold), 50);
    }
    if (gpio)
        QCOMPARE(int(owners.mGPIO.GetSetting(cGPIOManager::PRESS_TABLE, 0).GetFunction()), 0);
    Settle();
}

void tst_SoftControlBanks::inputPressedThroughThePort()
{
    cRegistryScope registry(true);
    QTemporaryDir dir;
    std::unique_ptr<cNonVolatileStorageManager> storage(
        new cNonVolatileStorageManager(dir.filePath("nv"), 4096, false, true));
    // The mixer's input mutes, answering sync with 0 (unmuted).
    cProbeObject mixer("Mixer", 0x90);
    cFakeUSBDevice device;
    UBYTE inputs = 0xFF;
    // Inputs are active low: 0xFE has bit 0 clear, which is input 1 active. The capture is by
    // reference, so each later assignment to inputs changes the next answer.
    device.mResponder = [&](const QByteArray&) { return QByteArray(1, char(inputs)); };
    std::unique_ptr<cUSBManager> manager(new cUSBManager("/dev/fake", "Version 1.1", &device));
    std::unique_ptr<cGPIOUSBDriver> gpio(new cGPIOUSBDriver(manager.get(), *storage));
    Settle();
    Send(gpio->GetGPIOManager(), 0x1004, Mute(4));
    Settle();
    mixer.mReceived.clear();
    // Returns the values sent to 0x7084, the mute of channel 4, and empties the probe, so each
    // call reports just what came since the last.
    auto mutes = [&] {
        QList<int> out;
        for (const cTBNetMessage& m : mixer.mReceived)
            if (m.mMethod == 0x7084)
                out << m.GetDataBufferUBYTE(0);
        mixer.mReceived.clear();
        return out;
    };
    // Input 1 active, inactive, active, inactive: toggled on each activation.
    for (UBYTE byte : {UBYTE(0xFE), UBYTE(0xFF), UBYTE(0xFE), UBYTE(0xFF)}) {
        inputs = byte;
        manager->KickerTick();
        gRegistryRouter->RegistryTick();
        Poll();
    }
    QCOMPARE(mutes(), (QList<int>{1, 0}));
    // The driver was given both the manager and the storage, so it goes first.
    gpio.reset();
    manager.reset();
    storage.reset();
    Settle();

    // A start without the device over the stored setting presses nothing.
    storage.reset(new cNonVolatileStorageManager(dir.filePath("nv"), 4096, false, true));
    manager.reset(new cUSBManager(nullptr, "Version 1.1"));
    gpio.reset(new cGPIOUSBDriver(manager.get(), *storage));
    Settle();
    // Shows that the setting did come back, so the silence checked below is not due to an empty
    // slot.
    QCOMPARE(gpio->GetGPIOManager()->GetSetting(cGPIOManager::PRESS_TABLE, 0), cUnitSoftControlSetting(Mute(4)));
    manager->KickerTick();
    gRegistryRouter->RegistryTick();
    Poll();
    QVERIFY(mutes().isEmpty());
    gpio.reset();
    Settle();
}

ZRM_TEST_GUILESS_MAIN(tst_SoftControlBanks)

} // namespace ZRM_TOPIC

#include "tst_softcontrolbanks.moc"
