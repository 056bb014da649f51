#pragma once
// Stand-in for the secure-MIDI page backend: made and released per connection by
// the manager object; makes no net object and no link.

#include <QObject>

class cSystemManager;

class cSSLMIDIBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "0.11")
public:
    explicit cSSLMIDIBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

private:
    cSystemManager& mManager;
};
