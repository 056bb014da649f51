// The unit root over a temporary data folder: what it builds offline and
// with a device that fails, the layout of mix channels over configurations,
// stereo and configuration relays, the root's own links, restarts over the
// same store and over a full one, and teardown.

#include "FullVolume.h"
#include "Syscall.h"
#include "TCPMIDITestSupport.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cAudioCoreDM.h"
#include "audio/cInputChannel.h"
#include "audio/cMixChannel.h"
#include "audio/cNameColourManager.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "expansion/cDigitalInput.h"
#include "midi/cConfigManagerTamarind.h"
#include "processing/cAmbientNoiseCompensator.h"
#include "processing/cDelay.h"
#include "midi/cTCPMidiServerThread.h"
#include "system/cKVIdentification.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace ZRM_TOPIC
{

namespace
{
// Collects the names behind handles 1 to 60000. Being a set, it folds objects that share a name
// into one entry, so a comparison of two results shows which names came or went but not how many
// objects there are; teardownRestoresTheRegistry compares the handle count as well for that
// reason.
std::set<std::string> RegisteredNames()
{
    std::set<std::string> names;
    for (UWORD handle = 1; handle <= 60000; ++handle)
        if (cNetObject* object = gRegistryRouter->GetObject(handle))
            names.insert(object->GetName());
    return names;
}

// Looks the name up afresh in the registry on each call, and a null result is how the tests see
// that an object is absent. A pointer from here must not be used after a restart, and a
// configuration change may also replace the object behind it.
cNetObject* Find(const char* name)
{
    return gRegistryRouter->FindObjectByName(name);
}

// Runs queued work until the system builder is idle. The first poll lets waiting messages start a
// build, the loop then follows it for at most 20000 polls, and the last poll delivers what the
// final step posted. The null test on the builder lets Destroy call this after the unit is gone.
void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// Delivers one message to a named object and waits for whatever it sets off. A missing target
// fails the test, but the check returns from this helper only, not from the calling test.
void Send(const char* to, UWORD method, const QByteArray& payload)
{
    cNetObject* object = Find(to);
    QVERIFY2(object, to);
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = object->GetHandle();
    // No sender is named here. A test that needs the answer fills in a probe's handle itself, as
    // the boot status enquiry does.
    m.mSource = INVALID_HANDLE;
    m.mMethod = method;
    PostAndPoll(m);
    // A configuration message can start a rebuild, so the caller may look for the new objects as
    // soon as this returns.
    Settle();
}

// The 98-byte configuration message, committed through the root (byte 97 0).
QByteArray Configuration(int zones, const std::map<int, int>& ways, const std::set<int>& zonePairs = {})
{
    // Zones and pairs count from 0: ways {2: 3} puts three crossover ways on zone 3, and zonePairs
    // {0} joins zones 1 and 2 as a stereo pair, {0, 1} zones 3 and 4 too.
    return MixerConfigurationMessage(zones, ways, zonePairs, false);
}

// Puts the high byte first, as the messages carry words: 0x8000 - 6 * 256 is 0x7A00 and becomes
// the bytes 0x7A, 0x00. Appending single chars keeps the zero byte, which a C string would end at.
QByteArray Word(UWORD value)
{
    return QByteArray() + char(value >> 8) + char(value & 0xFF);
}

// Makes the destination object receive the source parameter's messages under destinationMethod.
// With sync set the current value is delivered too, which is how the tests read a stored setting
// back through a probe.
void Link(const char* source, UWORD sourceMethod, const char* destination, UWORD destinationMethod,
          bool sync = false)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(destination);
    command.mSourceParameter = sourceMethod;
    command.mDestinationParameter = destinationMethod;
    command.mSync = sync;
    gSystemBuilder->AddLinkCommandToList(command, false);
    Settle();
}

// Whether the custom-controller side resolves request under its own copy of
// the mixer configuration.
bool CustomControllerResolves(cKVBox& box, const char* request)
{
    cSyscallPollLocker lock;
    // Starts as a failure, so a lookup that leaves the status untouched does not count as
    // resolved.
    UWORD status = 1;
    CustomController::cConfigManager::tNameParamList pairs;
    box.GetCustomControllerConfig()->GetNetObjectNameAndParameter(request, status, pairs);
    return status == 0;
}
} // namespace

// Each test runs against its own registry scope and an emptied data folder. Within one test the
// files stay, so Destroy followed by Build acts as a restart over the same store.
class tst_UnitRoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offlineBuildsTheWholeUnit();
    void deviceWithoutVersionStopsAfterProfiles();
    void fpgaProgrammingFailureStopsAfterThePlatformDrivers();
    void layoutPinnedOnAFreshStore();
    void mixChannelsFollowTheConfiguration_data();
    void mixChannelsFollowTheConfiguration();
    void configurationChangeIsRelayedAndKeepsTheLayout();
    void inputPairStereoAndMono();
    void rightZoneCompensatorDisabled();
    void zonePairStereoWithCrossovers();
    void rightInputTakesTheLeftRecallFilter();
    void tandemDigitalInputRecallFilter();
    void chromaticMeterLinks();
    void restartKeepsWhatWasStored();
    void fullStorageVolumeRunsWithoutPersistence();
    void teardownRestoresTheRegistry();
    void midiServerFollowsTheStoredLevel_data();
    void midiServerFollowsTheStoredLevel();
    void teardownWhileTLSClientsLogIn();

