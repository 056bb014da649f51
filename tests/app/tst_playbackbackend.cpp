// The audio playback backend against a recording "Playback Manager": the
// unit's messages are delivered to the backend as the unit sends them, and
// what the backend sends is read off the stand-in.
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cAudioPlaybackBackend.h"
#include "audio/cPlaybackManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
// Builds a track list message: a 16-bit count, high byte first, then for each track a 16-bit id
// and its name ended by a NUL. A count of 0 or more replaces the true one, so that a test can
// promise more entries than follow. Tracks 1 "One" and 2 "Two" give 2 + 6 + 6 = 14 bytes.
QByteArray TrackList(const QList<QPair<int, QByteArray>>& tracks, int count = -1)
{
    QByteArray b;
    const int n = count < 0 ? tracks.size() : count;
    b.append(char(n >> 8)).append(char(n & 0xFF));
    for (const auto& track : tracks)
        b.append(char(track.first >> 8)).append(char(track.first & 0xFF)).append(track.second).append('\0');
    return b;
}

// Builds one slot's report: slot, 16-bit track id with the high byte first, channel, state, then
// the title and its NUL. The NUL is added as a one-byte array because appending "\0" as a C string
// would add nothing. Slot 1, track 4, channel 0, state 2 and title "x" make 7 bytes: 1, 0, 4, 0,
// 2, 'x', 0.
QByteArray SlotState(int slot, int track, int channel, int state, const QByteArray& title)
{
    return Bytes({slot, track >> 8, track & 0xFF, channel, state}) + title + QByteArray(1, '\0');
}

// The members are made in the order declared and destroyed in reverse, so the services and the
// probe exist before the backend and outlast it.
struct sFixture {
    sFixture()
    {
        AudioSettle();
        // What the backend sent while linking is dropped here, so that a test finds just the
        // messages its own calls caused.
        unit.mReceived.clear();
    }
    void FromUnit(UWORD method, const QByteArray& payload)
    {
        Deliver(unit, backend, method, payload);
        AudioSettle();
    }
    cRecordingLogger logger;
    cRegistryScope registry{true};
    cFakeAudioServices manager;
    cProbeObject unit{"Playback Manager", 8};
    cAudioPlaybackBackend backend{manager};
};
} // namespace

// Each test makes its own registry and backend, so none depends on what an earlier one left. Most
// use sFixture with a probe as the unit; uploadPlayAndDeleteOnTheUnit and uploadCutOnASlowLink run
// a real cPlaybackManager instead.
class tst_PlaybackBackend : public QObject
{
    Q_OBJECT
private slots:
    void trackListAndLabels();
    void truncatedTrackLists_data();
    void truncatedTrackLists();
    void slotsAndCounts();
    void requestsReachTheUnit();
    void splitMono();
    void uploadNeedsSpace();
    void uploadPlayAndDeleteOnTheUnit();
    void uploadCutOnASlowLink();
    void unreadableFileIsToldAsSuch();
};

void tst_PlaybackBackend::trackListAndLabels()
{
    sFixture f;
    QVERIFY(f.backend.connectedToRemote());
    QSignalSpy strings(&f.backend, &cAudioPlaybackBackend::trackListStringsChanged);
    // Latin-1 names, listed in ascending id whatever the order sent.
    f.FromUnit(0x1000, TrackList({{7, "Chime"}, {0, "Zero"}, {3, "Caf\xe9"}}));
    QCOMPARE(strings.count(), 1);
    QCOMPARE(f.backend.trackListStrings(), QStringList({"Zero", QString::fromUtf8("Café"), "Chime"}));
    QCOMPARE(f.backend.trackListStringsWithID(), QStringList({"0: Zero", QString::fromUtf8("3: Café"), "7: Chime"}));
    // Id 0 means that no track is chosen, even though this list holds a track with id 0.
    QCOMPARE(f.backend.labelForUniqueIndex(0), QString("No track chosen"));
    QCOMPARE(f.backend.labelForUniqueIndex(7), QString("7: Chime"));
    QCOMPARE(f.backend.labelForUniqueIndex(9), QString("9: <Track deleted>"));
    QCOMPARE(f.backend.titleForUniqueIndex(3), QString::fromUtf8("Café"));
    QCOMPARE(f.backend.titleForUniqueIndex(9), QString("<Track deleted>"));
    // Positions follow the sorted ids 0, 3, 7, so id 7 stands at position 2 although it was sent
    // first. An id not in the list gives -1.
    QCOMPARE(f.backend.positionForUniqueIndex(7), 2);
    QCOMPARE(f.backend.positionForUniqueIndex(9), -1);
    QCOMPARE(f.backend.trackList()->count(), 3);

    // An empty list is a valid message: it clears the tracks and is signalled like any other
    // change.
    f.FromUnit(0x1000, TrackList({}));
    QCOMPARE(strings.count(), 2);
    QCOMPARE(f.backend.trackList()->count(), 0);
    QVERIFY(f.backend.trackListStrings().isEmpty());
}

