/*
 * Discovers units in two ways and reports when they appear and disappear. A cUnitFinder broadcasts
 * a find string and turns the replies into units, while cMultiUnitFinder listens for announcements
 * carrying a registered find string. Both paths end in cMultiUnitFinder::UnitSeen, which adds a
 * new unit or renews a known one, and TimerFired drops those not renewed in time. mSeenUnits holds
 * the lifetimes and is walked without a lock, so starting, stopping and ticking belong on the
 * owning thread. mFoundUnits is the locked list that the getters read.
 */
#include "cMultiUnitFinder.h"

#include <mutex>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QtDebug>

cMultiUnitFinder* gMultiUnitFinder = nullptr;

const char* const cUnitFinder::UNIT_FINDER_V2FLAG = "V2";
const char* const cMultiUnitFinder::UNIT_FINDER_V2_DISCOVERY_SENTINEL = "TB_UFV2";

namespace {
// These strings are broadcast bare, because cFindMe::UDPRead answers only a datagram of exactly
// the find string. The comparison is exact, so "kr find" would not count as legacy.
const char* const LEGACY_FIND_STRINGS[] = {"KR Find",   "WC 1 Find", "WC 6 Find",   "WC 8 Find",
                                           "PORT-8 Find", "VT Find", "DK 1 Find",   "DK 6 Find",
                                           "DK 8 Find", "Q44GPIO Find"};

bool IsUsableIPv4(const QHostAddress& ip)
{
    return !ip.isNull() && ip.protocol() == QAbstractSocket::IPv4Protocol
           && ip != QHostAddress(QHostAddress::LocalHost);
}
} // namespace

// ---------------------------------------------------------------- cUnitFinder

cUnitFinder::cUnitFinder(const QString& findString, QObject* parent, quint16 findPort)
    : QObject(parent)
    , mFindString(findString)
    , mFindPort(findPort)
{
    // The legacy "VT Find" goes out as its 7 bytes. A string outside the table, say "AB Find",
    // becomes "AB Find" 00 "V2" 00, 11 bytes.
    mLegacy = IsLegacyFindString(findString);
    mFindDatagram = findString.toUtf8();
    if (!mLegacy) {
        mFindDatagram.append('\0');
        mFindDatagram.append(UNIT_FINDER_V2FLAG);
        mFindDatagram.append('\0');
    }
    // The addresses are read once, so one gained later is not used until the finder is created
    // again. Port 0 gives each socket a free port of its own, to which cFindMe sends its answer.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.isValid())
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (!IsUsableIPv4(entry.ip()))
                continue;
            auto* socket = new QUdpSocket(this);
            if (socket->bind(entry.ip(), 0)) {
                mSockets.append(socket);
                connect(socket, &QUdpSocket::readyRead, this, &cUnitFinder::UDPRead);
            } else {
                // Only bound sockets enter mSockets, so the sending and reading loops need no
                // state check.
                socket->deleteLater();
            }
        }
    }
}

cUnitFinder::~cUnitFinder()
{
    for (QUdpSocket* socket : mSockets)
        socket->close();
}

bool cUnitFinder::IsLegacyFindString(const QString& findString)
{
    for (const char* legacy : LEGACY_FIND_STRINGS)
        if (findString == QLatin1String(legacy))
            return true;
    return false;
}

void cUnitFinder::TimerFired()
{
    UDPRead();
    for (QUdpSocket* socket : mSockets)
        socket->writeDatagram(mFindDatagram, QHostAddress(QHostAddress::Broadcast), mFindPort);
}

void cUnitFinder::UDPRead()
{
    // Whichever socket signalled, all are drained, so the slot need not know its sender. A failed
    // read leaves only the inner loop, and the next socket is still served.
    for (QUdpSocket* socket : mSockets) {
        while (socket->hasPendingDatagrams()) {
            const qint64 size = socket->pendingDatagramSize();
            QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
            QHostAddress sender;
            const qint64 read = socket->readDatagram(datagram.data(), datagram.size(), &sender);
            if (read < 0)
                break;
            datagram.truncate(int(read));
            // The answer of cFindMe ends in 00, which must not become part of the name. Without a
            // 00 the whole datagram is the name.
            const int end = datagram.indexOf('\0');
            sUnit unit;
            unit.mAddress = sender;
            unit.mName = QString::fromLatin1(end < 0 ? datagram : datagram.left(end));
            unit.mFindString = mFindString;
            emit UnitSeen(unit, false);
        }
    }
}

// ----------------------------------------------------------- cMultiUnitFinder

cMultiUnitFinder::cMultiUnitFinder(QObject* parent, quint16 announcementPort, quint16 findPort,
                                   bool runTimer)
    : QObject(parent)
    , mAnnouncementPort(announcementPort)
    , mFindPort(findPort)
{
    // Registration lets an sUnit be carried by queued signals to receivers on other threads.
    qRegisterMetaType<sUnit>("sUnit");
    mListener = new QUdpSocket(this);
    BindListener();
    connect(mListener, &QUdpSocket::readyRead, this, &cMultiUnitFinder::DiscoveryPortUDPRead);
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cMultiUnitFinder::TimerFired);
    if (runTimer)
        mTimer->start(TIMER_PERIOD_MS);
}

