#pragma once
// A MIDI byte stream joined to the object network.
//
// Parameters 0 and 1 carry MIDI byte streams: the payload of a message with
// method 0x1000 or 0x1001 is a run of MIDI bytes that may use running
// status.
//
// From the port (ActionTick): at most 1024 bytes a tick are assembled into
// messages with running status and each complete message is offered to its
// hook; what no hook takes is appended, status byte first, to one batch that
// is informed on parameter 0 at the end of the tick (real-time bytes leave
// at once, one byte each). A batch never reaches 35000 bytes: it is sent
// first.
//
// From linked objects (EntrypointMessage, parameters 0 and 1): the payload
// is walked with the same hooks, what no hook takes is written to the port
// as it stood, and the message is informed on to every other subscriber of
// that parameter (never back to its sender).
//
// Both readers stay inside their buffers: the port's count is clamped to
// the receive buffer, the walk never reads past the payload, and a System
// Exclusive message that fills its 1024-byte buffer is abandoned.
//
// Threads: everything runs on the syscall thread; only the disabled flag is
// written from another thread (the port's, when its connection is gone).

#include "cNetObject.h"

#include <atomic>
#include <deque>
#include <vector>

class cAbstractMIDISendReceiver;

class cMIDIManager : public cNetObject
{
public:
    static constexpr int BUFFER_SIZE = 1024;
    static constexpr int PASS_ON_LIMIT = 35000;
    static constexpr int PASS_ON_START_CAPACITY = 2048;
    static constexpr UWORD STREAM_PARAMETER = PARAMETER_BASE;     // 0x1000
    static constexpr UWORD STREAM_PARAMETER_2 = PARAMETER_BASE + 1; // 0x1001
    // The turn of the stream rests that wait behind what a hook asked
    // (below the parameters; taken only from this object itself). It
    // carries nothing: the rests stay here, so the registry never needs a
    // pool message for it.
    static constexpr UWORD STREAM_CONTINUATION = PARAMETER_BASE - 1; // 0x0FFF
    // Bytes of stream rests that may wait at most; a stream past it is
    // dropped (traced once until the rests have been walked).
    static constexpr size_t WAITING_BYTES_BOUND = 1024 * 1024;
    // A port's passed-on batches waiting behind a recall at most: its port
    // is not read while they wait (the bytes stay in the port's bounded
    // queue, and TCP holds the client back).
    static constexpr ULONG HELD_PASS_ON_BOUND = 16;

    // What gathering a System Exclusive message from a stream came to.
    enum eSysexResult {
        SYSEX_TAKEN,       // F7 reached, the hook took the message
        SYSEX_NOT_TAKEN,   // F7 reached, the hook did not take it
        SYSEX_INTERRUPTED, // another status byte came first; left unconsumed
        SYSEX_END,         // the payload ended first
        SYSEX_TOO_LONG     // the buffer filled first; the rest up to the next status byte was skipped
    };

    // port may be null (the unit's map has none). The object is on the tick
    // list, not on the tock list.
    cMIDIManager(const char* name, cAbstractMIDISendReceiver* port, UWORD numberOfParameters = 2);
    ~cMIDIManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    // The port parser: one byte from the port.
    virtual void ProcessMessage(UBYTE data);

    // Hooks, offered each complete message; true means taken. Channels are
    // the status byte's low four bits; data bytes are below 0x80.
    virtual bool ProcessNoteOff(UBYTE channel, UBYTE note, UBYTE velocity);
    virtual bool ProcessNoteOn(UBYTE channel, UBYTE note, UBYTE velocity);
    virtual bool ProcessPolyphonicKeyPressure(UBYTE channel, UBYTE note, UBYTE pressure);
    virtual bool ProcessControlChange(UBYTE channel, UBYTE controller, UBYTE value, bool fromStream);
    virtual bool ProcessProgramChange(UBYTE program);
    virtual bool ProcessChannelPressure(UBYTE channel, UBYTE pressure);
    virtual bool ProcessPitchChange(UBYTE channel, UBYTE fine, UBYTE coarse);
    virtual bool ProcessMTCQFrame(UBYTE data);
    virtual bool ProcessSongPositionPointer(UBYTE fine, UBYTE coarse);
    virtual bool ProcessSongSelect(UBYTE song);
    virtual bool TuneRequest();
    virtual bool SystemRealtime(UBYTE status);
    // The message in the System Exclusive buffer (GetSysexLength bytes,
    // F0 to F7).
    virtual bool ProcessSysex();
    // The system common message in the assembly buffer (F1, F2, F3, F6).
    virtual bool ProcessSysCommon();
    virtual void TxMIDIData(const UBYTE* data, UWORD length);
    // The stream walk of one byte-stream message.
    virtual void OffNodeMessage(const cTBNetMessage& message);
    virtual bool MIDIChannelIsValid(UBYTE status);