void tst_PlaybackBackend::truncatedTrackLists_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("names");
    const QByteArray whole = TrackList({{1, "One"}, {2, "Two"}});
    QTest::newRow("count beyond the entries") << TrackList({{1, "One"}}, 40) << QStringList({"One"});
    // The whole message is 14 bytes: the count in bytes 0 and 1, the first entry in 2 to 7, the
    // second in 8 to 13. Dropping the last byte takes only the second name's NUL, and that is
    // enough to lose the entry.
    QTest::newRow("second name without its NUL") << whole.left(whole.size() - 1) << QStringList({"One"});
    // Nine bytes end after the high byte of the second id; the first entry is complete and is
    // kept.
    QTest::newRow("second id cut") << whole.left(9) << QStringList({"One"});
    // Five bytes hold the count, the first id and the letter "O". The count was readable, so the
    // old list is replaced, here by an empty one.
    QTest::newRow("first name cut") << whole.left(5) << QStringList();
    // With a single byte not even the count can be read, and the list already shown stays.
    QTest::newRow("count cut") << Bytes({0}) << QStringList({"Old"});
}

void tst_PlaybackBackend::truncatedTrackLists()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, names);
    sFixture f;
    // A known list goes in first, so that a message which replaces the list can be told from one
    // that leaves it alone.
    f.FromUnit(0x1000, TrackList({{9, "Old"}}));
    f.FromUnit(0x1000, payload);
    QCOMPARE(f.backend.trackListStrings(), names);
    QVERIFY(f.logger.Contains("track list"));
}

void tst_PlaybackBackend::slotsAndCounts()
{
    sFixture f;
    QSignalSpy count(&f.backend, &cAudioPlaybackBackend::currentlyPlayingCountChanged);
    QCOMPARE(f.backend.currentlyPlaying()->count(), 3);
    f.FromUnit(0x1002, SlotState(0, 4, 0, 0, "Four"));
    f.FromUnit(0x1002, SlotState(1, 5, 1, 0, "Five"));
    QCOMPARE(f.backend.currentlyPlayingCount(), 2);
    QVERIFY(!f.backend.currentlyPlayingMaximum());
    // State 1 counts as playing too: the third slot brings the count from 2 to 3, which is the
    // maximum.
    f.FromUnit(0x1002, SlotState(2, 6, 0, 1, "Six"));
    QCOMPARE(f.backend.currentlyPlayingCount(), 3);
    QVERIFY(f.backend.currentlyPlayingMaximum());
    QCOMPARE(count.count(), 3);
    cPlayingTrack* second = f.backend.currentlyPlaying()->at(1);
    QCOMPARE(second->name(), QString("Five"));
    QCOMPARE(second->channel(), cPlayback::Mono2);
    QCOMPARE(second->playState(), cPlayback::Playing);

    // Slot 3, short messages, a title without its NUL and states outside
    // the enumeration change nothing.
    f.FromUnit(0x1002, SlotState(3, 4, 0, 2, "x"));
    // The cut leaves 6 of 7 bytes, without the title's NUL. Were this message taken, its state 2
    // would bring the count down from 3.
    f.FromUnit(0x1002, SlotState(1, 4, 0, 2, "x").left(6));
    f.FromUnit(0x1002, Bytes({1, 0, 4, 0}));
    f.FromUnit(0x1002, SlotState(1, 4, 0, 7, "x"));
    // Here the channel, 2, is what lies out of range; state 2 by itself is accepted further down.
    f.FromUnit(0x1002, SlotState(1, 4, 2, 2, "x"));
    QCOMPARE(count.count(), 3);
    QCOMPARE(f.backend.currentlyPlayingCount(), 3);
    QCOMPARE(second->name(), QString("Five"));

    // State 2 with track 0 and no title empties the slot: it leaves the count and its name is
    // cleared.
    f.FromUnit(0x1002, SlotState(1, 0, 0, 2, ""));
    QCOMPARE(f.backend.currentlyPlayingCount(), 2);
    QCOMPARE(second->name(), QString());
}

