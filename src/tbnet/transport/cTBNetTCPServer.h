#pragma once
// Serves TBNet: every accepted socket becomes an incoming connection of the
// network connection table, on a thread of its own. Listens on every IPv4
// address. TBNet itself carries no login; the application checks the
// user's credentials once connected. Deleting the server ends the
// connections it accepted (main thread).

#include <QHostAddress>
#include <QTcpServer>

constexpr quint16 TBNET_TCP_PORT = 51321;

class cTBNetTCPServer : public QTcpServer
{
    Q_OBJECT
public:
    // A failed listen is traced as an error; isListening() tells.
    explicit cTBNetTCPServer(QObject* parent = nullptr, quint16 port = TBNET_TCP_PORT,
                             const QHostAddress& address = QHostAddress(QHostAddress::AnyIPv4));
    ~cTBNetTCPServer() override;

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