    UBYTE GetMIDIChannel(UBYTE status) const { return UBYTE(status & 0x0F); }
    bool MIDIChannelIsBaseChannel(UBYTE status) const { return GetMIDIChannel(status) == mBaseChannel; }
    // Length of a system common message, status byte included: F1 2, F2 3,
    // F3 2, F6 1, anything else 0.
    static UBYTE GetExpectedSysCommonLength(UBYTE status);

    // Informs length bytes on parameter 0 as one message of this object's.
    void SendOffNodeMessage(const UBYTE* data, UWORD length);
    // Appends the assembled message to the batch passed on.
    void EchoOffNodeMessage();
    // Gathers the System Exclusive message that starts with the F0 at
    // position into the System Exclusive buffer; position ends past what was
    // consumed (F7 included, an interrupting status byte not).
    eSysexResult ProcessSystemExclusive(const cTBNetMessage& message, int& position);

    // A connection's manager: its port is not read until something is
    // linked to hear what it passes on (parameter 0), so the bytes a
    // client sends the moment it connects wait in the port's bounded queue
    // instead of being passed on to nobody. Once linked it reads as any.
    void ReadPortOnceLinked() { mReadOnceLinked = true; }

    // Set from the port's thread when its connection is gone: from then on
    // ticks and walks do nothing.
    void SetDisabled(bool disabled) { mDisabled.store(disabled); }
    bool IsDisabled() const { return mDisabled.load(); }

    UBYTE GetBaseChannel() const { return mBaseChannel; }
    const UBYTE* GetSysexBuffer() const { return mSysex; }
    UWORD GetSysexLength() const { return mSysexLength; }

protected:
    // Called by a hook whose request must be carried out before what
    // follows it in the stream (a program change's recall): the walk stops
    // after that message and the rest of the stream waits behind the
    // request; its turn is a controller's request to this object, which
    // the registry lets go once the request has been carried out. The
    // streams that come meanwhile wait behind that rest, and a rest that
    // stops again goes before them: the bytes are walked in the order
    // they came, however many requests they ask on the way.
    void RestOfStreamWaits() { mRestWaits = true; }
    // A rest that waited has been walked: what it asked is carried out now,
    // ahead of what was asked after it (a store that waited with it).
    virtual void StreamContinued() {}
    // While false, what was taken waits: the rest of a stream that stopped,
    // the streams that come meanwhile and the port's bytes, in the order
    // they came, until RestsGoOn.
    virtual bool RestsMayGoOn() const { return true; }
    // RestsMayGoOn has become true: what waits is walked on its turn.
    void RestsGoOn();
    // Appends n bytes to the batch; sends the batch first when it would
    // reach PASS_ON_LIMIT.
    void PassOn(const UBYTE* data, int n);
    // Informs the batch, if it holds anything, and empties it.
    void FlushPassOn();

    UBYTE mBaseChannel = 0;
    // The message being assembled; byte 0 is the running status (0 none).
    UBYTE mAssembly[BUFFER_SIZE] = {};
    UBYTE mSysex[BUFFER_SIZE] = {};
    UWORD mSysexLength = 0;
    UBYTE mReceive[BUFFER_SIZE] = {};
    cAbstractMIDISendReceiver* mPort;
    bool mInSysex = false;
    UWORD mCount = 0;
    cTBNetMessage mPassOnMessage;
    std::vector<UBYTE> mPassOn;
    bool mInSysCommon = false;
    UBYTE mExpectedLength = 0;
    std::atomic<bool> mDisabled{false};
    // Reports and real-time bytes.
    cTBNetMessage mMessage;

private:
    // Puts the rest of the stream being walked (under running status
    // status, 0 none) first among those that wait, and posts their turn.
    void ContinueLater(const UBYTE* bytes, int length, UBYTE status);
    // A stream that came while rests wait goes behind them.
    void WaitBehind(const UBYTE* bytes, int length);
    // Walks the waiting rests, oldest first, until one stops again.
    void WalkWaiting();
    void PostContinuation();
    bool mRestWaits = false;
    // Each a stream's bytes, walked as the message it came in; at most one
    // turn is on its way at a time.
    std::deque<std::vector<UBYTE>> mWaiting;
    size_t mWaitingBytes = 0;
    bool mContinuationPosted = false;
    // A stream past the bound was dropped and told since the rests last
    // drained.
    bool mWaitingRefused = false;
    bool mReadOnceLinked = false;
    // Offers the complete channel message in the assembly buffer.
    void OfferChannelMessage();
    // Offers a channel message (status, then one or two data bytes); true
    // when taken.
    bool OfferChannel(UBYTE status, UBYTE first, UBYTE second, bool fromStream);
    static int ChannelMessageLength(UBYTE status);
    void ReportInvalidStatus(UBYTE status);
};