void tst_PlaybackBackend::requestsReachTheUnit()
{
    sFixture f;
    QVERIFY(f.backend.IsPlaybackManagerFound());
    f.backend.startPlayingTrack(1, 0x0102);
    f.backend.startPlayingTrack(2, 5);
    f.backend.deleteTrack(0x0304);
    f.backend.deleteAllTracks();
    AudioSettle();
    // The first argument goes out as the first byte and the id follows high byte first, so (1,
    // 0x0102) becomes 1, 1, 2. The call with 2 as first argument sends nothing, hence the single
    // message.
    QCOMPARE(TakeMethod(f.unit, 0x1006), QList<QByteArray>({Bytes({1, 1, 2})}));
    QCOMPARE(TakeMethod(f.unit, 257), QList<QByteArray>({Bytes({3, 4})}));
    QCOMPARE(TakeMethod(f.unit, 258), QList<QByteArray>({QByteArray()}));

    // A slot asks; its state changes only when the unit reports it.
    cPlayingTrack* slot = f.backend.currentlyPlaying()->at(2);
    slot->playPause();
    slot->stop();
    AudioSettle();
    // The slot has no track yet, so neither call sends anything.
    QVERIFY(TakeMethod(f.unit, 0x1007).isEmpty());
    f.FromUnit(0x1002, SlotState(2, 4, 0, 0, "Four"));
    slot->playPause();
    slot->stop();
    AudioSettle();
    // Each request is the slot and the state wanted. Both are worked out from the state last
    // reported, 0, so playPause asks for 1 and stop for 2, and the slot still reads Playing
    // afterwards. Taking the messages also removes them, so the next check sees new ones only.
    QCOMPARE(TakeMethod(f.unit, 0x1007), QList<QByteArray>({Bytes({2, 1}), Bytes({2, 2})}));
    QCOMPARE(slot->playState(), cPlayback::Playing);
    f.FromUnit(0x1002, SlotState(2, 4, 0, 1, "Four"));
    slot->playPause();
    AudioSettle();
    // From the reported state 1, playPause asks for 0 again.
    QCOMPARE(TakeMethod(f.unit, 0x1007), QList<QByteArray>({Bytes({2, 0})}));
}

void tst_PlaybackBackend::splitMono()
{
    sFixture f;
    QSignalSpy changed(&f.backend, &cAudioPlaybackBackend::splitMonoChanged);
    f.backend.setSplitMono(false);
    AudioSettle();
    // Setting the value already held sends nothing; likewise the second of the two calls below
    // adds no message.
    QVERIFY(TakeMethod(f.unit, 0x1001).isEmpty());
    f.backend.setSplitMono(true);
    f.backend.setSplitMono(true);
    AudioSettle();
    QCOMPARE(TakeMethod(f.unit, 0x1001), QList<QByteArray>({Bytes({1})}));
    QCOMPARE(changed.count(), 1);
    // The unit's echo of the value just set must not be signalled as another change.
    f.FromUnit(0x1001, Bytes({1}));
    QCOMPARE(changed.count(), 1);
    f.FromUnit(0x1001, QByteArray());
    f.FromUnit(0x1001, Bytes({0}));
    QCOMPARE(changed.count(), 2);
    QVERIFY(!f.backend.splitMono());
}