private:
    // Without a device the unit comes up offline. A device passed in must outlive the unit, so a
    // test with a local one calls Destroy before it returns.
    void Build(cUSBDevice* device = nullptr);
    void Destroy();

    // The order of these three members matters: they are destroyed in reverse, the unit first,
    // then the registry it registered in, then the folder that holds its files.
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cKVBox> mBox;
};

// The folder is made once for the whole run and the file paths are pointed into it before a unit
// is built, which keeps the tests away from a real unit's data.
void tst_UnitRoot::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
    // Port 0 lets the system pick a free port, so a port already in use cannot make a test fail.
    // The port in use is read back with WaitForListening.
    cKVBox::SetTCPMIDIPorts(0, 0);
}

// Removes what the previous test stored, so the first Build of a test finds no storage file and no
// security settings.
void tst_UnitRoot::init()
{
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    QDir(cFileLocations::PersistentDataDirectory()).removeRecursively();
    mScope.reset(new cRegistryScope(true));
}

// The unit goes before the registry scope because its objects leave the registry as they are
// destroyed. Qt Test also calls this after a failed test, and a second Destroy after a test's own
// one only resets an empty pointer.
void tst_UnitRoot::cleanup()
{
    Destroy();
    mScope.reset();
}

// Constructs the unit and waits for its build under the poll lock. The new unit is constructed
// before reset deletes an old one, so a restart must call Destroy first or two units would share
// the registry and the store.
void tst_UnitRoot::Build(cUSBDevice* device)
{
    cSyscallPollLocker lock;
    mBox.reset(new cKVBox(nullptr, device));
    Settle();
}

// Settles after the unit is deleted, so messages its destructors left in the queue are handled
// before the next Build or a look at the registry.
void tst_UnitRoot::Destroy()
{
    cSyscallPollLocker lock;
    mBox.reset();
    Settle();
}

void tst_UnitRoot::offlineBuildsTheWholeUnit()
{
    Build();
    // Having no device at all is not a hardware failure; the next two tests show that a device
    // which is present but does not answer is one.
    QCOMPARE(mBox->GetHardwareFailure(), HARDWARE_FAILURE_NONE);
    QCOMPARE(mBox->GetModuleType(), cKVBox::NO_MODULE);
    QVERIFY(mBox->GetEthernetSwitch() == nullptr);
    QVERIFY(mBox->GetTCPMIDIServerThread() != nullptr);
    // Many of these names are the last of a numbered series, such as Number 128 or Channel 64, so
    // a series that stopped short would be noticed.
    for (const char* name : {"Box Identification", "Mixer Configuration", "User Profile Manager", "Date Time Manager",
                             "Unit Scene Manager", "Scheduled Events Manager", "Metering Repeater",
                             "Metering Sources", "Mixer", "Channel Mapper", "SB Net Object",
                             "Port B Plus Lariat Option Card", "Unit Tandem Analogue Input, Number 128",
                             "Port B Digital Output, Number 64", "Source Select Controller 64",
                             "Ambient Noise Compensator 64", "IP Controller Holder", "Front Panel RGB LED",
                             "GPIO Manager", "Chromatic Meter", "Digital Attenuator Input Channel 64",
                             "Global Direct Outputs", "XOver Levels 64", "Zero dB Mic-Pre"})
        QVERIFY2(Find(name), name);

    // "Box Identification" answers boot status 0 to the enquiry.
    cProbeObject client("Test Client");
    // Built by hand rather than with Send, because the reply goes to the handle in mSource and
    // Send names no source.
    cTBNetMessage enquiry(0);
    enquiry.mConnectionId = 0;
    enquiry.mDestination = Find("Box Identification")->GetHandle();
    enquiry.mSource = client.GetHandle();
    enquiry.mMethod = 0x101;
    PostAndPoll(enquiry);
    Poll();
    QVERIFY(!client.mReceived.empty());
    const cTBNetMessage& reply = client.mReceived.back();
    QCOMPARE(reply.mMethod, UWORD(M_REPLY_OK));
    QVERIFY(reply.GetLength() >= 1);
    QCOMPARE(int(reply.GetDataBufferUBYTE(0)), 0);

    // The storage file has its full size from the first start, not only once settings are written.
    QCOMPARE(QFileInfo(cFileLocations::NonVolatileFilePath()).size(), cKVBox::NON_VOLATILE_SIZE);
    QCOMPARE(mBox->GetFindMeText(),
             QStringLiteral("{\"V\":[\"1\",\"0\",\"3\"], \"N\":\"ZRM-64\", \"REV\":\" - Rev. 62957\"}"));
}

// An empty version reply makes the boot stop with the USB failure code. What was built by then is
// found as the difference between the registered names before and after Build.
void tst_UnitRoot::deviceWithoutVersionStopsAfterProfiles()
{
    cFakeUSBDevice device;
    device.mVersionReply = QByteArray();
    const std::set<std::string> before = RegisteredNames();
    Build(&device);
    QCOMPARE(mBox->GetHardwareFailure(), HARDWARE_FAILURE_USB);
    // The identification object exists even in a unit that stopped early, so the failure can still
    // be reported to an enquiry.
    QCOMPARE(mBox->GetIdentification()->GetBootStatus(), HARDWARE_FAILURE_USB);
    QVERIFY(mBox->GetAudioCore() == nullptr);
    std::set<std::string> added;
    for (const std::string& name : RegisteredNames())
        if (!before.count(name))
            added.insert(name);
    // Steps 3 to 7; of them only these are net objects.
    QCOMPARE(added, (std::set<std::string>{"Box Identification", "Mixer Configuration", "User Profile Manager"}));
    // The device goes with this function: the unit must go first.
    Destroy();
}

