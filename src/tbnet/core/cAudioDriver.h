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

protected:
    cNetObject* mNetObject = nullptr;

private:
    cAudioDriver(const cAudioDriver&) = delete;
    cAudioDriver& operator=(const cAudioDriver&) = delete;
};
