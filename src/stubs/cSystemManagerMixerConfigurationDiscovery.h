#pragma once
// Stand-in for the application's mirror of the unit's "Mixer
// Configuration": made when a unit is identified and released with the
// connection; makes no net object and no link. It reports the state before
// the first configuration arrives (no zones, no pairs, no ways) unless a
// test fills it in.

#include <QList>
#include <QObject>
#include <QString>

class cSystemManager;

class cSystemManagerMixerConfigurationDiscovery : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "4.112")
public:
    static constexpr int NUMBER_OF_MIXES = 64;
    static constexpr int NUMBER_OF_PAIRS = 32;

    explicit cSystemManagerMixerConfigurationDiscovery(cSystemManager& manager)
        : mManager(manager)
    {
        for (int i = 0; i < NUMBER_OF_MIXES; ++i)
            mZoneWays.append(0);
        for (int i = 0; i < NUMBER_OF_PAIRS; ++i) {
            mZonePairs.append(false);
            mInputPairs.append(false);
        }
    }
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    int NumberOfZones() const { return mNumberOfZones; }
    QList<int> GetZonesXOverConfig() const { return mZoneWays; }
    int GetZoneXOvers(int zone) const { return InRange(zone, NUMBER_OF_MIXES) ? mZoneWays[zone] : 0; }
    QList<bool> GetZonesStereoConfig() const { return mZonePairs; }
    QList<bool> GetInputsStereoConfig() const { return mInputPairs; }
    bool IsInputStereoPair(int pair) const { return InRange(pair, NUMBER_OF_PAIRS) && mInputPairs[pair]; }
    bool IsInputStereoLeft(int input) const { return input % 2 == 0 && IsInputStereoPair(input / 2); }
    bool IsInputStereoRight(int input) const { return input % 2 == 1 && IsInputStereoPair(input / 2); }
    bool IsZoneStereoPair(int pair) const { return InRange(pair, NUMBER_OF_PAIRS) && mZonePairs[pair]; }
    bool IsZoneStereoLeft(int zone) const { return zone % 2 == 0 && IsZoneStereoPair(zone / 2); }
    bool IsZoneStereoRight(int zone) const { return zone % 2 == 1 && IsZoneStereoPair(zone / 2); }
    // Mix outputs 0 to zones - 1 carry the zones; each further way takes the
    // next spare mix in zone order. 64 for none.
    int GetMixNumberForXOver(int zone, int way) const
    {
        if (!InRange(zone, NUMBER_OF_MIXES) || way < 0 || way >= mZoneWays[zone])
            return NUMBER_OF_MIXES;
        if (way == 0)
            return zone;
        int mix = mNumberOfZones;
        for (int z = 0; z < zone; ++z)
            mix += mZoneWays[z] > 0 ? mZoneWays[z] - 1 : 0;
        mix += way - 1;
        return mix < NUMBER_OF_MIXES ? mix : NUMBER_OF_MIXES;
    }
    int NumberOfSpareChannels() const { return 0; }
    void SetInputsStereoConfig(const QList<bool>& pairs)
    {
        if (pairs.size() == NUMBER_OF_PAIRS)
            mInputPairs = pairs;
    }
    bool SetZonesConfig(int zones, const QList<bool>& pairs, const QList<int>& ways, bool)
    {
        if (pairs.size() != NUMBER_OF_PAIRS || ways.size() != NUMBER_OF_MIXES)
            return false;
        if (zones == mNumberOfZones && pairs == mZonePairs && ways == mZoneWays)
            return false;
        mNumberOfZones = zones;
        mZonePairs = pairs;
        mZoneWays = ways;
        return true;
    }

private:
    static bool InRange(int i, int n) { return i >= 0 && i < n; }

    cSystemManager& mManager;
    int mNumberOfZones = 0;
    QList<int> mZoneWays;
    QList<bool> mZonePairs;
    QList<bool> mInputPairs;
};
