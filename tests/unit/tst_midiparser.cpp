// The MIDI stream object on its own: the port parser with running status,
// real-time bytes and System Exclusive, the batch passed on once a tick,
// and the walk of byte-stream messages with its relay, on a plain object
// whose hooks take nothing, a scripted port and two subscribers.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "cBaseEventLogger.h"
#include "midi/cAbstractMIDISendReceiver.h"
#include "midi/cMIDIManager.h"
#include "TestMain.h"

#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace {

// A port made of two lists: bytes queued in mIncoming are what the manager reads, and what it
// writes piles up in mSent.
class cScriptedPort : public cAbstractMIDISendReceiver
{
public:
    // Hands over at most MAX_RECEIVE bytes a call and takes them off the queue, so a long vector
    // needs several ticks. An empty queue gives 0 and leaves the buffer untouched.
    UWORD GetData(UBYTE* buffer) override
    {
        const int n = qMin(mIncoming.size(), int(MAX_RECEIVE));
        if (n > 0)
            std::memcpy(buffer, mIncoming.constData(), size_t(n));
        mIncoming.remove(0, n);
        return UWORD(n);
    }
    void SendData(const UBYTE* data, UWORD length) override
    {
        // One entry per call keeps the message boundaries, so a test can tell two writes from one
        // write of the same bytes.
        mSent << QByteArray(reinterpret_cast<const char*>(data), length);
    }
    QByteArray mIncoming;
    QList<QByteArray> mSent;
};

// Two upper-case digits a value, joined by spaces: 0, 0x3C and 0x7F become "00 3C 7F", the form
// used in the expected hook lists.
QString Hex(std::initializer_list<int> values)
{
    QStringList parts;
    for (int v : values)
        parts << QString::asprintf("%02X", v);
    return parts.join(' ');
}

// A plain stream object that notes every hook it is offered and takes
// nothing, as the base does.
class cRecordingManager : public cMIDIManager
{
public:
    using cMIDIManager::cMIDIManager;

    bool ProcessNoteOff(UBYTE c, UBYTE n, UBYTE v) override
    {
        Note("NoteOff", {c, n, v});
        return cMIDIManager::ProcessNoteOff(c, n, v);
    }
    bool ProcessNoteOn(UBYTE c, UBYTE n, UBYTE v) override
    {
        Note("NoteOn", {c, n, v});
        return cMIDIManager::ProcessNoteOn(c, n, v);
    }
    bool ProcessControlChange(UBYTE c, UBYTE n, UBYTE v, bool fromStream) override
    {
        // The flag is noted in the text because the same bytes reach this hook from the port and
        // from a linked object, and the vectors check which of the two it was told.
        Note(fromStream ? "ControlChange stream" : "ControlChange port", {c, n, v});
        return cMIDIManager::ProcessControlChange(c, n, v, fromStream);
    }
    bool ProcessProgramChange(UBYTE p) override
    {
        Note("ProgramChange", {p});
        return cMIDIManager::ProcessProgramChange(p);
    }
    bool ProcessMTCQFrame(UBYTE d) override
    {
        Note("MTCQFrame", {d});
        return cMIDIManager::ProcessMTCQFrame(d);
    }
    bool ProcessSongPositionPointer(UBYTE f, UBYTE c) override
    {
        Note("SongPosition", {f, c});
        return cMIDIManager::ProcessSongPositionPointer(f, c);
    }
    bool ProcessSongSelect(UBYTE s) override
    {
        Note("SongSelect", {s});
        return cMIDIManager::ProcessSongSelect(s);
    }
    bool TuneRequest() override
    {
        Note("TuneRequest", {});
        return cMIDIManager::TuneRequest();
    }
    bool SystemRealtime(UBYTE s) override
    {
        Note("RealTime", {s});
        return cMIDIManager::SystemRealtime(s);
    }
    bool ProcessSysex() override
    {
        // The hook takes no arguments, so the length is asked of the manager while the message is
        // still held. It counts F0 and F7: F0 7D 01 F7 is noted as "Sysex 4".
        mHooks << QString("Sysex %1").arg(GetSysexLength());
        return cMIDIManager::ProcessSysex();
    }

    QStringList mHooks;

private:
    void Note(const char* hook, std::initializer_list<int> values)
    {
        // A hook without values is noted by its bare name, with no trailing space, to match
        // entries such as "TuneRequest".
        mHooks << (values.size() ? QString("%1 %2").arg(hook, Hex(values)) : QString(hook));
    }
};

// Makes itself the event logger when constructed, so explicit errors raised later land in mTexts.
class cExplicitErrors : public cBaseEventLogger
{
public:
    cExplicitErrors() { SetBaseEventLoggerInstance(this); }
    void EventLoggerReportExplicitErrorEvent(const char* text) override { mTexts << QString(text); }
    QStringList mTexts;
};

