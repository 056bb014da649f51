// The QML user-control backends: attach state and requests, the
// continuous and list-box drivers behind them, and URL resolution.

#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "cQMLUserControl.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotListBoxDriver.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

// Most tests watch a backend through signal spies, so they check how often something is announced
// as well as the resulting state. The attach test compares the queued network links instead.
class tst_QmlBackends : public QObject
{
    Q_OBJECT

private slots:
    void requestsFollowTheConnectableFlag_data()
    {
        QTest::addColumn<bool>("connectable");
        QTest::newRow("connectable") << true;
        QTest::newRow("not connectable") << false;
    }
    void requestsFollowTheConnectableFlag()
    {
        QFETCH(bool, connectable);
        cUiNetFixture net;
        // A null manager is enough here: the requests are only signalled, and the flag alone
        // decides whether they are.
        const cControlData data(nullptr, connectable ? cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL
                                                     : cControlData::tControlFlags());
        cQMLContinuousControllerBackend backend("QML Fader", data, 0, 100, false);
        QSignalSpy toggle(&backend, &cQMLUserControl::ToggleConnection);
        // Inside this function the spies named connect and disconnect hide the QObject members of
        // the same names.
        QSignalSpy connect(&backend, &cQMLUserControl::ConnectionRequested);
        QSignalSpy disconnect(&backend, &cQMLUserControl::DisconnectionRequested);
        QSignalSpy highlight(&backend, &cQMLUserControl::displayAsConnectedChanged);
        backend.PublicToggleConnection();
        backend.PublicRequestConnection();
        backend.PublicRequestDisconnection();
        QCOMPARE(toggle.count(), connectable ? 1 : 0);
        QCOMPARE(connect.count(), connectable ? 1 : 0);
        QCOMPARE(disconnect.count(), connectable ? 1 : 0);

        // The highlight alone, as while dragged: only for a control that
        // cannot be attached.
        backend.requstDisplayAsConnectedToExternalControl();
        QCOMPARE(backend.property("displayAsConnected").toBool(), !connectable);
        backend.requstDisplayAsConnectedToExternalControl();
        // The second request finds the highlight already on and signals nothing, so a control that
        // cannot be attached counts 1 here, and 2 once the highlight is taken off again.
        QCOMPARE(highlight.count(), connectable ? 0 : 1);
        backend.requstDisplayAsDisconnectedFromExternalControl();
        QVERIFY(!backend.displayAsConnected());
        QCOMPARE(highlight.count(), connectable ? 0 : 2);
    }

    void connectionStateAndHighlight()
    {
        cUiNetFixture net;
        cQMLContinuousControllerBackend backend("QML Fader", DEFAULT_CONTROL_DATA, 0, 100, false);
        QSignalSpy changes(&backend, &cQMLUserControl::ConnectionChanged);
        QSignalSpy highlight(&backend, &cQMLUserControl::displayAsConnectedChanged);
        // The highlight and the connection are separate states with separate signals. Switching on
        // the highlight first shows that connecting later does not announce it again.
        backend.DisplayAsConnectedToExternalControl();
        QCOMPARE(highlight.count(), 1);
        // Already highlighted: only the connection changes.
        backend.ConnectedToExternalControl();
        backend.ConnectedToExternalControl();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(highlight.count(), 1);
        backend.DisconnectedFromExternalControl();
        QCOMPARE(changes.count(), 2);
        // Disconnecting ends both states at once, so each spy gets its second signal: one for on,
        // one for off.
        QCOMPARE(highlight.count(), 2);
        QVERIFY(!backend.displayAsConnected());
    }

    void toggleAttachesAndReleases()
    {
        cWidgetGlobals globals;
        cUiNetFixture net(0x200, true);
        // Declared before the backends and therefore destroyed after them, since their control
        // data points to it.
        cTestControllerManager manager;
        const cControlData data(&manager, cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL);
        const cControlData copy = data; // copies share the record
        QCOMPARE(copy.GetExternalControllerManager(), &manager);

        cQMLContinuousControllerBackend fader("QML Fader", copy, 0, 100, false);
        // The toggle goes through the manager, which attaches the fader to the test controller.
        // That queues two links, one for each pair of controls.
        fader.requestToggleExternalControl();
        QVERIFY(fader.IsControlConnected());
        QVERIFY(fader.displayAsConnected());
        QCOMPARE(QueuedLinks(), (QStringList{"link QML Fader 0x1002 > Test Controller 0x1002 sync",
                                             "link QML Fader 0x1000 > Test Controller 0x1000 sync both"}));

        // A list box takes over, scrolled by the switch delta.
        cQMLListBoxBackend list("QML List", {"One", "Two"}, {1, 2}, data);
        list.requestToggleExternalControl();
        QVERIFY(!fader.IsControlConnected());
        QVERIFY(list.IsControlConnected());
        // Skips the two links of the fader. The manager allows one attached control at a time, so
        // both old links must be removed before the new one is made; the order of the list checks
        // that.
        QCOMPARE(QueuedLinks().mid(2),
                 (QStringList{"unlink QML Fader 0x1002 > Test Controller 0x1002",
                              "unlink QML Fader 0x1000 > Test Controller 0x1000 both",
                              "link QML List 0x1001 > Test Controller 0x1004 both"}));
        list.requestToggleExternalControl();
        QVERIFY(!list.IsControlConnected());
        QCOMPARE(manager.GetCurrentWidget(), nullptr);
        list.requestDisconnectExternalControl(); // not attached: nothing
        // Two links, three entries for the takeover and one unlink from the last toggle make 6. A
        // release without an attachment must leave that number alone.
        QCOMPARE(QueuedLinks().size(), 6);

        // Without a manager nothing happens.
        cQMLContinuousControllerBackend alone("QML Alone", DEFAULT_CONTROL_DATA, 0, 100, false);
        alone.requestToggleExternalControl();
        QVERIFY(!alone.IsControlConnected());
        QCOMPARE(QueuedLinks().size(), 6);
    }

