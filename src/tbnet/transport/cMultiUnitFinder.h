#pragma once
// Unit discovery. Devices broadcast, every second, to UDP port 51319:
//   "TB_UFV2" 00 | find string 00 | unit name 00 | information text 00
// (the last terminator may be missing). The finder accepts announcements
// whose find string is registered, keeps the units it has heard, and drops
// a unit in the fifth timer period without an announcement.
//
// A cUnitFinder per find string may also broadcast a find datagram to port
// 51320 each period (the bare string for legacy strings, else string 00
// "V2" 00) and collect answers (the unit name, 00). The application only
// listens; it starts no broadcaster.
//
// Threads: everything runs on the finder's thread (the GUI thread) except
// GetFoundUnits, GetFoundUnitsOfFindString and GetHostAddressByUnitName,
// which any thread may call. The units lock and the find-string lock are
// leaves: neither is held while the other is taken, nor while signalling.

#include <mutex>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

class QTimer;
class QUdpSocket;

struct sUnit {
    QHostAddress mAddress;
    QString mName;
    QString mFindString;
    QString mInformation; // not compared

    bool operator==(const sUnit& other) const
    {
        return mAddress == other.mAddress && mName == other.mName
               && mFindString == other.mFindString;
    }
    bool operator!=(const sUnit& other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(sUnit)

constexpr quint16 DISCOVERY_ANNOUNCEMENT_PORT = 51319;
constexpr quint16 DISCOVERY_FIND_PORT = 51320;

class cUnitFinder : public QObject
{
    Q_OBJECT
public:
    static const char* const UNIT_FINDER_V2FLAG;

    cUnitFinder(const QString& findString, QObject* parent, quint16 findPort = DISCOVERY_FIND_PORT);
    ~cUnitFinder() override;

    QString GetFindString() const { return mFindString; }
    QByteArray GetFindDatagram() const { return mFindDatagram; }
    bool IsLegacy() const { return mLegacy; }
    static bool IsLegacyFindString(const QString& findString);

    // Collects answers, then broadcasts the find datagram once per socket.
    // Driven by the multi-unit finder's timer.
    void TimerFired();

public slots:
    void UDPRead();

signals:
    void UnitSeen(sUnit unit, bool isV2 = false);

private:
    QList<QUdpSocket*> mSockets;
    QString mFindString;
    QByteArray mFindDatagram;
    bool mLegacy = false;
    quint16 mFindPort;
};

class cMultiUnitFinder : public QObject
{
    Q_OBJECT
public:
    static const char* const UNIT_FINDER_V2_DISCOVERY_SENTINEL;
    static constexpr int MAX_SEEN_UNITS = 256;
    static constexpr int UNIT_TIME_TO_LIVE = 5; // timer periods
    static constexpr int TIMER_PERIOD_MS = 1000;

    // runTimer false leaves TimerFired to the caller (tests step it by hand).
    explicit cMultiUnitFinder(QObject* parent = nullptr,
                              quint16 announcementPort = DISCOVERY_ANNOUNCEMENT_PORT,
                              quint16 findPort = DISCOVERY_FIND_PORT, bool runTimer = true);
    ~cMultiUnitFinder() override;

    void StartFindingUnits(const QString& findString, bool broadcast);
    void StopFindingUnits(const QString& findString);
    void StopFindingAllUnits();

    QList<sUnit> GetFoundUnits() const;
    QList<sUnit> GetFoundUnitsOfFindString(const QString& findString) const;
    QHostAddress GetHostAddressByUnitName(const QString& findString, const QString& unitName) const;

    // The port the announcement listener is bound to (0 when unbound).
    quint16 GetListenerPort() const;
    int GetNumberOfBroadcasters() const { return mFinders.size(); }

    // Judges one datagram that arrived on the announcement port.
    void AnnouncementReceived(const QByteArray& datagram, const QHostAddress& sender);

    // Takes the next 00-terminated string at position (the last may lack
    // its terminator); false at the end of the datagram.
    static bool TakeStringFromDatagram(const QByteArray& datagram, int& position, QString& text);

signals:
    void UnitFound(sUnit unit);
    void UnitLost(sUnit unit);

public slots:
    void UnitSeen(sUnit unit);
    void DiscoveryPortUDPRead();
    void TimerFired();

private:
    struct sSeenUnit {
        sUnit mUnit;
        int mTimeToLive;
    };
    void BindListener();
    void UnitFoundInternal(const sUnit& unit);
    void UnitLostInternal(const sUnit& unit);
    bool IsRegistered(const QString& findString) const;

    QList<cUnitFinder*> mFinders;
    QList<sUnit> mFoundUnits;
    mutable std::mutex mUnitsLock;
    mutable std::mutex mFindStringLock;
    QUdpSocket* mListener = nullptr;
    QList<sSeenUnit> mSeenUnits;
    QTimer* mTimer = nullptr;
    QSet<QString> mRegisteredFindStrings;
    quint16 mAnnouncementPort;
    quint16 mFindPort;
};

// The application's finder, made and deleted by main; a connection thread
// resolves unit names through it.
extern cMultiUnitFinder* gMultiUnitFinder;
