// "Source Select Controller %02d": links to the mixer's crosspoint and group
// levels, selection with fades, presets and recalled scenes, removal of
// right halves, the status blob with the safe, and refused payloads.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cSourceSelectorController.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cUnitMIDIManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// One row of a source list. Type 0 is a mixer input, 1 a group and 2 a scene preset; an input
// number of 0xFFFF means all off.
struct sEntry {
    int mType;
    int mNumber;
};

// Members are destroyed in reverse order, so the selector, declared last, goes while the storage,
// configuration and probes it was built against still exist, and the registry scope goes last of
// all.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 12, true, true};
    cMixerConfiguration mConfiguration;
    cProbeObject mMixer{"Mixer", 0x6300};
    cProbeObject mSceneManager{"Unit Scene Manager", 1};
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};
    std::unique_ptr<cSourceSelectorController> mSelector;

    // The zone picks the crosspoint within an input's block of 64 parameters: 0x2000 + input * 64
    // + zone, so input 4 with the default zone 2 gives 0x2102.
    explicit sFixture(int zone = 2)
    {
        *mConfiguration.mNumberOfZones = 8;
        // Built here rather than as an initialiser, because the zone count must be set first.
        mSelector.reset(new cSourceSelectorController("Source Select Controller 03", mStorage, UBYTE(zone),
                                                      mConfiguration));
        Poll();
    }
    cTBNetMessage Request(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mSelector->GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        // Without this, a request that gets no answer would return the reply to an earlier one.
        mApp.mReceived.clear();
        PostAndPoll(m);
        return mApp.mReceived.empty() ? cTBNetMessage() : mApp.mReceived.back();
    }
    // Always sends the full table of 20 rows of 4 bytes: in-use flag, type, then the number with
    // its high byte first. Input 70 becomes 01 00 00 46. Rows not given stay zero and so do not
    // count as sources; at most 20 entries fit.
    void List(std::initializer_list<sEntry> entries)
    {
        QByteArray list(80, 0);
        int i = 0;
        for (const sEntry& e : entries) {
            list[4 * i] = 1;
            list[4 * i + 1] = char(e.mType);
            list[4 * i + 2] = char(e.mNumber >> 8);
            list[4 * i + 3] = char(e.mNumber);
            ++i;
        }
        Request(4096, list);
    }
    void Word(UWORD method, UWORD value) { Request(method, QByteArray() + char(value >> 8) + char(value & 0xFF)); }
    void Select(int entry) { Request(4160, QByteArray(1, char(entry))); }
    QByteArray Blob()
    {
        const cTBNetMessage r = Request(M_ALL_GET_CURRENT_STORE, QByteArray());
        return QByteArray(reinterpret_cast<const char*>(r.GetDataBuffer()), r.GetLength());
    }
    // The gain at this moment, not the one being faded to, which lets a test follow a fade step by
    // step.
    int Level(int entry) const { return mSelector->GetOutputLevel(entry).mCurrentGain; }
    // Each entry has its own output parameter, 4162 + entry. This counts links at the selector's
    // end, while the tests ask the probe for the mixer's end.
    UWORD Links(int entry) const { return mSelector->GetNumberOfInformListItems(UWORD(4162 + entry)); }
};

} // namespace

class tst_SourceSelector : public QObject
{
    Q_OBJECT

private slots:
    void links();
    void selectionFades();
    void presetsAndScenes();
    void rightHalvesRemoved();
    void statusAndSafe();
    void refusedWrites();
};

void tst_SourceSelector::links()
{
    sFixture f(2);
    f.List({{0, 4}, {0, 7}, {0, 9}, {1, 3}, {0, 0xFFFF}, {0, 70}, {1, 40}, {2, 5}});
    // Rows that link to nothing still count as sources.
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 8);
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2102), UWORD(1));
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x21C2), UWORD(1));
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2242), UWORD(1));
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x7243), UWORD(1));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.Links(i), UWORD(1));
    // All off, out-of-range numbers and presets link nothing.
    for (int i = 4; i < 8; ++i)
        QCOMPARE(f.Links(i), UWORD(0));
    // The out-of-range entries stay in the list as received.
    QCOMPARE(f.mSelector->GetEntryNumber(5), UWORD(70));
    QCOMPARE(f.mSceneManager.GetNumberOfInformListItems(0x1000), UWORD(1));

    // A new list takes the old links away.
    f.List({{0, 9}});
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2102), UWORD(0));
    // Input 9 was in the old list too; a count of 1 shows its link was not made twice.
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2242), UWORD(1));
}