// Returns the payloads that came on method 0x1000 since the last call. The whole list is emptied,
// other methods included, so a second call straight after gives nothing.
QList<QByteArray> StreamMessages(cProbeObject& probe)
{
    QList<QByteArray> out;
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod == 0x1000)
            out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    probe.mReceived.clear();
    return out;
}

// Members are built in the order declared: the registry scope before the objects whose handles are
// used, and the port before the manager that is given its address. They are destroyed in reverse.
struct sFixture {
    cRegistryScope mScope;
    cExplicitErrors mErrors;
    cScriptedPort mPort;
    cRecordingManager mManager{"TCP MIDI Manager 01", &mPort};
    cProbeObject mSender{"Sender"};
    cProbeObject mOther{"Other"};

    sFixture()
    {
        // Both probes subscribe to the stream method, so a test can compare what the sender gets
        // with what another subscriber gets.
        for (cProbeObject* p : {&mSender, &mOther})
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mManager.GetHandle(), 0, p->GetHandle(), 0x1000,
                                        0x1000, 0, 0));
    }
    void Tick()
    {
        cTBNetMessage tick;
        tick.mConnectionId = LOCAL_CONNECTION;
        tick.mDestination = REGISTRY_HANDLE;
        tick.mMethod = M_REG_TICK;
        PostAndPoll(tick);
    }
    void Stream(const QByteArray& bytes, UWORD method = 0x1000)
    {
        cTBNetMessage m(UWORD(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(m.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
        m.mConnectionId = 0;
        m.mDestination = mManager.GetHandle();
        // The source is one of the two subscribers, which is what lets the vectors check that a
        // relay leaves its sender out.
        m.mSource = mSender.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
};

} // namespace

class tst_MIDIParser : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data();
    void vectors();
    void oneBatchPerTickAndTheBatchLimit();
    void disabledReadsAndWalksNothing();
};

// A row feeds either the port or the stream and leaves the other empty. "passedOn" is what the
// other subscriber receives, message by message, "written" is what goes out of the port, and an
// empty "error" means that no explicit error may be reported.
void tst_MIDIParser::vectors_data()
{
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("hooks");
    QTest::addColumn<QList<QByteArray>>("passedOn");
    QTest::addColumn<QList<QByteArray>>("written");
    QTest::addColumn<QString>("error");
    using L = QList<QByteArray>;
    const QByteArray none;
    const QByteArray note1 = Bytes({0x90, 0x3C, 0x7F});
    const QByteArray note2 = Bytes({0x90, 0x3D, 0x7F});

    // From the port.
    QTest::newRow("running status") << Bytes({0x90, 0x3C, 0x7F, 0x3D, 0x7F}) << none
                                    << QStringList{"NoteOn 00 3C 7F", "NoteOn 00 3D 7F"} << L{note1 + note2} << L{}
                                    << QString();
    // F8 falls between 3D and 7F. Its hook comes before the second note's, it leaves as a message
    // of its own ahead of the batch, and the running status survives, so the batch still holds
    // both notes with 90 written out.
    QTest::newRow("real time inside a message leaves at once")
        << Bytes({0x90, 0x3C, 0x7F, 0x3D, 0xF8, 0x7F}) << none
        << QStringList{"NoteOn 00 3C 7F", "RealTime F8", "NoteOn 00 3D 7F"} << L{Bytes({0xF8}), note1 + note2} << L{}
        << QString();
    // With no status known yet, 3C 7F is dropped and the parser waits for the 90.
    QTest::newRow("data before any status") << Bytes({0x3C, 0x7F, 0x90, 0x3C, 0x7F}) << none
                                            << QStringList{"NoteOn 00 3C 7F"} << L{note1} << L{} << QString();
    // No hook is called for F6 from the port, unlike from a stream. The 05 is dropped, as F6
    // leaves no status for it to run on.
    QTest::newRow("tune request passes at once") << Bytes({0xF6, 0x05}) << none << QStringList{} << L{Bytes({0xF6})}
                                                 << L{} << QString();
    QTest::newRow("system exclusive") << Bytes({0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7}) << none
                                      << QStringList{"Sysex 6"} << L{Bytes({0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7})}
                                      << L{} << QString();
    // F0, 1022 data bytes and F7 make exactly 1024, the longest message that still reaches the
    // hook.
    const QByteArray longest = Bytes({0xF0}) + QByteArray(1022, 0x11) + Bytes({0xF7});
    QTest::newRow("longest system exclusive") << longest << none << QStringList{"Sysex 1024"} << L{longest} << L{}
                                              << QString();
    // F0 and 1023 data bytes fill 1024 without an end, so the message is given up. The 12 13 F7
    // behind it must not surface either; the next note starts afresh.
    QTest::newRow("system exclusive abandoned at 1024 bytes")
        << Bytes({0xF0}) + QByteArray(1023, 0x11) + Bytes({0x12, 0x13, 0xF7}) + note1 << none
        << QStringList{"NoteOn 00 3C 7F"} << L{note1} << L{} << QString();
    // The F7 has no F0 before it. It calls no hook and is not passed on, but 3D 7F after it no
    // longer counts as a note.
    QTest::newRow("stray F7 ends running status") << Bytes({0x90, 0x3C, 0x7F, 0xF7, 0x3D, 0x7F}) << none
                                                  << QStringList{"NoteOn 00 3C 7F"} << L{note1} << L{} << QString();
    // F2 takes two data bytes, F3 and F1 one. The 06 after F3 05 is dropped because these messages
    // set no running status, so 8 bytes in give 7 out.
    QTest::newRow("system common") << Bytes({0xF2, 0x01, 0x02, 0xF3, 0x05, 0x06, 0xF1, 0x07}) << none
                                   << QStringList{"SongPosition 01 02", "SongSelect 05", "MTCQFrame 07"}
                                   << L{Bytes({0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF1, 0x07})} << L{} << QString();
    // The messages on channel 1 (91 and C1) are passed on in the batch but call no hook; those on
    // channel 0 do both.
    QTest::newRow("channels and kinds")
        << Bytes({0x91, 0x3C, 0x7F, 0xB0, 0x07, 0x40, 0xC0, 0x05, 0xC1, 0x06, 0x80, 0x3C, 0x00}) << none
        << QStringList{"ControlChange port 00 07 40", "ProgramChange 05", "NoteOff 00 3C 00"}
        << L{Bytes({0x91, 0x3C, 0x7F, 0xB0, 0x07, 0x40, 0xC0, 0x05, 0xC1, 0x06, 0x80, 0x3C, 0x00})} << L{}
        << QString();

    // From a linked object: relayed to the other subscriber as it came.
    auto stream = [&](const char* name, const QByteArray& bytes, const QStringList& hooks, const L& written,
                      const QString& error = QString()) {
        // The expected relay is the whole input as one message, however early the walk itself
        // stops.
        QTest::newRow(name) << none << bytes << hooks << L{bytes} << written << error;
    };
    stream("stream: real time, then a note", Bytes({0xF8}) + note1, {"RealTime F8", "NoteOn 00 3C 7F"},
           {Bytes({0xF8}), note1});
    // The second note goes to the port as 3D 7F without its status, whereas a batch read from the
    // port spells the 90 out.
    stream("stream: running status written as it stood", note1 + Bytes({0x3D, 0x7F}),
           {"NoteOn 00 3C 7F", "NoteOn 00 3D 7F"}, {note1, Bytes({0x3D, 0x7F})});
    // These status bytes stop the walk: the first note is handled and written, the second is not
    // reached, and the error names the byte, such as "0xF4". The relay still carries all 7 bytes.
    for (int status : {0xF4, 0xF5, 0xF9, 0xFD}) {
        const QString text = "Invalid MIDI status byte: 0x" + QString::number(status, 16).toUpper();
        QTest::newRow(qPrintable(QString("stream: %1 ends the walk").arg(status, 0, 16)))
            << none << note1 + Bytes({status}) + note2 << QStringList{"NoteOn 00 3C 7F"}
            << L{note1 + Bytes({status}) + note2} << L{note1} << text;
    }
    stream("stream: cut short", Bytes({0x90, 0x3C}), {}, {});
    // Data at the very start ends the walk, so even the complete note behind it is not handled.
    // The port parser skips such bytes instead.
    stream("stream: data without status", Bytes({0x3C, 0x7F}) + note1, {}, {});
    // A status byte inside System Exclusive discards the part before it, and the walk goes on with
    // the note.
    stream("stream: system exclusive interrupted", Bytes({0xF0, 0x7D, 0x01}) + note1, {"NoteOn 00 3C 7F"}, {note1});
    stream("stream: system exclusive over 1024 bytes", Bytes({0xF0}) + QByteArray(1100, 0x11) + Bytes({0xF7}) + note1,
           {"NoteOn 00 3C 7F"}, {note1});
    // Data after F6, F7 and FE is skipped without ending the walk. The stray F7 itself is neither
    // offered to a hook nor written.
    stream("stream: data after one-byte messages", Bytes({0xF6, 0x05, 0xF7, 0x06, 0xFE, 0x07}) + note1,
           {"TuneRequest", "RealTime FE", "NoteOn 00 3C 7F"}, {Bytes({0xF6}), Bytes({0xFE}), note1});
    stream("stream: system exclusive, data after it", Bytes({0xF0, 0x7D, 0x01, 0xF7, 0x05}), {"Sysex 4"},
           {Bytes({0xF0, 0x7D, 0x01, 0xF7})});
    // Cut off by the end of the message, System Exclusive is still written as it stands but not
    // offered to the hook. Interrupted by a status byte it would not be written at all.
    stream("stream: system exclusive at the end", Bytes({0xF0, 0x7D, 0x01}), {}, {Bytes({0xF0, 0x7D, 0x01})});
    // The unfinished 90 3C is dropped, and the walk resumes at F8 itself rather than after it.
    stream("stream: status byte where data belongs", Bytes({0x90, 0x3C, 0xF8}) + note2,
           {"RealTime F8", "NoteOn 00 3D 7F"}, {Bytes({0xF8}), note2});
    stream("stream: kinds and channels", Bytes({0xB0, 0x07, 0x40, 0xC1, 0x05, 0xF2, 0x01, 0x02, 0xF3, 0x05}),
           {"ControlChange stream 00 07 40", "SongPosition 01 02", "SongSelect 05"},
           {Bytes({0xB0, 0x07, 0x40}), Bytes({0xC1, 0x05}), Bytes({0xF2, 0x01, 0x02}), Bytes({0xF3, 0x05})});
}

void tst_MIDIParser::vectors()
{
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, hooks);
    QFETCH(QList<QByteArray>, passedOn);
    QFETCH(QList<QByteArray>, written);
    QFETCH(QString, error);

    sFixture f;
    f.mPort.mIncoming = port;
    // A tick takes no more than MAX_RECEIVE bytes, so it is repeated until the queue is empty. The
    // tick after the loop lets out anything still held and must not add a message.
    while (!f.mPort.mIncoming.isEmpty())
        f.Tick();
    f.Tick();
    if (!stream.isEmpty())
        f.Stream(stream);

    QCOMPARE(f.mManager.mHooks, hooks);
    QCOMPARE(StreamMessages(f.mOther), passedOn);
    // A stream is never relayed back to its sender; batches go to both.
    QCOMPARE(StreamMessages(f.mSender), stream.isEmpty() ? passedOn : QList<QByteArray>{});
    QCOMPARE(f.mPort.mSent, written);
    QCOMPARE(f.mErrors.mTexts, error.isEmpty() ? QStringList() : QStringList{error});
}