// The fake device's default version reply takes the boot past the point where the previous test
// stopped.
void tst_UnitRoot::fpgaProgrammingFailureStopsAfterThePlatformDrivers()
{
    // A microcontroller that answers its version but nothing else: the
    // FPGAs cannot be programmed.
    cFakeUSBDevice device;
    Build(&device);
    QVERIFY(mBox->GetHardwareFailure() != HARDWARE_FAILURE_NONE);
    // A failure code other than the USB one shows that the version was accepted and that a later
    // step gave up.
    QVERIFY(mBox->GetHardwareFailure() != HARDWARE_FAILURE_USB);
    QCOMPARE(mBox->GetIdentification()->GetBootStatus(), mBox->GetHardwareFailure());
    // The switch driver exists here, though not offline, because it is made along with the
    // platform drivers once there is a device.
    QVERIFY(mBox->GetEthernetSwitch() != nullptr);
    QVERIFY(mBox->GetAudioCore() == nullptr);
    QVERIFY(Find("Date Time Manager"));
    QVERIFY(!Find("Mixer"));
    QVERIFY(!Find("Unit Scene Manager"));
    // Needed here for the local device's sake: cleanup would destroy the unit only after the
    // device had gone.
    Destroy();
}

void tst_UnitRoot::layoutPinnedOnAFreshStore()
{
    // Where each top-level step leaves the allocator: the file layout. A
    // change of any object's claims moves these and must be deliberate,
    // since stored units would read their blocks at the wrong places.
    Build();
    std::vector<std::pair<std::string, qint64>> marks;
    for (const cKVBox::sLayoutMark& mark : mBox->GetLayoutMarks())
        marks.push_back({mark.mStep, mark.mOffset});
    // Each number is the next free offset once that step is done, so a step's claim is the
    // difference to the line before. The mixer configuration takes bytes 0 to 145, the audio core
    // 1441562 - 146 = 1441416 bytes, GPIO 448, and a repeated number means the step claimed
    // nothing.
    const std::vector<std::pair<std::string, qint64>> expected = {
        {"storage", 0},
        {"mixer configuration", 146},
        {"identification and user profiles", 146},
        {"platform drivers", 146},
        {"audio core", 1441562},
        {"GPIO", 1442010},
        {"level sensing", 1444186},
        {"clock source", 1444210},
        {"chromatic meter", 1444290},
        {"scheduled events", 1445706},
        {"unit scene manager", 1445730},
        {"expansion objects", 1445730},
    };
    // Prints the marks that differ before the comparison fails, because QCOMPARE does not show the
    // contents of these pairs. After a deliberate layout change the new numbers can be read from
    // the log.
    for (size_t i = 0; i < marks.size(); ++i)
        if (i >= expected.size() || marks[i] != expected[i])
            qInfo("%s %lld", marks[i].first.c_str(), marks[i].second);
    QCOMPARE(marks, expected);
    // The mix channels' blocks begin inside the audio core's range. They are pinned separately
    // because they are rebuilt in place when the zone configuration changes.
    QCOMPARE(mBox->GetAudioCore()->GetMixStorageStart(), qint64(1320266));
}

// The rows rest on one sum: zones, then crossover ways, then unused mixes fill 64 mix channels.
// The keys of ways are zone numbers from 0, written as text because QVariantMap needs string keys.
void tst_UnitRoot::mixChannelsFollowTheConfiguration_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<QVariantMap>("ways");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // 52 zones leave 12 spare mixes, numbered 53 to 64. No zone has ways, so there is no crossover
    // object.
    QTest::newRow("52 zones") << 52 << QVariantMap()
                              << QStringList{"Zone 01", "Zone 52", "Unused Mix 53", "Unused Mix 64",
                                             "Delay, ZoneChannel 01 - Intermediate",
                                             "Limiter, ZoneChannel 01 - Intermediate",
                                             "Parametric EQ, Zone Channel 52 - Intermediate"}
                              << QStringList{"Zone 53", "Unused Mix 52", "XOver 01 - Intermediate"};
    QTest::newRow("no zones") << 0 << QVariantMap() << QStringList{"Unused Mix 01", "Unused Mix 64"}
                              << QStringList{"Zone 01", "Parametric EQ, Zone Channel 01 - Intermediate"};
    // Key 2 is zone 3. Zones take mixes 1 to 4 and the three ways 5 to 7, so the first unused mix
    // is 8.
    QTest::newRow("4 zones, 3 ways on zone 3")
        << 4 << QVariantMap{{"2", 3}}
        << QStringList{"Zone 04", "XOver Zone 03 Way 01 - 03", "XOver Zone 03 Way 03 - 03", "Unused Mix 08",
                       "Unused Mix 64", "XOver 03 - Intermediate",
                       "Second Parametric EQ,, XOver 03 Way 01 - Intermediate",
                       "Limiter, XOver 03 Way 03 - Intermediate"}
        << QStringList{"Unused Mix 05", "Unused Mix 07", "XOver Zone 03 Way 04 - 03", "XOver 01 - Intermediate"};
    // 48 zones and 4 * 4 ways make exactly 64, the limit, so no unused mix may be left.
    QTest::newRow("zones and ways fill 64")
        << 48 << QVariantMap{{"0", 4}, {"1", 4}, {"2", 4}, {"3", 4}}
        << QStringList{"Zone 48", "XOver Zone 04 Way 04 - 04", "XOver 04 - Intermediate"}
        << QStringList{"Unused Mix 64", "Unused Mix 49"};
}