    void continuousValues()
    {
        cUiNetFixture net;
        cQMLContinuousControllerBackend backend("QML Gain", DEFAULT_CONTROL_DATA, 0x7000, 0x9000,
                                                false);
        // Zero lies at 0x8000 on the network scale. In a range from 0x7000 to 0x9000 that is
        // 0x1000 of 0x2000, or 0.5.
        QCOMPARE(backend.zeroValue(), 0.5);
        QCOMPARE(backend.property("range").value<UWORD>(), UWORD(0x2000));
        QSignalSpy values(&backend, &cQMLContinuousControllerBackend::ValueChanged);
        QSignalSpy property(&backend, &cQMLContinuousControllerBackend::ValuePropertyChanged);
        QVERIFY(backend.setProperty("value", 0.25));
        // The value is a fraction of the range: 0x7000 + 0.25 * 0x2000 = 0x7800.
        QCOMPARE(backend.property("network_value").toInt(), 0x7800);
        QCOMPARE(backend.Value(), 0.25);
        QVERIFY(values.count() > 0);
        QCOMPARE(property.count(), 1);
        backend.SetNetworkValue(0x9800);
        // A network value beyond the range is clamped to its upper end, so 0x9800 becomes 0x9000
        // and the fraction 1.0.
        QCOMPARE(backend.networkValue(), 0x9000);
        QCOMPARE(backend.Value(), 1.0);
        QSignalSpy range(&backend, &cQMLContinuousControllerBackend::rangeChanged);
        backend.setRange(0, 0x8000, false);
        QCOMPARE(range.count(), 1);
        // The range now ends exactly at 0x8000, which puts zero at the top.
        QCOMPARE(backend.zeroValue(), 1.0);
        // The backend outlives its driver. Without one, the getters must fall back to 0 rather
        // than reach through a missing driver.
        backend.DestroyDriver();
        QCOMPARE(backend.Value(), 0.0);
        QCOMPARE(backend.zeroValue(), 0.0);
    }

    void listBoxDescriptions()
    {
        cUiNetFixture net;
        // There are deliberately more values than descriptions: 10 is Low, 20 is High, and 30 has
        // no text. The index counts the values, so 2 is still a valid index.
        cQMLListBoxBackend list("QML List", {"Low", "High"}, {10, 20, 30}, DEFAULT_CONTROL_DATA);
        QSignalSpy index(&list, &cQMLListBoxBackend::currentIndexChanged);
        QSignalSpy description(&list, &cQMLListBoxBackend::currentDescriptionChanged);
        QSignalSpy value(&list, &cQMLListBoxBackend::valueChanged);
        QCOMPARE(list.currentIndex(), 0);
        QCOMPARE(list.currentDescription(), QStringLiteral("Low"));

        QVERIFY(list.setProperty("currentIndex", 1));
        QCOMPARE(list.property("currentDescription").toString(), QStringLiteral("High"));
        // Each signal carries the new state as its argument: index 1, its text, and the switch
        // value 20 that belongs to it.
        QCOMPARE(index.last().at(0).toInt(), 1);
        QCOMPARE(description.last().at(0).toString(), QStringLiteral("High"));
        QCOMPARE(value.last().at(0).value<UBYTE>(), UBYTE(20));

        // A value from the network that no entry holds.
        list.GetDriver()->WriteSwitch(99);
        QCOMPARE(list.currentIndex(), -1);
        QCOMPARE(list.currentDescription(), QString());
        // An unknown value is a normal state with index -1 and an empty text, so it must not be
        // logged. The valid index 2 without a text, tested next, is logged.
        QCOMPARE(net.mLogger.Count("List box index out of range"), 0);

        // An entry without a description.
        list.setValue(30);
        QCOMPARE(list.currentIndex(), 2);
        QCOMPARE(list.currentDescription(), QString());
        QVERIFY(net.mLogger.Count("List box index out of range") >= 1);

        list.Clear();
        // Clear must remove the values as well as the descriptions: the new entry is found by its
        // value 5, and the list of descriptions holds just one text.
        list.AddItem(5, QStringLiteral("Five"));
        list.setValue(5);
        QCOMPARE(list.currentDescription(), QStringLiteral("Five"));
        QCOMPARE(list.descriptions()->count(), 1);
    }

    void resolveUrl()
    {
        QCOMPARE(ResolveUrl("qrc:/TamarindComponents/TamarindFader.qml").toString(),
                 QStringLiteral("qrc:/TamarindComponents/TamarindFader.qml"));
        // The cast gives the null pointer the C string type, so that overload is the one tested.
        // It must yield an empty URL.
        QVERIFY(ResolveUrl(static_cast<const char*>(nullptr)).isEmpty());
        const QUrl url(QStringLiteral("file:///tmp/x.qml"));
        QCOMPARE(ResolveUrl(url), url);
    }

    void deletionIsAnnounced()
    {
        cUiNetFixture net;
        // Allocated on the heap so that the test decides when it dies. The spy keeps its own
        // record and can be read after the backend is gone.
        auto* backend = new cQMLContinuousControllerBackend("QML Gone", DEFAULT_CONTROL_DATA, 0, 1, false);
        QSignalSpy gone(backend, &cQMLUserControl::AboutToBeDeleted);
        delete backend;
        // The signal has to be sent from the destructor while the connections still exist, or the
        // spy would miss it.
        QCOMPARE(gone.count(), 1);
    }
};

ZRM_TEST_MAIN(tst_QmlBackends)

} // namespace ZRM_TOPIC

#include "tst_qmlbackends.moc"
