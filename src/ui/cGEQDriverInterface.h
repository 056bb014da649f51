#pragma once
// The source a graphic-EQ graph reads: the unit's designed words of each
// band section and the EQ's bypass, with change signals and a redraw
// request (the unit's graph invalidate). The words are the unit's band
// record b0, b1, b2, -a1, -a2, each a signed 4.28 fixed-point word.
//
// Threads: the Write slots are called where the data arrives (the syscall
// thread for the network driver) and the getters on the GUI thread, so an
// implementation keeps its state safe across the two; the signals reach
// GUI receivers queued.

#include "TBNetTypes.h"

#include <QObject>

struct sGEQBandData {
    SLONG A0 = 0;
    SLONG A1 = 0;
    SLONG A2 = 0;
    SLONG B1 = 0;
    SLONG B2 = 0;

    bool operator==(const sGEQBandData& other) const
    {
        return A0 == other.A0 && A1 == other.A1 && A2 == other.A2 && B1 == other.B1 && B2 == other.B2;
    }
    bool operator!=(const sGEQBandData& other) const { return !(*this == other); }
};

class cGEQDriverInterface : public QObject
{
    Q_OBJECT
public:
    explicit cGEQDriverInterface(QObject* parent = nullptr);
    ~cGEQDriverInterface() override = default;

    virtual bool IsBypassed() const = 0;
    // A band beyond the driver's bands answers zero words.
    virtual sGEQBandData GetBandData(int band) const = 0;

public slots:
    virtual void WriteBypassed(bool Bypassed) = 0;
    virtual void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) = 0;
    virtual void RequestRedraw() = 0;

signals:
    void BandDataChanged(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2);
    void BypassedChanged(bool Bypassed);
    void RedrawRequested();
};
