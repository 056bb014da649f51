#pragma once
// The half of a driver and net-object pair that touches hardware or the
// user interface. It owns its net object and deletes it through
// DestroyAudioObject, with the dispatch lock held when not on the syscall
// thread; a net object never deletes its driver.

class cNetObject;

class cAudioDriver
{
public:
    cAudioDriver() = default;
    virtual ~cAudioDriver();

    void DestroyAudioObject();

    // Off by default: a link whose far end cannot be found is sought again
    // until it exists. On: the control drivers' Link and ReverseLink (and
    // their range links) queued from now on trace and drop such a link, so
    // that the links queued behind it are still made. For links to objects
    // that may be gone by the time the system builder gets to them.
    void SetDropFailedLinks(bool drop) { mDropFailedLinks = drop; }
    bool DropsFailedLinks() const { return mDropFailedLinks; }

    // True when what the driver's reads return changes only through the
    // driver's own setters, each of which calls RequestNetObjectTick after
    // the change, and nothing counts on a read every tick: the net object
    // then leaves the tick walk while the control is left alone. Asked on
    // the syscall thread.
    virtual bool PolledOnRequestOnly() const { return false; }

protected:
    // Has the net object poll the driver on the next tick (any thread).
    void RequestNetObjectTick();

protected:
    cNetObject* mNetObject = nullptr;
    bool mDropFailedLinks = false;

private:
    cAudioDriver(const cAudioDriver&) = delete;
    cAudioDriver& operator=(const cAudioDriver&) = delete;
};
