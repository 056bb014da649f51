#pragma once
// The drivers an input strip's pad, 48 V and gain controls bind to. Each
// reads the channel's own mic-preamp hub driver; a write goes to that
// driver and, while the channel is the left of a stereo pair, to the
// partner channel's driver too, so one control drives both preamps.
//
// Threads: GUI thread only.

#include "routing/cAdaptingCCDriver.h"

#include <QObject>

class cInputChannelSource;

// A switch driver whose value lives in its owner: reading calls ReadValue,
// writing calls WriteValue and then emits valueChanged, whether the value
// changed or not.
class cAdaptingBoolDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit cAdaptingBoolDriver(QObject* parent);

    bool value() const { return ReadValue(); }
    void setValue(bool value);

signals:
    void valueChanged();

protected:
    virtual bool ReadValue() const = 0;
    virtual void WriteValue(bool value) = 0;
};

// Pad (preamp parameter 4100).
class cMicPrePadAdaptingDriver : public cAdaptingBoolDriver
{
    Q_OBJECT
public:
    explicit cMicPrePadAdaptingDriver(cInputChannelSource& source);

protected:
    bool ReadValue() const override;
    void WriteValue(bool value) override;

private:
    cInputChannelSource& mSource;
};

// 48 V phantom power (preamp parameter 4099).
class cMicPre48VAdaptingDriver : public cAdaptingBoolDriver
{
    Q_OBJECT
public:
    explicit cMicPre48VAdaptingDriver(cInputChannelSource& source);

protected:
    bool ReadValue() const override;
    void WriteValue(bool value) override;

private:
    cInputChannelSource& mSource;
};

// Gain (preamp parameter 4097), raw GAIN values 0x8500-0xBC00 (+5 to
// +60 dB).
class cMicPreGainAdaptingDriver : public cAdaptingCCDriver
{
    Q_OBJECT
public:
    static constexpr int GAIN_MIN = 0x8500;
    static constexpr int GAIN_MAX = 0xBC00;

    explicit cMicPreGainAdaptingDriver(cInputChannelSource& source);

protected:
    int ReadNetworkValue() const override;
    void WriteNetworkValue(int value) override;

private:
    cInputChannelSource& mSource;
};
