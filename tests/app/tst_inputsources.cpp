// Input channel sources on the offline application against the in-process
// unit: the patch that a source choice sends to "Channel Mapper", the mic
// preamp that the channel's gain, pad and 48 V drive, the SRC bypass link of
// a digital input, the source pop-up and the source texts. An observer net
// object plays another client of the unit objects.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "PEQTestSupport.h"
#include "Syscall.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionBackendItem.h"
#include "cGridSelectionTabsBackend.h"
#include "routing/cInputChannelBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "routing/cAdaptingCCDriver.h"
#include "routing/cInputChannelSource.h"
#include "routing/cMicPreAdaptingDrivers.h"
#include "shell/cChannelMapperDiscovery.h"
#include "shell/cChannelMapperManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <QVector>

#include <memory>

namespace {
constexpr int WAIT_MS = 60000;
const QString MAPPER = QStringLiteral("Channel Mapper");
constexpr UWORD INPUT_PATCH_TABLE = 0x1000;

// Subscribers of the named object's parameter once the system builder is
// idle: -1 while the object is absent, -2 while links are being made or
// taken down (a relink can move the count back and forth meanwhile).
int InformListItems(const QString& objectName, UWORD param)
{
    cSyscallPollLocker lock;
    if (!SystemBuilderIdle())
        return -2;
    cNetObject* object =
        gRegistryRouter ? gRegistryRouter->FindObjectByName(objectName.toLatin1().constData()) : nullptr;
    return object ? object->GetNumberOfInformListItems(param) : -1;
}

// Patch table record of input channel `input` in a "Channel Mapper" input
// table payload; empty when the payload is too short.
QByteArray Record(const QByteArray& table, int input)
{
    return table.size() >= (input + 1) * 3 ? table.mid(input * 3, 3) : QByteArray();
}

// The input backend owns its channel's source object (InputSource); a
// backend without one (the stand-in) gets one from the fixture, wired the
// way the backend wires its own.
template <typename B>
auto OwnSource(B* backend, int) -> decltype(backend->InputSource())
{
    return backend->InputSource();
}
template <typename B>
cInputChannelSource* OwnSource(B*, long)
{
    return nullptr;
}

QByteArray Wire(ULONG type, UWORD number)
{
    QByteArray bytes(3, '\0');
    Source(type, number).ToWire(reinterpret_cast<UBYTE*>(bytes.data()));
    return bytes;
}
} // namespace

Q_DECLARE_METATYPE(sAudioSource)