void tst_SourceSelector::selectionFades()
{
    sFixture f;
    f.List({{0, 4}, {0, 7}, {0, 9}, {0, 0xFFFF}});
    // On-levels sit at 4097 + entry, so these three lines give entries 0, 1 and 2 the gains -512,
    // -1024 and 0.
    f.Word(4097, GainToUWORD(-512));
    f.Word(4098, GainToUWORD(-1024));
    f.Word(4099, GainToUWORD(0));
    f.Select(0);
    f.Select(2);
    QCOMPARE(f.Level(2), 0);
    QCOMPARE(f.Level(0), int(GAIN_OFF));

    f.Word(4157, 50);
    f.Select(1);
    // Checked before any tick: the entries not chosen drop to off at once, and only the chosen one
    // fades.
    QCOMPARE(f.Level(0), int(GAIN_OFF));
    QCOMPARE(f.Level(2), int(GAIN_OFF));
    QVERIFY(f.mSelector->IsFading());
    int last = f.Level(1);
    int steps = 0;
    // The limit of 400 ends the loop even if the fade never finishes.
    for (int tick = 1; tick <= 400 && f.mSelector->IsFading(); ++tick) {
        f.mSelector->ActionTick();
        if (f.Level(1) != last) {
            // The level may move only on every fourth tick after the selection: 4, 8, 12 and so
            // on.
            QCOMPARE(tick % 4, 0);
            QVERIFY(f.Level(1) > last);
            last = f.Level(1);
            ++steps;
        }
    }
    QCOMPARE(last, -1024);
    // More than one step tells a real fade from a single jump to the final level.
    QVERIFY(steps > 1);

    // The all-off entry: every other entry goes to off.
    f.Word(4157, 0);
    f.Select(3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.Level(i), int(GAIN_OFF));

    // An entry past the count is not selected.
    f.Select(4);
    QCOMPARE(int(f.mSelector->GetSelectedSource()), 3);
}

void tst_SourceSelector::presetsAndScenes()
{
    sFixture f;
    cMixerConfiguration configuration;
    cUnitMIDIManager midi("MIDI Manager", nullptr, nullptr, nullptr, nullptr, configuration, nullptr);
    cProbeObject client("MIDI Client");
    // Puts the client on the map's inform list, so that what the map sends out can be read from
    // client.mReceived.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, midi.GetHandle(), 0, client.GetHandle(), 0x1000, 0x1000,
                                0, 0));
    f.mSelector->SetUnitMIDIManager(&midi);
    f.List({{0, 4}, {2, 12}, {2, 30}});
    f.Select(0);
    const int before = f.Level(0);
    // Drops earlier traffic, so a recall found below must come from the selection that follows.
    f.mSceneManager.mReceived.clear();
    f.Select(1);
    QCOMPARE(f.Level(0), before);
    bool recalled = false;
    for (const cTBNetMessage& m : f.mSceneManager.mReceived)
        if (m.mMethod == 0x1000) {
            QCOMPARE(m.GetDataBufferUWORD(0), UWORD(12));
            recalled = true;
        }
    QVERIFY(recalled);
    // The map reports the choice: selector 2, entry 1, its colour and name
    // (then the recall of the preset's scene).
    QByteArray report;
    // Keeps the last message starting with 0xF0. The length is tested first because a message may
    // carry no data.
    for (const cTBNetMessage& m : client.mReceived)
        if (m.GetLength() > 0 && m.GetDataBufferUBYTE(0) == 0xF0)
            report = QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    QCOMPARE(report,
             Bytes({0xF0, cUnitMIDIManager::MANUFACTURER_ID[0], cUnitMIDIManager::MANUFACTURER_ID[1],
                    cUnitMIDIManager::MANUFACTURER_ID[2], 0x50, 0x12, 0x01, 0x00, 0, 8, 2, 1, 0})
                 + QByteArray("Source1") + Bytes({0xF7}));

    // A scene recalled elsewhere selects its preset entry, levels untouched.
    f.mSceneManager.Change(0, 30);
    Poll();
    QCOMPARE(int(f.mSelector->GetSelectedSource()), 2);
    QCOMPARE(f.Level(0), before);
}

