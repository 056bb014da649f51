// The direct outputs' shared settings on the offline application against
// the in-process unit's "Global Direct Outputs": the source point both
// ways, the follow switches and positions from outside. An
// observer net object plays another client of the unit object.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cQtSwitchDrivers.h"
#include "cSystemBuilder.h"
#include "routing/cDirectOutFormBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 60000;
const QString UNIT_OBJECT = QStringLiteral("Global Direct Outputs");
} // namespace

class tst_DirectOutForm : public QObject
{
    Q_OBJECT
public:
    explicit tst_DirectOutForm(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cDirectOutFormBackend* Backend() const { return Manager()->directOutFormBackend(); }
    void WaitForBuilder() { QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS); }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Backend());
        {
            cSyscallPollLocker lock;
            mObserver = std::make_unique<cPEQObserver>("Direct Out Observer");
        }
        for (int p = 4096; p <= 4099; ++p)
            mObserver->subscribe(UNIT_OBJECT, p);
        WaitForBuilder();
    }
    void cleanupTestCase()
    {
        WaitForBuilder();
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
        QVERIFY(!Backend());
    }

    void sourcePointTable()
    {
        QCOMPARE(Backend()->sourcePoints(),
                 (QStringList{"Post Preamp", "Post Gate", "Post Ins A Ret", "Post PEQ", "Post Comp", "Post Ins B Ret",
                              "Post Delay"}));
        QCOMPARE(Backend()->inputChannels()->count(), 64);
    }

    // A position chosen on the page reaches the unit as its value.
    void sourcePointToTheUnit()
    {
        Backend()->setSourceIndex(0);
        Backend()->setSourceIndex(5);
        QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(4096).contains(6), WAIT_MS);
        Backend()->setSourceIndex(4);
        QTRY_COMPARE_WITH_TIMEOUT(mObserver->receivedUBYTE(4096).last(), 5, WAIT_MS);
    }

    // The unit's value selects the first entry that has it; a value no
    // entry has changes nothing and emits nothing (the value after it shows
    // that it has been handled).
    void sourcePointFromTheUnit_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::newRow("post PEQ") << 4 << 3;
        QTest::newRow("post gate") << 2 << 1;
        QTest::newRow("one") << 1 << -1;
        QTest::newRow("above seven") << 9 << -1;
    }
    void sourcePointFromTheUnit()
    {
        QFETCH(int, value);
        QFETCH(int, position);
        Backend()->setSourceIndex(6);
        QTRY_COMPARE_WITH_TIMEOUT(Backend()->SourceDriver()->GetIntegerValue(), 7, WAIT_MS);
        QSignalSpy changed(Backend(), &cDirectOutFormBackend::sourceIndexChanged);
        mObserver->setUBYTE(UNIT_OBJECT, 4096, value);
        if (position >= 0) {
            QTRY_COMPARE_WITH_TIMEOUT(Backend()->sourceIndex(), position, WAIT_MS);
            QCOMPARE(changed.count(), 1);
            return;
        }
        mObserver->setUBYTE(UNIT_OBJECT, 4096, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Backend()->sourceIndex(), 0, WAIT_MS);
        QCOMPARE(changed.count(), 1);
    }

    // Positions outside the table are refused.
    void sourceIndexOutside()
    {
        Backend()->setSourceIndex(2);
        QSignalSpy changed(Backend(), &cDirectOutFormBackend::sourceIndexChanged);
        for (int index : {-1, 7, 1000})
            Backend()->setSourceIndex(index);
        QCOMPARE(Backend()->sourceIndex(), 2);
        QCOMPARE(changed.count(), 0);
    }

    void followSwitches()
    {
        // The unit keeps the switch between runs: off first, then on.
        if (Backend()->followChFader()->GetValue()) {
            Backend()->followChFader()->setValue(false);
            QTRY_VERIFY_WITH_TIMEOUT(mObserver->receivedUBYTE(4097).contains(0), WAIT_MS);
        }
        Backend()->followChFader()->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedUBYTE(4097).isEmpty() &&
                                     mObserver->receivedUBYTE(4097).last() == 1,
                                 WAIT_MS);
        Backend()->followChMute()->setValue(!Backend()->followChMute()->GetValue());
        QTRY_VERIFY_WITH_TIMEOUT(!mObserver->receivedUBYTE(4098).isEmpty(), WAIT_MS);
        mObserver->setUBYTE(UNIT_OBJECT, 4099, 1);
        QTRY_VERIFY_WITH_TIMEOUT(Backend()->followAllSwitch()->GetValue(), WAIT_MS);
        mObserver->setUBYTE(UNIT_OBJECT, 4099, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Backend()->followAllSwitch()->GetValue(), WAIT_MS);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_DirectOutForm>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_directoutform.moc"
