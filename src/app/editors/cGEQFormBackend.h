#pragma once
// The application's side of one graphic EQ, a zone's own (way -1) or that
// of one of its crossover ways (0-3), with its parametric alternative (the
// GEQ-PEQ): a hub on the EQ's intermediate (bypass 0x1000, type 0x1002,
// faders 0x1021 + band), the fader bank, the GEQ-PEQ's band interface, the
// graph driver, a reset seek on the unit's EQ object, one bypass for both
// EQs and two output meters. Nothing is linked until RecreateLinks, which
// the zone backend runs whenever it (re)makes its links.
//
// GUI thread. The destructor, run from a deferred delete, releases the hub
// and the reset seek under the dispatch lock; the rest are children.

#include "TBNetTypes.h"
#include "cQtSignalSlotMeterDriver.h"
#include "editors/cGEQDriver.h"
#include "editors/cPEQBandDriverInterface.h"

#include <QList>
#include <QObject>

class cParamHub;
class cParamHubBoolDriver;
class cParamHubUBYTEDriver;
class cResetSeekObject;
class cSystemManager;

// The 28 faders: band b on hub parameter 4129 + b, -12 dB to +12 dB.
class cGEQBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> faderDrivers READ faderDrivers CONSTANT)
public:
    static constexpr UWORD FADER_PARAM = 4129;
    static constexpr UWORD FADER_MIN = 0x7400;
    static constexpr UWORD FADER_MAX = 0x8C00;

    cGEQBackend(cParamHub& hub, int numberOfBands, int zone, int way, QObject* parent);

    QList<QObject*> faderDrivers() const { return mFaders; }
    int ZoneNumber() const { return mZone; }
    int WayNumber() const { return mWay; }

private:
    QList<QObject*> mFaders;
    int mZone;
    int mWay;
};

// One switch for the graphic EQ's bypass and the GEQ-PEQ's whole bypass:
// reads bypassed only while both are, and sets both.
class cGEQPEQBypassDriver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)
public:
    cGEQPEQBypassDriver(cParamHubBoolDriver* geqBypass, cPEQBandDriverInterface* peq, QObject* parent);

    bool value() const;
    void setValue(bool value);

signals:
    void valueChanged();

private:
    cParamHubBoolDriver* mGEQBypass;
    cPEQBandDriverInterface* mPEQ;
};

class cGEQFormBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cGEQBackend* geqBackend READ geqBackend CONSTANT)
    Q_PROPERTY(cGEQDriver* geqGraphDriver READ geqGraphDriver CONSTANT)
    Q_PROPERTY(cPEQBandDriverInterface* peqBackend READ peqBackend CONSTANT)
    Q_PROPERTY(bool unitTypeIsGEQ READ unitTypeIsGEQ WRITE setUnitTypeIsGEQ NOTIFY geqTypeChanged)
    Q_PROPERTY(QObject* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputDriver READ meterOutputDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputRHSDriver READ meterOutputRHSDriver NOTIFY
                   meterOutputRHSDriverChanged)
public:
    static constexpr int NUMBER_OF_BANDS = 28;
    static constexpr UWORD HUB_PARAMETERS = 61;
    static constexpr UWORD BYPASS_PARAM = 0x1000;
    static constexpr UWORD TYPE_PARAM = 0x1002;
    static constexpr UBYTE TYPE_GEQ = 0;
    static constexpr UBYTE TYPE_PEQ = 4;
    // Meter parameter of "SM Meter Repeater", plus the mix number.
    static constexpr UWORD OUTPUT_METER_PARAM = 4936;

    cGEQFormBackend(QObject* parent, int zone, int way, cSystemManager& manager);
    ~cGEQFormBackend() override;

    void RecreateLinks();
    // Unlinks the hub, the second PEQ and the graph from the intermediate
    // (the zone's view no longer shows); RecreateLinks links them again.
    void RemoveLinks();

    cGEQBackend* geqBackend() const { return mFaderBank; }
    cGEQDriver* geqGraphDriver() const { return mGraphDriver; }
    cPEQBandDriverInterface* peqBackend() const { return mPEQ; }
    bool unitTypeIsGEQ() const;
    void setUnitTypeIsGEQ(bool geq);
    QObject* bypassDriver() const { return mCombinedBypass; }
    cQtSignalSlotMeterDriver* meterOutputDriver() const { return mOutput; }
    cQtSignalSlotMeterDriver* meterOutputRHSDriver() const;

    bool bypassed() const;
    void setBypassed(bool bypassed);
    Q_INVOKABLE void reset();

    cSystemManager& Manager() const { return mManager; }
    int ZoneNumber() const { return mZone; }
    int WayNumber() const { return mWay; }
    cParamHub* Hub() const { return mHub; }
    cParamHubBoolDriver* GEQBypassDriver() const { return mBypassDriver; }
    cParamHubUBYTEDriver* TypeDriver() const { return mTypeDriver; }
    cResetSeekObject* ResetSeek() const { return mResetSeek; }
    cQtSignalSlotMeterDriver* OutputRHS() const { return mOutputRHS; }

signals:
    void geqTypeChanged();
    void meterOutputRHSDriverChanged();

private:
    bool IsStereoLeft() const;
    // The unit path of this form's intermediate; empty for a way beyond the
    // zone's crossover.
    QByteArray IntermediatePath() const;

    cSystemManager& mManager;
    int mZone;
    int mWay;
    cParamHub* mHub = nullptr;
    cPEQBandDriverInterface* mPEQ = nullptr;
    cGEQBackend* mFaderBank = nullptr;
    cGEQDriver* mGraphDriver = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubUBYTEDriver* mTypeDriver = nullptr;
    cResetSeekObject* mResetSeek = nullptr;
    cGEQPEQBypassDriver* mCombinedBypass = nullptr;
    cQtSignalSlotMeterDriver* mOutput = nullptr;
    cQtSignalSlotMeterDriver* mOutputRHS = nullptr;
};
