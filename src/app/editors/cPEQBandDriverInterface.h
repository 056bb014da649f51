#pragma once
// One eight-band parametric EQ of the unit (input, zone, zone second PEQ, or
// the second PEQ of a crossover way) as a band-value source for the graphs:
// a hub on the PEQ's intermediate hands out typed drivers per band, and a
// seek finds the PEQ object itself so that reset() can load its defaults.
//
// Threads: FoundObject runs on the syscall thread (under the dispatch lock)
// and stores the PEQ's connection id and handle; reset() reads them under
// the dispatch lock. Everything else is GUI thread; the destructor, run
// from a deferred delete, unregisters under the dispatch lock.

#include "cPEQDriverInterface.h"
#include "cSeekObject.h"

#include <QByteArray>
#include <QList>
#include <QVector>

class cParamHub;
class cParamHubBoolDriver;
class cPEQBandDrivers;
class cSystemManager;

class cPEQBandDriverInterface : public cPEQDriverInterface, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> bands READ Bands CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ BypassDriver CONSTANT)
public:
    enum ePEQLocation { PEQ_LOCATION_INPUT = 0, PEQ_LOCATION_ZONE = 1, PEQ_LOCATION_ZONE_SECOND = 2 };
    static constexpr int NUMBER_OF_BANDS = 8;
    static constexpr UWORD NUMBER_OF_HUB_PARAMS = 62;
    static constexpr UWORD FULL_BYPASS_PARAM = 4099;
    // 20 Hz and 20 kHz as frequency words.
    static constexpr UWORD FREQ_WORD_MIN = 10699;
    static constexpr UWORD FREQ_WORD_MAX = 56622;

    cPEQBandDriverInterface(QObject* parent, cSystemManager& manager, const char* seekName,
                            ePEQLocation location, int channel, int way);
    ~cPEQBandDriverInterface() override;

    // Points the hub at the PEQ's intermediate and looks the PEQ object up.
    void CreateAssignments();
    // Unlinks the hub from the intermediate (the editor is no longer shown);
    // CreateAssignments links it again, with sync.
    void RemoveAssignments();
    // Asks the unit's PEQ object to load its defaults; nothing is sent
    // before the object has been found.
    Q_INVOKABLE void reset();
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void CopyFrom(const cPEQBandDriverInterface* other);

    GAIN GetGain(uint BandIndex) const override;
    UWORD GetFreq(uint BandIndex) const override;
    UWORD GetQualityFactor(uint BandIndex) const override;
    UWORD GetFreqMin(uint BandIndex) const override;
    UWORD GetFreqMax(uint BandIndex) const override;
    UBYTE GetType(uint BandIndex) const override;
    bool IsBypassed(uint BandIndex) const override;
    bool IsFullyBypassed() const override;
    // True once every value a graph draws (each band's gain, frequency,
    // width, type and bypass, and the whole EQ's bypass) has come from the
    // PEQ's intermediate since the hub was first pointed at it; pointed at
    // another intermediate, the values are awaited again. Before, the hub's
    // drivers hold their defaults, which no PEQ of the unit has.
    bool HasValues() const override { return mAwaited == 0; }

    QList<QObject*> Bands() const { return mBands; }
    cParamHubBoolDriver* BypassDriver() const { return mBypassDriver; }
    cParamHub* Hub() const { return mHub; }
    cPEQBandDrivers* BandDrivers(uint BandIndex) const;
    // The names the last CreateAssignments used.
    QByteArray IntermediateName() const;
    QByteArray PEQObjectName() const;
    // The PEQ object's handle as last found (0xFFFF before and after a
    // failed look-up); takes the dispatch lock.
    UWORD PEQHandle() const;

public slots:
    void SetBandGain(uint BandIndex, GAIN Gain) override;
    void SetBandFreq(uint BandIndex, UWORD Freq) override;
    void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor) override;
    void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax) override;
    void SetBandType(uint BandIndex, UBYTE Type) override;
    void SetBandBypassed(uint BandIndex, bool Bypass) override;
    void SetFullyBypassed(bool Bypass) override;

private:
    // The band's drivers, or null (traced) for an index beyond the bands.
    cPEQBandDrivers* Band(uint BandIndex, const char* operation) const;
    // Every value a graph draws awaited again.
    void AwaitValues();
    // A value of hub index HubIndex came from the target; GUI thread, after
    // the hub has handed it to its driver.
    void ValueArrivedSlot(int HubIndex);

    cSystemManager& mManager;
    ePEQLocation mLocation;
    int mChannel;
    int mWay;
    cParamHub* mHub;
    QList<QObject*> mBands;
    cParamHubBoolDriver* mBypassDriver;
    // Written on the syscall thread, read by reset() under the dispatch lock.
    UWORD mPEQConnectionId = 0xFFFF;
    UWORD mPEQHandle = 0xFFFF;
    char mIntermediateName[PATH_SIZE] = {};
    char mPEQName[PATH_SIZE] = {};
    // Per hub index: a value a graph draws that has not come yet; and how
    // many. GUI thread.
    QVector<bool> mAwaiting;
    int mAwaited = 0;
    // The intermediate whose values the drivers hold (or await).
    QByteArray mValuesFrom;
};
