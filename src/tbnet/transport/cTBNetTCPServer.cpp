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

cTBNetTCPServer::~cTBNetTCPServer()
{
    // What this server served is going away with it (an in-process unit
    // stopping): its peers are closed, so that each learns it as a lost
    // connection rather than writing on into a link nothing answers.
    close();
    if (cNetworkConnection* network = cNetworkConnection::Existing())
        network->DisconnectIncomingFrom(this);
}

void cTBNetTCPServer::incomingConnection(qintptr socketDescriptor)
{
    cNetworkConnection* network = cNetworkConnection::Instance();
    if (!network || !network->IncomingRemoteConnection(socketDescriptor, this)) {
        // Not served: close the socket at once rather than leave the peer
        // waiting for a HelloAck that never comes.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(socketDescriptor))
            refused.abort();
    }
}
