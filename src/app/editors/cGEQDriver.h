#pragma once
// The graph's source of one graphic EQ on the network: a net object of the
// driver's own name receives the bypass (4096, one byte), one band's words
// (4097: band byte, then b0, b1, b2, -a1, -a2 as SLONG at offsets 1, 5, 9,
// 13, 17) and the graph invalidate (4098, any payload) from the EQ's
// intermediate, and the driver keeps them for the graph.
//
// Threads: the net object and so the Write slots run on the syscall thread;
// the graph reads IsBypassed and GetBandData on the GUI thread. The band
// cache and the bypass state are guarded by the driver's mutex; the change
// signals carry the new values and reach the graph queued. The net object
// is made and destroyed under the dispatch lock.

#include "cAudioDriver.h"
#include "cGEQDriverInterface.h"
#include "cNetObject.h"

#include <mutex>
#include <vector>

class cGEQDriver;

class cGEQNetObject : public cNetObject
{
public:
    static constexpr UWORD BYPASS_PARAM = 0x1000;
    static constexpr UWORD BAND_PARAM = 0x1001;
    static constexpr UWORD REDRAW_PARAM = 0x1002;
    static constexpr int BAND_PAYLOAD = 21;

    cGEQNetObject(const char* name, cGEQDriver& driver, int numberOfBands);
    ~cGEQNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    // Queues the three one-way links target p0 -> 0x1000, p1 -> 0x1001,
    // p2 -> 0x1002, each answered at once with the target's values.
    void Link(const char* targetPath, UWORD p0, UWORD p1, UWORD p2, UBYTE remove, bool dropFailedLinks);

private:
    cGEQDriver& mDriver;
    int mNumberOfBands;
};

class cGEQDriver : public cGEQDriverInterface, public cAudioDriver
{
    Q_OBJECT
public:
    cGEQDriver(const char* name, int numberOfBands, QObject* parent = nullptr);
    ~cGEQDriver() override;

    void Link(const char* targetPath, UWORD p0, UWORD p1, UWORD p2, UBYTE remove);
    void DestroyDriver();

    bool IsBypassed() const override;
    sGEQBandData GetBandData(int band) const override;
    int NumberOfBands() const { return int(mBands.size()); }
    // The net object's name, empty once destroyed.
    QByteArray NetObjectName() const;

public slots:
    void WriteBypassed(bool Bypassed) override;
    void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) override;
    void RequestRedraw() override;

private:
    mutable std::mutex mMutex;
    std::vector<sGEQBandData> mBands;
    bool mBypassed = false;
};
