// The chromatic meter, analyser and signal generator backends against
// recording unit objects ("Chromatic Meter", "Monitor Manager",
// "Signal Generator 01"/"02") and a recording "SM Meter Repeater".
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cChromaticMeterBackend.h"
#include "audio/cRTABackend.h"
#include "audio/cSignalGeneratorBackend.h"
#include "cMeteringRepeaterBase.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotMeterDriver.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
// Packs each level as two bytes, high byte first, the form in which the meter messages carry them:
// -200 is 0xFF38 and becomes FF 38.
QByteArray Levels(const QList<int>& levels)
{
    QByteArray b;
    for (int level : levels)
        b.append(char((level >> 8) & 0xFF)).append(char(level & 0xFF));
    return b;
}
} // namespace

// The probe objects stand for the unit: they record what a backend sends them and count who is
// linked. Each test has its own registry, so links do not carry over from one test to the next.
class tst_UtilityBackends : public QObject
{
    Q_OBJECT
private slots:
    void chromaticPreviewLinksOnce();
    void chromaticColours();
    void chromaticReset();
    void rtaBandValue_data();
    void rtaBandValue();
    void rtaCombinedMessages();
    void rtaFaderBottomSendsOff();
    void signalGeneratorIndex();
};

void tst_UtilityBackends::chromaticPreviewLinksOnce()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    cProbeObject unit("Chromatic Meter", 16);
    cChromaticMeterBackend backend(manager);
    AudioSettle();
    // The second identical call must do nothing: one signal, and one link to the LED colour,
    // although the preview was switched on twice.
    QSignalSpy active(&backend, &cChromaticMeterBackend::currentStatusUpdatesActiveChanged);
    backend.setCurrentStatusUpdatesActive(true);
    backend.setCurrentStatusUpdatesActive(true);
    AudioSettle();
    QCOMPARE(active.count(), 1);
    QCOMPARE(CountLinks(unit, cChromaticMeterBackend::LED_COLOUR), 1);
    // Black stands for no colour, both before the unit has reported one and after the preview
    // stops.
    QCOMPARE(backend.currentStatus(), QColor(0, 0, 0));

    // The unit's LED colour shows while the preview runs.
    QSignalSpy status(&backend, &cChromaticMeterBackend::currentStatusChanged);
    Deliver(unit, *backend.Hub(), cChromaticMeterBackend::LED_COLOUR, Bytes({243, 97, 0}));
    AudioSettle();
    QCOMPARE(backend.currentStatus(), QColor(243, 97, 0));
    QVERIFY(status.count() >= 1);

    // Stopping discards the shown colour at once instead of leaving the unit's last one on
    // display.
    backend.setCurrentStatusUpdatesActive(false);
    AudioSettle();
    QCOMPARE(active.count(), 2);
    QCOMPARE(backend.currentStatus(), QColor(0, 0, 0));
    QVERIFY(!backend.currentStatusUpdatesActive());
}

void tst_UtilityBackends::chromaticColours()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    cProbeObject unit("Chromatic Meter", 16);
    cChromaticMeterBackend backend(manager);
    AudioSettle();
    QCOMPARE(backend.steps().size(), 5);
    // The third of the five steps; its colour is the unit's parameter 0x1007.
    auto* step = qobject_cast<cChromaticMeterStepBackend*>(backend.steps().at(2));
    QVERIFY(step);
    QCOMPARE(step->label(), QString("Lower Nominal Level"));
    QCOMPARE(cChromaticMeterBackend::mappedColourLabels().size(), 10);

    QSignalSpy mapped(step, &cChromaticMeterStepBackend::mappedColourChanged);
    // A colour outside the palette is still shown as it is, but its index is -1. The next one, (0,
    // 153, 99), matches entry 6.
    Deliver(unit, *backend.Hub(), 0x1007, Bytes({1, 2, 3}));
    QCOMPARE(mapped.count(), 1);
    QCOMPARE(step->mappedColour(), -1);
    QCOMPARE(step->rgbColour(), QColor(1, 2, 3));
    Deliver(unit, *backend.Hub(), 0x1007, Bytes({0, 153, 99}));
    QCOMPARE(step->mappedColour(), 6);

    unit.mReceived.clear();
    // The palette has ten entries, 0 to 9, so index 10 is the first one refused. It leaves entry 5
    // selected and is logged, and just one message, with the colour of entry 5, reaches the unit.
    step->setMappedColour(5);
    step->setMappedColour(10);
    AudioTick();
    QCOMPARE(TakeMethod(unit, 0x1007), QList<QByteArray>({Bytes({0, 210, 0})}));
    QCOMPARE(step->mappedColour(), 5);
    QVERIFY(logger.Contains("not in the palette"));
}

