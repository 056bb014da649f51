#pragma once
// What the PEQ editor tests share: the one function that gives a channel's
// PEQ interface (an input or zone backend's own, or, for a zone's second
// PEQs, made the way their editors make them), and an observer net object that talks to the in-process unit's PEQ
// intermediates and blocks as another client would.

#include "PageTestSupport.h"
#include "cNetObject.h"
#include "editors/cPEQBandDriverInterface.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

class cSystemManager;

// Made under the dispatch lock and, unless told otherwise, its hub pointed
// at the unit and the PEQ object sought. An input's, a zone's or a zone's
// second PEQ (of the zone or a way) is its backend's own (it has a parent),
// its earlier links removed first; any other is the caller's, to delete
// under the dispatch lock.
cPEQBandDriverInterface* MakePEQInterface(cSystemManager& manager,
                                          cPEQBandDriverInterface::ePEQLocation location,
                                          int channel, int way, bool assign = true);

class cPEQObserver : public QObject, public cNetObject
{
    Q_OBJECT
public:
    static constexpr UWORD PARAMETERS = 64;
    explicit cPEQObserver(const char* name = "PEQ Test Observer");
    ~cPEQObserver() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    // Handle of a local object by name, 0xFFFF when there is none.
    Q_INVOKABLE int handleOf(const QString& objectName) const;
    // Sends parameter param (4096-based) of a local object these bytes.
    Q_INVOKABLE void setParameter(const QString& objectName, int param, const QByteArray& payload);
    Q_INVOKABLE void setUWORD(const QString& objectName, int param, int value);
    Q_INVOKABLE void setUBYTE(const QString& objectName, int param, int value);
    // Subscribes to parameter param of a local object (its changes arrive
    // here as they go out to its other subscribers).
    Q_INVOKABLE void subscribe(const QString& objectName, int param);
    // Asks a local object for its status blob; lastStatus answers the
    // latest reply.
    Q_INVOKABLE void requestStatus(const QString& objectName);
    Q_INVOKABLE QByteArray lastStatus() const;
    Q_INVOKABLE int statusReplies() const;
    // UWORD values of the parameter messages received for param, in order.
    Q_INVOKABLE QList<int> received(int param) const;
    // The same for one-byte parameters.
    Q_INVOKABLE QList<int> receivedUBYTE(int param) const;
    // Whole payloads received for param, in order.
    Q_INVOKABLE QList<QByteArray> receivedPayloads(int param) const;
    // A band's record in a PEQ block's status blob: [gain, frequency, Q,
    // type, bypass], empty while there is no blob.
    Q_INVOKABLE QList<int> bandRecord(int band) const;

private:
    void Send(UWORD handle, UWORD method, const QByteArray& payload);

    mutable std::mutex mMutex;
    std::vector<std::pair<UWORD, QByteArray>> mMessages;
    QByteArray mStatus;
    int mStatusReplies = 0;
};

// What a QML page test reaches as its context object: an observer on the
// unit's objects (made on first use, under the dispatch lock) and the
// observer's payloads as byte lists, besides what every page test's support
// object gives.
class cObserverPageSupport : public cPageSupport
{
    Q_OBJECT
    Q_PROPERTY(QObject* observer READ observer CONSTANT)
public:
    explicit cObserverPageSupport(const char* observerName) : mObserverName(observerName) {}
    ~cObserverPageSupport() override;

    QObject* observer();
    // The observer's payloads of a parameter: how many, and the bytes of
    // the latest (empty before the first).
    Q_INVOKABLE int payloadCount(int param);
    Q_INVOKABLE QList<int> lastPayload(int param);
    // Deletes the observer under the dispatch lock; before the runtime
    // shuts down.
    void Release();

private:
    cPEQObserver& Observer();

    const char* mObserverName;
    std::unique_ptr<cPEQObserver> mObserver;
};
