// Runs the QML tests of the application's pages (the tst_*.qml files of the
// pages folder). Most give the pages a stand-in manager of their own; the
// meter ballistics page runs on its real backend and the application's
// metering repeater, made here as "pageSupport".
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cAudioPlaybackBackend.h"
#include "audio/cChromaticMeter.h"
#include "audio/cChromaticMeterBackend.h"
#include "audio/cMeteringBallisticsBackend.h"
#include "audio/cPlaybackManager.h"
#include "audio/cSignalGeneratorBackend.h"
#include "audio/cSignalGeneratorDriver.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "audio/nMeters.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "cTBNetFileTransfer.h"
#include "cMeteringRepeaterBase.h"
#include "cQtSignalSlotMeterDriver.h"
#include "expansion/cLariatStatusBackend.h"
#include "cQMLFactoryImageProvider.h"
#include "cFontManager.h"
#include "cTestingModulesFontManager.h"
#include "UnitTestSupport.h"
#include "WarningRecorder.h"
#include "expansion/cPortBBackend.h"
#include "expansion/cPortBPlusDante.h"
#include "expansion/cPortBPlusDanteNetObject.h"
#include "expansion/cPortBPlusManager.h"
#include "expansion/cPortBSocketType.h"
#include "system/cEthernetSwitchSetup.h"
#include "cThemeColours.h"
#include "cUISettings.h"
#include "shell/RegisterMetaTypes.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QQmlEngine>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <cstring>
#include <memory>
#include <vector>

// The application's resource (qml/main.qrc); Q_INIT_RESOURCE would declare
// its registration inside the namespace below.
int qInitResources_main();

namespace ZRM_TOPIC
{

namespace {
// Stands for a Tandem link's status object: informs 31-byte device records
// on 4117-4126.
class cDeviceStatusSource : public cNetObject
{
public:
    cDeviceStatusSource()
        : cNetObject("SM Test Tandem Status", 31, false, false)
    {
    }
    ~cDeviceStatusSource() override { Unregister(); }
    void Inform(int device, const UBYTE* record)
    {
        cTBNetMessage m(cLariatStatusManager::DEVICE_RECORD_LENGTH);
        std::memcpy(m.GetDataBuffer(), record, cLariatStatusManager::DEVICE_RECORD_LENGTH);
        m.mConnectionId = LOCAL_CONNECTION;
        m.mDestination = INVALID_HANDLE;
        m.mSource = GetHandle();
        m.mMethod = UWORD(4117 + device);
        InformOtherObjects(m);
    }
};
} // namespace

class cPageTestSupport : public QObject
{
    Q_OBJECT
public:
    ~cPageTestSupport() override { Shutdown(); }

