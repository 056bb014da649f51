/*
 * Joins the discovery state machine to Qt: completion becomes a signal, and disposal goes through
 * the event loop.
 */
#include "cDiscoveryObject.h"

// A maximum of 300 is held to 255; the bare cast to UBYTE would make it 44.
cDiscoveryObject::cDiscoveryObject(const QString& hostName, int maximumRetries)
    : QObject(nullptr)
    , cDiscoveryObjectBase("SM Discovery Object", hostName.toLatin1().constData(),
                           "Box Identification", 0,
                           maximumRetries < 1 ? DEFAULT_MAX_NUMBER_OF_DISCOVERY_RETRIES
                                              : UBYTE(qMin(maximumRetries, 255)))
{
}

cDiscoveryObject::~cDiscoveryObject() = default;

void cDiscoveryObject::InitialEnquiryComplete()
{
    emit InitialEnquiryCompleteSignal();
}

void cDiscoveryObject::UnregisterAndDeleteLater()
{
    Unregister();
    deleteLater();
}
