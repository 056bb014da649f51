/*
 * Answers whether a source or output exists and what kind of input a source is, by asking the
 * expander and Port B objects on each call; it stores no status itself. The constructor subscribes
 * to the expander's status and to the Port B socket types, and a change raises all three signals
 * without saying what changed. Both objects must exist at construction for their changes to be
 * reported.
 */
#include "routing/cChannelStatusBackend.h"

#include "TBNetTrace.h"
#include "expansion/cLariatStatusBackend.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "expansion/cPortBBackend.h"
#include "shell/cChannelMapperDiscovery.h"
#include "shell/cSystemManager.h"

cChannelStatusBackend::cChannelStatusBackend(cSystemManager& manager)
    : QObject(nullptr)
    , mManager(manager)
{
    auto raiseAll = [this] {
        emit audioSourcePresencesChanged();
        emit audioSourceInputTypesChanged();
        emit outputChannelPresencesChanged();
    };
    if (cLariatStatusBackend* lariat = manager.lariatStatusBackendUnit())
        connect(lariat, &cLariatStatusBackend::statusChanged, this, raiseAll);
    if (cParamHub* sockets = manager.PortBSocketTypeHub()) {
        for (int i = 0; i < IO_PORT_INPUTS; ++i) {
            // An input without a driver is skipped, so changes of its socket type raise nothing.
            if (cParamHubUBYTEDriver* driver = sockets->UBYTEDriverForParam(UWORD(PARAMETER_BASE + i)))
                connect(driver, &cParamHubUBYTEDriver::valueChanged, this, raiseAll);
        }
    }
}

bool cChannelStatusBackend::AudioSourcePresent(const sAudioSource& source) const
{
    switch (source.mSourceType) {
    case TANDEM_INPUT_SOURCE: {
        const cLariatStatusBackend* lariat = mManager.lariatStatusBackendUnit();
        return lariat && lariat->deviceConnected(source);
    }
    case IO_PORT_INPUT_SOURCE: {
        const cPortBBackend* portB = mManager.portBBackend();
        return portB && portB->IsInputConnected(static_cast<unsigned char>(source.mSourceNumber & 0xFF));
    }
    // Kinds not listed here, local inputs among them, have no connection test and count as
    // present.
    default: return true;
    }
}

int cChannelStatusBackend::AudioSourceInputType(const sAudioSource& source) const
{
    switch (source.mSourceType) {
    case LOCAL_INPUT_SOURCE: return 2;
    case IO_PORT_INPUT_SOURCE: {
        // The bound keeps the parameter within 4096 to 4223: input 127 reads 4223, while 128
        // answers 0. The socket's byte is returned unchanged as the input type.
        if (source.mSourceNumber >= IO_PORT_INPUTS)
            return 0;
        cParamHub* sockets = mManager.PortBSocketTypeHub();
        const cParamHubUBYTEDriver* driver =
            sockets ? sockets->UBYTEDriverForParam(UWORD(PARAMETER_BASE + source.mSourceNumber)) : nullptr;
        return driver ? int(driver->value()) : 0;
    }
    case TANDEM_INPUT_SOURCE: {
        const cLariatStatusBackend* lariat = mManager.lariatStatusBackendUnit();
        return lariat ? lariat->audioSourceInputType(source) : 0;
    }
    default: return 0;
    }
}

bool cChannelStatusBackend::OutputChannelPresent(int patchType, int channel) const
{
    const auto low = static_cast<unsigned char>(channel & 0xFF);
    // A missing backend counts as not connected, whereas a patch type not listed counts as
    // present.
    switch (patchType) {
    case cChannelMapperDiscovery::PATCH_TANDEM_OUTPUT: {
        const cLariatStatusBackend* lariat = mManager.lariatStatusBackendUnit();
        return lariat && lariat->outputConnected(low);
    }
    case cChannelMapperDiscovery::PATCH_IO_PORT_OUTPUT: {
        const cPortBBackend* portB = mManager.portBBackend();
        return portB && portB->IsOutputConnected(low);
    }
    default: return true;
    }
}
