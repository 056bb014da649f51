// The unit root over a fresh non-volatile file: what it builds offline and
// with a device that fails, its relays and its teardown.

#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cAudioCoreDM.h"
#include "audio/cUSBManager.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "StandInSupport.h"
#include "system/cKVIdentification.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>
#include <string>

namespace
{
// Every registered name.
std::set<std::string> RegisteredNames()
{
    std::set<std::string> names;
    for (UWORD handle = 1; handle <= 60000; ++handle)
        if (cNetObject* object = gRegistryRouter->GetObject(handle))
            names.insert(object->GetName());
    return names;
}

bool Exists(const char* name)
{
    return gRegistryRouter->FindObjectByName(name) != nullptr;
}
} // namespace

class tst_UnitRoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offlineBuildsTheWholeUnit();
    void deviceWithoutVersionStopsAfterProfiles();
    void teardownRestoresTheRegistry();

private:
    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRuntimeScope> mRuntime;
};

void tst_UnitRoot::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
}

void tst_UnitRoot::init()
{
    QDir(cFileLocations::DataDirectory()).removeRecursively();
    nStandInCalls::Clear();
    mRuntime.reset(new cRuntimeScope());
    mRuntime->Start(false);
}

void tst_UnitRoot::cleanup()
{
    mRuntime.reset();
}

void tst_UnitRoot::offlineBuildsTheWholeUnit()
{
    cSyscallPollLocker lock;
    std::unique_ptr<cKVBox> box(new cKVBox(nullptr));
    QCOMPARE(box->GetHardwareFailure(), HARDWARE_FAILURE_NONE);
    QCOMPARE(box->GetModuleType(), cKVBox::NO_MODULE);
    QVERIFY(box->GetEthernetSwitch() == nullptr);
    QCOMPARE(box->GetIdentification()->GetBootStatus(), HARDWARE_FAILURE_NONE);
    QVERIFY(box->GetAudioCore() != nullptr);
    QVERIFY(box->GetTCPMIDIServerThread() != nullptr);
    for (const char* name : {"Box Identification", "Mixer Configuration", "User Profile Manager",
                             "Date Time Manager", "Unit Scene Manager", "Scheduled Events Manager",
                             "Metering Repeater", "Metering Sources", "Mixer", "Channel Mapper",
                             "SB Net Object", "Port B Plus Lariat Option Card",
                             "Unit Tandem Analogue Input, Number 128", "Port B Digital Output, Number 64",
                             "Source Select Controller 64", "Ambient Noise Compensator 64",
                             "IP Controller Holder", "Front Panel RGB LED", "GPIO Manager"})
        QVERIFY2(Exists(name), name);
    // The storage file is the 2 MiB the layout is cut from.
    QCOMPARE(QFileInfo(cFileLocations::NonVolatileFilePath()).size(), cKVBox::NON_VOLATILE_SIZE);
    QCOMPARE(box->GetFindMeText(),
             QStringLiteral("{\"V\":[\"1\",\"0\",\"3\"], \"N\":\"ZRM-64\", \"REV\":\" - Rev. 62957\"}"));
}

void tst_UnitRoot::deviceWithoutVersionStopsAfterProfiles()
{
    cFakeUSBDevice device;
    device.mVersionReply = QByteArray();
    cSyscallPollLocker lock;
    const std::set<std::string> before = RegisteredNames();
    std::unique_ptr<cKVBox> box(new cKVBox(nullptr, &device));
    QCOMPARE(box->GetHardwareFailure(), HARDWARE_FAILURE_USB);
    QCOMPARE(box->GetIdentification()->GetBootStatus(), HARDWARE_FAILURE_USB);
    QVERIFY(box->GetAudioCore() == nullptr);
    std::set<std::string> added;
    for (const std::string& name : RegisteredNames())
        if (!before.count(name))
            added.insert(name);
    // Steps 3 to 7: of them only these three are net objects.
    QCOMPARE(added, (std::set<std::string>{"Box Identification", "Mixer Configuration", "User Profile Manager"}));
}

void tst_UnitRoot::teardownRestoresTheRegistry()
{
    cSyscallPollLocker lock;
    const std::set<std::string> before = RegisteredNames();
    const ULONG handles = gRegistryRouter->GetNumberOfHandlesInUse();
    auto* box = new cKVBox(nullptr);
    QVERIFY(gRegistryRouter->GetNumberOfHandlesInUse() > handles + 500);
    delete box;
    QCOMPARE(RegisteredNames(), before);
    QCOMPARE(gRegistryRouter->GetNumberOfHandlesInUse(), handles);
    // The MIDI server stopped while the profiles still existed.
    const std::vector<std::string> calls = nStandInCalls::Calls();
    QCOMPARE(std::count(calls.begin(), calls.end(), std::string("TCP MIDI Server: stopped, profiles present")),
             1L);
}

QTEST_GUILESS_MAIN(tst_UnitRoot)
#include "tst_unitroot.moc"