    void Prepare(QQmlEngine* engine)
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            ::qInitResources_main();
            QCoreApplication::setOrganizationName(QStringLiteral("Tollan & Brisk"));
            RegisterMetaTypes();
            cTestingModulesFontManager::Init();
            gThemeColours = new cThemeColours;
            gUISettings = new cUISettings;
            mScope = std::make_unique<cRegistryScope>(true);
        }
        engine->addImageProvider(QStringLiteral("graphicsfactory"), new cQMLFactoryImageProvider);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImportPath(QStringLiteral("qrc:/TamarindComponents"));
        engine->addImportPath(QStringLiteral("qrc:/qml/TBQml"));
        engine->rootContext()->setContextProperty(QStringLiteral("pageSupport"), this);
    }

    void Shutdown()
    {
        endCountingWarnings();
        releaseIoPort();
        delete mBallistics;
        mBallistics = nullptr;
        delete mGeneratorBackend;
        mGeneratorBackend = nullptr;
        delete mPlaybackBackend;
        mPlaybackBackend = nullptr;
        delete mChromaticBackend;
        mChromaticBackend = nullptr;
        delete mLariatBackend;
        mLariatBackend = nullptr;
        mTandemSource.reset();
        mChromaticMeter.reset();
        mPlaybackListener.reset();
        mStrangerUploader.reset();
        mPlaybackManager.reset();
        mListener.reset();
        mGenerators.clear();
        mMonitor.reset();
        mFDSP.reset();
        mUSB.reset();
        mStorage.reset();
        mRepeater.reset();
        mMixer.reset();
        mServices.reset();
        mScope.reset();
        delete gThemeColours;
        gThemeColours = nullptr;
        delete gUISettings;
        gUISettings = nullptr;
    }

    // The ballistics backend on the application's repeater; made once.
    Q_INVOKABLE QObject* meteringBackend()
    {
        if (mBallistics)
            return mBallistics;
        if (!mServices)
            mServices = std::make_unique<cFakeAudioServices>(8);
        mServices->SetInputStereo(2);
        // Each channel meters as an input's post-fader meter does (-48 dB to
        // the top), unlinked: the page lays out its example's scale.
        for (const QVector<cFakeChannelBackend*>* channels : {&mServices->mInputs, &mServices->mZones}) {
            for (cFakeChannelBackend* channel : *channels) {
                auto* meter = new cQtSignalSlotMeterDriver(channel);
                meter->setBottomOfMeter(nMeters::LEVEL_FLOOR);
                meter->setTopOfMeter(nMeters::LEVEL_TOP);
                channel->mMeterDriver = meter;
            }
        }
        if (!mMixer)
            mMixer = std::make_unique<cProbeObject>("Mixer", 0x7100 - PARAMETER_BASE);
        if (!mRepeater)
            mRepeater = std::make_unique<cMeteringRepeaterBase>("SM Meter Repeater", true, "",
                                                                cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
        mBallistics = new cMeteringBallisticsBackend(*mServices);
        QQmlEngine::setObjectOwnership(mBallistics, QQmlEngine::CppOwnership);
        return mBallistics;
    }
    // The unit's eight signal generators, as the in-process unit has them
    // (no device: coefficient writes are dropped), with the page's backend
    // and a listener linked by bare name to generators 1 and 2 (4096 and
    // 4098 of each arrive at the listener's 4096/4097 and 4098/4099).
    Q_INVOKABLE QObject* signalGeneratorBackend()
    {
        if (mGeneratorBackend)
            return mGeneratorBackend;
        if (!mServices)
            mServices = std::make_unique<cFakeAudioServices>(8);
        if (!mMixer)
            mMixer = std::make_unique<cProbeObject>("Mixer", 0x7100 - PARAMETER_BASE);
        if (!mRepeater)
            mRepeater = std::make_unique<cMeteringRepeaterBase>("SM Meter Repeater", true, "",
                                                                cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
        mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.filePath("nv"), 1 << 16, true, true);
        mUSB = std::make_unique<cUSBManager>(nullptr, "Version 1.1");
        mFDSP = std::make_unique<cUSBDriverFDSP>(mUSB.get());
        mMonitor = std::make_unique<cFPGAMonitorProc>(mFDSP.get());
        for (UBYTE i = 0; i < 8; ++i)
            mGenerators.emplace_back(new cSignalGeneratorDriver(mMonitor.get(), *mStorage, i));
        mListener = std::make_unique<cProbeObject>("SM Test Listener", 4);
        QueueParameterLink("Signal Generator 01", 0x1000, "SM Test Listener", 0x1000, false, false, false);
        QueueParameterLink("Signal Generator 01", 0x1002, "SM Test Listener", 0x1001, false, false, false);
        QueueParameterLink("Signal Generator 02", 0x1000, "SM Test Listener", 0x1002, false, false, false);
        QueueParameterLink("Signal Generator 02", 0x1002, "SM Test Listener", 0x1003, false, false, false);
        mGeneratorBackend = new cSignalGeneratorBackend(*mServices);
        QQmlEngine::setObjectOwnership(mGeneratorBackend, QQmlEngine::CppOwnership);
        AudioSettle();
        return mGeneratorBackend;
    }
    // The unit's Playback Manager on a folder holding tracks 3 ("Chime.wav")
    // and 7 ("Bell.wav"), the page's backend, and a listener of the
    // manager's start requests (4102) on its 4096.
    Q_INVOKABLE QObject* playbackBackend()
    {
        if (mPlaybackBackend)
            return mPlaybackBackend;
        if (!mServices)
            mServices = std::make_unique<cFakeAudioServices>(8);
        if (!mStorage)
            mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.filePath("nv"), 1 << 16, true, true);
        const QString folder = mDir.filePath("AudioFiles");
        QDir().mkpath(folder);
        for (const char* name : {"00003 - Chime.wav", "00007 - Bell.wav"}) {
            QFile file(folder + "/" + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(2048, 'a'));
        }
        mPlaybackManager = std::make_unique<cPlaybackManager>(*mStorage, folder);
        mPlaybackListener = std::make_unique<cProbeObject>("SM Playback Listener", 1);
        QueueParameterLink("Playback Manager", 0x1006, "SM Playback Listener", 0x1000, false, false, false);
        mPlaybackBackend = new cAudioPlaybackBackend(*mServices);
        QQmlEngine::setObjectOwnership(mPlaybackBackend, QQmlEngine::CppOwnership);
        AudioSettle();
        return mPlaybackBackend;
    }
    // Another peer's upload holds the unit's upload slot: its first message
    // (of two) has been taken.
    Q_INVOKABLE bool holdUploadSlot()
    {
        if (!mPlaybackManager)
            return false;
        if (!mStrangerUploader)
            mStrangerUploader = std::make_unique<cProbeObject>("SM Stranger Uploader", 1);
        const QString path = mDir.filePath("stranger.wav");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(50000, 's')) != 50000)
            return false;
        file.close();
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        cTBNetMessage first;
        if (!transfer || !transfer->PackMessage(first))
            return false;
        Deliver(*mStrangerUploader, *mPlaybackManager, cPlaybackManager::UPLOAD_FILE,
                QByteArray(reinterpret_cast<const char*>(first.GetDataBuffer()), first.GetLength()));
        AudioSettle();
        return mPlaybackManager->IsUploadInProgress();
    }
    // The other peer gives its upload up (a message of length 0).
    Q_INVOKABLE void releaseUploadSlot()
    {
        if (mPlaybackManager && mStrangerUploader)
            Deliver(*mStrangerUploader, *mPlaybackManager, cPlaybackManager::UPLOAD_FILE, QByteArray());
        AudioSettle();
    }
    // A small file to upload, as the file dialog would give it.
    Q_INVOKABLE QUrl uploadFileUrl()
    {
        const QString path = mDir.filePath("Gong.wav");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(3000, 'g'));
        return QUrl::fromLocalFile(path);
    }
    Q_INVOKABLE QVariantList takeStartRequests()
    {
        QVariantList taken;
        if (!mPlaybackListener)
            return taken;
        for (const QByteArray& payload : TakeMethod(*mPlaybackListener, PARAMETER_BASE)) {
            QVariantList bytes;
            for (char c : payload)
                bytes << int(UBYTE(c));
            taken << QVariant(bytes);
        }
        return taken;
    }
    // The unit's "Chromatic Meter" with its defaults and the page's backend.
    Q_INVOKABLE QObject* chromaticBackend()
    {
        if (mChromaticBackend)
            return mChromaticBackend;
        if (!mServices)
            mServices = std::make_unique<cFakeAudioServices>(8);
        if (!mStorage)
            mStorage = std::make_unique<cNonVolatileStorageManager>(mDir.filePath("nv"), 1 << 16, true, true);
        mChromaticMeter = std::make_unique<cChromaticMeter>(*mStorage);
        mChromaticBackend = new cChromaticMeterBackend(*mServices);
        QQmlEngine::setObjectOwnership(mChromaticBackend, QQmlEngine::CppOwnership);
        AudioSettle();
        return mChromaticBackend;
    }
    // An expander status backend linked to a test object standing for a
    // Tandem link's status object.
    Q_INVOKABLE QObject* lariatBackend()
    {
        if (mLariatBackend)
            return mLariatBackend;
        mTandemSource = std::make_unique<cDeviceStatusSource>();
        mLariatBackend = new cLariatStatusBackend(nullptr, 0, "SM LARIAT BACKEND TEST", "SM Test Tandem Status");
        QQmlEngine::setObjectOwnership(mLariatBackend, QQmlEngine::CppOwnership);
        AudioSettle();
        return mLariatBackend;
    }
    // Informs the device record of a position: present, product type, the
    // four card types, update state, thru mode, locked and both PSUs good.
    Q_INVOKABLE void informDevice(int device, bool present, int product, const QVariantList& cards, int updateState,
                                  bool thru)
    {
        if (!mTandemSource)
            return;
        UBYTE r[cLariatStatusManager::DEVICE_RECORD_LENGTH] = {};
        r[9] = present ? 1 : 0;
        r[10] = 1;
        r[14] = UBYTE(updateState);
        r[15] = 1;
        r[16] = 1;
        r[17] = 1;
        for (int i = 0; i < cards.size() && i < 4; ++i)
            r[22 + i] = UBYTE(cards[i].toInt());
        r[26] = thru ? 1 : 0;
        r[30] = UBYTE(product);
        mTandemSource->Inform(device, r);
        AudioSettle();
    }
    // The unit's colour of a step as [red, green, blue] and its mode.
    Q_INVOKABLE QVariantList unitStep(int step) const
    {
        if (!mChromaticMeter || step < 0 || step > 4)
            return QVariantList();
        const sChromaticMeterStep& s = mChromaticMeter->GetStep(step);
        return QVariantList{int(s.mRed), int(s.mGreen), int(s.mBlue), int(s.mIntensityMode)};
    }
    // Subscribers of the unit meter's LED colour (4111).
    Q_INVOKABLE int ledColourSubscribers() const
    {
        return mChromaticMeter ? mChromaticMeter->GetNumberOfInformListItems(0x100F) : -1;
    }
    Q_INVOKABLE bool unitSplitMono() const { return mPlaybackManager && mPlaybackManager->GetSplitMono(); }
    // Payloads the listener got on its parameter index (0-3) since the last
    // call, as lists of bytes.
    Q_INVOKABLE QVariantList takeListened(int index)
    {
        QVariantList taken;
        if (!mListener)
            return taken;
        for (const QByteArray& payload : TakeMethod(*mListener, UWORD(PARAMETER_BASE + index))) {
            QVariantList bytes;
            for (char c : payload)
                bytes << int(UBYTE(c));
            taken << QVariant(bytes);
        }
        return taken;
    }
    // Subscribers of a parameter of the metering repeater.
    Q_INVOKABLE int repeaterSubscribers(int parameter) const
    {
        return mRepeater ? mRepeater->GetNumberOfInformListItems(UWORD(parameter)) : -1;
    }
    Q_INVOKABLE int repeaterAttack() const
    {
        return mRepeater ? mRepeater->GetAttack() : -1;
    }
    Q_INVOKABLE void setNumberOfZones(int zones)
    {
        if (mServices)
            mServices->SetNumberOfZones(zones);
    }
    // The unit's option slot over the fake device with the card of
    // cardByte (a Dante card's module reports version 2.7), the slot's 128
    // input objects the Dante object links to, and the I/O port backend
    // linked to them by bare names.
    Q_INVOKABLE QObject* ioPortBackend(int cardByte)
    {
        releaseIoPort();
        if (!mServices)
            mServices = std::make_unique<cFakeAudioServices>(8);
        mCardByte = cardByte;
        mSlotDevice = std::make_unique<cFakeUSBDevice>();
        mSlotDevice->mResponder = [this](const QByteArray& p) { return SlotAnswer(p); };
        {
            std::lock_guard<std::mutex> lock(mModuleMutex);
            const QByteArray version = QByteArray("DNTE") + Bytes({0, 6, 0, 0, 0, 3, 0, 0, 2, 7, 0, 0});
            mModuleBytes = version;
        }
        mSlotStorage = std::make_unique<cNonVolatileStorageManager>(mDir.filePath("slot.nv"), 4096, true, true);
        mSlotUSB = std::make_unique<cUSBManager>("/dev/fake", "Version 1.1", mSlotDevice.get());
        mSwitch = std::make_unique<cEthernetSwitchSetup>(mSlotUSB.get());
        mSocketTypes = std::make_unique<cPortBSocketType>("Port B Socket Type");
        char name[64];
        for (int c = 1; c <= 128; ++c) {
            snprintf(name, sizeof name, "Port B Analogue Input, Number %02d", c);
            mInputs.emplace_back(new cProbeObject(name, 5));
        }
        mSlot = std::make_unique<cPortBPlusManager>(mSlotUSB.get(), 40, 77, 83, 41, 56, mSocketTypes.get(),
                                                    mSwitch.get());
        mSlot->CreateNetObjects(*mSlotStorage);
        mVersionSender = std::make_unique<cProbeObject>("SM Test Version Sender", 1);
        mPortBBackend = new cPortBBackend(*mServices);
        QQmlEngine::setObjectOwnership(mPortBBackend, QQmlEngine::CppOwnership);
        mPortBBackend->Link();
        AudioSettle();
        kickSlot();
        return mPortBBackend;
    }
    Q_INVOKABLE void releaseIoPort()
    {
        if (!mPortBBackend && !mSlotDevice)
            return;
        delete mPortBBackend;
        mPortBBackend = nullptr;
        mVersionSender.reset();
        mSlot.reset();
        mInputs.clear();
        mSocketTypes.reset();
        mSwitch.reset();
        mSlotUSB.reset();
        mSlotStorage.reset();
        mSlotDevice.reset();
        AudioSettle();
    }
    // One kicker tick of the slot, then one unit tick.
    Q_INVOKABLE void kickSlot()
    {
        if (mSlotUSB)
            mSlotUSB->KickerTick();
        AudioTick();
    }
    // "Port B Dante" parameter 0x1181, -1 without the object.
    Q_INVOKABLE int danteBridge() const
    {
        auto* dante = mSlot ? dynamic_cast<cPortBPlusDante*>(mSlot->GetCardDriver()) : nullptr;
        return dante && dante->GetDanteNetObject() ? int(dante->GetDanteNetObject()->GetBridge()) : -1;
    }
    // The last state the switch wrote for the option card's port after a
    // kick: 1 enabled, 0 disabled, -1 none.
    Q_INVOKABLE int switchPort()
    {
        if (!mSlotDevice)
            return -1;
        kickSlot();
        int state = -1;
        for (const QByteArray& p : mSlotDevice->Packets(0x11)) {
            if (p == Bytes({0, 8, 0x11, 0x10, 0x00, 0x03, 0x96, 0x61}))
                state = 1;
            else if (p == Bytes({0, 8, 0x11, 0x10, 0x00, 0x10, 0x96, 0x61}))
                state = 0;
        }
        return state;
    }
    // A version text sent to the backend's 0x1002, as the card's object
    // would.
    Q_INVOKABLE void sendVersionText(const QString& text)
    {
        if (!mPortBBackend || !mVersionSender)
            return;
        QByteArray bytes = text.toLatin1();
        bytes.append('\0');
        Deliver(*mVersionSender, *mPortBBackend, 0x1002, bytes);
        AudioSettle();
    }
    // Saves what item shows as <name>.png in the output folder
    // ($ZRM_TEST_OUTPUT_DIR, else "pages_output" under the working folder);
    // false when no image came.
    Q_INVOKABLE bool grabToFile(QQuickItem* item, const QString& name)
    {
        if (!item)
            return false;
        QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
        if (!grab)
            return false;
        bool ready = false;
        connect(grab.data(), &QQuickItemGrabResult::ready, this, [&ready] { ready = true; });
        QElapsedTimer timer;
        timer.start();
        while (!ready && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QByteArray dir = qgetenv("ZRM_TEST_OUTPUT_DIR");
        QDir output(dir.isEmpty() ? QDir::current().filePath("pages_output") : QString::fromLocal8Bit(dir));
        return ready && output.mkpath(".") && !grab->image().isNull() &&
               grab->image().save(output.filePath(name + ".png"));
    }
    Q_INVOKABLE void settle() { AudioSettle(); }
    Q_INVOKABLE void tick() { AudioTick(); }
    Q_INVOKABLE void beginCountingWarnings() { mWarnings.Install(); }
    Q_INVOKABLE void endCountingWarnings() { mWarnings.Uninstall(); }
    Q_INVOKABLE int warningCount() const { return mWarnings.Count(); }

private:
    // The slot's answers: slot control, card id, FPGA ready and done, the
    // Dante status (data while module bytes are left) and 4-byte data reads.
    QByteArray SlotAnswer(const QByteArray& p)
    {
        if (p.size() < 10 || UBYTE(p[2]) != 0x02 || (UBYTE(p[8]) & 0x01))
            return QByteArray();
        const int bus = UBYTE(p[7]);
        const int count = p.size() - 10;
        std::lock_guard<std::mutex> lock(mModuleMutex);
        if (bus == 40)
            return Bytes({0x0B, 0});
        if (bus == 83 && UBYTE(p[8]) == 0x18)
            return Bytes({mCardByte});
        if (bus == 83 && count == 1)
            return Bytes({0xC0});
        if (bus == 83 && count == 2)
            return Bytes({0, mModuleBytes.isEmpty() ? 0 : 0x20});
        if (bus == 41 && count == 4) {
            QByteArray group = mModuleBytes.left(4);
            mModuleBytes.remove(0, 4);
            return group.leftJustified(4, char(0));
        }
        return QByteArray(count, 0);
    }

    cRecordingLogger mLogger;
    cWarningRecorder mWarnings{cWarningRecorder::ALL_WARNINGS};
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cFakeAudioServices> mServices;
    std::unique_ptr<cProbeObject> mMixer;
    std::unique_ptr<cMeteringRepeaterBase> mRepeater;
    cMeteringBallisticsBackend* mBallistics = nullptr;
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMonitorProc> mMonitor;
    std::vector<std::unique_ptr<cSignalGeneratorDriver>> mGenerators;
    std::unique_ptr<cProbeObject> mListener;
    cSignalGeneratorBackend* mGeneratorBackend = nullptr;
    std::unique_ptr<cPlaybackManager> mPlaybackManager;
    std::unique_ptr<cProbeObject> mPlaybackListener;
    std::unique_ptr<cProbeObject> mStrangerUploader;
    cAudioPlaybackBackend* mPlaybackBackend = nullptr;
    std::unique_ptr<cChromaticMeter> mChromaticMeter;
    cChromaticMeterBackend* mChromaticBackend = nullptr;
    int mCardByte = 0x3F;
    std::mutex mModuleMutex;
    QByteArray mModuleBytes;
    std::unique_ptr<cFakeUSBDevice> mSlotDevice;
    std::unique_ptr<cNonVolatileStorageManager> mSlotStorage;
    std::unique_ptr<cUSBManager> mSlotUSB;
    std::unique_ptr<cEthernetSwitchSetup> mSwitch;
    std::unique_ptr<cPortBSocketType> mSocketTypes;
    std::vector<std::unique_ptr<cProbeObject>> mInputs;
    std::unique_ptr<cPortBPlusManager> mSlot;
    std::unique_ptr<cProbeObject> mVersionSender;
    cPortBBackend* mPortBBackend = nullptr;
    std::unique_ptr<cDeviceStatusSource> mTandemSource;
    cLariatStatusBackend* mLariatBackend = nullptr;
};

class cPagesTestSetup : public QObject
{
    Q_OBJECT
public:
    // The application's font, as the start-up sets it before the
    // application object exists.
    cPagesTestSetup() { cFontManager::SetApplicationFont(); }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { mSupport.Prepare(engine); }
    void cleanupTestCase() { mSupport.Shutdown(); }

private:
    cPageTestSupport mSupport;
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(pages, cPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_pages.moc"
