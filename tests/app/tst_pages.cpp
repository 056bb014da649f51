// Runs the QML tests of the application's pages (the tst_*.qml files of the
// pages folder). Most give the pages a stand-in manager of their own; the
// meter ballistics page runs on its real backend and the application's
// metering repeater, made here as "pageSupport".
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cMeteringBallisticsBackend.h"
#include "cMeteringRepeaterBase.h"
#include "cQMLFactoryImageProvider.h"
#include "cThemeColours.h"
#include "cUISettings.h"
#include "shell/RegisterMetaTypes.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <atomic>
#include <memory>

namespace {
std::atomic<int> gWarnings{0};
QtMessageHandler gPreviousHandler = nullptr;

void CountingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        ++gWarnings;
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}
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
            Q_INIT_RESOURCE(main);
            QCoreApplication::setOrganizationName(QStringLiteral("Tollan & Brisk"));
            RegisterMetaTypes();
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
        delete mBallistics;
        mBallistics = nullptr;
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
        mServices = std::make_unique<cFakeAudioServices>(8);
        mServices->SetInputStereo(2);
        mMixer = std::make_unique<cProbeObject>("Mixer", 0x7100 - PARAMETER_BASE);
        mRepeater = std::make_unique<cMeteringRepeaterBase>("SM Meter Repeater", true, "",
                                                            cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
        mBallistics = new cMeteringBallisticsBackend(*mServices);
        QQmlEngine::setObjectOwnership(mBallistics, QQmlEngine::CppOwnership);
        return mBallistics;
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
    Q_INVOKABLE void settle() { AudioSettle(); }
    Q_INVOKABLE void tick() { AudioTick(); }
    Q_INVOKABLE void beginCountingWarnings()
    {
        if (gPreviousHandler)
            return;
        gWarnings = 0;
        gPreviousHandler = qInstallMessageHandler(CountingHandler);
    }
    Q_INVOKABLE void endCountingWarnings()
    {
        if (!gPreviousHandler)
            return;
        qInstallMessageHandler(gPreviousHandler);
        gPreviousHandler = nullptr;
    }
    Q_INVOKABLE int warningCount() const { return gWarnings.load(); }

private:
    cRecordingLogger mLogger;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cFakeAudioServices> mServices;
    std::unique_ptr<cProbeObject> mMixer;
    std::unique_ptr<cMeteringRepeaterBase> mRepeater;
    cMeteringBallisticsBackend* mBallistics = nullptr;
};

class cPagesTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { mSupport.Prepare(engine); }
    void cleanupTestCase() { mSupport.Shutdown(); }

private:
    cPageTestSupport mSupport;
};

QUICK_TEST_MAIN_WITH_SETUP(pages, cPagesTestSetup)
#include "tst_pages.moc"
