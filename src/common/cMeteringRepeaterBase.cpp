/*
 * Turns blocks of raw meter values into one parameter per meter. EntrypointMessage checks a
 * block's length, then a Repeat method reads its words at fixed offsets; RampAndInform moves the
 * meter's record in mMeters and informs subscribers. Input and mix blocks also raise
 * mHighestCandidate, which ProcessHighestMeter consumes after each mix block. Attack, decay and
 * peak hold are reached through pointers that must be set before the first block arrives. One
 * outgoing message, mOut, is shared by the send methods, so each fills in length, data and header
 * before sending.
 */
#include "cMeteringRepeaterBase.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <cstring>
#include <string>

namespace {
constexpr int POST_FADE_FLOOR = -24576; // -96 dB: below it a post-fader meter shows off
// Listed in the word order of the mix message. The last step goes from 5128 to 5256, passing over
// 5192, for which that message carries no word.
constexpr int ZONE_BALLISTIC_BASES[8] = {4744, 4808, 4872, 4936, 5000, 5064, 5128, 5256};
// The meters whose incoming values the highest meter looks at (zone values
// 0-6 are checked where they are read).
constexpr UWORD METER_TYPE_BASES[20] = {0,    4104, 4168, 4232, 4296, 4424, 4488, 4552, 4616, 4744,
                                        4808, 5000, 4936, 5000, 5064, 5192, 5320, 5320, 5128, 5448};

// The lower limit is -32767, not -32768, so a clamped level ends at METER_OFF and not below it.
SWORD Clamp(int v)
{
    return SWORD(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}
} // namespace

// Adds the channel to the first parameter of the type's block: type 7, channel 3 gives 4552 + 3 =
// 4555. The channel is not range-checked, so 64 would already name the next block. Types 11 and 13
// share a block, as do 16 and 17.
UWORD GetMeteringParameter(int type, UBYTE channel)
{
    if (type < METER_INPUT_POST_MIC_PRE || type > METER_SIGNAL_GENERATOR) {
        TRACE_ERR("Unknown MeteringPoint = %d", type);
        return 0;
    }
    return UWORD(METER_TYPE_BASES[type] + channel);
}

cMeteringRepeaterBase::cMeteringRepeaterBase(const char* name, bool ownsSettings, const char* prefix,
                                             UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, false, false)
    , mMeters(new sMeteringData[NUMBER_OF_PARAMETERS])
    , mOut(COMBINED_LENGTH)
    , mAnalyser1Message(COMBINED_LENGTH)
    , mAnalyser2Message(COMBINED_LENGTH)
{
    // Until a total gain arrives, an input's post-fader meter therefore reads off.
    for (SWORD& g : mInputTotalGains)
        g = METER_OFF;
    // The analyser messages keep this length and header; RepeatAnalyser later refreshes just their
    // data and mSource.
    cTBNetMessage* combined[2] = {&mAnalyser1Message, &mAnalyser2Message};
    const UWORD methods[2] = {ANALYSER_1_COMBINED, ANALYSER_2_COMBINED};
    for (int n = 0; n < 2; ++n) {
        combined[n]->SetLength(COMBINED_LENGTH);
        memset(combined[n]->GetDataBuffer(), 0, COMBINED_LENGTH);
        combined[n]->mConnectionId = INVALID_CONNECTION;
        combined[n]->mDestination = INVALID_HANDLE;
        combined[n]->mMethod = methods[n];
    }
    // Without owned settings the three pointers are still null here, so nothing in this
    // constructor may read through them.
    if (ownsSettings) {
        mOwnedSettings.reset(new sOwnedSettings);
        mAttack = &mOwnedSettings->mAttack;
        mDecay = &mOwnedSettings->mDecay;
        mPeakHold = &mOwnedSettings->mPeakHold;
        MeterDisplayPeakReset();
    }
    CreateTotalGainAssignments(prefix ? prefix : "");
}

cMeteringRepeaterBase::~cMeteringRepeaterBase()
{
    Unregister();
}

// Input 5, for example, links mixer parameter 0x70C5 to 5636 here. A null prefix has already
// become an empty string, giving plain "Mixer". Without a system builder no links are made.
void cMeteringRepeaterBase::CreateTotalGainAssignments(const char* prefix)
{
    if (!gSystemBuilder)
        return;
    const std::string mixer = std::string(prefix) + "Mixer";
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        sParameterLinkingCommand command;
        command.SetSourcePath(mixer.c_str());
        command.SetDestinationPath(GetName());
        command.mSourceParameter = UWORD(0x70C0 + i);
        command.mDestinationParameter = UWORD(INPUT_TOTAL_GAIN + i);
        command.mSync = true;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cMeteringRepeaterBase::CreateAssignments(const char* sourcePath, bool remove, bool datagram)
{
    if (!gSystemBuilder)
        return;
    // Each source number is one above the number used here, so EntrypointMessage must compare with
    // the right-hand column.
    const UWORD links[5][2] = {{0x1001, PARAMETER_INPUT_1},
                               {0x1002, PARAMETER_INPUT_2},
                               {0x1003, PARAMETER_MIX},
                               {0x1007, PARAMETER_MONITOR},
                               {0x1008, PARAMETER_AEC}};
    for (const auto& link : links) {
        sParameterLinkingCommand command;
        command.SetSourcePath(sourcePath);
        command.SetDestinationPath(GetName());
        command.mSourceParameter = link[0];
        command.mDestinationParameter = link[1];
        command.mDataGram = datagram;
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

// The lower limit is the first outgoing meter, so the incoming block numbers from 0x1000 give
// null. Gain-reduction parameters do return a record, but InformRaw doesn't update it. The pointer
// stays valid as long as the repeater exists.
const cMeteringRepeaterBase::sMeteringData* cMeteringRepeaterBase::GetMeter(UWORD parameter) const
{
    if (parameter < INPUT_POST_PRE || parameter >= PARAMETER_BASE + NUMBER_OF_PARAMETERS)
        return nullptr;
    return &mMeters[parameter - PARAMETER_BASE];
}

// Writes through the setting pointers, so a derived class's storage changes too. Subscribers are
// not told here; the caller follows with InformOtherObjectsOfMeteringBallistics.
void cMeteringRepeaterBase::LoadDefaults()
{
    *mAttack = DEFAULT_ATTACK;
    *mDecay = DEFAULT_DECAY;
    *mPeakHold = DEFAULT_PEAK_HOLD;
    MeterDisplayPeakReset();
}

// Clears stored peaks but leaves levels and countdowns alone and sends nothing. The next value
// above METER_OFF becomes the new peak and starts a fresh hold.
void cMeteringRepeaterBase::MeterDisplayPeakReset()
{
    const UWORD ranges[4][2] = {{4104, 4551}, {4680, 5127}, {5256, 5319}, {5448, 5471}};
    for (const auto& range : ranges)
        for (UWORD p = range[0]; p <= range[1]; ++p)
            Record(p)->mPeak = METER_OFF;
}

// Moves the level one step towards v per call, so meter speed depends on how often blocks arrive.
// With attack 10240 (40 dB), a level of -32767 heading for -2560 goes to -22527, then -12287, then
// lands on -2560 because the next step would overshoot.
void cMeteringRepeaterBase::RampMeter(sMeteringData& record, SWORD v) const
{
    const int attack = *mAttack;
    const int decay = *mDecay;
    const int level = record.mLevel;
    if (level < v) {
        // An attack of 0x7FFF means jump straight to the value. The sum is taken as int, so the
        // comparison can't wrap.
        if (attack == 0x7FFF || v < level + attack)
            record.mLevel = v;
        else
            record.mLevel = SWORD(level + attack);
    } else {
        // Decay is a negative step, -384 being 1.5 dB per update; -0x7FFF drops at once. The floor
        // is v itself, so the level doesn't fall past the incoming value.
        if (decay == -0x7FFF || level + decay < v)
            record.mLevel = v;
        else
            record.mLevel = Clamp(level + decay);
    }
    // The peak follows the incoming value, not the ramped level, so it can stand above the level
    // during a slow attack. With a hold of 25, the 25th update that doesn't exceed the peak
    // replaces it with that update's value and restarts the hold. A hold of 0 leaves the countdown
    // at 0, so the peak stays until exceeded or reset.
    if (record.mPeak < v) {
        record.mPeak = v;
        record.mHoldCountdown = *mPeakHold;
    } else if (record.mHoldCountdown != 0) {
        if (--record.mHoldCountdown == 0) {
            record.mPeak = v;
            record.mHoldCountdown = *mPeakHold;
        }
    }
}

void cMeteringRepeaterBase::SendOut(UWORD parameter)
{
    // GetStatus and UpdateNewObject address mOut to a single object, so the connection and
    // destination must be set back before informing subscribers.
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mDestination = INVALID_HANDLE;
    mOut.mSource = mHandle;
    mOut.mMethod = parameter;
    InformOtherObjects(mOut);
}

void cMeteringRepeaterBase::InformBallistic(UWORD parameter)
{
    if (!Subscribed(parameter))
        return;
    const sMeteringData& r = *Record(parameter);
    mOut.SetLength(4);
    mOut.SetDataBufferSWORD(r.mLevel, 0);
    mOut.SetDataBufferSWORD(r.mPeak, 2);
    SendOut(parameter);
}

void cMeteringRepeaterBase::RampAndInform(UWORD parameter, SWORD v)
{
    // Ramping comes before the subscription check, so a meter nobody watches stays current and a
    // new subscriber doesn't see it climb from off.
    RampMeter(*Record(parameter), v);
    InformBallistic(parameter);
}

// Sends the value as it came, without attack, decay or peak, and leaves the meter's record
// untouched.
void cMeteringRepeaterBase::InformRaw(UWORD parameter, SWORD v)
{
    if (!Subscribed(parameter))
        return;
    mOut.SetLength(3);
    mOut.SetDataBufferSWORD(v, 0);
    mOut.SetDataBufferUBYTE(0, 2);
    SendOut(parameter);
}

void cMeteringRepeaterBase::InformUWORD(UWORD parameter, UWORD value)
{
    if (!Subscribed(parameter))
        return;
    mOut.SetLength(2);
    mOut.SetDataBufferUWORD(value, 0);
    SendOut(parameter);
}

void cMeteringRepeaterBase::InformUBYTE(UWORD parameter, UBYTE value)
{
    if (!Subscribed(parameter))
        return;
    mOut.SetLength(1);
    mOut.SetDataBufferUBYTE(value, 0);
    SendOut(parameter);
}

void cMeteringRepeaterBase::InformOtherObjectsOfMeteringBallistics()
{
    InformUWORD(ATTACK, GainToUWORD(*mAttack));
    InformUWORD(DECAY, GainToUWORD(*mDecay));
    InformUWORD(PEAK_HOLD, *mPeakHold);
}

// Adds the last received total gain to the pre-fader value, both in 1/256 dB: -2560 with gain
// -1536 gives -4096, while -5120 with gain -20480 gives -25600, below the floor, and reads off.
void cMeteringRepeaterBase::CalculateAndSendPostFadeInputMeter(int input, SWORD value)
{
    const int gain = mInputTotalGains[input];
    int result;
    // Off is a marker, not a level to add to: with a gain of 8192, -32767 would become -24575 and
    // pass the floor as a real signal.
    if (value == METER_OFF)
        result = METER_OFF;
    else if (gain == METER_OFF)
        result = gain;
    else
        result = gain + value;
    if (result < POST_FADE_FLOOR)
        result = METER_OFF;
    RampAndInform(UWORD(INPUT_POST_FADER + input), Clamp(result));
}

void cMeteringRepeaterBase::RepeatMeteringInputMetering1(const cTBNetMessage& message)
{
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        // Ten bytes per input: five words in the order of bases. INPUT_1_NEEDED, 64 * 10 = 640,
        // must follow any change of this layout.
        const int at = 10 * i;
        const UWORD bases[5] = {INPUT_POST_PRE, INPUT_POST_PEQ, INPUT_POST_COMP, INPUT_POST_DELAY, INPUT_PRE_FADER};
        for (int p = 0; p < 5; ++p) {
            const SWORD v = message.GetDataBufferSWORD(at + 2 * p);
            if (p != 2)
                RaiseHighest(v);
            RampAndInform(UWORD(bases[p] + i), v);
        }
        // The fifth word is the pre-fader level, used a second time here because the post-fader
        // level is derived, not received.
        CalculateAndSendPostFadeInputMeter(i, message.GetDataBufferSWORD(at + 8));
    }
}

void cMeteringRepeaterBase::RepeatMeteringInputMetering2(const cTBNetMessage& message)
{
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        // Eight bytes per input: two levels, then gate and compressor gain reduction. The
        // reductions aren't levels, so they go out raw and don't raise the highest meter.
        const int at = 8 * i;
        const SWORD first = message.GetDataBufferSWORD(at);
        const SWORD second = message.GetDataBufferSWORD(at + 2);
        RaiseHighest(first);
        RaiseHighest(second);
        RampAndInform(UWORD(INPUT_METER_1 + i), first);
        RampAndInform(UWORD(INPUT_METER_2 + i), second);
        InformRaw(UWORD(INPUT_GATE_GR + i), message.GetDataBufferSWORD(at + 4));
        InformRaw(UWORD(INPUT_COMP_GR + i), message.GetDataBufferSWORD(at + 6));
    }
}

void cMeteringRepeaterBase::RepeatMeteringMixMetering(const cTBNetMessage& message)
{
    for (int i = 0; i < NUMBER_OF_ZONES; ++i) {
        // Twenty bytes per zone: eight levels, then two gain reductions. Zone 2's fourth word is
        // at 40 + 6 = 46 and feeds parameter 4936 + 2 = 4938.
        const int at = 20 * i;
        for (int p = 0; p < 8; ++p) {
            const SWORD v = message.GetDataBufferSWORD(at + 2 * p);
            if (p < 7)
                RaiseHighest(v);
            RampAndInform(UWORD(ZONE_BALLISTIC_BASES[p] + i), v);
        }
        InformRaw(UWORD(ZONE_COMP_GR + i), message.GetDataBufferSWORD(at + 16));
        InformRaw(UWORD(ZONE_LIMITER_GR + i), message.GetDataBufferSWORD(at + 18));
    }
}

// The candidate gathers the loudest value of the input and mix blocks since the last call; setting
// it to off starts the next round.
void cMeteringRepeaterBase::ProcessHighestMeter()
{
    RampAndInform(HIGHEST_METER, mHighestCandidate);
    mHighestCandidate = METER_OFF;
}

void cMeteringRepeaterBase::RepeatMonitorProcUtilityMeters(const cTBNetMessage& message)
{
    // The message interleaves three words per k, while the parameters run in blocks of eight per
    // n: k = 2, n = 1 is read at byte 14 and feeds 5458.
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 3; ++n)
            RampAndInform(UWORD(UTILITY_FIRST + 8 * n + k), message.GetDataBufferSWORD(6 * k + 2 * n));
}

// Reads two sets of 31 words, skipping the word after each, so one call advances offset by 128
// bytes. The caller's next call continues from there.
void cMeteringRepeaterBase::RepeatAnalyser(const cTBNetMessage& message, int& offset, UWORD firstSet,
                                           UWORD secondSet, cTBNetMessage& combined,
                                           UWORD combinedParameter, UWORD peakBandParameter)
{
    for (int b = 0; b < ANALYSER_BANDS; ++b, offset += 2)
        RampAndInform(UWORD(firstSet + b), message.GetDataBufferSWORD(offset));
    offset += 2;
    for (int b = 0; b < ANALYSER_BANDS; ++b, offset += 2)
        RampAndInform(UWORD(secondSet + b), message.GetDataBufferSWORD(offset));
    offset += 2;

    // The louder side of each band; the peak band is the first of the
    // loudest, band 0 when every band is off.
    int peakBand = 0;
    SWORD peakLevel = METER_OFF;
    for (int b = 0; b < ANALYSER_BANDS; ++b) {
        // Takes the ramped levels, so the combined curve moves with the same ballistics as the
        // single bands; both loops above must have run first.
        const SWORD left = Record(UWORD(firstSet + b))->mLevel;
        const SWORD right = Record(UWORD(secondSet + b))->mLevel;
        const SWORD louder = left > right ? left : right;
        combined.SetDataBufferSWORD(louder, 2 * b);
        if (louder > peakLevel) {
            peakLevel = louder;
            peakBand = b;
        }
    }
    // The band number follows the 31 words at byte 62, the last of COMBINED_LENGTH's 63 bytes.
    combined.SetDataBufferUBYTE(UBYTE(peakBand), 2 * ANALYSER_BANDS);
    InformUBYTE(peakBandParameter, UBYTE(peakBand));
    if (Subscribed(combinedParameter)) {
        combined.mSource = mHandle;
        InformOtherObjects(combined);
    }
}

void cMeteringRepeaterBase::RepeatMonitorProcRTAMeters(const cTBNetMessage& message)
{
    // The 24 utility words take the first 48 bytes. The two analysers then cover 48-175 and
    // 176-303, which gives the 304 bytes of MONITOR_NEEDED.
    int offset = 48;
    RepeatAnalyser(message, offset, ANALYSER_1_LEFT, ANALYSER_1_RIGHT, mAnalyser1Message, ANALYSER_1_COMBINED,
                   ANALYSER_1_PEAK_BAND);
    RepeatAnalyser(message, offset, ANALYSER_2_FIRST, ANALYSER_2_SECOND, mAnalyser2Message, ANALYSER_2_COMBINED,
                   ANALYSER_2_PEAK_BAND);
}

void cMeteringRepeaterBase::RepeatMeteringAECMetering(const cTBNetMessage& message)
{
    for (int j = 0; j < 64; ++j)
        RampAndInform(UWORD(AEC_FIRST + j), message.GetDataBufferSWORD(2 * j));
}

// Replies to the requester alone, in the layout SetStatus accepts: a version byte, then words at
// 1, 3 and 5.
void cMeteringRepeaterBase::GetStatus(const cTBNetMessage& request)
{
    mOut.SetLength(STATUS_LENGTH);
    mOut.SetDataBufferUBYTE(1, 0);
    mOut.SetDataBufferUWORD(GainToUWORD(*mAttack), 1);
    mOut.SetDataBufferUWORD(GainToUWORD(*mDecay), 3);
    mOut.SetDataBufferUWORD(*mPeakHold, 5);
    mOut.mConnectionId = request.mConnectionId;
    mOut.mDestination = request.mSource;
    mOut.mSource = mHandle;
    mOut.mMethod = M_REPLY_OK;
    SyscallSendMessage(mOut);
}

void cMeteringRepeaterBase::SetStatus(const cTBNetMessage& message)
{
    // Length and version are both checked before anything is written, so a rejected blob leaves
    // the settings as they were.
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Metering repeater status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Surface Metering Repeater - Mismatch version numbers");
        return;
    }
    *mAttack = UWORDToGain(message.GetDataBufferUWORD(1));
    *mDecay = UWORDToGain(message.GetDataBufferUWORD(3));
    *mPeakHold = message.GetDataBufferUWORD(5);
    // Drops peaks held under the old settings, so the new hold time applies from the next louder
    // value.
    MeterDisplayPeakReset();
    InformOtherObjectsOfMeteringBallistics();
}

