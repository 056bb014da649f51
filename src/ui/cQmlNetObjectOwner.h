#pragma once
// The net object a QML driver owns: made on the GUI thread when the driver
// is first named, deleted with the driver. The syscall thread may be
// dispatching to it meanwhile, so it is made and deleted under the dispatch
// lock.

#include "Syscall.h"
#include "cNetObject.h"

#include <QByteArray>
#include <QString>

// The net object's name as QML shows it; empty without a net object.
QString NetObjectNameOf(const cNetObject* object);
// The refusal of a second name, traced from one place.
void TraceSecondNetObjectName();

// Makes owned as make(name in local 8-bit), under the dispatch lock. An
// empty name does nothing; a second name is refused (traced) and the first
// net object stays. True when made: the caller announces the name once the
// lock is released.
template <class tObject, class tMake>
bool MakeNamedNetObject(tObject*& owned, const QString& name, tMake make)
{
    if (name.isEmpty())
        return false;
    if (owned) {
        TraceSecondNetObjectName();
        return false;
    }
    const QByteArray local = name.toLocal8Bit();
    cSyscallPollLocker lock;
    owned = make(local.constData());
    return true;
}

// A driver base (a cAudioDriver) with the owner's naming and deleting; the
// driver makes its own kind of net object through MakeNamedNetObject.
template <class tDriverBase>
class cQmlNetObjectOwner : public tDriverBase
{
public:
    using tDriverBase::tDriverBase;

    // Null until named.
    const char* GetObjectName() const
    {
        return this->mNetObject ? this->mNetObject->GetName() : nullptr;
    }
    QString netObjectName() const { return NetObjectNameOf(this->mNetObject); }

    // Deletes the net object now, under the dispatch lock. Drivers call it
    // from their own destructor, while the rest of the driver still stands.
    void DestroyDriver()
    {
        if (!this->mNetObject)
            return;
        cSyscallPollLocker lock;
        this->DestroyAudioObject();
    }
};