void tst_SourceSelector::rightHalvesRemoved()
{
    sFixture f;
    f.List({{0, 5}, {0, 7}, {0, 8}});
    f.Select(2);
    // Pair 3 joins inputs 6 and 7, which makes 7 a right half. The list 5, 7, 8 must shrink to 5,
    // 8.
    f.mConfiguration.mInputStereoPairs[3] = true;
    f.mSelector->NewMixerConfiguration(f.mConfiguration);
    Poll();
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 2);
    QCOMPARE(f.mSelector->GetEntryNumber(1), UWORD(8));
    // The name travels with its input: row 2 moved up to row 1 and is still called "Source2".
    QCOMPARE(QByteArray(f.mSelector->GetEntryName(1)), QByteArray("Source2"));
    QVERIFY(!f.mSelector->IsEntryEnabled(19));
    // The recount moved the selection back to entry 0.
    QCOMPARE(int(f.mSelector->GetSelectedSource()), 0);
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2000 + 7 * 64 + 2), UWORD(0));
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2000 + 8 * 64 + 2), UWORD(1));

    // Two right halves in a row both go.
    f.List({{0, 1}, {0, 3}, {0, 4}});
    // Pairs 0 and 1 make inputs 1 and 3 right halves. Once row 0 is removed, input 3 moves into
    // row 0, so the same row has to be looked at again. Input 4 is a left half and stays.
    f.mConfiguration.mInputStereoPairs[0] = true;
    f.mConfiguration.mInputStereoPairs[1] = true;
    f.mSelector->NewMixerConfiguration(f.mConfiguration);
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 1);
    QCOMPARE(f.mSelector->GetEntryNumber(0), UWORD(4));
}

void tst_SourceSelector::statusAndSafe()
{
    sFixture f;
    QByteArray blob = f.Blob();
    // Byte 0 is the version, the 80-byte list starts at 1, and the 20 names of 17 bytes run from
    // 126 up to 466.
    QCOMPARE(blob.size(), 486);
    QCOMPARE(blob.at(0), char(1));
    for (int i = 0; i < 20; ++i) {
        QByteArray name = QByteArray("Source") + QByteArray::number(i);
        name += QByteArray(17 - name.size(), '\0');
        QCOMPARE(blob.mid(126 + 17 * i, 17), name);
    }

    // Row 0 of the list lies at bytes 1 to 4: in use, type input, and 6 as the low byte of the
    // number.
    blob[1] = 1;
    blob[2] = 0;
    blob[4] = 6;
    // Replaces five bytes with five, so the blob keeps the length that the store request demands.
    blob.replace(126, 5, "Podiu");
    // The safe is on by default, so this conditional store is ignored, while the plain store after
    // it goes through.
    f.Request(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 0);
    f.Request(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 1);
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2000 + 6 * 64 + 2), UWORD(1));

    f.mSelector->SetSafe(false);
    blob[4] = 9;
    f.Request(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.mSelector->GetEntryNumber(0), UWORD(9));

    // Wrong version: nothing changes, the links stay.
    blob[0] = 2;
    // Differs from the stored 9, so a blob taken in despite its version would show.
    blob[4] = 10;
    f.Request(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(f.mSelector->GetEntryNumber(0), UWORD(9));
    QCOMPARE(f.mMixer.GetNumberOfInformListItems(0x2000 + 9 * 64 + 2), UWORD(1));

    // Defaults again with method 12.
    f.Request(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 0);
    QCOMPARE(QByteArray(f.mSelector->GetEntryName(0)), QByteArray("Source0"));
}

void tst_SourceSelector::refusedWrites()
{
    sFixture f;
    f.List({{0, 4}});
    // One byte short of a full list. Had it been accepted, the rows of ones would have raised the
    // count above 1.
    f.Request(4096, QByteArray(79, 1));
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 1);
    f.Request(4097, QByteArray(1, 0));
    // Names sit at 4117 + entry and are cut to 16 characters, which leaves room for the closing
    // zero in the 17-byte field.
    f.Request(4117, QByteArray("A name far longer than sixteen"));
    QCOMPARE(QByteArray(f.mSelector->GetEntryName(0)), QByteArray("A name far longe"));
    f.Request(4118, QByteArray("Hi"));
    QCOMPARE(QByteArray(f.mSelector->GetEntryName(1)), QByteArray("Hi"));
    QByteArray blob = f.Blob();
    // Marks row 0 as unused, so accepting the blob, sent one byte short, would drop the count to
    // 0.
    blob[1] = 0;
    f.Request(M_ALL_SET_CURRENT_STORE, blob.left(485));
    QCOMPARE(int(f.mSelector->GetNumberOfSources()), 1);
}

ZRM_TEST_GUILESS_MAIN(tst_SourceSelector)

} // namespace ZRM_TOPIC

#include "tst_sourceselector.moc"
