// Runs the QML tests of the project components, the control kit and the
// selection pop-up (the tst_*.qml files of the components folder).
#include "QmlComponentTestSupport.h"
#include "cFontManager.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

namespace ZRM_TOPIC
{

class cComponentsTestSetup : public QObject
{
    Q_OBJECT

public:
    // The application's font, as the start-up sets it before the
    // application object exists.
    cComponentsTestSetup() { cFontManager::SetApplicationFont(); }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) { mSupport.Prepare(engine); }
    void cleanupTestCase() { mSupport.Shutdown(); }

private:
    cComponentTestSupport mSupport;
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(components, cComponentsTestSetup)

} // namespace ZRM_TOPIC

#include "tst_components.moc"
