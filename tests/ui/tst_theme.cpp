/*
 * Checks the theme colours and UI settings, two objects held in global pointers and offered to QML
 * as singletons. The QML types are registered once, then each test gets freshly created objects
 * that are deleted afterwards. Some tests read the defaults from C++; others load a small QML text
 * through LoadQml() and look at the properties it computed. They also establish that QML can read
 * but not write the tested properties, and that the objects belong to C++ rather than to the
 * engine.
 */
#include "QmlSupportTypes.h"
#include "TBNetTestSupport.h"
#include "cThemeColours.h"
#include "cUISettings.h"
#include "TestMain.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// Loads a QML object from text; null (with the errors in the test log) on
// failure.
static QObject* LoadQml(QQmlEngine& engine, const char* text)
{
    QQmlComponent component(&engine);
    // The URL only gives the text a base address and a name for error messages; the QML itself
    // comes from the string.
    component.setData(text, QUrl(QStringLiteral("qrc:/tst_theme/inline.qml")));
    QObject* object = component.create();
    if (!object)
        qWarning("%s", qPrintable(component.errorString()));
    // The object has no parent and outlives the local component, so the caller must delete it, and
    // do so while the engine still exists. The tests below declare the unique_ptr after the
    // engine, which gives that order.
    return object;
}

