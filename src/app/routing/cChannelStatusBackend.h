#pragma once
// Which audio sources and output destinations exist now (expander inputs
// and outputs on the Tandem port, Port B inputs and outputs) and what kind
// of input a source is:
//   0 neither mic preamp nor sample-rate converter (also absent or no input)
//   1 digital input with a sample-rate converter
//   2 analogue input with a mic preamp
//   3 analogue input with a mic preamp, second socket kind
// Any change of expander status or of a Port B socket type ("SM PortB
// Socket Type" 4096-4223) raises all three signals; receivers re-read.
//
// Threads: GUI thread only.

#include "sAudioSource.h"

#include <QObject>

class cSystemManager;

class cChannelStatusBackend : public QObject
{
    Q_OBJECT
public:
    static constexpr int IO_PORT_INPUTS = 128;

    explicit cChannelStatusBackend(cSystemManager& manager);

    bool AudioSourcePresent(const sAudioSource& source) const;
    int AudioSourceInputType(const sAudioSource& source) const;
    // patchType: a cChannelMapperDiscovery::ePatchType.
    bool OutputChannelPresent(int patchType, int channel) const;

    void UnregisterAndDeleteLater() { deleteLater(); }

signals:
    void audioSourcePresencesChanged();
    void audioSourceInputTypesChanged();
    void outputChannelPresencesChanged();

private:
    cSystemManager& mManager;
};
