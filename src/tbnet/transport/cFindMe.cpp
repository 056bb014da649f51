/*
 * Makes a unit visible to finders by sending and answering datagrams that are prepared in advance.
 * SetUnitName builds both the legacy answer and the announcement, so TimerFired and UDPRead only
 * send what is cached. The constructor starts everything, and from then on the work is driven by
 * socket and timer signals, which need a running event loop on the owning thread.
 */
#include "cFindMe.h"

#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

cFindMe::cFindMe(const QString& findString, const QString& unitName, const QString& information,
                 QObject* parent, bool answerFinds, quint16 findPort, quint16 announcementPort)
    : QObject(parent)
    , mFindString(findString)
    , mInformation(information)
    , mAnswerFinds(answerFinds)
    , mAnnouncementPort(announcementPort)
{
    // Needs mFindString and mInformation from the initialiser list, and runs before the timer and
    // listener exist so that neither can send an empty datagram.
    SetUnitName(unitName);
    if (mAnswerFinds) {
        mListener = new QUdpSocket(this);
        connect(mListener, &QUdpSocket::readyRead, this, &cFindMe::UDPRead);
        // With findPort 0 the system picks the port, and GetListenerPort tells which. If the bind
        // fails, that method returns 0.
        mListener->bind(QHostAddress(QHostAddress::Any), findPort);
    }
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cFindMe::TimerFired);
    mTimer->start(1000);
    mSender = new QUdpSocket(this);
}

cFindMe::~cFindMe() = default;

void cFindMe::SetUnitName(const QString& unitName)
{
    mUnitName = unitName;
    mAnswer = unitName.toLatin1();
    mAnswer.append('\0');
    SetDatagram();
}

void cFindMe::SetDatagram()
{
    // The order must match the reads in cMultiUnitFinder::AnnouncementReceived. Find string "A",
    // name "B" and information "C" give "TB_UFV2" 00 "A" 00 "B" 00 "C" 00, 14 bytes. Empty
    // information still leaves its 00, without which the receiver would find no fourth field and
    // drop the datagram.
    mAnnouncement = QByteArray(cMultiUnitFinder::UNIT_FINDER_V2_DISCOVERY_SENTINEL);
    mAnnouncement.append('\0');
    mAnnouncement.append(mFindString.toUtf8());
    mAnnouncement.append('\0');
    mAnnouncement.append(mUnitName.toUtf8());
    mAnnouncement.append('\0');
    mAnnouncement.append(mInformation.toUtf8());
    mAnnouncement.append('\0');
}

quint16 cFindMe::GetListenerPort() const
{
    return mListener && mListener->state() == QAbstractSocket::BoundState ? mListener->localPort()
                                                                         : 0;
}

void cFindMe::TimerFired()
{
    // The interfaces are listed afresh on each tick, so addresses gained or lost while running are
    // followed.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!iface.isValid())
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.isNull() || ip.protocol() != QAbstractSocket::IPv4Protocol
                || ip == QHostAddress(QHostAddress::LocalHost))
                continue;
            mBroadcastAddress = entry.broadcast();
            if (mBroadcastAddress.isNull())
                continue;
            mSender->writeDatagram(mAnnouncement, mBroadcastAddress, mAnnouncementPort);
        }
    }
}

void cFindMe::UDPRead()
{
    while (mListener && mListener->hasPendingDatagrams()) {
        const qint64 size = mListener->pendingDatagramSize();
        mReceiveBuffer.resize(int(qMax<qint64>(size, 0)));
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read =
            mListener->readDatagram(mReceiveBuffer.data(), mReceiveBuffer.size(), &sender, &senderPort);
        if (read < 0)
            break;
        mReceiveBuffer.truncate(int(read));
        // Cutting at the first 00 makes "WC 1 Find" 00 "V2" 00 equal to the find string as text,
        // so the size test below is what tells its 13 bytes from the bare 9.
        const int end = mReceiveBuffer.indexOf('\0');
        const QString text = QString::fromLatin1(end < 0 ? mReceiveBuffer : mReceiveBuffer.left(end));
        // Only the bare string: a "V2" finder relies on the announcements.
        if (text == mFindString && mReceiveBuffer.size() == mFindString.toLatin1().size())
            mListener->writeDatagram(mAnswer, sender, senderPort);
    }
}
