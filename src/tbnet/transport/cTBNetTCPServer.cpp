#include "cTBNetTCPServer.h"

#include "TBNetTrace.h"
#include "cNetworkConnection.h"

#include <QTcpSocket>

cTBNetTCPServer::cTBNetTCPServer(QObject* parent, quint16 port, const QHostAddress& address)
    : QTcpServer(parent)
{
    if (!listen(address, port))
        TRACE_ERR("TBNet server cannot listen on port %d: %s", int(port),
                  errorString().toUtf8().constData());
}

cTBNetTCPServer::~cTBNetTCPServer() = default;

void cTBNetTCPServer::incomingConnection(qintptr socketDescriptor)
{
    cNetworkConnection* network = cNetworkConnection::Instance();
    if (!network || !network->IncomingRemoteConnection(socketDescriptor)) {
        // Not served: close the socket at once rather than leave the peer
        // waiting for a HelloAck that never comes.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(socketDescriptor))
            refused.abort();
    }
}
