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
//
// Another peer may write a pair flag or the configuration a thousand times
// a second, and the unit informs every write. The mirror takes each inform
// at once but tells its owner of a run of them once, after the run, with
// the last values: the owner's rebuild (pages, backends, links) is far
// dearer than an inform, so its work follows what a user can see rather
// than the writer's rate. The connection's first values are told as they
// come. Later, an inform after a quiet time is told at once, posted behind
// the informs already queued. Informs that come within twice
// the last telling's time of it make a run, told once the run has been
// quiet for QUIET_MS, or MAX_TELL_GAP_MS after its first untold inform at
// the latest: the GUI thread keeps time for the user's clicks, and links
// are rarely made for objects the unit is about to end. The input pair
// queries answer the last value informed; the zone structure is taken in
// when it is told.

#include "cMixerConfiguration.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class cParamHub;
class cParamHubBoolDriver;
class cParamHubMultiValDriver;

// What the mirror tells its owner (the manager object). GUI thread.
class cMixerConfigurationListener
{
public:
    virtual ~cMixerConfigurationListener() = default;
    virtual void InputStereoChanged(int pair, bool stereo) = 0;
    // The pair's flag changed and came back within a run: the unit made the
    // pair's intermediates anew under new handles, and whatever links them
    // links again.
    virtual void InputStereoRebuilt(int pair) = 0;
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
    // Longest wait between two tellings of a run of informs, in ms: the
    // owner shows the unit's state within about this of the last write.
    static constexpr int MAX_TELL_GAP_MS = 1000;
    // Quiet time that ends a run of informs, in ms.
    static constexpr int QUIET_MS = 250;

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

    // Whether informs wait to be told to the owner.
    bool IsTellPending() const { return mTellPosted || mTellTimer.isActive(); }
    // Off, each inform is told at once on its own (a benchmark's baseline).
    void SetFolding(bool fold) { mFolding = fold; }

public slots:
    // An inform of the pair's flag or of the configuration: noted, and told
    // to the owner with the run it belongs to.
    void InputStereoPairChangedSlot(int pair);
    void NumberOfZonesAndZoneStereosAndZoneXOversChangedSlot();

private:
    void ScheduleTell();
    void TellPending();
    // Takes the configuration the receive hub holds and tells the owner.
    void TakeConfiguration();
    // Keeps the structure as told for the judgement of link failures
    // (known false: none is known, every object the structure makes is
    // expected).
    void PublishStructure(bool known);
    void StructureInformTakenSlot(int index);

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

    // The input pair flags as the owner was told them: a run that ends
    // where it began tells nothing.
    bool mInputPairs[NUMBER_OF_PAIRS] = {};
    // Bit k: pair k's flag was informed since the last telling.
    quint32 mInformedPairs = 0;
    // Bit k: pair k's first value on this connection came since the last
    // telling (it replaced nothing), and pair k's first inform was taken.
    quint32 mFirstAnswerPairs = 0;
    quint32 mAnsweredPairs = 0;
    bool mConfigurationInformed = false;
    // The connection's first configuration was taken in.
    bool mConfigurationTaken = false;
    bool mTellPosted = false;
    // Structure informs the receive hub handed on (GUI thread), and how
    // many of them the tellings so far took in.
    ULONG mInformsTaken = 0;
    ULONG mInformsTold = 0;
    bool mFolding = true;
    QTimer mTellTimer;
    // Since the end of the last telling, and the gap it asks before the next.
    QElapsedTimer mSinceTold;
    qint64 mTellGapMs = 0;
    // Since the first inform not yet told.
    QElapsedTimer mFirstUntold;
};
