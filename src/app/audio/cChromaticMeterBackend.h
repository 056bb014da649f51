#pragma once
// The chromatic meter page's backend: the five level steps of the unit's
// "Chromatic Meter" (threshold 4096 + step, colour 4101 + step as three
// bytes, intensity mode 4106 + step) through the hub "SM ChromMeter Hub",
// the defaults (method 12 to the found object) and, while the page shows
// it, a live preview of the LED colour (4111).
//
// Threads: FoundObject runs on the syscall thread and only stores the
// object's address (atomics); the rest runs on the GUI thread.

#include "cParamHubDrivers.h"
#include "cSeekObject.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class cAudioBackendServices;
class cChromaticMeterBackend;
class cParamHub;

class cChromaticMeterStepBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int mappedColour READ mappedColour WRITE setMappedColour NOTIFY mappedColourChanged)
    Q_PROPERTY(QColor rgbColour READ rgbColour NOTIFY mappedColourChanged)
    Q_PROPERTY(cParamHubCCDriver* levelDriver READ levelDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* intensityDriver READ intensityDriver CONSTANT)
public:
    cChromaticMeterStepBackend(cChromaticMeterBackend* backend, const QString& label,
                               cParamHubCCDriver* levelDriver, cParamHubUBYTEDriver* intensityDriver,
                               cParamHubMultiValDriver* colourDriver);

    QString label() const { return mLabel; }
    // The palette index whose colour equals the step's colour exactly, or -1.
    int mappedColour() const;
    // Writes palette colour index; outside the palette traced and ignored.
    void setMappedColour(int index);
    QColor rgbColour() const;
    cParamHubCCDriver* levelDriver() const { return mLevelDriver; }
    cParamHubUBYTEDriver* intensityDriver() const { return mIntensityDriver; }
    cParamHubMultiValDriver* ColourDriver() const { return mColourDriver; }

signals:
    void mappedColourChanged();

private:
    cChromaticMeterBackend* mBackend;
    QString mLabel;
    cParamHubCCDriver* mLevelDriver;
    cParamHubUBYTEDriver* mIntensityDriver;
    cParamHubMultiValDriver* mColourDriver;
};

class cChromaticMeterBackend : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> steps READ steps CONSTANT)
    Q_PROPERTY(QStringList mappedColourLabels READ mappedColourLabels CONSTANT)
    Q_PROPERTY(QList<QColor> mappedColours READ mappedColours CONSTANT)
    Q_PROPERTY(float analogueAlignmentdB READ analogueAlignmentdB CONSTANT)
    Q_PROPERTY(QColor currentStatus READ currentStatus NOTIFY currentStatusChanged)
    Q_PROPERTY(bool currentStatusUpdatesActive READ currentStatusUpdatesActive WRITE
                   setCurrentStatusUpdatesActive NOTIFY currentStatusUpdatesActiveChanged)
public:
    static constexpr int NUMBER_OF_STEPS = 5;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 16;
    static constexpr UWORD FIRST_THRESHOLD = 0x1000;
    static constexpr UWORD FIRST_COLOUR = 0x1005;
    static constexpr UWORD FIRST_MODE = 0x100A;
    static constexpr UWORD LED_COLOUR = 0x100F;
    // GAIN words of -68 dB to -3 dB.
    static constexpr UWORD THRESHOLD_MIN = 15360;
    static constexpr UWORD THRESHOLD_MAX = 32000;

    explicit cChromaticMeterBackend(cAudioBackendServices& manager);
    ~cChromaticMeterBackend() override;

    QList<QObject*> steps() const { return mSteps; }
    static QStringList mappedColourLabels();
    static QList<QColor> mappedColours();
    float analogueAlignmentdB() const { return 18.0f; }
    // The LED colour while the preview runs, else black.
    QColor currentStatus() const;
    bool currentStatusUpdatesActive() const { return mLiveColourDriver != nullptr; }
    void setCurrentStatusUpdatesActive(bool active);
    cParamHub* Hub() const { return mHub; }
    bool IsUnitObjectFound() const { return mUnitHandle.load() != INVALID_HANDLE; }

    Q_INVOKABLE void reset();

    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    void UnregisterAndDeleteLater();

signals:
    void currentStatusChanged();
    void currentStatusUpdatesActiveChanged();

private:
    cAudioBackendServices& mManager;
    QList<QObject*> mSteps;
    cParamHub* mHub = nullptr;
    cParamHubMultiValDriver* mLiveColourDriver = nullptr;
    std::atomic<UWORD> mUnitConnectionId{INVALID_CONNECTION};
    std::atomic<UWORD> mUnitHandle{INVALID_HANDLE};
};
