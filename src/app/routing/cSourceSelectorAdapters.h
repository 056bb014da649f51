#pragma once
// The continuous drivers of the source selector: a source's on-level and
// the selector's two fade times. Each reads its owner's value, writes
// through the owner and relays the owner's change signal.
//
// Threads: GUI thread only.

#include "routing/cAdaptingCCDriver.h"

class cSourceSelectorBackend;
class cSourceSelectorSourceBackend;

// On-level, GAIN 0x6C00-0x8A00 (-20 dB to +10 dB). A write equal to the
// source's level sends nothing.
class cSourceSelectorOnLevelAdapter : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    static constexpr int LEVEL_MIN = 0x6C00;
    static constexpr int LEVEL_MAX = 0x8A00;

    explicit cSourceSelectorOnLevelAdapter(cSourceSelectorSourceBackend& source);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cSourceSelectorSourceBackend& mSource;
};

// On-fade time, 0-500 steps of 20 ms; every write is sent.
class cSourceSelectorOnFadeTimeAdapter : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSourceSelectorOnFadeTimeAdapter(cSourceSelectorBackend& selector);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cSourceSelectorBackend& mSelector;
};

// Off-fade time, 0-500 steps of 20 ms; every write is sent.
class cSourceSelectorOffFadeTimeAdapter : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    explicit cSourceSelectorOffFadeTimeAdapter(cSourceSelectorBackend& selector);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cSourceSelectorBackend& mSelector;
};