class tst_InputSources : public QObject
{
    Q_OBJECT
public:
    explicit tst_InputSources(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cInputChannelBackend* Backend(int input) const { return Manager()->inputChannelBackend(input); }
    cInputChannelSource* Src(int input) const
    {
        cInputChannelSource* own = OwnSource(Backend(input), 0);
        return own ? own : mSources.value(input);
    }
    // The manager pairs inputs 2p and 2p+1 as the mixer configuration
    // does.
    void Pair(int pair, bool stereo)
    {
        Manager()->InputStereoChanged(pair, stereo);
        if (!mSources.isEmpty())
            mSources[2 * pair]->SetStereoLHS(stereo);
    }
    void Choose(int input, int type, int number) { QVERIFY(Src(input)->gridItemChosen(0, type, number)); }
    sAudioSource Patched(int input) const
    {
        cSyscallPollLocker lock;
        return Manager()->ChannelMapperManager()->GetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL,
                                                                     UWORD(input));
    }
    // The latest input patch table the observer saw holds this record.
    bool MapperShows(int input, ULONG type, UWORD number) const
    {
        const QList<QByteArray> tables = mObserver->receivedPayloads(INPUT_PATCH_TABLE);
        return !tables.isEmpty() && Record(tables.last(), input) == Wire(type, number);
    }
    void SetSocketType(int ioInput, UBYTE type)
    {
        Manager()->PortBSocketTypeHub()->UBYTEDriverForParam(UWORD(PARAMETER_BASE + ioInput))->setValueFromHub(type);
    }
    // Chooses unassigned for the input (and its partner when paired) and
    // waits until the unit's table says so.
    void Unassign(int input)
    {
        Choose(input, NO_SOURCE, 0);
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(input, NO_SOURCE, 0), WAIT_MS);
    }

    cSystemStartup& mStartup;
    std::unique_ptr<cPEQObserver> mObserver;
    QVector<cInputChannelSource*> mSources;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Backend(63));
        if (!OwnSource(Backend(0), 0)) {
            for (int i = 0; i < 64; ++i)
                mSources.append(new cInputChannelSource(*Manager(), i, Backend(i)));
            for (int i = 0; i < 64; i += 2) {
                mSources[i]->SetPartner(mSources[i + 1]);
                mSources[i + 1]->SetPartner(mSources[i]);
            }
            for (cInputChannelSource* source : mSources)
                source->InitialiseSource();
            connect(Manager()->ChannelMapperManager(), &cChannelMapperManager::PatchSourceChanged, this,
                    [this](int patchType, int index, int type, int number) {
                        if (patchType == cChannelMapperDiscovery::PATCH_INPUT_CHANNEL && index >= 0 && index < 64)
                            mSources[index]->SetSourceFromNW(type, number);
                    });
        }
        cSyscallPollLocker lock;
        mObserver = std::make_unique<cPEQObserver>("Input Source Test Observer");
        mObserver->subscribe(MAPPER, INPUT_PATCH_TABLE);
        mObserver->subscribe(QStringLiteral("Unit Analogue Input, Number 03"), 4097);
    }
    void observerLinksAreMade()
    {
        // The observer's links wait behind the inputs' background links;
        // a value sent before they exist never reaches the observer.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), 4 * WAIT_MS);
    }
    void cleanupTestCase()
    {
        {
            cSyscallPollLocker lock;
            mObserver.reset();
        }
        qDeleteAll(mSources);
        mSources.clear();
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    void sourceText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("pair");
        QTest::newRow("local") << 0 << 4 << "Local Input 5" << "Local Input 5/6";
        QTest::newRow("unassigned") << 1 << 0 << "Unassigned" << "Unassigned";
        QTest::newRow("mixer output") << 2 << 0 << "" << "";
        QTest::newRow("direct out") << 3 << 1 << "" << "";
        QTest::newRow("playback") << 4 << 0 << "Playback 1" << "Playback 1/2";
        QTest::newRow("signal generator") << 5 << 2 << "Sig Gen 3" << "Sig Gen 3";
        QTest::newRow("AEC") << 6 << 255 << "AEC 256" << "AEC 256/257";
        QTest::newRow("I/O port") << 7 << 126 << "I/O Port Input 127" << "I/O Port Input 127/128";
        QTest::newRow("Tandem") << 8 << 0 << "Tandem Input 1" << "Tandem Input 1/2";
        QTest::newRow("zone") << 9 << 0 << "" << "";
        QTest::newRow("monitor out") << 11 << 3 << "" << "";
        QTest::newRow("not implemented") << 15 << 0 << "" << "";
        QTest::newRow("beyond the types") << 200 << 0 << "" << "";
    }
    void sourceText()
    {
        QFETCH(int, type);
        QFETCH(int, number);
        QFETCH(QString, mono);
        QFETCH(QString, pair);
        QCOMPARE(cInputChannelSource::SourceString(Source(ULONG(type), UWORD(number)), false), mono);
        QCOMPARE(cInputChannelSource::SourceString(Source(ULONG(type), UWORD(number)), true), pair);
    }

    // A pair's label names what each half holds; halves patched as a pair
    // choice patches them read as one source with both numbers.
    void pairText_data()
    {
        QTest::addColumn<int>("leftType");
        QTest::addColumn<int>("leftNumber");
        QTest::addColumn<int>("rightType");
        QTest::addColumn<int>("rightNumber");
        QTest::addColumn<QString>("label");
        QTest::newRow("consecutive local") << 0 << 3 << 0 << 4 << "Local Input 4/5";
        QTest::newRow("crossed local") << 0 << 3 << 0 << 2 << "Local Input 4/3";
        QTest::newRow("crossed I/O port") << 7 << 9 << 7 << 0 << "I/O Port Input 10/1";
        QTest::newRow("local and playback") << 0 << 3 << 4 << 0 << "Local Input 4/Playback 1";
        QTest::newRow("local and unassigned") << 0 << 3 << 1 << 0 << "Local Input 4/Unassigned";
        QTest::newRow("one generator") << 5 << 2 << 5 << 2 << "Sig Gen 3";
        QTest::newRow("two generators") << 5 << 2 << 5 << 3 << "Sig Gen 3/Sig Gen 4";
        QTest::newRow("unassigned") << 1 << 0 << 1 << 0 << "Unassigned";
    }
    // Input 11 chosen on its own, paired with input 12, whose source then
    // changes on the unit: the pair's label follows.
    void pairText()
    {
        QFETCH(int, leftType);
        QFETCH(int, leftNumber);
        QFETCH(int, rightType);
        QFETCH(int, rightNumber);
        QFETCH(QString, label);
        const sAudioSource right = Source(ULONG(rightType), UWORD(rightNumber));

        Choose(10, leftType, leftNumber);
        Choose(11, NO_SOURCE, 0);
        Pair(5, true);
        QSignalSpy text(Backend(10), &cInputChannelBackend::sourceStringChanged);
        const QString before = Backend(10)->sourceString();
        QVERIFY(Manager()->ChannelMapperManager()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, 11,
                                                                     right));
        QTRY_VERIFY_WITH_TIMEOUT(Src(11)->CurrentSource() == right, WAIT_MS);
        QCOMPARE(Backend(10)->sourceString(), label);
        QCOMPARE(Src(10)->sourceString(), label);
        if (before != label)
            QVERIFY(text.count() >= 1);
        Pair(5, false);
        Unassign(10);
        Unassign(11);
    }

    // After the connection every input shows what the unit patches to it,
    // and a patch changed on the unit reaches the input.
    void sourcesFollowTheUnitsPatch()
    {
        for (int i = 0; i < 64; ++i)
            QVERIFY2(Src(i)->CurrentSource() == Patched(i), qPrintable(QString::number(i)));
        QVERIFY2(mSources.isEmpty(), "the input backend has no source of its own to follow the unit's patch");
        const sAudioSource before = Src(20)->CurrentSource();
        const sAudioSource next = before == Source(PLAYBACK_SOURCE, 1) ? Source(PLAYBACK_SOURCE, 0)
                                                                       : Source(PLAYBACK_SOURCE, 1);
        QSignalSpy text(Src(20), &cInputChannelSource::sourceStringChanged);
        QVERIFY(Manager()->ChannelMapperManager()->SetSourceForPatch(cChannelMapperDiscovery::PATCH_INPUT_CHANNEL, 20,
                                                                     next));
        QTRY_VERIFY_WITH_TIMEOUT(Src(20)->CurrentSource() == next, WAIT_MS);
        QVERIFY(text.count() >= 1);
        QCOMPARE(Src(20)->sourceString(), cInputChannelSource::SourceString(next, false));
        Unassign(20);
    }

    // A local input has a preamp: the hub follows "Unit Analogue Input"
    // both ways; a playback channel has none and the hub lets go.
    void localInputDrivesItsPreamp()
    {
        const QString preamp = QStringLiteral("Unit Analogue Input, Number 03");
        cInputChannelSource* source = Src(6);
        QVERIFY(!source->IsStereoLHS());
        Unassign(6);
        int subscribers = -1;
        QTRY_VERIFY_WITH_TIMEOUT((subscribers = InformListItems(preamp, 4097)) >= 1, WAIT_MS);

        QSignalSpy active(source, &cInputChannelSource::micPreActiveChanged);
        QSignalSpy firstValue(source->MicPreHub(), &cParamHub::firstMessageReceivedSignal);
        // The gain's own first value: the driver then holds the unit's gain.
        source->MicPreHub()->RequestSignalOnFirstMessage(cInputChannelSource::GAIN_PARAM);
        Choose(6, LOCAL_INPUT_SOURCE, 2);
        QVERIFY(source->CurrentSource() == Source(LOCAL_INPUT_SOURCE, 2));
        QVERIFY(source->micPreActive());
        QVERIFY(!source->isAES());
        QVERIFY(active.count() >= 1);
        QCOMPARE(source->sourceString(), QStringLiteral("Local Input 3"));
        QVERIFY(source->MicPreHub()->IsTargeted());
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(6, LOCAL_INPUT_SOURCE, 2), WAIT_MS);
        QCOMPARE(Record(mObserver->receivedPayloads(INPUT_PATCH_TABLE).last(), 6), QByteArray("\x00\x00\x02", 3));
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(preamp, 4097), subscribers + 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(firstValue.count() >= 1, WAIT_MS);

        // Gain out, written at once while the hub's other links may still
        // be made: the unit's value first moved off the one the test
        // writes, so that the write is a change.
        cAdaptingCCDriver* gain = source->micPreGainDriver();
        QCOMPARE(gain->min(), 0x8500);
        QCOMPARE(gain->max(), 0xBC00);
        QVERIFY(!gain->zeroAtMin());
        QSignalSpy gainChanged(gain, &cAdaptingCCDriver::networkValueChanged);
        const auto seen = [this, gain]() {
            QStringList values;
            for (int v : mObserver->received(4097))
                values << QString::number(v, 16);
            return QStringLiteral("observer saw [%1], driver holds %2")
                .arg(values.join(' '))
                .arg(gain->networkValue(), 0, 16);
        };
        const auto unitHas = [this](int value) {
            const QList<int> values = mObserver->received(4097);
            return !values.isEmpty() && values.last() == value;
        };
        if (gain->networkValue() == 0x9000) {
            gain->setProperty("valueUWORD", 0x8800);
            QTRY_VERIFY2_WITH_TIMEOUT(unitHas(0x8800), qPrintable(seen()), WAIT_MS);
        }
        QVERIFY(gain->setProperty("valueUWORD", 0x9000));
        QCOMPARE(gain->property("networkValue").toInt(), 0x9000);
        QVERIFY(gainChanged.count() >= 1);
        QTRY_VERIFY2_WITH_TIMEOUT(unitHas(0x9000), qPrintable(seen()), WAIT_MS);
        QCOMPARE(gain->networkValue(), 0x9000);

        // Pad in: another client switches the preamp's pad.
        cAdaptingBoolDriver* pad = source->micPrePadDriver();
        const bool padBefore = pad->value();
        QSignalSpy padChanged(pad, &cAdaptingBoolDriver::valueChanged);
        mObserver->setUBYTE(preamp, 4100, padBefore ? 0 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(pad->value(), !padBefore, WAIT_MS);
        QVERIFY(padChanged.count() >= 1);
        pad->setValue(false);

        // Playback: no preamp, the hub unlinks.
        const int announced = active.count();
        Choose(6, PLAYBACK_SOURCE, 0);
        QVERIFY(!source->micPreActive());
        QVERIFY(active.count() > announced);
        QVERIFY(!source->MicPreHub()->IsTargeted());
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(preamp, 4097), subscribers, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(6, PLAYBACK_SOURCE, 0), WAIT_MS);
        Unassign(6);
    }

    void pairChoices_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("rightNumber");
        QTest::newRow("local 5/6") << int(LOCAL_INPUT_SOURCE) << 4 << 5;
        QTest::newRow("playback 1/2") << int(PLAYBACK_SOURCE) << 0 << 1;
        QTest::newRow("I/O port 7/8") << int(IO_PORT_INPUT_SOURCE) << 6 << 7;
        QTest::newRow("Tandem 127/128") << int(TANDEM_INPUT_SOURCE) << 126 << 127;
        QTest::newRow("signal generator 3") << int(SIGNAL_GENERATOR_SOURCE) << 2 << 2;
        QTest::newRow("unassigned") << int(NO_SOURCE) << 0 << 0;
    }
    // On the left of a pair a choice patches both channels.
    void pairChoices()
    {
        QFETCH(int, type);
        QFETCH(int, number);
        QFETCH(int, rightNumber);
        Pair(2, true);
        QVERIFY(Src(4)->IsStereoLHS());
        Choose(4, type, number);
        QVERIFY(Src(4)->CurrentSource() == Source(ULONG(type), UWORD(number)));
        QVERIFY(Src(5)->CurrentSource() == Source(ULONG(type), UWORD(rightNumber)));
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(4, ULONG(type), UWORD(number))
                                     && MapperShows(5, ULONG(type), UWORD(rightNumber)),
                                 WAIT_MS);
        Unassign(4);
        // The right half follows the unit's report, which may come after
        // the left's.
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(5, NO_SOURCE, 0) && Src(5)->CurrentSource() == Source(NO_SOURCE, 0),
                                 WAIT_MS);
        Pair(2, false);
    }

    void preampWrites_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("stereo");
        for (const char* control : {"pad", "48V", "gain"}) {
            QTest::addRow("%s, left of a pair", control) << QString::fromLatin1(control) << true;
            QTest::addRow("%s, mono", control) << QString::fromLatin1(control) << false;
        }
    }
    // The left channel of a pair writes both preamps; a mono channel only
    // its own. (The hub drivers keep values untargeted, so no unit needed.)
    void preampWrites()
    {
        QFETCH(QString, control);
        QFETCH(bool, stereo);
        Pair(4, stereo);
        cInputChannelSource* left = Src(8);
        cInputChannelSource* right = Src(9);
        auto value = [&control](cInputChannelSource* s) -> int {
            if (control == QLatin1String("pad"))
                return s->PadHubDriver()->value();
            if (control == QLatin1String("48V"))
                return s->PhantomHubDriver()->value();
            return s->GainHubDriver()->valueUWORD();
        };
        auto write = [&control](cInputChannelSource* s, bool on) {
            if (control == QLatin1String("pad"))
                s->micPrePadDriver()->setValue(on);
            else if (control == QLatin1String("48V"))
                s->micPre48VDriver()->setValue(on);
            else
                s->micPreGainDriver()->setValueUWORD(on ? 0xA000 : 0x8600);
        };
        write(left, false);
        write(right, false);
        const int off = value(right);
        write(left, true);
        const int on = value(left);
        QVERIFY(on != off);
        QCOMPARE(value(right), stereo ? on : off);
        // The right half never drives its left.
        write(right, false);
        QCOMPARE(value(left), on);
        write(left, false);
        Pair(4, false);
    }

    // A written value is announced even when it did not change, and the
    // gain keeps to the preamp's range.
    void adaptingDriversAnnounceEveryWrite()
    {
        cInputChannelSource* source = Src(10);
        QSignalSpy padChanged(source->micPrePadDriver(), &cAdaptingBoolDriver::valueChanged);
        source->micPrePadDriver()->setValue(true);
        source->micPrePadDriver()->setValue(true);
        QCOMPARE(padChanged.count(), 2 + 1);
        source->micPrePadDriver()->setValue(false);

        cAdaptingCCDriver* gain = source->micPreGainDriver();
        QSignalSpy gainChanged(gain, &cAdaptingCCDriver::networkValueChanged);
        gain->setNetworkValue(0x10000 + 0x9000);
        QCOMPARE(gain->networkValue(), 0xBC00);
        gain->setNetworkValue(-1);
        QCOMPARE(gain->networkValue(), 0x8500);
        gain->setNetworkValue(0x8500);
        QCOMPARE(gainChanged.count() >= 3, true);
    }

    void digitalInputObject_data()
    {
        QTest::addColumn<int>("ioInput");
        QTest::addColumn<QString>("object");
        QTest::newRow("0") << 0 << "Port B Digital Input, Number 01";
        QTest::newRow("1") << 1 << "Port B Digital Input, Number 01";
        QTest::newRow("6") << 6 << "Port B Digital Input, Number 04";
        QTest::newRow("7") << 7 << "Port B Digital Input, Number 04";
        QTest::newRow("127") << 127 << "Port B Digital Input, Number 64";
    }
    // An I/O-port input on a digital socket links the SRC bypass to the
    // digital input object of its pair of channels, and lets go of it
    // when another source is chosen.
    void digitalInputObject()
    {
        QFETCH(int, ioInput);
        QFETCH(QString, object);
        cInputChannelSource* source = Src(12);
        Unassign(12);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        const UBYTE socketBefore = Manager()->PortBSocketTypeHub()->UBYTEDriverForParam(
                                       UWORD(PARAMETER_BASE + ioInput))->value();
        SetSocketType(ioInput, 1);
        int subscribers = -1;
        QTRY_VERIFY_WITH_TIMEOUT((subscribers = InformListItems(object, 4096)) >= 0, WAIT_MS);
        Choose(12, IO_PORT_INPUT_SOURCE, ioInput);
        QVERIFY(source->isAES());
        QVERIFY(!source->micPreActive());
        QVERIFY(source->DigitalInputLinked());
        QVERIFY(!source->MicPreHub()->IsTargeted());
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(object, 4096), subscribers + 1, WAIT_MS);
        // The source follows the unit's table: the unit's answer to the
        // choice is awaited, or it would arrive after the unassignment and
        // take the source back to the I/O port for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(12, IO_PORT_INPUT_SOURCE, UWORD(ioInput)), WAIT_MS);
        Unassign(12);
        QTRY_VERIFY_WITH_TIMEOUT(!source->DigitalInputLinked(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(object, 4096), subscribers, WAIT_MS);
        SetSocketType(ioInput, socketBefore);
    }

    // The socket of the chosen I/O-port input turns from analogue to
    // digital: the preamp target goes and the SRC link comes, with no
    // choice by the user; a channel on a local input is left alone.
    void socketTypeChangeMovesTheLinks()
    {
        const QString analogue = QStringLiteral("Port B Analogue Input, Number 07");
        const QString digital = QStringLiteral("Port B Digital Input, Number 04");
        // The socket types reach the unit through the hub's links, made in
        // the background with every channel's: a type set before they exist
        // would be put back by their first sync.
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        const UBYTE socketBefore = Manager()->PortBSocketTypeHub()->UBYTEDriverForParam(PARAMETER_BASE + 6)->value();
        SetSocketType(6, 2);
        Unassign(14);
        Choose(15, LOCAL_INPUT_SOURCE, 0);
        // Each choice's answer from the unit is awaited before the next
        // change, so that no older table takes a source back for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(15, LOCAL_INPUT_SOURCE, 0), WAIT_MS);
        int preampSubscribers = -1;
        int srcSubscribers = -1;
        QTRY_VERIFY_WITH_TIMEOUT((preampSubscribers = InformListItems(analogue, 4097)) >= 0
                                     && (srcSubscribers = InformListItems(digital, 4096)) >= 0,
                                 WAIT_MS);

        cInputChannelSource* source = Src(14);
        Choose(14, IO_PORT_INPUT_SOURCE, 6);
        QVERIFY(source->micPreActive());
        QVERIFY(!source->isAES());
        QVERIFY(source->MicPreHub()->IsTargeted());
        QVERIFY(!source->DigitalInputLinked());
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(analogue, 4097), preampSubscribers + 1, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(MapperShows(14, IO_PORT_INPUT_SOURCE, 6), WAIT_MS);

        QSignalSpy aes(source, &cInputChannelSource::isAESChanged);
        QSignalSpy localText(Src(15), &cInputChannelSource::sourceStringChanged);
        SetSocketType(6, 1);
        QTRY_VERIFY_WITH_TIMEOUT(source->isAES(), WAIT_MS);
        QVERIFY(aes.count() >= 1);
        QVERIFY(!source->micPreActive());
        QVERIFY(!source->MicPreHub()->IsTargeted());
        QVERIFY(source->DigitalInputLinked());
        QCOMPARE(localText.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(analogue, 4097), preampSubscribers, WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(digital, 4096), srcSubscribers + 1, WAIT_MS);

        // Back to analogue: the SRC link goes again.
        SetSocketType(6, 2);
        QVERIFY(!source->DigitalInputLinked());
        QTRY_COMPARE_WITH_TIMEOUT(InformListItems(digital, 4096), srcSubscribers, WAIT_MS);
        Unassign(14);
        Unassign(15);
        SetSocketType(6, socketBefore);
    }

    void refusedChoices_data()
    {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<int>("gridType");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("number");
        QTest::newRow("type not offered") << false << 0 << 15 << 0;
        QTest::newRow("AEC not offered") << false << 0 << int(AEC_OUTPUT_SOURCE) << 0;
        QTest::newRow("mixer output not offered") << false << 0 << int(MIXER_OUTPUT_SOURCE) << 0;
        QTest::newRow("negative type") << false << 0 << -1 << 0;
        QTest::newRow("local 13") << false << 0 << int(LOCAL_INPUT_SOURCE) << 12;
        QTest::newRow("Tandem 129") << false << 0 << int(TANDEM_INPUT_SOURCE) << 128;
        QTest::newRow("negative number") << false << 0 << int(PLAYBACK_SOURCE) << -1;
        QTest::newRow("unassigned 1") << false << 0 << int(NO_SOURCE) << 1;
        QTest::newRow("pair past the last local") << true << 0 << int(LOCAL_INPUT_SOURCE) << 11;
        QTest::newRow("not the source pop-up") << false << 7 << int(PLAYBACK_SOURCE) << 0;
    }
    // Refused: nothing patched, nothing applied, no signal.
    void refusedChoices()
    {
        QFETCH(bool, stereo);
        QFETCH(int, gridType);
        QFETCH(int, type);
        QFETCH(int, number);
        Pair(8, stereo);
        const sAudioSource left = Src(16)->CurrentSource();
        const sAudioSource right = Src(17)->CurrentSource();
        const sAudioSource patched = Patched(16);
        QSignalSpy text(Src(16), &cInputChannelSource::sourceStringChanged);
        QVERIFY(!Src(16)->gridItemChosen(gridType, type, number));
        QVERIFY(Src(16)->CurrentSource() == left);
        QVERIFY(Src(17)->CurrentSource() == right);
        QVERIFY(Patched(16) == patched);
        QCOMPARE(text.count(), 0);
        Pair(8, false);
    }

    void sourcePopup_data()
    {
        QTest::addColumn<bool>("stereo");
        QTest::addColumn<sAudioSource>("source");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("topLevelActive");
        QTest::addColumn<int>("highlightedGrid");
        QTest::addColumn<int>("highlightedItem");
        QTest::newRow("mono unassigned") << false << Source(NO_SOURCE, 0) << 0 << true << -1 << -1;
        QTest::newRow("mono local 3") << false << Source(LOCAL_INPUT_SOURCE, 2) << 0 << false << 0 << 2;
        QTest::newRow("mono playback 2") << false << Source(PLAYBACK_SOURCE, 1) << 1 << false << 1 << 1;
        QTest::newRow("mono Tandem 128") << false << Source(TANDEM_INPUT_SOURCE, 127) << 2 << false << 2 << 127;
        QTest::newRow("mono I/O port 1") << false << Source(IO_PORT_INPUT_SOURCE, 0) << 3 << false << 3 << 0;
        QTest::newRow("mono Sig Gen 8") << false << Source(SIGNAL_GENERATOR_SOURCE, 7) << 4 << false << 4 << 7;
        QTest::newRow("mono AEC") << false << Source(AEC_OUTPUT_SOURCE, 0) << 0 << false << -1 << -1;
        QTest::newRow("pair unassigned") << true << Source(NO_SOURCE, 0) << 0 << true << -1 << -1;
        QTest::newRow("pair local 5/6") << true << Source(LOCAL_INPUT_SOURCE, 4) << 0 << false << 0 << 2;
        QTest::newRow("pair I/O port 127/128") << true << Source(IO_PORT_INPUT_SOURCE, 126) << 3 << false << 3 << 63;
        QTest::newRow("pair Sig Gen 3") << true << Source(SIGNAL_GENERATOR_SOURCE, 2) << 4 << false << 4 << 2;
    }
    void sourcePopup()
    {
        QFETCH(bool, stereo);
        QFETCH(sAudioSource, source);
        QFETCH(int, tab);
        QFETCH(bool, topLevelActive);
        QFETCH(int, highlightedGrid);
        QFETCH(int, highlightedItem);
        Pair(9, stereo);
        cInputChannelSource* input = Src(18);
        const sAudioSource before = input->CurrentSource();
        input->SetSourceShared(source);
        std::unique_ptr<cGridSelectionTabsBackend> tabs(input->CreateSourceSelectGrid(Backend(18)));
        input->SetSourceShared(before);
        Pair(9, false);
        QVERIFY(tabs);

        QCOMPARE(tabs->title(), stereo ? QStringLiteral("Select Sources for Stereo Input Channels 19/20")
                                       : QStringLiteral("Select Source for Input Channel 19"));
        QCOMPARE(tabs->gridType(), 0);
        QVERIFY(tabs->isSingleSelectionMode());
        QCOMPARE(tabs->resultObject(), static_cast<QObject*>(Backend(18)));
        QCOMPARE(tabs->initialTab(), tab);
        QCOMPARE(tabs->topLevelChoice(), QStringLiteral("Unassigned"));
        QCOMPARE(tabs->topLevelChoiceActive(), topLevelActive);
        QCOMPARE(tabs->topLevelChoiceParam1(), 1);
        QCOMPARE(tabs->topLevelChoiceParam2(), 0);

        // title, columns, item width, item height, items, param1
        struct sGrid {
            const char* title;
            int columns, width, height, items, type;
        };
        const sGrid mono[] = {{"Local Inputs", 6, 50, 30, 12, 0},     {"Playback", 4, 50, 30, 2, 4},
                              {"Tandem Inputs", 16, 37, 25, 128, 8},  {"I/O Port Inputs", 16, 37, 25, 128, 7},
                              {"SigGen", 4, 90, 30, 8, 5}};
        const sGrid pair[] = {{"Local Inputs", 3, 100, 30, 6, 0},    {"Playback", 2, 100, 30, 1, 4},
                              {"Tandem Inputs", 8, 74, 25, 64, 8},   {"I/O Port Inputs", 8, 74, 25, 64, 7},
                              {"SigGen", 4, 90, 30, 8, 5}};
        QCOMPARE(tabs->grids()->count(), 5);
        for (int g = 0; g < 5; ++g) {
            const sGrid& want = stereo ? pair[g] : mono[g];
            cGridSelectionBackend* grid = tabs->grids()->at(g);
            QCOMPARE(grid->title(), QString::fromLatin1(want.title));
            QCOMPARE(grid->columns(), want.columns);
            QCOMPARE(grid->itemWidth(), want.width);
            QCOMPARE(grid->itemHeight(), want.height);
            QVERIFY(grid->elideLabels());
            QVERIFY(grid->emptyInfoString().isEmpty());
            QCOMPARE(grid->items()->count(), want.items);
            for (int i = 0; i < grid->items()->count(); ++i) {
                const cGridSelectionBackendItem* item = grid->items()->at(i);
                const bool pairItem = stereo && want.type != SIGNAL_GENERATOR_SOURCE;
                const int n = pairItem ? 2 * i : i;
                QString text = pairItem ? QStringLiteral("%1/%2").arg(n + 1).arg(n + 2) : QString::number(n + 1);
                if (want.type == SIGNAL_GENERATOR_SOURCE)
                    text = QStringLiteral("Sig Gen %1").arg(n + 1);
                QCOMPARE(item->text(), text);
                QCOMPARE(item->param1(), want.type);
                QCOMPARE(item->param2(), n);
                QVERIFY(item->selectable() && item->visible() && !item->initialSelected());
                QCOMPARE(item->minimumPixelSize(), 10);
                QCOMPARE(item->highlighted(), g == highlightedGrid && i == highlightedItem);
            }
        }
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_InputSources>(argc, argv);
}

#include "tst_inputsources.moc"
