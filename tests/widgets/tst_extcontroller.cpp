// Attaching the one external controller to one control at a time: the link
// commands queued to the system builder and the signals the controls hear.

#include "TBNetTestSupport.h"
#include "WidgetTestSupport.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Journals the connection changes of a control as "NAME on|off".
void Journal(cTestUserControl& control, const QString& name, QStringList& journal)
{
    // The lambda holds the journal by reference, so the list must still exist whenever the control
    // emits. The name is copied, because the caller's temporary string is gone once Journal
    // returns.
    QObject::connect(&control, &cUserControl::ConnectionChanged, [&journal, name](bool on) {
        journal << name + (on ? " on" : " off");
    });
}

} // namespace

// Each test builds its own manager and controls and drives the manager directly. QueuedLinks()
// then gives the commands as text in queue order, while the journal and the signal spies show what
// was announced. Only missingControllerDropsTheLink polls the queue; the others check commands
// that are still waiting.
class tst_ExtController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so no row sees
    // globals left by the one before.
    void init() { mGlobals = new cWidgetGlobals; }
    void cleanup()
    {
        delete mGlobals;
        // Cleared so that no stale pointer remains between two tests.
        mGlobals = nullptr;
    }

    void attachingAnotherReleasesTheFirst_data()
    {
        // A zero range parameter means there is no second link, so attaching queues one command
        // instead of two.
        QTest::addColumn<UWORD>("rangeParameter");
        QTest::addColumn<QStringList>("links");
        // The range link goes before the main one, both on attaching and on releasing, and only
        // the main one carries "both". That gives 2 links for A, 2 unlinks for A and 1 link for B,
        // whose range is zero.
        QTest::newRow("A with a range")
            << UWORD(0x1002)
            << QStringList{"link A 0x1002 > Test Controller 0x1002 sync",
                           "link A 0x1000 > Test Controller 0x1000 sync both",
                           "unlink A 0x1002 > Test Controller 0x1002",
                           "unlink A 0x1000 > Test Controller 0x1000 both",
                           "link B 0x1004 > Test Controller 0x1004 both"};
        // Without a range each step queues a single command: link A, unlink A, link B.
        QTest::newRow("A without a range")
            << UWORD(0)
            << QStringList{"link A 0x1000 > Test Controller 0x1000 sync both",
                           "unlink A 0x1000 > Test Controller 0x1000 both",
                           "link B 0x1004 > Test Controller 0x1004 both"};
    }
    void attachingAnotherReleasesTheFirst()
    {
        QFETCH(UWORD, rangeParameter);
        QFETCH(QStringList, links);
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl a(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        cTestUserControl b(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        QStringList journal;
        Journal(a, "A", journal);
        Journal(b, "B", journal);

        // Absolute control is what puts "sync" into A's link texts; B below uses delta control and
        // its link has none.
        manager.ConnectWidget(&a, "A", 0x1000, rangeParameter,
                              cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        manager.ConnectWidget(&b, "B", 0x1004, 0, cExternalControllerManagerBase::DELTA_CONTROL);

        // Nothing has polled the queue yet, so the whole sequence is still there, with A's unlinks
        // ahead of B's link.
        QCOMPARE(QueuedLinks(), links);
        // A must hear its release before B hears that it is attached.
        QCOMPARE(journal, (QStringList{"A on", "A off", "B on"}));
        QCOMPARE(manager.GetCurrentWidget(), &b);
        QVERIFY(!a.IsControlConnected());
        QVERIFY(b.IsControlConnected());

        // A is no longer wired to the manager: releasing B tells only B.
        manager.DisconnectCurrentWidget();
        QCOMPARE(journal.last(), QStringLiteral("B off"));
        // Three entries from before plus "B off". A fifth would mean that A still listens to the
        // manager.
        QCOMPARE(journal.size(), 4);
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
    }

    void attachingTheSameControlAgainRelinks()
    {
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl a(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        // The first two spies watch the manager and the third watches the control, so both ends of
        // each announcement are counted.
        QSignalSpy connected(&manager, &cExternalControllerManagerBase::ConnectedToExternalControlSignal);
        QSignalSpy disconnected(&manager, &cExternalControllerManagerBase::DisconnectedFromExternalControlSignal);
        QSignalSpy changes(&a, &cUserControl::ConnectionChanged);

        manager.ConnectWidget(&a, "A", 0x1004, 0, cExternalControllerManagerBase::DELTA_CONTROL);
        manager.ConnectWidget(&a, "A", 0x1004, 0, cExternalControllerManagerBase::DELTA_CONTROL);
        // The second attach is not skipped as a repeat. It releases the control first and then
        // links it anew, which gives link, unlink, link.
        QCOMPARE(QueuedLinks(), (QStringList{"link A 0x1004 > Test Controller 0x1004 both",
                                             "unlink A 0x1004 > Test Controller 0x1004 both",
                                             "link A 0x1004 > Test Controller 0x1004 both"}));
        QCOMPARE(connected.count(), 2);
        QCOMPARE(disconnected.count(), 1);
        // The control heard off and on again.
        QCOMPARE(changes.count(), 3);
        QVERIFY(a.IsControlConnected());
        // One connection each: a further signal reaches the control once.
        changes.clear();
        manager.DisconnectWidget(&a);
        // Had the second attach added another connection without removing the first, this single
        // release would be counted twice.
        QCOMPARE(changes.count(), 1);
    }

    void releaseRequestsOfOtherControlsAreIgnored()
    {
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl a(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        cTestUserControl other;
        manager.DisconnectWidget(nullptr); // idle: nothing
        manager.DisconnectCurrentWidget();
        QVERIFY(QueuedLinks().isEmpty());

        manager.ConnectWidget(&a, "A", 0x1000, 0x1002, cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        // Two commands, one for the range and one for the main parameter. The requests below must
        // leave this number as it is.
        const int queued = QueuedLinks().size();
        manager.DisconnectThisWidget(&other);
        manager.DisconnectThisWidget(nullptr);
        manager.DisconnectWidget(&other);
        QCOMPARE(QueuedLinks().size(), queued);
        QCOMPARE(manager.GetCurrentWidget(), &a);
        manager.DisconnectThisWidget(&a);
        // Releasing the attached control adds one unlink for 0x1002 and one for 0x1000.
        QCOMPARE(QueuedLinks().size(), queued + 2);
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
    }

    void deletedControlOrDriverIsForgottenSilently()
    {
        cRegistryScope scope(true);
        cTestControllerManager manager;
        QSignalSpy disconnected(&manager, &cExternalControllerManagerBase::DisconnectedFromExternalControlSignal);

        // Created on the heap so that it can be deleted while still attached.
        auto* a = new cTestUserControl(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        manager.ConnectWidget(a, "A", 0x1000, 0x1002, cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        const QStringList links = QueuedLinks();
        delete a;
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        // The queue is the same as before the deletion, so no unlink command was added for the
        // vanished control.
        QCOMPARE(QueuedLinks(), links);
        QCOMPARE(disconnected.count(), 0);

        // The driver goes first: the control is forgotten and no longer
        // hears the manager.
        cTestUserControl b(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        cTestUserControl c(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        manager.ConnectWidget(&b, "B", 0x1004, 0, cExternalControllerManagerBase::DELTA_CONTROL);
        manager.WidgetDriverDeleted(&c); // not attached: nothing
        QCOMPARE(manager.GetCurrentWidget(), &b);
        manager.WidgetDriverDeleted(&b);
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        // The spy starts only after b was forgotten, so it would catch signals meant for c that
        // still reach b.
        QSignalSpy bChanges(&b, &cUserControl::ConnectionChanged);
        manager.ConnectWidget(&c, "C", 0x1004, 0, cExternalControllerManagerBase::DELTA_CONTROL);
        manager.DisconnectWidget(&c);
        QCOMPARE(bChanges.count(), 0);
        // The one signal comes from releasing c. Deleting a and reporting b's driver as deleted
        // added none.
        QCOMPARE(disconnected.count(), 1);
    }

    void unhandledTypeLinksNothing()
    {
        cRecordingLogger logger;
        cRegistryScope scope(true);
        cTestControllerManager manager;
        cTestUserControl a(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        manager.ConnectWidget(&a, "A", 0x1000, 0x1002,
                              cExternalControllerManagerBase::eControlType(7));
        // The value 7 is a control type the manager does not handle: it logs this once and queues
        // no command.
        QCOMPARE(logger.Count("Unhandled eControlType"), 1);
        QVERIFY(QueuedLinks().isEmpty());
        // Still told it is attached, and released without unlinking.
        QVERIFY(a.IsControlConnected());
        manager.DisconnectWidget(&a);
        QVERIFY(!a.IsControlConnected());
        QVERIFY(QueuedLinks().isEmpty());
    }

    void missingControllerDropsTheLink()
    {
        cRecordingLogger logger;
        cRegistryScope scope(true);
        // An object named "Fader" exists here, so the source name of the links has something to
        // match.
        cProbeObject fader("Fader", 5);
        cTestControllerManager manager;
        cTestUserControl a(cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        manager.ConnectWidget(&a, "Fader", 0x1000, 0x1002,
                              cExternalControllerManagerBase::ABSOLUTE_CONTROL);
        QCOMPARE(QueuedLinks().size(), 2);
        // Polling stops after 20 rounds, so a queue that never drains fails the check below
        // instead of hanging the test.
        for (int round = 0; round < 20 && !QueuedLinks().isEmpty(); ++round)
            Poll();
        QVERIFY(QueuedLinks().isEmpty());
        // The range link and the main link are dropped separately, each with its own log entry.
        QCOMPARE(logger.Count("dropped: object not found"), 2);
    }

private:
    // Owned by the test object: created in init and deleted in cleanup.
    cWidgetGlobals* mGlobals = nullptr;
};

ZRM_TEST_MAIN(tst_ExtController)

} // namespace ZRM_TOPIC

#include "tst_extcontroller.moc"