void tst_UtilityBackends::chromaticReset()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    cProbeObject unit("Chromatic Meter", 16);
    cChromaticMeterBackend backend(manager);
    // Called before AudioSettle has let the backend find the unit. The request is dropped and not
    // kept for later, which is why the first check finds no message even after settling.
    backend.reset();
    AudioSettle();
    QVERIFY(TakeMethod(unit, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).isEmpty());
    QVERIFY(backend.IsUnitObjectFound());
    backend.reset();
    AudioSettle();
    QCOMPARE(TakeMethod(unit, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE).size(), 1);
}

// Levels are in 1/256 dB, and the range from -48 dB to 0 dB maps evenly onto 0 to 1: -24 dB is
// -6144 and gives (48 - 24) / 48 = 0.5. Levels beyond either end are held at 0 or 1, and so is the
// off value.
void tst_UtilityBackends::rtaBandValue_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<float>("value");
    QTest::newRow("-60 dB") << -60 * 256 << 0.0f;
    QTest::newRow("-48 dB") << -48 * 256 << 0.0f;
    QTest::newRow("-24 dB") << -24 * 256 << 0.5f;
    QTest::newRow("0 dB") << 0 << 1.0f;
    QTest::newRow("+6 dB") << 6 * 256 << 1.0f;
    QTest::newRow("off") << -32767 << 0.0f;
}

void tst_UtilityBackends::rtaBandValue()
{
    QFETCH(int, level);
    QFETCH(float, value);
    cRTABand band;
    band.NewMeterValueLog(SWORD(level));
    QCOMPARE(band.value(), value);
}

void tst_UtilityBackends::rtaCombinedMessages()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cProbeObject repeater("SM Meter Repeater", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
    cRTANetObject combined("SM RTA Meter Combined");
    QList<int> levels;
    for (int i = 0; i < 31; ++i)
        levels << -256 * i;
    QList<QSignalSpy*> spies;
    for (int i = 0; i < 31; ++i)
        spies << new QSignalSpy(combined.Band(i), &cRTABand::valueChanged);
    // With the peak band byte that the repeater appends.
    Deliver(repeater, combined, 0x1000, Levels(levels) + Bytes({3}));
    // Starts at band 1; band 0 receives level 0 and its signal is not checked here.
    for (int i = 1; i < 31; ++i)
        QCOMPARE(spies[i]->count(), 1);
    QCOMPARE(combined.Band(30)->Level(), SWORD(-256 * 30));
    for (QSignalSpy* spy : spies)
        spy->clear();

    // The same 31 levels without the extra byte, 62 bytes instead of 63: both lengths are
    // accepted, and unchanged levels raise no signal.
    Deliver(repeater, combined, 0x1000, Levels(levels));
    for (QSignalSpy* spy : spies)
        QCOMPARE(spy->count(), 0);

    // Five bytes carry two whole levels: only bands 0 and 1 change.
    Deliver(repeater, combined, 0x1000, Levels({-100, -200}) + Bytes({0x12}));
    QCOMPARE(spies[0]->count(), 1);
    QCOMPARE(spies[1]->count(), 1);
    QCOMPARE(spies[2]->count(), 0);
    QCOMPARE(combined.Band(1)->Level(), SWORD(-200));
    // Band 2 keeps -512 from the first message; the odd fifth byte is not taken as half a level.
    QCOMPARE(combined.Band(2)->Level(), SWORD(-512));
    qDeleteAll(spies);
}

