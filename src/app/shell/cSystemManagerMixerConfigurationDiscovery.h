#pragma once
// The application's mirror of the unit's "Mixer Configuration": how many of
// the 64 mix outputs are zones, which zone and input pairs are stereo, and
// which mix output carries which crossover way. Zones use mix outputs 0 to
// zones - 1; the ways of zone 0 follow, then those of zone 1, and so on, a
// stereo pair's right zone having the ways of its left.
//
// Two hubs of 33 parameters each are linked to the unit object: the receive
// hub "SM MixerConfig Hub", whose values alone drive the mirror, and the
// send hub "SM MixerConfig Send Hub", through which changes go out (the
// unit then informs the receive hub like any other subscriber).
//
// Parameter 4096, 98 bytes: zones, the ways of zones 0-63, the stereo flags
// of zone pairs 0-31, the apply-at-once flag (1 from a configuration
// restore). Parameters 4097-4128: input pair flags.
//
// Mixer.cfg, five lines each ended by a line feed: "MixerConfigV1"; 32
// "S"/"m" for the input pairs; 32 "S"/"m" for the zone pairs; the number of
// zones in decimal; 64 digits, '0' plus the ways of each zone.
//
// GUI thread: the hubs hand received values to their drivers there.
// Constructed and released with the dispatch lock held.

#include "cMixerConfiguration.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class cParamHub;
class cParamHubBoolDriver;
class cParamHubMultiValDriver;

// What the mirror tells its owner (the manager object). GUI thread.
class cMixerConfigurationListener
{
public:
    virtual ~cMixerConfigurationListener() = default;
    virtual void InputStereoChanged(int pair, bool stereo) = 0;
    // A configuration message arrived and the mirror holds it now.
    virtual void ZonesMixConfigChanged(int previousNumberOfZones) = 0;
    // A new zone structure went out from the page: busy until it comes back.
    virtual void SetZoneMixConfigChangedBusy() = 0;
};

// What a Mixer.cfg text gives, before any check of the counts.
struct sMixerConfigFile {
    QList<bool> mInputPairs;
    QList<bool> mZonePairs;
    int mNumberOfZones = 0;
    bool mHasNumberOfZones = false;
    QList<int> mWays;
};

class cSystemManagerMixerConfigurationDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr int NUMBER_OF_MIXES = 64;
    static constexpr int NUMBER_OF_PAIRS = 32;
    static constexpr int MESSAGE_LENGTH = 98;
    static constexpr int HUB_PARAMETERS = 33;
    // A Mixer.cfg is about 150 bytes; more than this is not one.
    static constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

    // unitPath: object path of the unit's "Mixer Configuration".
    cSystemManagerMixerConfigurationDiscovery(cMixerConfigurationListener& listener,
                                             const char* unitPath);
    ~cSystemManagerMixerConfigurationDiscovery() override;

    // Releases both hubs and deletes the mirror later. Dispatch lock held.
    void UnregisterAndDeleteLater();

    int NumberOfZones() const { return mNumberOfZones; }
    QList<int> GetZonesXOverConfig() const { return mZoneWays; }
    int GetZoneXOvers(int zone) const;
    QList<bool> GetZonesStereoConfig() const { return mZonePairs; }
    QList<bool> GetInputsStereoConfig() const;
    bool IsInputStereoPair(int pair) const;
    bool IsInputStereoLeft(int input) const;
    bool IsInputStereoRight(int input) const;
    bool IsZoneStereoPair(int pair) const;
    bool IsZoneStereoLeft(int zone) const;
    bool IsZoneStereoRight(int zone) const;
    // The mix output carrying that way of the zone; 64 for none.
    int GetMixNumberForXOver(int zone, int way) const;
    // Whether the mix carries a crossover way; zone and way written when
    // it does and they are not null. False for every mix until the first
    // configuration has arrived.
    bool isZoneXOverWay(int mix, int* zone, int* way) const;
    int NumberOfSpareChannels() const;

    // Sends the flags that differ from the send hub's, for the pairs given.
    void SetInputsStereoConfig(const QList<bool>& stereo);
    // Sends a new zone structure (32 pair flags, 64 ways; a stereo pair's
    // right zone takes its left zone's ways). False, nothing sent, when
    // nothing differs or the structure is refused (wrong counts, or more
    // than the 64 mix outputs hold).
    bool SetZonesConfig(int zones, QList<bool> zonePairs, QList<int> ways, bool restore);

    // Writes Mixer.cfg; false when it could not be written whole.
    bool WriteConfig(const QString& path) const;
    // Reads Mixer.cfg and sends it in restore mode; changed tells whether a
    // new zone structure went out (the unit then informs its rebuild).
    // False, with nothing sent and changed untouched, when the file cannot
    // be read or does not give a structure the unit accepts.
    bool RestoreConfig(const QString& path, bool& changed);

    // The Mixer.cfg reader: each list ends at the first character that does
    // not belong to it.
    static sMixerConfigFile ParseMixerConfig(const QByteArray& text);
    static QByteArray FormatMixerConfig(const QList<bool>& inputPairs, const QList<bool>& zonePairs,
                                        int zones, const QList<int>& ways);
    // Whether a parsed file gives a whole structure the unit accepts.
    static bool IsRestorable(const sMixerConfigFile& file, QString* why = nullptr);

    cParamHub* ReceiveHub() const { return mReceiveHub; }
    cParamHub* SendHub() const { return mSendHub; }

public slots:
    void InputStereoPairChangedSlot(int pair);
    void NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot();

private:
    cMixerConfigurationListener& mListener;
    cParamHub* mReceiveHub = nullptr;
    cParamHub* mSendHub = nullptr;
    cParamHubMultiValDriver* mReceiveConfiguration = nullptr;
    cParamHubMultiValDriver* mSendConfiguration = nullptr;
    cParamHubBoolDriver* mReceiveInputPairs[NUMBER_OF_PAIRS] = {};
    cParamHubBoolDriver* mSendInputPairs[NUMBER_OF_PAIRS] = {};

    QList<int> mZoneWays;
    int mNumberOfZones = 0;
    QList<bool> mZonePairs;
    QList<int> mFirstWayMix;
    QList<int> mZoneOfMix;
    QList<int> mWayOfMix;
};