cMultiUnitFinder::~cMultiUnitFinder()
{
    delete mTimer;
    mTimer = nullptr;
    delete mListener;
    mListener = nullptr;
    qDeleteAll(mFinders);
    mFinders.clear();
    {
        // The block frees this lock before mUnitsLock is taken, so the two are not held together.
        std::lock_guard<std::mutex> locker(mFindStringLock);
        mRegisteredFindStrings.clear();
    }
    // The lists are emptied without UnitLost. A receiver that relies on that signal needs
    // StopFindingAllUnits to be called before destruction.
    std::lock_guard<std::mutex> locker(mUnitsLock);
    mFoundUnits.clear();
    mSeenUnits.clear();
}

void cMultiUnitFinder::BindListener()
{
    // The sharing flags let several programs on one host listen on the announcement port. A failed
    // bind is tried again by TimerFired.
    mListener->bind(QHostAddress(QHostAddress::Any), mAnnouncementPort,
                    QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

quint16 cMultiUnitFinder::GetListenerPort() const
{
    return mListener && mListener->state() == QAbstractSocket::BoundState ? mListener->localPort()
                                                                         : 0;
}

bool cMultiUnitFinder::IsRegistered(const QString& findString) const
{
    std::lock_guard<std::mutex> locker(mFindStringLock);
    return mRegisteredFindStrings.contains(findString);
}

void cMultiUnitFinder::StartFindingUnits(const QString& findString, bool broadcast)
{
    // A repeated start does nothing, so the broadcast choice of the first call holds until
    // StopFindingUnits.
    if (IsRegistered(findString))
        return;
    // Without broadcast no find requests are sent, and units of this string are known only by
    // their announcements.
    if (broadcast) {
        auto* finder = new cUnitFinder(findString, this, mFindPort);
        connect(finder, &cUnitFinder::UnitSeen, this, &cMultiUnitFinder::UnitSeen);
        mFinders.append(finder);
    }
    std::lock_guard<std::mutex> locker(mFindStringLock);
    mRegisteredFindStrings.insert(findString);
}

void cMultiUnitFinder::StopFindingUnits(const QString& findString)
{
    // The finder and the registration go first, so that no new sighting of this string comes in
    // while its units are removed below.
    for (int i = 0; i < mFinders.size(); ++i) {
        if (mFinders[i]->GetFindString() == findString) {
            delete mFinders.takeAt(i);
            break;
        }
    }
    {
        std::lock_guard<std::mutex> locker(mFindStringLock);
        mRegisteredFindStrings.remove(findString);
    }
    // Counting down keeps a removal from shifting entries that are still to be checked.
    for (int i = mSeenUnits.size() - 1; i >= 0; --i)
        if (mSeenUnits[i].mUnit.mFindString == findString)
            mSeenUnits.removeAt(i);

    // Takes one unit per pass and emits after the lock is released, so that a directly connected
    // slot may call GetFoundUnits without deadlocking on the mutex. The search starts over each
    // time because a slot may have changed the list.
    for (;;) {
        sUnit lost;
        {
            std::lock_guard<std::mutex> locker(mUnitsLock);
            int index = -1;
            for (int i = 0; i < mFoundUnits.size() && index < 0; ++i)
                if (mFoundUnits[i].mFindString == findString)
                    index = i;
            if (index < 0)
                break;
            lost = mFoundUnits.takeAt(index);
        }
        emit UnitLost(lost);
    }
}

void cMultiUnitFinder::StopFindingAllUnits()
{
    for (;;) {
        QString any;
        {
            std::lock_guard<std::mutex> locker(mFindStringLock);
            if (mRegisteredFindStrings.isEmpty())
                break;
            // The string is copied because StopFindingUnits removes it from the set. The lock must
            // be free by then, as that method takes it too. Each pass removes one string, which
            // ends the loop.
            any = *mRegisteredFindStrings.constBegin();
        }
        StopFindingUnits(any);
    }
}

QList<sUnit> cMultiUnitFinder::GetFoundUnits() const
{
    std::lock_guard<std::mutex> locker(mUnitsLock);
    return mFoundUnits;
}

QList<sUnit> cMultiUnitFinder::GetFoundUnitsOfFindString(const QString& findString) const
{
    std::lock_guard<std::mutex> locker(mUnitsLock);
    QList<sUnit> units;
    for (const sUnit& unit : mFoundUnits)
        if (unit.mFindString == findString)
            units.append(unit);
    return units;
}

QHostAddress cMultiUnitFinder::GetHostAddressByUnitName(const QString& findString,
                                                        const QString& unitName) const
{
    // If several units share the name, the one found first wins. Without a match the result is a
    // null address.
    std::lock_guard<std::mutex> locker(mUnitsLock);
    for (const sUnit& unit : mFoundUnits)
        if (unit.mFindString == findString && unit.mName == unitName)
            return unit.mAddress;
    return QHostAddress();
}

// Reads one 00-terminated field and moves position past it; the last field may lack its 00. With
// "A" 00 "B" the first call gives "A" and position 2, the second "B" and position 3, and the third
// returns false. Two 00 in a row give an empty field, which counts as read.
bool cMultiUnitFinder::TakeStringFromDatagram(const QByteArray& datagram, int& position,
                                              QString& text)
{
    if (position < 0 || position >= datagram.size())
        return false;
    const int end = datagram.indexOf('\0', position);
    if (end < 0) {
        text = QString::fromLatin1(datagram.constData() + position, datagram.size() - position);
        position = datagram.size();
        return true;
    }
    text = QString::fromLatin1(datagram.constData() + position, end - position);
    position = end + 1;
    return true;
}

void cMultiUnitFinder::DiscoveryPortUDPRead()
{
    while (mListener && mListener->hasPendingDatagrams()) {
        const qint64 size = mListener->pendingDatagramSize();
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        QHostAddress sender;
        const qint64 read = mListener->readDatagram(datagram.data(), datagram.size(), &sender);
        if (read < 0)
            break;
        datagram.truncate(int(read));
        AnnouncementReceived(datagram, sender);
    }
}

void cMultiUnitFinder::AnnouncementReceived(const QByteArray& datagram, const QHostAddress& sender)
{
    // One position runs through all four fields, so their order is fixed. Foreign datagrams and
    // unregistered find strings are dropped before a unit is built, and anything after the fourth
    // field is ignored.
    int position = 0;
    QString sentinel, findString, name, information;
    if (!TakeStringFromDatagram(datagram, position, sentinel)
        || sentinel != QLatin1String(UNIT_FINDER_V2_DISCOVERY_SENTINEL))
        return;
    if (!TakeStringFromDatagram(datagram, position, findString) || !IsRegistered(findString))
        return;
    if (!TakeStringFromDatagram(datagram, position, name)
        || !TakeStringFromDatagram(datagram, position, information))
        return;
    // An IPv4 sender reached through a dual-stack socket reads back as
    // ::ffff:a.b.c.d; keep the plain IPv4 form that connections use.
    bool isIPv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
    sUnit unit;
    unit.mAddress = isIPv4 ? QHostAddress(ipv4) : sender;
    unit.mName = name;
    unit.mFindString = findString;
    unit.mInformation = information;
    UnitSeen(unit);
}

void cMultiUnitFinder::UnitSeen(sUnit unit)
{
    // A known unit only has its time renewed, with no signal, so UnitFound is emitted once per
    // appearance and not for each announcement.
    for (sSeenUnit& seen : mSeenUnits) {
        if (seen.mUnit == unit) {
            seen.mTimeToLive = UNIT_TIME_TO_LIVE;
            return;
        }
    }
    // A full list turns away new units until others expire or are stopped, while those already in
    // it are still renewed above.
    if (mSeenUnits.size() >= MAX_SEEN_UNITS)
        return;
    mSeenUnits.append({unit, UNIT_TIME_TO_LIVE});
    UnitFoundInternal(unit);
}

void cMultiUnitFinder::UnitFoundInternal(const sUnit& unit)
{
    {
        // The unit is listed before the signal and the lock released, so a slot of UnitFound can
        // already look it up.
        std::lock_guard<std::mutex> locker(mUnitsLock);
        mFoundUnits.append(unit);
    }
    emit UnitFound(unit);
}

void cMultiUnitFinder::UnitLostInternal(const sUnit& unit)
{
    {
        std::lock_guard<std::mutex> locker(mUnitsLock);
        mFoundUnits.removeOne(unit);
    }
    emit UnitLost(unit);
}

void cMultiUnitFinder::TimerFired()
{
    if (mListener && mListener->state() != QAbstractSocket::BoundState) {
        qDebug("cMultiUnitFinder - TimerFired, not bound. attempting to bind socket...");
        BindListener();
    }
    // The finders run before the ageing because each first reads its waiting answers, which renews
    // those units before their time is lowered.
    for (cUnitFinder* finder : mFinders)
        finder->TimerFired();
    // The index advances only when an entry stays: after entry 1 of three is removed, the former
    // entry 2 is at 1 and is looked at next. The unit is copied first because removeAt destroys
    // the entry.
    for (int i = 0; i < mSeenUnits.size();) {
        if (--mSeenUnits[i].mTimeToLive <= 0) {
            const sUnit lost = mSeenUnits[i].mUnit;
            mSeenUnits.removeAt(i);
            UnitLostInternal(lost);
        } else {
            ++i;
        }
    }
}