void tst_UtilityBackends::rtaFaderBottomSendsOff()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    cProbeObject repeater("SM Meter Repeater", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
    cProbeObject unit("Monitor Manager", 4);
    unit.mValues[2] = 0x8000;
    // On the heap, because the test ends it through UnregisterAndDeleteLater, which leaves the
    // deletion to the event loop.
    cRTABackend* backend = new cRTABackend(manager);
    AudioSettle();
    QCOMPARE(backend->metersL().size(), 31);
    QCOMPARE(backend->metersR().size(), 31);
    // With third-octave bands from 20 Hz as band 0, band 17 is 1 kHz.
    QCOMPARE(backend->bandLabels().at(17), QString("1k"));
    // The band meters link while the page shows them, the combined object
    // at once.
    QCOMPARE(repeater.GetNumberOfInformListItems(5496 + 30), UWORD(0));
    QCOMPARE(repeater.GetNumberOfInformListItems(5620), UWORD(1));
    // The left bands take the repeater's methods 5496 to 5526 and the right ones follow from 5527,
    // so these two drivers sit on either side of the boundary.
    const auto* left = qobject_cast<cQtSignalSlotMeterDriver*>(backend->metersL().at(30));
    const auto* right = qobject_cast<cQtSignalSlotMeterDriver*>(backend->metersR().at(0));
    QVERIFY(left && right);
    // Any connection to FloatValueChanged counts as the meter being shown and makes the driver
    // link; the empty lambda is enough.
    const QMetaObject::Connection shownLeft = connect(left, &cQtSignalSlotMeterDriver::FloatValueChanged, this, [] {});
    const QMetaObject::Connection shownRight = connect(right, &cQtSignalSlotMeterDriver::FloatValueChanged, this, [] {});
    AudioSettle();
    QCOMPARE(repeater.GetNumberOfInformListItems(5496 + 30), UWORD(1));
    QCOMPARE(repeater.GetNumberOfInformListItems(5527), UWORD(1));
    disconnect(shownLeft);
    disconnect(shownRight);
    QCOMPARE(backend->levelDriver()->networkValue(), 0x8000);

    // The controllers take their first reading on the first tick.
    AudioTick();
    unit.mReceived.clear();
    // The bottom of the fader is sent as the word 0x0000, not as the 0x8000 the unit reported at
    // the start.
    backend->levelDriver()->SetValue(0.0f);
    AudioTick();
    QCOMPARE(TakeMethod(unit, 0x1002), QList<QByteArray>({Bytes({0, 0})}));
    backend->muteDriver()->setValue(true);
    AudioTick();
    QCOMPARE(TakeMethod(unit, 0x1003).size(), 1);

    QSignalSpy meters(backend, &cRTABackend::metersChanged);
    {
        // UnregisterAndDeleteLater is called with the poll lock held, and the lock is released
        // before the deletion is carried out.
        cSyscallPollLocker lock;
        backend->UnregisterAndDeleteLater();
    }
    // The lists are emptied and the change announced before the drivers are deleted, so nothing
    // reading them is left with old pointers.
    QCOMPARE(meters.count(), 1);
    QVERIFY(backend->metersL().isEmpty());
    // No event loop runs here, so the deferred deletions have to be sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AudioSettle();
    QCOMPARE(repeater.GetNumberOfInformListItems(5496), UWORD(0));
    QCOMPARE(repeater.GetNumberOfInformListItems(5620), UWORD(0));
    QCOMPARE(repeater.GetNumberOfInformListItems(5621), UWORD(0));
}

void tst_UtilityBackends::signalGeneratorIndex()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cFakeAudioServices manager;
    cProbeObject repeater("SM Meter Repeater", cMeteringRepeaterBase::NUMBER_OF_PARAMETERS);
    cProbeObject first("Signal Generator 01", 4);
    cProbeObject second("Signal Generator 02", 4);
    cSignalGeneratorBackend backend(manager);
    // Its meter shown, as the pop-up does.
    const QMetaObject::Connection shown =
        connect(backend.meterDriver(), &cQtSignalSlotMeterDriver::FloatValueChanged, this, [] {});
    AudioSettle();
    // Each generator's level has its own repeater method: 5448 for index 0, 5449 for index 1.
    QCOMPARE(repeater.GetNumberOfInformListItems(5448), UWORD(1));
    QCOMPARE(first.GetNumberOfInformListItems(0x1000), UWORD(1));

    QSignalSpy index(&backend, &cSignalGeneratorBackend::indexChanged);
    // Index 0 is already selected and 8 is out of range, so neither raises a signal.
    backend.setIndex(0);
    backend.setIndex(8);
    QCOMPARE(index.count(), 0);
    backend.setIndex(1);
    backend.setIndex(1);
    AudioSettle();
    QCOMPARE(index.count(), 1);
    // Changing the index moves the links: the old generator and its meter are released and the new
    // ones linked, so later edits reach only the second unit.
    QCOMPARE(repeater.GetNumberOfInformListItems(5448), UWORD(0));
    QCOMPARE(repeater.GetNumberOfInformListItems(5449), UWORD(1));
    QCOMPARE(first.GetNumberOfInformListItems(0x1000), UWORD(0));
    QCOMPARE(second.GetNumberOfInformListItems(0x1000), UWORD(1));
    QCOMPARE(second.GetNumberOfInformListItems(0x1003), UWORD(1));

    second.mReceived.clear();
    backend.signalTypeDriver()->setValue(1);
    backend.gainDriver()->setValueUWORD(0x6C00);
    AudioTick();
    QCOMPARE(TakeMethod(second, 0x1000), QList<QByteArray>({Bytes({1})}));
    // The gain word is sent high byte first.
    QCOMPARE(TakeMethod(second, 0x1002), QList<QByteArray>({Bytes({0x6C, 0x00})}));
    QVERIFY(TakeMethod(first, 0x1000).isEmpty());
    disconnect(shown);
    // With its last listener disconnected, the meter driver gives up its link again.
    AudioSettle();
    QCOMPARE(repeater.GetNumberOfInformListItems(5449), UWORD(0));
}

ZRM_TEST_GUILESS_MAIN(tst_UtilityBackends)

} // namespace ZRM_TOPIC

#include "tst_utilitybackends.moc"
