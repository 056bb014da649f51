#pragma once
// The meter ballistics page's backend: attack, release and peak hold of the
// application's "SM Meter Repeater" through the hub "SM MeterBallistics
// Hub" (the repeater's settings are linked both ways with the unit's
// repeater, so a change here reaches and is stored on the unit), the peak
// reset and the defaults as commands to the found repeater, and one input or
// zone channel whose meter the page shows as an example.
//
// Threads: FoundObject runs on the syscall thread and only stores the
// repeater's address (atomics); everything else runs on the GUI thread and
// sends under the dispatch lock.

#include "audio/nMeters.h"
#include "cParamHubDrivers.h"
#include "cSeekObject.h"

#include <QObject>
#include <QPointer>

#include <atomic>

class cAudioBackendServices;
class cGridSelectionTabsBackend;
class cParamHub;


class cMeteringBallisticsBackend : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* decayDriver READ decayDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* peakHoldDriver READ peakHoldDriver CONSTANT)
    Q_PROPERTY(QObject* exampleChannelBackend READ exampleChannelBackend NOTIFY exampleChannelBackendChanged)
public:
    static constexpr const char* REPEATER_NAME = nMeters::REPEATER_NAME;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 1663;
    static constexpr UWORD ATTACK = 5627;
    static constexpr UWORD DECAY = 5628;
    static constexpr UWORD PEAK_HOLD = 5629;
    static constexpr UWORD PEAK_RESET = 5630;
    // GAIN words of +0.668 dB to +40 dB per update.
    static constexpr UWORD ATTACK_MIN = 32939;
    static constexpr UWORD ATTACK_MAX = 43008;
    // -4 dB to -0.098 dB per update.
    static constexpr UWORD DECAY_MIN = 31744;
    static constexpr UWORD DECAY_MAX = 32743;
    // Updates of 20 ms; the top travels as 0 (hold until reset).
    static constexpr UWORD PEAK_HOLD_MIN = 1;
    static constexpr UWORD PEAK_HOLD_MAX = 500;
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_ZONES = 64;
    enum eChannelType { CHANNEL_INPUT = 0, CHANNEL_ZONE = 1 };

    explicit cMeteringBallisticsBackend(cAudioBackendServices& manager);
    ~cMeteringBallisticsBackend() override;

    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* decayDriver() const { return mDecayDriver; }
    cParamHubCCDriver* peakHoldDriver() const { return mPeakHoldDriver; }
    QObject* exampleChannelBackend() const { return mExample.data(); }
    bool ExampleIsZone() const { return mExampleIsZone; }
    int ExampleIndex() const { return mExampleIndex; }
    bool IsRepeaterFound() const { return mRepeaterHandle.load() != INVALID_HANDLE; }

    Q_INVOKABLE void peakHoldReset();
    Q_INVOKABLE void reset();
    // A new pop-up model; QML owns it.
    Q_INVOKABLE cGridSelectionTabsBackend* createMeterSourceSelection();
    Q_INVOKABLE void gridItemChosen(int grid, int ChannelIndex, int ChannelType);

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // Disposes of the hub, unregisters and deletes this object later.
    void UnregisterAndDeleteLater();

public slots:
    void numberOfZonesChanged();

signals:
    void exampleChannelBackendChanged();

private:
    void SendToRepeater(UWORD method);
    void SetExample(bool zone, int index);

    cAudioBackendServices& mManager;
    std::atomic<UWORD> mRepeaterConnectionId{INVALID_CONNECTION};
    std::atomic<UWORD> mRepeaterHandle{INVALID_HANDLE};
    cParamHub* mHub = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mDecayDriver = nullptr;
    cParamHubCCDriver* mPeakHoldDriver = nullptr;
    bool mExampleIsZone = false;
    int mExampleIndex = 0;
    QPointer<QObject> mExample;
};
