#pragma once
// The application's editor of one zone's ambient noise compensator
// ("Ambient Noise Compensator nn", zone from 1). Nothing is made until the
// zone's page first shows (becameVisible): then a 13-parameter hub on the
// compensator, its drivers and two meters (ambient level 4107, gap level
// 4106). The hub is linked only while the zone's view shows: becameHidden
// unlinks it, and becameVisible links it again with sync. Also the channel picker of the ambient metering point and the
// translation between the page's point lists and the compensator's meter
// types: input points 1 "I/P Post Trim", 2 "I/P Post PEQ", 4 "I/P Post
// Delay"; zone points 11 "Zone Post PEQ", 14 "Zone Post Fader", 18 "Zone
// Post Limiter". A type below 5 is an input point.
//
// GUI thread. The hub is made under the dispatch lock; UnregisterAndDeleteLater
// (the zone backend's destructor, with the lock held) releases it.

#include <QObject>
#include <QStringList>

class cGridSelectionTabsBackend;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtSignalSlotMeterDriver;
class cSystemManager;

class cAmbientCompensatorBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubBoolDriver* samplingActiveDriver READ samplingActiveDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubUBYTEDriver* ambientPointTypeDriver READ ambientPointTypeDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubUBYTEDriver* ambientPointIndexDriver READ ambientPointIndexDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* ambientGainDriver READ ambientGainDriver NOTIFY driversCreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* ambientMeterDriver READ ambientMeterDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* gapThresholdDriver READ gapThresholdDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* gapTimeDriver READ gapTimeDriver NOTIFY driversCreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* gapMeterDriver READ gapMeterDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementMinDriver READ controlledElementMinDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementMaxDriver READ controlledElementMaxDriver NOTIFY driversCreated)
    Q_PROPERTY(cParamHubCCDriver* controlledElementRateDriver READ controlledElementRateDriver NOTIFY driversCreated)
public:
    static constexpr int PARAMETERS = 13;
    static constexpr int GRID_ID = 0;
    static constexpr int KIND_INPUT = 0;
    static constexpr int KIND_ZONE = 1;

    cAmbientCompensatorBackend(cSystemManager& manager, int zone);
    ~cAmbientCompensatorBackend() override;

    int ZoneNumber() const { return mZone; }
    cParamHub* Hub() const { return mHub; }

    cParamHubBoolDriver* bypassDriver() const { return mBypass; }
    cParamHubBoolDriver* samplingActiveDriver() const { return mSamplingActive; }
    cParamHubUBYTEDriver* ambientPointTypeDriver() const { return mPointType; }
    cParamHubUBYTEDriver* ambientPointIndexDriver() const { return mPointIndex; }
    cParamHubCCDriver* ambientGainDriver() const { return mAmbientGain; }
    cQtSignalSlotMeterDriver* ambientMeterDriver() const { return mAmbientMeter; }
    cParamHubCCDriver* gapThresholdDriver() const { return mGapThreshold; }
    cParamHubCCDriver* gapTimeDriver() const { return mGapTime; }
    cQtSignalSlotMeterDriver* gapMeterDriver() const { return mGapMeter; }
    cParamHubCCDriver* controlledElementMinDriver() const { return mMin; }
    cParamHubCCDriver* controlledElementMaxDriver() const { return mMax; }
    cParamHubCCDriver* controlledElementRateDriver() const { return mRate; }

    void UnregisterAndDeleteLater();

    Q_INVOKABLE bool isInputPoint(int type) const { return type < 5; }
    Q_INVOKABLE QStringList inputPointModel() const;
    Q_INVOKABLE QStringList zonePointModel() const;
    Q_INVOKABLE int inputPointModelToMeter(int index) const;
    Q_INVOKABLE int zonePointModelToMeter(int index) const;
    Q_INVOKABLE int meterToInputPointModel(int type) const;
    Q_INVOKABLE int meterToZonePointModel(int type) const;

public slots:
    void becameVisible();
    void becameHidden();
    cGridSelectionTabsBackend* createAmbientPointGridSelection();
    void gridItemChosen(int grid, int kind, int index);

signals:
    void driversCreated();

private:
    cSystemManager& mManager;
    int mZone;
    cParamHub* mHub = nullptr;
    cParamHubBoolDriver* mBypass = nullptr;
    cParamHubBoolDriver* mSamplingActive = nullptr;
    cParamHubUBYTEDriver* mPointType = nullptr;
    cParamHubUBYTEDriver* mPointIndex = nullptr;
    cParamHubCCDriver* mAmbientGain = nullptr;
    cQtSignalSlotMeterDriver* mAmbientMeter = nullptr;
    cParamHubCCDriver* mGapThreshold = nullptr;
    cParamHubCCDriver* mGapTime = nullptr;
    cQtSignalSlotMeterDriver* mGapMeter = nullptr;
    cParamHubCCDriver* mMin = nullptr;
    cParamHubCCDriver* mMax = nullptr;
    cParamHubCCDriver* mRate = nullptr;
};
