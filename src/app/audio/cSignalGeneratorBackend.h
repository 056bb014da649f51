#pragma once
// The signal generator page's backend: one of the unit's eight generators
// ("Signal Generator 01" to "08") at a time through the hub "SM SigGen Hub"
// (type 4096, frequency 4097, level 4098, mute 4099), and its output meter
// from "SM Meter Repeater" parameter 5448 + generator index.
//
// GUI thread only; the hub and the meter driver do their own locking.

#include "TBNetTypes.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotMeterDriver.h"

#include <QObject>

class cAudioBackendServices;
class cParamHub;

class cSignalGeneratorBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* signalTypeDriver READ signalTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frequencyDriver READ frequencyDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteDriver READ muteDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)
public:
    static constexpr int NUMBER_OF_GENERATORS = 8;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 4;
    static constexpr UWORD SIGNAL_TYPE = 0x1000;
    static constexpr UWORD FREQUENCY = 0x1001;
    static constexpr UWORD LEVEL = 0x1002;
    static constexpr UWORD MUTE = 0x1003;
    // 20.0 Hz to 20000.7 Hz in the frequency encoding.
    static constexpr UWORD FREQUENCY_MIN = 10699;
    static constexpr UWORD FREQUENCY_MAX = 56622;
    // -72 dB to +18 dB as GAIN words.
    static constexpr UWORD LEVEL_MIN = 0x3800;
    static constexpr UWORD LEVEL_MAX = 0x9200;
    static constexpr UWORD FIRST_METER = 5448;

    explicit cSignalGeneratorBackend(cAudioBackendServices& manager);
    ~cSignalGeneratorBackend() override;

    int index() const { return mIndex; }
    // 0-7; another value is traced and ignored, the current one does nothing.
    void setIndex(int index);

    cParamHubUBYTEDriver* signalTypeDriver() const { return mSignalTypeDriver; }
    cParamHubCCDriver* frequencyDriver() const { return mFrequencyDriver; }
    cParamHubCCDriver* gainDriver() const { return mGainDriver; }
    cParamHubBoolDriver* muteDriver() const { return mMuteDriver; }
    cQtSignalSlotMeterDriver* meterDriver() const { return mMeterDriver; }
    cParamHub* Hub() const { return mHub; }

    void UnregisterAndDeleteLater();

signals:
    void indexChanged();

private:
    void GeneratorPath(char* destination, int index);

    cAudioBackendServices& mManager;
    int mIndex = 0;
    cParamHub* mHub = nullptr;
    cParamHubUBYTEDriver* mSignalTypeDriver = nullptr;
    cParamHubCCDriver* mFrequencyDriver = nullptr;
    cParamHubCCDriver* mGainDriver = nullptr;
    cParamHubBoolDriver* mMuteDriver = nullptr;
    cQtSignalSlotMeterDriver* mMeterDriver = nullptr;
};
