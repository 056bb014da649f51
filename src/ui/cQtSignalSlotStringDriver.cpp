/*
 * Passes text both ways through SetValue: a value set from QML and a StringChanged from the net
 * object both end there, are stored, announced and sent on. Until a name creates the net object,
 * text is only kept locally.
 */
#include "cQtSignalSlotStringDriver.h"

#include "Syscall.h"
#include "cQmlNetObjectOwner.h"
#include "cStringNetObject.h"

cQtSignalSlotStringDriver::cQtSignalSlotStringDriver(const char* name)
    : QObject(nullptr)
{
    if (name)
        setNetObjectName(QString::fromLocal8Bit(name));
}

cQtSignalSlotStringDriver::~cQtSignalSlotStringDriver()
{
    if (mNetObject) {
        cSyscallPollLocker lock;
        delete mNetObject;
        mNetObject = nullptr;
    }
}

QString cQtSignalSlotStringDriver::netObjectName() const
{
    return NetObjectNameOf(mNetObject);
}

void cQtSignalSlotStringDriver::setNetObjectName(const QString& name)
{
    const bool made = MakeNamedNetObject(
        mNetObject, name, [](const char* local) { return new cStringNetObject(local); });
    if (!made)
        return;
    // Queued: the net object emits on the syscall thread.
    connect(mNetObject, &cStringNetObject::StringChanged, this,
            &cQtSignalSlotStringDriver::SetValue);
}

void cQtSignalSlotStringDriver::SetValue(QString Value)
{
    // Ends the round trip: if a text just sent comes back as StringChanged, it equals mValue and
    // is neither announced nor sent again.
    if (Value == mValue)
        return;
    mValue = Value;
    emit ValueChanged();
    if (mNetObject)
        mNetObject->SendStringMessage(Value);
}
