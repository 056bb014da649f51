#include "cQtSignalSlotStringDriver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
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
    return mNetObject && mNetObject->GetName() ? QString::fromLocal8Bit(mNetObject->GetName())
                                               : QString();
}

void cQtSignalSlotStringDriver::setNetObjectName(const QString& name)
{
    if (name.isEmpty())
        return;
    if (mNetObject) {
        TRACE_ERR("Driver already has a net object");
        return;
    }
    const QByteArray local = name.toLocal8Bit();
    {
        cSyscallPollLocker lock;
        mNetObject = new cStringNetObject(local.constData());
    }
    // Queued: the net object emits on the syscall thread.
    connect(mNetObject, &cStringNetObject::StringChanged, this,
            &cQtSignalSlotStringDriver::SetValue);
}

void cQtSignalSlotStringDriver::SetValue(QString Value)
{
    if (Value == mValue)
        return;
    mValue = Value;
    emit ValueChanged();
    if (mNetObject)
        mNetObject->SendStringMessage(Value);
}
