// Runs the QML tests of the channel and assign page frames, the zones page,
// its editors and the source selector page (the tst_*.qml files of the
// channelpages folder) on the application's own start-up, offline against
// the in-process unit. "channelSupport" gives them an observer net object on
// the unit's objects, the system builder's idle state and the count of QML
// warnings, which must stay 0.
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "TestMain.h"

#include <QtQuickTest>

namespace ZRM_TOPIC
{

class cChannelPagesTestSetup : public cPageTestSetup
{
public:
    cChannelPagesTestSetup() { Publish(QStringLiteral("channelSupport"), &mSupport); }

protected:
    void ReleaseSupport() override { mSupport.Release(); }

private:
    cObserverPageSupport mSupport{"Channel Pages Observer"};
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(channelpages, cChannelPagesTestSetup)

} // namespace ZRM_TOPIC
