/*
 * Keeps a local copy of a mixer layout up to date from linked parameter messages.
 * CreateAssignments queues one link per parameter; EntrypointMessage then takes what arrives,
 * handling single input pairs itself and handing the whole layout to ReceiveConfiguration. Both
 * compare with the stored copy and call a hook only for a real difference, after the new value is
 * in place.
 */
#include "cMixerConfigurationDiscovery.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"
#include "Syscall.h"

#include <cstdio>

cMixerConfigurationDiscovery::cMixerConfigurationDiscovery(const char* /*hostName*/, const char* objectName)
    : cNetObject(objectName, NUMBER_OF_PARAMETERS, false, false)
{
    // The inherited pointers refer to this object's own storage, so later writes to mZones and the
    // arrays show through them at once. The host name plays no part here; linking waits for
    // CreateAssignments.
    mNumberOfZones = &mZones;
    mInputStereoPairs = mInputPairs;
    mZoneStereoPairs = mZonePairs;
    mXOverWays = mWays;
}

cMixerConfigurationDiscovery::~cMixerConfigurationDiscovery()
{
    Unregister();
}

void cMixerConfigurationDiscovery::CreateAssignments(const char* hostName)
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s to its mixer configuration", GetName());
        return;
    }
    char source[sParameterLinkingCommand::PATH_SIZE];
    if (hostName && hostName[0])
        std::snprintf(source, sizeof(source), "%s/%s", hostName, "Mixer Configuration");
    else
        std::snprintf(source, sizeof(source), "%s", "Mixer Configuration");
    // Source and destination carry the same number, so EntrypointMessage can tell from the method
    // alone which value arrived.
    for (int p = 0; p < NUMBER_OF_PARAMETERS; ++p) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(source) || !command.SetDestinationPath(GetName()))
            return;
        command.mSourceParameter = UWORD(PARAMETER_BASE + p);
        command.mDestinationParameter = UWORD(PARAMETER_BASE + p);
        command.mSync = true;
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

void cMixerConfigurationDiscovery::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == PARAMETER_BASE) {
        ReceiveConfiguration(message);
        return;
    }
    if (method > PARAMETER_BASE && method <= PARAMETER_BASE + NUMBER_OF_PAIRS) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: input pair 0x%X refused, empty payload", GetName(), unsigned(method));
            return;
        }
        // The whole layout sits at PARAMETER_BASE itself, so pairs start one above it:
        // PARAMETER_BASE + 3 is pair 2. The range test above keeps the index inside mInputPairs.
        const UBYTE pair = UBYTE(method - PARAMETER_BASE - 1);
        const bool stereo = UBYTEToBool(message.GetDataBufferUBYTE(0));
        if (stereo != mInputPairs[pair]) {
            const bool old = mInputPairs[pair];
            mInputPairs[pair] = stereo;
            InputStereoPairChanged(pair, old);
        }
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMixerConfigurationDiscovery::ReceiveConfiguration(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, MESSAGE_LENGTH)) {
        TRACE_ERR("%s: configuration of %d bytes refused", GetName(), int(message.GetLength()));
        return;
    }
    const UBYTE* payload = message.GetDataBuffer();
    // The pair flags start at byte 65, behind the zone count and 64 way bytes. They are normalised
    // first, so the check and the later comparison see the same two values.
    UBYTE zonePairs[NUMBER_OF_PAIRS];
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        zonePairs[p] = BoolToUBYTE(UBYTEToBool(payload[65 + p]));
    // Checked before any member changes, so a refused message leaves the previous layout whole.
    if (!IsConfigValid(payload[0], payload + 1, zonePairs, nullptr)) {
        TRACE_ERR("%s: configuration of %d zones refused, it does not fit the mixes", GetName(),
                  int(payload[0]));
        return;
    }
    const UBYTE oldZones = mZones;
    mZones = payload[0];
    // This hook runs while mWays and mZonePairs still hold the old layout; an override that needs
    // those must wait for the later hooks.
    if (oldZones != mZones)
        NumberOfZonesChanged(oldZones, mZones);
    bool waysChanged = false;
    for (int z = 0; z < NUMBER_OF_MIXES; ++z) {
        // The comparison has to come before the store below, which overwrites the old value. One
        // call then covers however many ways differ.
        waysChanged = waysChanged || mWays[z] != payload[1 + z];
        mWays[z] = payload[1 + z];
    }
    if (waysChanged)
        XOverWaysChanged();
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p) {
        const bool stereo = zonePairs[p] != 0;
        if (stereo == mZonePairs[p])
            continue;
        const bool old = mZonePairs[p];
        mZonePairs[p] = stereo;
        ZoneStereoPairChanged(UBYTE(p), old);
    }
}

void cMixerConfigurationDiscovery::NumberOfZonesChanged(UBYTE, UBYTE) {}
void cMixerConfigurationDiscovery::InputStereoPairChanged(UBYTE, bool) {}
void cMixerConfigurationDiscovery::ZoneStereoPairChanged(UBYTE, bool) {}
void cMixerConfigurationDiscovery::XOverWaysChanged() {}