void tst_UnitRoot::mixChannelsFollowTheConfiguration()
{
    QFETCH(int, zones);
    QFETCH(QVariantMap, ways);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    std::map<int, int> wayMap;
    for (auto it = ways.begin(); it != ways.end(); ++it)
        wayMap[it.key().toInt()] = it.value().toInt();

    Build();
    // Taken before the change. If a rebuild claimed new storage instead of reusing its blocks,
    // this offset would move and what comes after it would shift.
    const qint64 allocator = mBox->GetStorage()->GetNextFreeOffset();
    Send("Mixer Configuration", 0x1000, Configuration(zones, wayMap));
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), zones);
    // A rebuild over the same blocks leaves the allocator where it stood.
    QCOMPARE(mBox->GetStorage()->GetNextFreeOffset(), allocator);
    // A mix channel is known by its blocks' names.
    const auto object = [](const QString& name) {
        // A name ending in Intermediate is already complete. Others name only the channel and are
        // looked up by its equaliser, so "Zone 01" becomes "Parametric EQ, Zone 01".
        return (name.endsWith("Intermediate") ? name : "Parametric EQ, " + name).toLatin1();
    };
    // The first round checks the live change and the second the unit restarted from the store. The
    // audio core is fetched inside the loop because the restart replaces it.
    for (int round = 0; round < 2; ++round) {
        for (const QString& name : present)
            QVERIFY2(Find(object(name).constData()), qPrintable(name + " missing"));
        for (const QString& name : absent)
            QVERIFY2(!Find(object(name).constData()), qPrintable(name + " present"));
        // Way channels follow the zones, one mix each.
        cAudioCoreDM* core = mBox->GetAudioCore();
        // Mix numbers count from 0 here, so the first way sits at the number of zones. With 4
        // zones and three ways on zone 3 the ways must have mixes 4, 5 and 6. The map runs in zone
        // order, which is the order in which the ways are numbered.
        int next = zones;
        for (const auto& w : wayMap)
            for (int k = 0; k < w.second; ++k)
                QCOMPARE(int(core->GetXOverWayChannel(w.first, k)->GetMix()), next++);
        // The same configuration is built again from the store.
        Destroy();
        Build();
    }
}

void tst_UnitRoot::configurationChangeIsRelayedAndKeepsTheLayout()
{
    Build();
    cNonVolatileStorageManager* storage = mBox->GetStorage();
    const qint64 allocator = storage->GetNextFreeOffset();
    // Searches anew on each call, since the objects may be replaced by the configuration change.
    // The cast also gives null when the name belongs to another type.
    const auto delay = [](const char* name) { return dynamic_cast<cDelay*>(Find(name)); };
    // Zone 01 and Unused Mix 53 exist with 52 zones and with 40, so the same names can be compared
    // before and after the change.
    QVERIFY(delay("Mix Delay, Zone 01") && delay("Mix Delay, Unused Mix 53"));
    const UWORD defaultDelay = delay("Mix Delay, Zone 01")->GetDelay();
    {
        cSyscallPollLocker lock;
        // The two offsets differ from each other and from the default, so a reset and a mix-up of
        // the two channels' blocks would both show.
        delay("Mix Delay, Zone 01")->SetDelay(UWORD(defaultDelay + 1000));
        delay("Mix Delay, Unused Mix 53")->SetDelay(UWORD(defaultDelay + 2000));
    }
    // Request paths number zones from 0: the 41st of the 52 zones the unit
    // starts with.
    QVERIFY(CustomControllerResolves(*mBox, "mute/zone/40"));

    Send("Mixer Configuration", 0x1000, Configuration(40, {}));
    // The change commits once the current settings are back from the scene
    // manager; the root then relays it to the custom-controller side.
    for (int i = 0; i < 50 && !Find("Parametric EQ, Unused Mix 41"); ++i)
        Settle();

    // With 40 zones the last valid path is 39. Path 40, which resolved before the change, must now
    // be refused, or the custom-controller side still has the old configuration.
    QVERIFY(CustomControllerResolves(*mBox, "mute/zone/39"));
    QVERIFY(!CustomControllerResolves(*mBox, "mute/zone/40"));
    QCOMPARE(storage->GetNextFreeOffset(), allocator);
    QVERIFY(Find("Parametric EQ, Zone 40"));
    QVERIFY(Find("Parametric EQ, Unused Mix 41"));
    QVERIFY(!Find("Parametric EQ, Zone 41"));
    // Zone 01's settings are carried across the change; a spare mix channel
    // keeps its blocks.
    QCOMPARE(delay("Mix Delay, Zone 01")->GetDelay(), UWORD(defaultDelay + 1000));
    QCOMPARE(delay("Mix Delay, Unused Mix 53")->GetDelay(), UWORD(defaultDelay + 2000));
}

