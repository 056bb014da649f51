#pragma once
// One-shot check that something answers TCP on the object-network port of a
// dotted IPv4 address: connect, say "Bye" at once and close, or give up after
// 4000 ms. The tester moves itself to the application's main thread and
// runs there; its owner (on the syscall thread) polls IsFinished and
// IsReached and then hands it to deleteLater, which deletes it on its own
// thread after any slot still queued there. Reached is stored before
// finished (release) and read after it (acquire), so an owner that sees
// finished also sees the reached set before it. What the constructor sets
// reaches the main thread the same way (made, stored last there and read
// first by the main thread's code): Qt's event queue, which carries the
// start, hands it over under a lock that thread checkers cannot see. The
// start is a plain event, which Qt hands to customEvent without our code
// reading the tester on the way; a queued slot call would first read, on
// the main thread, the slot object or meta-object this thread made.

#include <QEvent>
#include <QObject>
#include <QString>

#include <atomic>

class QTcpSocket;

class cTestDottedIPAddress : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DEFAULT_PORT = 51321;
    static constexpr int TIMEOUT_MS = 4000;

    // address: at most 15 characters are kept.
    explicit cTestDottedIPAddress(const QString& address, quint16 port = DEFAULT_PORT);
    ~cTestDottedIPAddress() override;

    bool IsFinished() const { return mFinished.load(std::memory_order_acquire); }
    bool IsReached() const { return mReached.load(std::memory_order_acquire); }

protected:
    void customEvent(QEvent* event) override;

private slots:
    void TcpPingConnected();
    void TcpPingDisconnected();
    void AbortTcpPing();

private:
    static constexpr QEvent::Type START_EVENT = QEvent::User;

    void Start();
    void Finish();

    std::atomic<bool> mMade{false};
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mReached{false};
    QTcpSocket* mSocket = nullptr;
    QString mAddress;
    quint16 mPort;
};
