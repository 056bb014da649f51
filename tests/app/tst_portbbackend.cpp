// The option slot's backend on the in-process registry: the card id from
// "Option Card Discovery" decides the texts, the links to the card's
// objects and the Tandem card's expander status backend.
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "cSystemBuilder.h"
#include "expansion/cOptionCardDiscoveryNetObject.h"
#include "expansion/cPortBBackend.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Bytes informed on the probe's parameter index.
void Inform(cProbeObject& probe, UWORD index, const QByteArray& bytes)
{
    // The message goes out through the probe's inform list, so it reaches only objects linked to
    // that parameter. A test that sees the value arrive has thereby shown the link, which Deliver,
    // being given its target, would not.
    cTBNetMessage message(UWORD(bytes.size()));
    for (int i = 0; i < bytes.size(); ++i)
        message.SetDataBufferUBYTE(UBYTE(bytes[i]), i);
    message.mConnectionId = INVALID_CONNECTION;
    message.mSource = INVALID_HANDLE;
    // The index counts from PARAMETER_BASE: index 0x181 is the parameter whose links are checked
    // as 0x1181.
    message.mMethod = UWORD(PARAMETER_BASE + index);
    probe.InformOtherObjects(message);
    AudioSettle();
}

// The backend made and linked as the manager does, on the card id.
struct sBackendRig {
    // The discovery object is a member and so exists before Link() is called; the settling then
    // lets the card id arrive before the test reads the backend.
    explicit sBackendRig(int cardId)
        : mDiscovery("Option Card Discovery", UBYTE(cardId))
    {
        mBackend.reset(new cPortBBackend(mServices));
        mBackend->Link();
        AudioSettle();
    }
    cFakeAudioServices mServices;
    cOptionCardDiscoveryNetObject mDiscovery;
    // Declared last and so destroyed first, while the services it was given are still there.
    std::unique_ptr<cPortBBackend> mBackend;
};
} // namespace

class tst_PortBBackend : public QObject
{
    Q_OBJECT
private slots:
    void cardIds_data();
    void cardIds();
    void tandemStatusBackendMadeOnce();
    void danteVersionAndBridge();
    void wavesBridge();
    void missingCardObjectsDoNotHoldUpLinks();
};

void tst_PortBBackend::cardIds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("dante");
    QTest::addColumn<bool>("waves");
    QTest::addColumn<bool>("madi");

    // Ids 63 and 0 both mean that no card is present; they differ from 39 in the last row, which
    // has no known name but still counts as a card.
    QTest::newRow("63 no card") << 63 << "Unknown" << false << false << false << false;
    QTest::newRow("0 in-process unit") << 0 << "Unknown" << false << false << false << false;
    // The text does not decide the Dante flag: 32 and 34 are named Dante but leave it false, and
    // only 36 and 37 set it.
    QTest::newRow("32") << 32 << "Dante 64x64" << true << false << false << false;
    QTest::newRow("33") << 33 << "Waves" << true << false << true << false;
    QTest::newRow("34") << 34 << "Dante Brooklyn II" << true << false << false << false;
    QTest::newRow("35") << 35 << "Waves V2" << true << false << true << false;
    QTest::newRow("36") << 36 << "Dante 64x64 V2" << true << true << false << false;
    QTest::newRow("37") << 37 << "Dante 128x128 V2" << true << true << false << false;
    QTest::newRow("40") << 40 << "Tandem" << true << false << false << false;
    QTest::newRow("42") << 42 << "MADI" << true << false << false << true;
    QTest::newRow("39 unknown") << 39 << "Unknown" << true << false << false << false;
}

void tst_PortBBackend::cardIds()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(bool, present);
    QFETCH(bool, dante);
    QFETCH(bool, waves);
    QFETCH(bool, madi);
    cRecordingLogger logger;
    cRegistryScope registry(true);
    sBackendRig rig(id);
    cPortBBackend& backend = *rig.mBackend;
    QCOMPARE(backend.optionCardID(), id);
    QCOMPARE(backend.optionCardText(), text);
    QCOMPARE(backend.optionCardPresent(), present);
    QCOMPARE(backend.danteCardPresent(), dante);
    QCOMPARE(backend.waves3CardPresent(), waves);
    QCOMPARE(backend.madiCardPresent(), madi);
    QCOMPARE(backend.tandemCardPresent(), id == 40);
    // The expander status backend exists for id 40 alone; for the other ids the pointer must be
    // null.
    QCOMPARE(backend.lariatStatusBackend() != nullptr, id == 40);
    // The connected state does not depend on the card: these channels are expected to be connected
    // for each id, also without a card.
    QVERIFY(backend.IsInputConnected(0) && backend.IsInputConnected(127));
    QVERIFY(backend.IsOutputConnected(63));
}