// Method 0x1001 takes one byte per input pair, and QByteArray(1, 1) is a single byte of value 1:
// the first pair, inputs 1 and 2, becomes stereo.
void tst_UnitRoot::inputPairStereoAndMono()
{
    Build();
    cNetObject* left = Find("Digital Attenuator Input Channel 01");
    QVERIFY(left);
    // Adds up the listeners on the left attenuator's methods 0x1000 to 0x1003. The pointer is kept
    // for the whole test, so the attenuator has to survive both changes of the pair.
    const auto links = [left] {
        int count = 0;
        for (UWORD m = 0x1000; m <= 0x1003; ++m)
            count += left->GetNumberOfInformListItems(m);
        return count;
    };
    const int monoLinks = links();
    QVERIFY(Find("Parametric EQ, Input Channel 02 - Intermediate"));
    const auto delay = [](const char* name) { return dynamic_cast<cDelay*>(Find(name)); };
    // Both delays are moved off their default first; otherwise the reset by the stereo change
    // could not be told from no change at all.
    const UWORD defaultDelay = delay("Delay, Input Channel 01")->GetDelay();
    {
        cSyscallPollLocker lock;
        delay("Delay, Input Channel 01")->SetDelay(UWORD(defaultDelay + 100));
        delay("Delay, Input Channel 02")->SetDelay(UWORD(defaultDelay + 200));
    }

    Send("Mixer Configuration", 0x1001, QByteArray(1, 1));
    // Both halves start the pair from their defaults.
    QCOMPARE(delay("Delay, Input Channel 01")->GetDelay(), defaultDelay);
    // The right channel's own delay object is still found in stereo, while its Intermediate blocks
    // are gone, as the checks below require.
    QCOMPARE(delay("Delay, Input Channel 02")->GetDelay(), defaultDelay);
    QVERIFY(Find("Stereo Image Input Channel 01 - Intermediate"));
    QVERIFY(Find("Parametric EQ, Input Channel 01 - Intermediate"));
    QVERIFY(!Find("Parametric EQ, Input Channel 02 - Intermediate"));
    QVERIFY(!Find("Delay, Input Channel 02 - Intermediate"));
    // Stereo adds four links in all to the left attenuator, and going back to mono must remove
    // exactly these. A link left behind would add up with each change.
    QCOMPARE(links(), monoLinks + 4);

    Send("Mixer Configuration", 0x1001, QByteArray(1, 0));
    QVERIFY(!Find("Stereo Image Input Channel 01 - Intermediate"));
    QVERIFY(Find("Parametric EQ, Input Channel 01 - Intermediate"));
    QVERIFY(Find("Parametric EQ, Input Channel 02 - Intermediate"));
    QVERIFY(Find("Insert 2, Input Channel 02 - Intermediate"));
    QCOMPARE(links(), monoLinks);
}

// Compensator indices count from 0, so index 1 is zone 2, the right half of pair 0.
void tst_UnitRoot::rightZoneCompensatorDisabled()
{
    Build();
    cAudioCoreDM* core = mBox->GetAudioCore();
    QVERIFY(!core->GetNoiseCompensator(1)->IsDisabled());
    // A stereo pair by the configuration message, then a configuration
    // change, then a restart: the right half stays without a compensator.
    Send("Mixer Configuration", 0x1000, Configuration(52, {}, {0}));
    QVERIFY(core->GetNoiseCompensator(1)->IsDisabled());
    QVERIFY(!core->GetNoiseCompensator(0)->IsDisabled());
    QVERIFY(Find("Parametric EQ, Zone Channel 01 - Intermediate"));
    QVERIFY(!Find("Parametric EQ, Zone Channel 02 - Intermediate"));
    // Changes only the zone count and repeats the pair, so the compensator has to be disabled
    // again after the rebuild.
    Send("Mixer Configuration", 0x1000, Configuration(50, {}, {0}));
    QVERIFY(mBox->GetAudioCore()->GetNoiseCompensator(1)->IsDisabled());
    Destroy();
    Build();
    QVERIFY(mBox->GetAudioCore()->GetNoiseCompensator(1)->IsDisabled());
    // Index 3 is the right half of the next pair, which stayed mono. It shows that only the right
    // half of a stereo pair loses its compensator, not each even-numbered zone.
    QVERIFY(!mBox->GetAudioCore()->GetNoiseCompensator(3)->IsDisabled());
}

void tst_UnitRoot::zonePairStereoWithCrossovers()
{
    Build();
    // Four zones with two ways each on zones 3 and 4, so the second zone pair has crossovers and
    // the first has none.
    Send("Mixer Configuration", 0x1000, Configuration(4, {{2, 2}, {3, 2}}));
    QVERIFY(Find("XOver 03 - Intermediate"));
    QVERIFY(Find("XOver 04 - Intermediate"));
    // Kept only to compare addresses. An equal pointer after the next change means the crossover
    // was left alone rather than built again.
    cNetObject* xover = Find("XOver 03 - Intermediate");

    // Zones 1 and 2 made stereo: no crossover there, so zone 3's stay.
    Send("Mixer Configuration", 0x1000, Configuration(4, {{2, 2}, {3, 2}}, {0}));
    QCOMPARE(Find("XOver 03 - Intermediate"), xover);
    QVERIFY(Find("Parametric EQ, Zone Channel 01 - Intermediate"));
    QVERIFY(!Find("Parametric EQ, Zone Channel 02 - Intermediate"));

    // Zones 3 and 4 made stereo: one set at the left zone for both halves.
    Send("Mixer Configuration", 0x1000, Configuration(4, {{2, 2}, {3, 2}}, {0, 1}));
    QVERIFY(Find("XOver 03 - Intermediate"));
    QVERIFY(!Find("XOver 04 - Intermediate"));
    // The left zone's set still covers its second way, while the right zone's crossover blocks are
    // gone.
    QVERIFY(Find("GEQ, XOver 03 Way 02 - Intermediate"));
    QVERIFY(!Find("GEQ, XOver 04 Way 01 - Intermediate"));
    QVERIFY(Find("Compressor, Zone Channel 03 - Intermediate"));
    QVERIFY(!Find("Compressor, Zone Channel 04 - Intermediate"));
    QVERIFY(mBox->GetAudioCore()->GetNoiseCompensator(3)->IsDisabled());

    // And mono again: a set for each.
    Send("Mixer Configuration", 0x1000, Configuration(4, {{2, 2}, {3, 2}}, {0}));
    // Splitting the pair has to bring back zone 4's crossover, its compressor and its noise
    // compensator.
    QVERIFY(Find("XOver 04 - Intermediate"));
    QVERIFY(Find("GEQ, XOver 04 Way 01 - Intermediate"));
    QVERIFY(Find("Compressor, Zone Channel 04 - Intermediate"));
    QVERIFY(!mBox->GetAudioCore()->GetNoiseCompensator(3)->IsDisabled());
}