void cMeteringRepeaterBase::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    struct sMeterMessage {
        UWORD mParameter;
        int mNeeded;
    };
    static const sMeterMessage METER_MESSAGES[5] = {{PARAMETER_INPUT_1, INPUT_1_NEEDED},
                                                    {PARAMETER_INPUT_2, INPUT_2_NEEDED},
                                                    {PARAMETER_MIX, MIX_NEEDED},
                                                    {PARAMETER_MONITOR, MONITOR_NEEDED},
                                                    {PARAMETER_AEC, AEC_NEEDED}};
    for (const sMeterMessage& m : METER_MESSAGES) {
        if (method != m.mParameter)
            continue;
        // The Repeat methods read fixed offsets without checks of their own, so a short block must
        // stop here.
        if (!message.HasBytes(0, m.mNeeded)) {
            TRACE_ERR("Meter message 0x%X of %d bytes ignored, %d needed", unsigned(method),
                      int(message.GetLength()), m.mNeeded);
            return;
        }
        // Behind on messages: skip the ballistics, the displays hold.
        const bool overloaded = SyscallGetNumberOfMessagesInBuffer() > OVERLOAD_MESSAGES;
        if (!overloaded) {
            switch (method) {
            case PARAMETER_INPUT_1: RepeatMeteringInputMetering1(message); break;
            case PARAMETER_INPUT_2: RepeatMeteringInputMetering2(message); break;
            case PARAMETER_MIX: RepeatMeteringMixMetering(message); break;
            case PARAMETER_MONITOR:
                RepeatMonitorProcUtilityMeters(message);
                RepeatMonitorProcRTAMeters(message);
                break;
            default: RepeatMeteringAECMetering(message); break;
            }
        }
        // The raw block is passed on even when the ballistics were skipped.
        if (Subscribed(method))
            InformOtherObjects(message);
        // A mix block closes a metering round. The highest meter must come after
        // RepeatMeteringMixMetering, or this block's zones would count towards the next round.
        if (method == PARAMETER_MIX) {
            if (Subscribed(SILENCE)) {
                mOut.SetLength(4);
                mOut.SetDataBufferSWORD(METER_OFF, 0);
                mOut.SetDataBufferSWORD(METER_OFF, 2);
                SendOut(SILENCE);
            }
            InformUBYTE(SILENCE_FLAG, 0);
            ProcessHighestMeter();
        }
        return;
    }

    if (method >= INPUT_TOTAL_GAIN && method < INPUT_TOTAL_GAIN + NUMBER_OF_INPUTS) {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("Input total gain 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
            return;
        }
        // Only stored: the gain takes effect with the next input block, when the post-fader meters
        // are calculated.
        mInputTotalGains[method - INPUT_TOTAL_GAIN] = UWORDToGain(message.GetDataBufferUWORD(0));
        return;
    }

    switch (method) {
    case ATTACK:
    case DECAY:
    case PEAK_HOLD:
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("Metering ballistics 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
            return;
        }
        if (method == ATTACK)
            *mAttack = UWORDToGain(message.GetDataBufferUWORD(0));
        else if (method == DECAY)
            *mDecay = UWORDToGain(message.GetDataBufferUWORD(0));
        else
            *mPeakHold = message.GetDataBufferUWORD(0);
        // The incoming message already carries the parameter number and value subscribers expect,
        // so it is forwarded as it is.
        InformOtherObjects(message);
        if (method == PEAK_HOLD)
            MeterDisplayPeakReset();
        break;
    case PEAK_RESET:
        MeterDisplayPeakReset();
        InformOtherObjects(message);
        break;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        InformOtherObjectsOfMeteringBallistics();
        break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Gives a new subscriber the current setting at once, addressed to it alone and under its own
// parameter number. Other parameters, meters included, go to the base class.
void cMeteringRepeaterBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                            UWORD sourceMethod)
{
    UWORD value;
    switch (sourceMethod) {
    case ATTACK: value = GainToUWORD(*mAttack); break;
    case DECAY: value = GainToUWORD(*mDecay); break;
    case PEAK_HOLD: value = *mPeakHold; break;
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
    mOut.SetLength(2);
    mOut.SetDataBufferUWORD(value, 0);
    mOut.mConnectionId = connectionId;
    mOut.mDestination = handle;
    mOut.mSource = mHandle;
    mOut.mMethod = destinationMethod;
    SyscallSendMessage(mOut);
}