void tst_PortBBackend::tandemStatusBackendMadeOnce()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices services;
    cOptionCardDiscoveryNetObject discovery("Option Card Discovery", 40);
    cProbeObject unit("Unit Side");
    // The backend is made by hand rather than by sBackendRig, which links in its constructor: the
    // spies must be in place before Link() to count the first signals.
    cPortBBackend backend(services);
    QSignalSpy made(&backend, &cPortBBackend::lariatStatusBackendChanged);
    QSignalSpy ids(&backend, &cPortBBackend::optionCardIDChanged);
    backend.Link();
    AudioSettle();
    // The id reported again (a second sync) makes nothing new.
    Deliver(unit, backend, 0x1000, QByteArray(1, char(40)));
    AudioSettle();
    QCOMPARE(made.count(), 1);
    QCOMPARE(ids.count(), 1);
    cLariatStatusBackend* lariat = backend.lariatStatusBackend();
    QVERIFY(lariat);
    QCOMPARE(int(lariat->GetLocation()), 1);
    QCOMPARE(QString(lariat->GetName()), QStringLiteral("SM LARIAT BACKEND PORTB"));
    // A card id without data is refused.
    Deliver(unit, backend, 0x1000, QByteArray());
    QCOMPARE(backend.optionCardID(), 40);
    // The empty message is logged and the id stays 40, so the status backend made for it remains
    // valid.
    QVERIFY(logger.Contains("card id without data ignored"));
}

void tst_PortBBackend::danteVersionAndBridge()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    // The card's object must be registered before the rig links, because a link to an object that
    // is not there is dropped rather than kept waiting.
    cProbeObject dante("Port B Dante", 0x182);
    sBackendRig rig(37);
    cPortBBackend& backend = *rig.mBackend;
    QSignalSpy versions(&backend, &cPortBBackend::optionCardVersionChanged);
    QSignalSpy bridges(&backend, &cPortBBackend::bridgingActiveChanged);
    // Linked both ways on the bridge, one way on the version.
    QCOMPARE(dante.GetNumberOfInformListItems(0x1181), UWORD(1));
    QCOMPARE(dante.GetNumberOfInformListItems(0x1000), UWORD(1));
    QCOMPARE(backend.GetNumberOfInformListItems(0x1001), UWORD(1));

    // A new version reaches the page without a reconnect.
    Inform(dante, 0, QByteArray("UF V2.7", 8));
    QCOMPARE(backend.optionCardVersion(), QStringLiteral("UF V2.7"));
    Inform(dante, 0, QByteArray("UF V2.8", 8));
    QCOMPARE(backend.optionCardVersion(), QStringLiteral("UF V2.8"));
    QCOMPARE(versions.count(), 2);

    // Linking may already have brought the probe messages; they are cleared so that only the
    // bridge requests are counted.
    dante.mReceived.clear();
    backend.setBridgingActive(true);
    AudioSettle();
    QVERIFY(backend.bridgingActive());
    QCOMPARE(TakeMethod(dante, 0x1181), QList<QByteArray>{QByteArray(1, 1)});
    // Off while off is still sent.
    backend.bridgeEntryChosen(1);
    backend.bridgeEntryChosen(1);
    AudioSettle();
    QCOMPARE(TakeMethod(dante, 0x1181), (QList<QByteArray>{QByteArray(1, 0), QByteArray(1, 0)}));
    QCOMPARE(bridges.count(), 2);
    // Entries other than "On" and "Off" are refused.
    backend.bridgeEntryChosen(2);
    backend.bridgeEntryChosen(-1);
    AudioSettle();
    QVERIFY(TakeMethod(dante, 0x1181).isEmpty());
    QCOMPARE(logger.Count("bridge entry"), 2);

    // The card's own change comes back.
    Inform(dante, 0x181, QByteArray(1, 1));
    QVERIFY(backend.bridgingActive());
}

void tst_PortBBackend::wavesBridge()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cProbeObject waves("Port B Waves3", 1);
    sBackendRig rig(33);
    // On this card 0x1000 is the bridge, the number under which the Dante object has its version.
    // The links therefore depend on the card id, and the version text must stay empty here.
    QCOMPARE(waves.GetNumberOfInformListItems(0x1000), UWORD(1));
    waves.mReceived.clear();
    rig.mBackend->setBridgingActive(true);
    AudioSettle();
    QCOMPARE(TakeMethod(waves, 0x1000), QList<QByteArray>{QByteArray(1, 1)});
    QVERIFY(rig.mBackend->optionCardVersion().isEmpty());
}

void tst_PortBBackend::missingCardObjectsDoNotHoldUpLinks()
{
    // A unit that reports a Dante card without its object: the links are
    // traced and dropped, and a link queued after them is made.
    cRecordingLogger logger;
    cRegistryScope registry(true);
    sBackendRig rig(36);
    cProbeObject later("Later", 1);
    cProbeObject follower("Follower", 1);
    // This link is queued behind those to the absent Dante object. It is made only if they leave
    // the queue, and the count of 0 below shows that none is still waiting.
    QueueParameterLink("Later", 0x1000, "Follower", 0x1000, false, false, false);
    AudioSettle();
    QCOMPARE(later.GetNumberOfInformListItems(0x1000), UWORD(1));
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QCOMPARE(rig.mBackend->optionCardID(), 36);
}

ZRM_TEST_MAIN(tst_PortBBackend)

} // namespace ZRM_TOPIC

#include "tst_portbbackend.moc"