void tst_UnitRoot::rightInputTakesTheLeftRecallFilter()
{
    Build();
    Send("Mixer Configuration", 0x1001, QByteArray(1, 1));
    cUnitSceneSafesOrRecallFilter filters;
    // The flag is cleared on all inputs first, so the one set below is the only possible source of
    // a true result.
    for (auto& input : filters.mInputs)
        input.mFlags[sInputSceneSafeRecallFilter::NAME_AND_COLOUR] = false;
    filters.mInputs[0].mFlags[sInputSceneSafeRecallFilter::NAME_AND_COLOUR] = true;
    {
        cSyscallPollLocker lock;
        mBox->SetRecallFilters(filters);
    }
    cNameColourManager* names = mBox->GetAudioCore()->GetNameColourManager(0);
    QVERIFY(names->GetChannelRecallFilter(0));
    // Input 2's own flag is false, so true here can only come from input 1, the left half of its
    // stereo pair.
    QVERIFY(names->GetChannelRecallFilter(1));
    // Input 3 belongs to another pair and keeps its own value; the left half's filter goes no
    // further than its partner.
    QVERIFY(!names->GetChannelRecallFilter(2));
}

// The audio core's recall-filter walk reaches the Tandem port's digital
// input pairs through the input driver base: input 6 is pair 3 ("Number 04").
void tst_UnitRoot::tandemDigitalInputRecallFilter()
{
    Build();
    cUnitSceneSafesOrRecallFilter filters;
    for (bool& safe : filters.mTandemIO)
        safe = false;
    // Inputs count from 0 and two make a pair: 6 / 2 = 3, the fourth pair, which is Number 04 in
    // the object names.
    filters.mTandemIO[6] = true;
    {
        cSyscallPollLocker lock;
        mBox->SetRecallFilters(filters);
    }
    // The same message goes to a safed and a free pair. The free one taking it proves that the
    // message works, so the other staying unchanged is due to the recall filter. The length is
    // given because the payload is raw bytes, not text.
    Send("Unit Tandem Digital Input, Number 04", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray("\x01\x01", 2));
    Send("Unit Tandem Digital Input, Number 03", M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray("\x01\x01", 2));
    auto* safe = dynamic_cast<cDigitalInput*>(Find("Unit Tandem Digital Input, Number 04"));
    auto* free = dynamic_cast<cDigitalInput*>(Find("Unit Tandem Digital Input, Number 03"));
    QVERIFY(safe && free);
    QVERIFY(safe->GetRecallFilter());
    QVERIFY(!safe->GetSRCBypass());
    QVERIFY(free->GetSRCBypass());
}

// Follows one level along the root's own links, from the metering repeater to the chromatic meter
// and on to the front panel LED, with a probe listening at each of the last two.
void tst_UnitRoot::chromaticMeterLinks()
{
    Build();
    cProbeObject meterProbe("Meter Probe");
    cProbeObject ledProbe("LED Probe");
    Link("Chromatic Meter", 0x100F, "Meter Probe", 0x1000);
    Link("Front Panel RGB LED", 0x1003, "LED Probe", 0x1000);
    // Drops anything received while the links were made, so the checks below see only what the
    // level sets off.
    meterProbe.mReceived.clear();
    ledProbe.mReceived.clear();
    // The repeater's tuner level, as if its meter had just changed.
    cNetObject* repeater = Find("Metering Repeater");
    cTBNetMessage level(4);
    // Two signed words, at byte offsets 0 and 2, both -1536. InformOtherObjects hands them to the
    // objects linked to the repeater's method 0x15FA.
    level.SetDataBufferSWORD(-6 * 256, 0);
    level.SetDataBufferSWORD(-6 * 256, 2);
    level.mMethod = 0x15FA;
    {
        cSyscallPollLocker lock;
        repeater->InformOtherObjects(level);
    }
    Settle();
    QVERIFY(!meterProbe.mReceived.empty());
    // The meter answers with three bytes, and the LED must pass on the same three, which shows
    // that the link between the two carries the colour unchanged.
    QCOMPARE(meterProbe.mReceived.back().GetLength(), UWORD(3));
    QVERIFY(!ledProbe.mReceived.empty());
    const cTBNetMessage& colour = ledProbe.mReceived.back();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(colour.GetDataBuffer()), colour.GetLength()),
             QByteArray(reinterpret_cast<const char*>(meterProbe.mReceived.back().GetDataBuffer()), 3));
}