class tst_Theme : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, because QML type registration holds for the whole process and
    // not for one engine.
    void initTestCase() { RegisterQmlSupportTypes(); }

    void init()
    {
        gThemeColours = new cThemeColours;
        gUISettings = new cUISettings;
    }

    void cleanup()
    {
        // The pointers are cleared after the delete, so that cleanup() may run twice in a row;
        // instancesBeforeCreationAreNullAndTraced() depends on it.
        delete gThemeColours;
        gThemeColours = nullptr;
        delete gUISettings;
        gUISettings = nullptr;
    }

    void colours()
    {
        const cThemeColours& theme = *cThemeColours::Instance();
        QCOMPARE(theme.mGrGraphActive.mMainLineWidth, 2.0);
        QCOMPARE(theme.mGrGraphActive.mFillColourBottom, QColor(0, 0, 0));
        QCOMPARE(theme.mGrGraphBypassed.mMainLineColour, QColor(225, 225, 225));
        QCOMPARE(theme.mPeqGraphActive.mHmBandColour, QColor(0, 0, 255));
        // Comparing rgba() values looks at the four 8-bit channels only. QColor's own comparison
        // also includes the colour spec and its 16-bit components, so equal-looking colours can
        // differ there.
        QCOMPARE(theme.mPeqGraphBypassed.mOverviewColour.rgba(), QColor(127, 127, 127, 255).rgba());
        QCOMPARE(theme.mPeqGraphBypassed.mHfBandColour, QColor(127, 127, 127));
        QCOMPARE(theme.mGraphLine.mScaleMinor, QColor(31, 31, 31));
        QCOMPARE(theme.mListItem.mOverwriteColour.rgba(), QColor(196, 0, 0, 255).rgba());
        QCOMPARE(theme.mListItem.mHoldColour, QColor(10, 90, 120));
        QCOMPARE(theme.mBlockingLayerColour.alpha(), 128);
        QCOMPARE(theme.mTftActiveColour, QColor(247, 173, 52));
        QCOMPARE(theme.mLedColours.mOff, QColor(0, 0, 0));
        QCOMPARE(theme.mBankViewColours.mSelectedStripBackground, QColor(0, 255, 0));
        QCOMPARE(theme.mFormBackgroundColour, QColor(130, 130, 130));
        // Read by name through the meta-object, which is also how QML reaches these values.
        QCOMPARE(theme.property("majorSpacing").toDouble(), 25.0);
        QCOMPARE(theme.property("minorSpacing").toDouble(), 8.0);
        QCOMPARE(theme.property("panelGap").toDouble(), 12.0);
        QCOMPARE(theme.property("productName").toString(), QString());
    }

    void scaleFactorNotifiesOnlyChanges()
    {
        QSignalSpy spy(gThemeColours, &cThemeColours::scaleFactorChanged);
        // A new theme already has the factor 1.0, so setting it again must stay silent.
        gThemeColours->setScaleFactor(1.0);
        QCOMPARE(spy.count(), 0);
        gThemeColours->setScaleFactor(1.5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(gThemeColours->scaleFactor(), 1.5);
    }

    void instancesBeforeCreationAreNullAndTraced()
    {
        // Removes what init() has just created. Qt Test calls cleanup() again after this test,
        // which is then harmless because deleting a null pointer does nothing.
        cleanup();
        cRecordingLogger logger;
        QCOMPARE(cThemeColours::Instance(), nullptr);
        QCOMPARE(cThemeColours::SingletonProvider(nullptr, nullptr), nullptr);
        QCOMPARE(cUISettings::Instance(), nullptr);
        // One message from Instance() and one from the singleton provider, which returns null as
        // well instead of creating an object.
        QCOMPARE(logger.Count("gThemeColours is NULL"), 2);
        QVERIFY(logger.Contains("gUISettings is NULL"));
    }

    void qmlReadsTheSingletons()
    {
        QQmlEngine engine;
        // The bindings are evaluated while the object is created. Assigning to a read-only
        // property throws in QML, and tryWrite() turns that into true, so each "Refused" property
        // records that its write failed.
        std::unique_ptr<QObject> object(LoadQml(engine, R"(
            import QtQuick 2.15
            import ThemeColours 1.0
            import UISettingsSingleton 1.0
            QtObject {
                property real lineWidth: Theme.grGraphActive.mainLineWidth
                property color overwrite: Theme.listItem.overwriteColour
                property color arc: Theme.rotaryColours.arcColour
                property bool connected: UISettings.enableDisplayAsConnected
                property color listbox: UISettings.listboxBackGroundColour
                function tryWrite(write) {
                    try { write(); } catch (error) { return true; }
                    return false;
                }
                property bool settingRefused: tryWrite(function() { UISettings.enableDisplayAsConnected = false; })
                property bool colourRefused: tryWrite(function() { UISettings.listboxBackGroundColour = "red"; })
                property bool themeRefused: tryWrite(function() { Theme.panelGap = 3; })
            })"));
        QVERIFY(object);
        QCOMPARE(object->property("lineWidth").toDouble(), 2.0);
        QCOMPARE(object->property("overwrite").value<QColor>(), QColor(196, 0, 0));
        QCOMPARE(object->property("arc").value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(object->property("connected").toBool(), true);
        QCOMPARE(object->property("listbox").value<QColor>().rgba(), QColor(0, 0, 0, 255).rgba());
        QVERIFY(object->property("settingRefused").toBool());
        QVERIFY(object->property("colourRefused").toBool());
        QVERIFY(object->property("themeRefused").toBool());
        // The members are checked from C++ too: a refused write must also leave the value
        // unchanged.
        QCOMPARE(gUISettings->mEnableDisplayAsConnected, true);
        QCOMPARE(gThemeColours->mPanelGap, 12.0);
    }

    void singletonsOutliveTheEngine()
    {
        // A QPointer becomes null when its object is destroyed, so the checks at the end need not
        // touch a possibly deleted object.
        QPointer<cThemeColours> theme = gThemeColours;
        QPointer<cUISettings> settings = gUISettings;
        {
            QQmlEngine engine;
            std::unique_ptr<QObject> object(LoadQml(engine, R"(
                import QtQuick 2.15
                import ThemeColours 1.0
                import UISettingsSingleton 1.0
                QtObject {
                    property real gap: Theme.panelGap
                    property bool connected: UISettings.enableDisplayAsConnected
                })"));
            QVERIFY(object);
            QCOMPARE(object->property("gap").toDouble(), 12.0);
            // An engine deletes singleton objects it owns when it is destroyed. Without C++
            // ownership, cleanup() would then delete the same objects a second time.
            QCOMPARE(QQmlEngine::objectOwnership(theme), QQmlEngine::CppOwnership);
            QCOMPARE(QQmlEngine::objectOwnership(settings), QQmlEngine::CppOwnership);
        }
        // Carries out pending deleteLater() requests now, as no event loop runs here to do it.
        // Otherwise a delayed deletion would go unnoticed by the two checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!theme.isNull());
        QVERIFY(!settings.isNull());
    }
};

ZRM_TEST_MAIN(tst_Theme)

} // namespace ZRM_TOPIC

#include "tst_theme.moc"