void tst_MIDIParser::oneBatchPerTickAndTheBatchLimit()
{
    sFixture f;
    f.mPort.mIncoming = Bytes({0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00, 0xC1, 0x05});
    // Three messages read on one tick must arrive as a single batch of 8 bytes.
    f.Tick();
    QCOMPARE(StreamMessages(f.mOther), (QList<QByteArray>{Bytes({0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00, 0xC1, 0x05})}));
    f.Tick();
    QVERIFY(StreamMessages(f.mOther).isEmpty()); // never an empty batch

    // 11666 notes make 34998 bytes; the next would reach 35000, so the
    // batch leaves first and the note starts the next one.
    for (int k = 0; k < 11667; ++k)
        for (UBYTE b : {0x90, 0x3C, 0x7F})
            f.mManager.ProcessMessage(b);
    // No tick has run since the notes were fed in, so whatever arrives here was sent by the size
    // limit alone.
    Poll();
    const QList<QByteArray> first = StreamMessages(f.mOther);
    QCOMPARE(first.size(), 1);
    QCOMPARE(first[0].size(), 34998);
    QCOMPARE(first[0].left(6), Bytes({0x90, 0x3C, 0x7F, 0x90, 0x3C, 0x7F}));
    f.Tick();
    // The 11667th note is left over: 35001 bytes fed in less the 34998 already sent.
    QCOMPARE(StreamMessages(f.mOther), (QList<QByteArray>{Bytes({0x90, 0x3C, 0x7F})}));
}

void tst_MIDIParser::disabledReadsAndWalksNothing()
{
    sFixture f;
    f.mManager.SetDisabled(true);
    f.mPort.mIncoming = Bytes({0x90, 0x3C, 0x7F, 0xF8});
    f.Tick();
    f.Stream(Bytes({0x90, 0x3C, 0x7F}));
    QVERIFY(f.mManager.mHooks.isEmpty());
    QVERIFY(f.mPort.mSent.isEmpty());
    // All four bytes are still queued, so a disabled manager does not even read its port.
    QCOMPARE(f.mPort.mIncoming.size(), 4);
    // The relay is the star's, not the port's: it still goes on.
    QCOMPARE(StreamMessages(f.mOther), (QList<QByteArray>{Bytes({0x90, 0x3C, 0x7F})}));
}

ZRM_TEST_GUILESS_MAIN(tst_MIDIParser)

} // namespace ZRM_TOPIC

#include "tst_midiparser.moc"
