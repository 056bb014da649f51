#pragma once
// Stand-in for the TCP MIDI server thread: a real thread, started and
// stopped like the server's, that runs an event loop and listens on
// nothing. Its start and its end are noted in the stand-in call record so
// that the order of teardown can be checked.

#include <QThread>

class cUserProfileManager;

class cTCPMidiServerThread : public QThread
{
    Q_OBJECT
public:
    cTCPMidiServerThread(bool secure, cUserProfileManager* profiles);
    ~cTCPMidiServerThread() override;

    bool IsSecure() const { return mSecure; }

protected:
    void run() override;

private:
    bool mSecure;
    cUserProfileManager* mProfiles;
};