void tst_UnitRoot::restartKeepsWhatWasStored()
{
    Build();
    Send("Mixer Configuration", 0x1000, Configuration(40, {}));
    // The method number holds the crosspoint, input * 64 + zone, both from 0: input 4 and zone 6
    // give 3 * 64 + 5 = 197, method 0x20C5.
    Send("Mixer", 0x2000 + 3 * 64 + 5, Word(0x8000 - 6 * 256)); // input 4 to zone 6 send, -6 dB
    // Method 0x1002 is the third input channel. The length of 7 includes the closing zero byte.
    Send("Input Channel Name Colour Manager", 0x1000 + 2, QByteArray("Pulpit\0", 7));
    // A patch: input channel 5 fed by local input 12 (type 0, number 11), in
    // the whole input-source table as the mapper serves it.
    QByteArray table;
    {
        // The whole table is fetched first because the mapper takes it as one message; only the
        // entry under test is then altered, so the other patches stay as they were.
        cProbeObject patchProbe("Patch Probe", 1);
        Link("Channel Mapper", 0x1000, "Patch Probe", 0x1000, true);
        QVERIFY(!patchProbe.mReceived.empty());
        const cTBNetMessage& current = patchProbe.mReceived.back();
        table = QByteArray(reinterpret_cast<const char*>(current.GetDataBuffer()), current.GetLength());
    }
    QCOMPARE(table.size(), 64 * 3);
    // An entry has three bytes, the type and then the number with its high byte first. Input
    // channel 5 is entry 4, so it starts at byte 12 and number 11 goes into byte 14.
    table[4 * 3] = 0;
    table[4 * 3 + 1] = 0;
    table[4 * 3 + 2] = 11;
    Send("Channel Mapper", 0x1000, table);
    Destroy();

    QFile file(cFileLocations::NonVolatileFilePath());
    QCOMPARE(file.size(), cKVBox::NON_VOLATILE_SIZE);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(2);
    file.close();
    // The file opens with the mixer configuration's begin sentinel.
    const UWORD sentinel = UWORD(UBYTE(head[0]) | UBYTE(head[1]) << 8);
    QCOMPARE(sentinel, cMixerConfigurationNonVolatile::BEGIN_SENTINEL);

    Build();
    QCOMPARE(int(mBox->GetMixerConfiguration()->GetNumberOfZones()), 40);
    QVERIFY(Find("Parametric EQ, Unused Mix 41"));
    // One probe collects all three settings, told apart by the destination method: 0x1000 the send
    // level, 0x1001 the name, 0x1002 the patch table.
    cProbeObject probe("Restart Probe", 4);
    Link("Mixer", 0x2000 + 3 * 64 + 5, "Restart Probe", 0x1000, true);
    Link("Input Channel Name Colour Manager", 0x1000 + 2, "Restart Probe", 0x1001, true);
    Link("Channel Mapper", 0x1000, "Restart Probe", 0x1002, true);
    // These stay false if no message arrives, so a setting that is never delivered fails the test
    // just as a wrong value does.
    bool level = false, name = false, patch = false;
    for (const cTBNetMessage& m : probe.mReceived) {
        if (m.mMethod == 0x1000 && m.GetLength() >= 2)
            level = m.GetDataBufferUWORD(0) == UWORD(0x8000 - 6 * 256);
        // Compares only the beginning of the name, so anything that follows it in the message does
        // not matter.
        if (m.mMethod == 0x1001)
            name = QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer())).startsWith("Pulpit");
        if (m.mMethod == 0x1002)
            patch = QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength()) == table;
    }
    QVERIFY(level);
    QVERIFY(name);
    QVERIFY(patch);
}

void tst_UnitRoot::fullStorageVolumeRunsWithoutPersistence()
{
    // The persistent memory's folder on a volume with no room left: the
    // region cannot be given blocks, and the core must not fault on them.
    cFullVolume volume(QFileInfo(cFileLocations::NonVolatileFilePath()).absolutePath(),
                       2 * cKVBox::NON_VOLATILE_SIZE);
    QVERIFY2(volume.Holds(), volume.Why());
    // The volume has to be full before Build, because the storage region is set up while the unit
    // starts.
    QVERIFY(volume.Fill());
    // Made before Build so that it catches what is logged during the start.
    cRecordingLogger logger;
    Build();
    // The start itself succeeds; the storage only reports that it is not mapped to a file, and the
    // log tells the user what that means.
    QVERIFY(!mBox->GetStorage()->IsMapped());
    QVERIFY(logger.Contains("Non-volatile memory unavailable"));
    QVERIFY(logger.Contains("settings will not be kept over a restart"));

    // The unit runs on in memory: a setting is taken and served.
    Send("Mixer", 0x2000 + 3 * 64 + 5, Word(0x8000 - 6 * 256));
    {
        // The inner block ends the probe before the unit is destroyed. Reading the level back
        // shows that a setting works without a file behind it.
        cProbeObject probe("Full Volume Probe", 1);
        Link("Mixer", 0x2000 + 3 * 64 + 5, "Full Volume Probe", 0x1000, true);
        bool level = false;
        for (const cTBNetMessage& m : probe.mReceived)
            if (m.mMethod == 0x1000 && m.GetLength() >= 2)
                level = m.GetDataBufferUWORD(0) == UWORD(0x8000 - 6 * 256);
        QVERIFY(level);
    }
    Destroy();

    // With room again the next start has its whole region.
    volume.Empty();
    Build();
    QVERIFY(mBox->GetStorage()->IsMapped());
    QCOMPARE(QFileInfo(cFileLocations::NonVolatileFilePath()).size(), cKVBox::NON_VOLATILE_SIZE);
    // The volume is local to this test, so the unit with its mapped file has to go before the
    // function ends; cleanup would come too late.
    Destroy();
}

