#pragma once
// The device side of discovery: announces the unit every second to the
// broadcast address of each IPv4 interface (port 51319) and, when asked,
// answers a legacy find datagram - exactly the find string, no terminator -
// arriving on port 51320 with the unit name and a 00.
// All work runs on the owning thread through the socket and timer signals.

#include "cMultiUnitFinder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTimer;
class QUdpSocket;

class cFindMe : public QObject
{
    Q_OBJECT
public:
    cFindMe(const QString& findString, const QString& unitName, const QString& information,
            QObject* parent = nullptr, bool answerFinds = false,
            quint16 findPort = DISCOVERY_FIND_PORT,
            quint16 announcementPort = DISCOVERY_ANNOUNCEMENT_PORT);
    ~cFindMe() override;

    void SetUnitName(const QString& unitName);
    void SetDatagram();

    QByteArray GetAnswer() const { return mAnswer; }
    QByteArray GetAnnouncement() const { return mAnnouncement; }
    // The port find datagrams are answered on (0 without a listener).
    quint16 GetListenerPort() const;

public slots:
    void UDPRead();
    void TimerFired();

private:
    QString mFindString;
    QString mUnitName;
    QByteArray mAnswer;
    QString mInformation;
    QUdpSocket* mListener = nullptr;
    QUdpSocket* mSender = nullptr;
    QHostAddress mBroadcastAddress;
    QTimer* mTimer = nullptr;
    QByteArray mAnnouncement;
    QByteArray mReceiveBuffer;
    bool mAnswerFinds;
    quint16 mAnnouncementPort;
};
