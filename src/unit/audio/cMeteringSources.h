#pragma once
// "Metering Sources": packs the meter table of the metering driver into the
// five raw meter messages and informs them on every registry tick while
// enabled. Levels go out in 1/256 dB, big-endian SWORDs.
//
// 0x1001 (768 bytes)  input i at 10i: post-pre, post-PEQ, post-comp,
//                     post-delay, pre-fader; bytes 640-767 zero
// 0x1002 (512 bytes)  input i at 8i: two input meters, gate and compressor
//                     gain reduction
// 0x1003 (1280 bytes) zone i at 20i: eight levels, compressor and limiter
//                     gain reduction
// 0x1007 (304 bytes)  utility records, then the analyser bands
// 0x1008 (128 bytes)  echo-canceller channels, only when the controller
//                     gives data
//
// Runs on the syscall thread; the table is read while the USB exchange loop
// writes it, so a message may mix two read cycles.

#include "cNetObject.h"

class cMeteringDriver;

class cMeteringSources : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 9;
    static constexpr UWORD PARAMETER_ENABLE = 0x1000;
    static constexpr UWORD PARAMETER_INPUT_1 = 0x1001;
    static constexpr UWORD PARAMETER_INPUT_2 = 0x1002;
    static constexpr UWORD PARAMETER_MIX = 0x1003;
    static constexpr UWORD PARAMETER_MONITOR = 0x1007;
    static constexpr UWORD PARAMETER_AEC = 0x1008;
    static constexpr UWORD INPUT_1_LENGTH = 768;
    static constexpr UWORD INPUT_2_LENGTH = 512;
    static constexpr UWORD MIX_LENGTH = 1280;
    static constexpr UWORD MONITOR_LENGTH = 304;
    static constexpr UWORD AEC_LENGTH = 128;

    cMeteringSources(const char* name, cMeteringDriver& driver);
    ~cMeteringSources() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    bool GetEnabled() const { return mEnabled; }
    // Fills message with the given parameter's payload as it would be sent.
    void BuildMessage(UWORD parameter, cTBNetMessage& message) const;

private:
    // Informs one message; nothing is built when nobody subscribes to it.
    void Send(UWORD parameter);

    cMeteringDriver& mDriver;
    bool mEnabled = true;
    cTBNetMessage mMessage;
};
