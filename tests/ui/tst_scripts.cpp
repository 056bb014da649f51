// Runs the QML tests in the scripts folder with the QML support types and
// the script resources registered.
#include "QmlSupportTypes.h"
#include "cFontManager.h"
#include "TestMain.h"

#include <QObject>
#include <QtQuickTest>

namespace ZRM_TOPIC
{

class cScriptsTestSetup : public QObject
{
    Q_OBJECT

public:
    // The application's font, as the start-up sets it before the
    // application object exists.
    cScriptsTestSetup() { cFontManager::SetApplicationFont(); }

public slots:
    void applicationAvailable() { RegisterQmlSupportTypes(); }
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(scripts, cScriptsTestSetup)

} // namespace ZRM_TOPIC

#include "tst_scripts.moc"