void tst_PlaybackBackend::uploadNeedsSpace()
{
    sFixture f;
    QTemporaryDir dir;
    QFile file(dir.filePath("tone.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'x'));
    file.close();
    QCOMPARE(cAudioPlaybackBackend::GetTotalKBytes({file.fileName()}), qint64(2));

    QSignalSpy noSpace(&f.backend, &cAudioPlaybackBackend::notEnoughSpace);
    // Until the unit reports, 1 kB counts as free.
    f.backend.uploadFiles({QUrl::fromLocalFile(file.fileName())});
    // The file counts as 2 kB against the 1 kB assumed free, so it is refused and nothing is
    // queued.
    QCOMPARE(noSpace.count(), 1);
    QCOMPARE(f.backend.filesRemaining(), UBYTE(0));

    QSignalSpy used(&f.backend, &cAudioPlaybackBackend::kBytesUsedChanged);
    // The report is two 32-bit numbers, high byte first: 10 kB used, 2 kB free. The next message
    // lacks its last byte and leaves the free space at 2.
    f.FromUnit(0x1003, Bytes({0, 0, 0, 10, 0, 0, 0, 2}));
    f.FromUnit(0x1003, Bytes({0, 0, 0, 10, 0, 0, 0}));
    QCOMPARE(used.count(), 1);
    QCOMPARE(f.backend.kBytesUsed(), 10);
    QCOMPARE(f.backend.kBytesFree(), 2);
    f.backend.uploadFiles({QUrl::fromLocalFile(file.fileName())});
    // 2 kB needed against 2 kB free is enough: an exact fit is accepted.
    QCOMPARE(noSpace.count(), 1);
    QCOMPARE(f.backend.filesRemaining(), UBYTE(1));
    // The file still queued counts against a second upload.
    f.backend.uploadFiles({QUrl::fromLocalFile(file.fileName())});
    // The queued 2 kB and the new 2 kB make 4, more than the 2 free. The refusal leaves the first
    // file in the queue.
    QCOMPARE(noSpace.count(), 2);
    QCOMPARE(f.backend.filesRemaining(), UBYTE(1));
}

void tst_PlaybackBackend::uploadPlayAndDeleteOnTheUnit()
{
    cRecordingLogger logger;
    cRegistryScope registry(true);
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 1 << 12, false, true);
    cPlaybackManager unit(storage, dir.filePath("AudioFiles"));
    cFakeAudioServices manager;
    cAudioPlaybackBackend backend(manager);
    AudioSettle();
    // The unit measures its volume: far more than a few bytes are free.
    QVERIFY(backend.kBytesFree() > 4);
    QVERIFY(backend.trackList()->isEmpty());

    QFile file(dir.filePath("Chime.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'c'));
    file.close();
    QSignalSpy noSpace(&backend, &cAudioPlaybackBackend::notEnoughSpace);
    backend.uploadFiles({QUrl::fromLocalFile(file.fileName())});
    QCOMPARE(noSpace.count(), 0);
    // The upload advances with the ticks, and the list fills only once the unit reports the new
    // track. The limit of 100 ticks makes a stuck upload fail the compare below instead of hanging
    // the test.
    for (int i = 0; i < 100 && backend.trackList()->isEmpty(); ++i)
        AudioTick();
    QCOMPARE(backend.trackListStringsWithID(), QStringList({"1: Chime.wav"}));
    QCOMPARE(backend.filesRemaining(), UBYTE(0));
    // The unit stores the file under its id, padded to five digits, and its name.
    QVERIFY(QFile::exists(dir.filePath("AudioFiles/00001 - Chime.wav")));

    backend.setSplitMono(true);
    AudioSettle();
    QVERIFY(unit.GetSplitMono());

    backend.deleteTrack(1);
    AudioSettle();
    QVERIFY(backend.trackList()->isEmpty());
    QCOMPARE(backend.labelForUniqueIndex(1), QString("1: <Track deleted>"));
}

// The backend reaches the unit as "UnitA/Playback Manager" over connection
// 4, a link scripted here: what either side sends on it arrives at the
// other (both live in this registry) on the next tick, except the upload's
// messages, which take 13 s each to go up, as on a narrow uplink: below the
// unit's least rate, which cuts the upload 31 s after its first message.
// The cut is told on the next tick, with the unit's cause, rather than
// when the next message comes up and is refused 8 s later; the answer that
// refusal brings is not told again.
void tst_PlaybackBackend::uploadCutOnASlowLink()
{
    constexpr UWORD LINK = 4;
    // There are 50 ticks to the second, so a message spends 650 ticks on the way: sent at tick 1,
    // it arrives at tick 651.
    constexpr int UPLOAD_TICKS = 13 * 50;
    cRecordingLogger logger;
    cRegistryScope registry(true);
    cRecordingNetwork& network = RecordingNetwork();
    // The link is scripted before the backend is made, so that its search for the unit on "UnitA"
    // is answered with connection 4.
    network.mHostNames = {{LINK, "UnitA"}};
    network.mFindConnectionAnswer = LINK;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 1 << 12, false, true);
    const QString folder = dir.filePath("AudioFiles");
    cPlaybackManager unit(storage, folder);
    cFakeAudioServices manager;
    manager.mUnitHost = "UnitA";
    cAudioPlaybackBackend backend(manager);

    // Index of the first sent message not yet carried over; the recorded list only grows during
    // this test.
    size_t carried = 0;
    std::vector<std::pair<int, cTBNetMessage>> uplink; // due tick, message
    int tick = 0;
    const auto pump = [&]() {
        // The new messages are copied and the index moved on before any is posted. What the two
        // sides send in answer is then left for the next call, and growth of the recorded list
        // cannot disturb this loop.
        const std::vector<cTBNetMessage> sent(network.mSentMessages.begin() + long(carried),
                                              network.mSentMessages.end());
        carried = network.mSentMessages.size();
        for (const cTBNetMessage& m : sent) {
            if (m.mConnectionId != LINK)
                continue;
            // Only uploads towards the unit are slowed; messages of the same method going back to
            // the backend pass at once.
            if (m.mMethod == cAudioPlaybackBackend::M_UPLOAD && m.mDestination == unit.GetHandle())
                uplink.emplace_back(tick + UPLOAD_TICKS, m);
            else
                gRegistryRouter->PostLocalMessage(m);
        }
        // Due ticks are added in rising order, so the front is the earliest and the loop may stop
        // at the first one not yet due.
        while (!uplink.empty() && uplink.front().first <= tick) {
            gRegistryRouter->PostLocalMessage(uplink.front().second);
            uplink.erase(uplink.begin());
        }
        AudioSettle();
    };
    for (int i = 0; i < 5; ++i)
        pump();
    QVERIFY(backend.IsPlaybackManagerFound());
    // The unit's free room, as its link would bring it.
    Deliver(unit, backend, cAudioPlaybackBackend::DISK_USAGE, Bytes({0, 0, 0, 10, 0x10, 0, 0, 0}));
    AudioSettle();

    QFile file(dir.filePath("Gong.wav"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10 * 35000, 'g'));
    file.close();
    QStringList told;
    int toldAt = -1;
    connect(&backend, &cAudioPlaybackBackend::uploadFailed, &backend, [&](const QString& text) {
        told << text;
        if (toldAt < 0)
            toldAt = tick;
    });
    backend.uploadFiles({QUrl::fromLocalFile(file.fileName())});
    int cutAt = -1;
    bool begun = false;
    // The loop counts with the same tick that pump uses for its due times. It runs for 100 s at
    // most, and for 20 s after the cut, so that the message refused 8 s after it still arrives and
    // a second telling would show up in told.
    for (tick = 1; tick < 100 * 50 && (cutAt < 0 || tick < cutAt + 20 * 50); ++tick) {
        AudioTick();
        pump();
        // No upload is in progress until the first message arrives after 13 s, so the cut may be
        // looked for only once one has begun.
        begun = begun || unit.IsUploadInProgress();
        if (begun && cutAt < 0 && !unit.IsUploadInProgress())
            cutAt = tick;
    }
    QVERIFY(cutAt > 0);
    QVERIFY(logger.Contains("Upload abandoned"));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    // Two seconds is well short of the 8 s until the next message is refused, so a telling within
    // it must come from the unit's own notice of the cut.
    QVERIFY2(toldAt >= cutAt && toldAt <= cutAt + 2 * 50,
             qPrintable(QString("cut at tick %1, told at %2").arg(cutAt).arg(toldAt)));
    QCOMPARE(told.size(), 1);
    // The messages arrive 13 s apart, so two of 35000 bytes fall in the last 30 s: 70000. The
    // 105000 needed is 3500 bytes a second, while this link carries about 2700.
    QCOMPARE(told.first(), QString("Upload failed: the unit gave up the upload of Gong.wav. Cause: too slow: 70000 "
                                   "bytes came in its last 30 s, below the 105000 needed."));
    QCOMPARE(backend.filesRemaining(), UBYTE(0));
    QCOMPARE(backend.fileProgress(), 0.0f);
    QVERIFY(!backend.uploading());
}

// A file gone between the file dialog and the upload is told as a file
// that cannot be read, not as something the unit did.
void tst_PlaybackBackend::unreadableFileIsToldAsSuch()
{
    sFixture f;
    QTemporaryDir dir;
    QSignalSpy failed(&f.backend, &cAudioPlaybackBackend::uploadFailed);
    f.backend.uploadFiles({QUrl::fromLocalFile(dir.filePath("Gone.wav"))});
    // The missing file passes the space check and is queued; the failure to read it comes with the
    // tick.
    QVERIFY(f.backend.uploading());
    AudioTick();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), QString("Upload failed: Gone.wav could not be read."));
    QVERIFY(!f.backend.uploading());
    QCOMPARE(f.backend.filesRemaining(), UBYTE(0));
}

ZRM_TEST_GUILESS_MAIN(tst_PlaybackBackend)

} // namespace ZRM_TOPIC

#include "tst_playbackbackend.moc"