// Compares the registry before a unit exists and after it has gone, by names and by number of
// handles, since a leftover object with a name already present would show only in the count.
void tst_UnitRoot::teardownRestoresTheRegistry()
{
    const std::set<std::string> before = RegisteredNames();
    const ULONG handles = gRegistryRouter->GetNumberOfHandlesInUse();
    Build();
    // Makes sure the unit really registered its objects; without this the comparison below would
    // also pass for a unit that built nothing.
    QVERIFY(gRegistryRouter->GetNumberOfHandlesInUse() > handles + 1000);
    // Created after Build, so it counts only messages logged during the teardown.
    cRecordingLogger logger;
    Destroy();
    QCOMPARE(RegisteredNames(), before);
    QCOMPARE(gRegistryRouter->GetNumberOfHandlesInUse(), handles);
    // Every driver leaves the USB table once, however many of its owner's
    // and its own destructors ask.
    QCOMPARE(logger.Count("USB Driver not in list"), 0);
}

namespace
{
// Must run before Build, since the unit chooses its server from this file as it starts. The folder
// is created here because init has removed the data folders.
void WriteSecurityLevel(const QByteArray& text)
{
    const QString path = cFileLocations::NetworkSecuritySettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}
} // namespace

void tst_UnitRoot::midiServerFollowsTheStoredLevel_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("server"); // 0 plain, 1 TLS, 2 none
    QTest::addColumn<QString>("trace");
    // An empty byte array means that no file is written at all, not that an empty one is. The unit
    // then starts a plain server.
    QTest::newRow("no file") << QByteArray() << 0 << QString();
    QTest::newRow("plain") << QByteArray("0\n") << 0 << QString();
    // The server object exists and is in TLS mode, but without a key file it cannot open a port.
    QTest::newRow("TLS without a key") << QByteArray("1\n") << 1 << QString("Failed to Open TLS Key File");
    QTest::newRow("disabled") << QByteArray("2\n") << 2 << QString();
    // A file that holds no level is read as the strictest, no server.
    QTest::newRow("garbage") << QByteArray("7\n") << 2 << QString("holds no level from 0 to 2");
}

void tst_UnitRoot::midiServerFollowsTheStoredLevel()
{
    QFETCH(QByteArray, file);
    QFETCH(int, server);
    QFETCH(QString, trace);
    cRecordingLogger logger;
    if (!file.isEmpty())
        WriteSecurityLevel(file);
    Build();
    cTCPMidiServerThread* thread = mBox->GetTCPMIDIServerThread();
    // Both sides are booleans, so this checks both directions: no server at level 2, and a server
    // at the other levels.
    QCOMPARE(thread == nullptr, server == 2);
    if (thread) {
        // A result of 0 means that no port was opened. Only the plain server is expected to have
        // one here, as none of the rows supplies a key pair.
        QCOMPARE(thread->UsesTLS(), server == 1);
        // Without the key pair a TLS server listens on nothing.
        QCOMPARE(thread->WaitForListening(60000) != 0, server == 0);
    }
    if (!trace.isEmpty())
        QVERIFY2(logger.Contains(trace.toStdString()), qPrintable(trace));
    Destroy();
}

// Destroys the unit while eight encrypted clients have just sent login bytes, then checks that no
// object stays registered and that the clients see their connections close.
void tst_UnitRoot::teardownWhileTLSClientsLogIn()
{
    const std::set<std::string> before = RegisteredNames();
    QDir().mkpath(QFileInfo(cFileLocations::TLSKeyFilePath()).absolutePath());
    // The key pair and the level are both in place before Build, so this TLS server does get a
    // port, unlike the one in the test above.
    QVERIFY(MakeTLSKeyPair(cFileLocations::TLSKeyFilePath(), cFileLocations::TLSCertificateFilePath()));
    WriteSecurityLevel("1\n");
    Build();
    const quint16 port = mBox->GetTCPMIDIServerThread()->WaitForListening(60000);
    QVERIFY(port != 0);
    std::vector<std::unique_ptr<sMIDIClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back(new sMIDIClient());
        clients.back()->ConnectTLS(port);
    }
    // Waits until the handshakes are done, so that the bytes written next reach the server as
    // login data over connections that are fully set up.
    QVERIFY(PumpUntil([&] {
        for (const auto& client : clients)
            if (!client->mEncrypted)
                return false;
        return true;
    }));
    // The logins reach the server thread while the unit core goes: the
    // server must neither wait for the dispatch lock the teardown holds nor
    // leave a connection's manager behind.
    for (const auto& client : clients)
        client->Write(QByteArray(2, '\0'));
    // Follows the writes with no pumping of events in between, so that the teardown and the
    // handling of the logins overlap.
    Destroy();
    QCOMPARE(RegisteredNames(), before);
    // A client must see its connection closed by the server's end; one left open would mean that
    // the server thread did not finish its connections.
    QVERIFY(PumpUntil([&] {
        for (const auto& client : clients)
            if (!client->Closed())
                return false;
        return true;
    }));
}

ZRM_TEST_GUILESS_MAIN(tst_UnitRoot)

} // namespace ZRM_TOPIC

#include "tst_unitroot.moc"
