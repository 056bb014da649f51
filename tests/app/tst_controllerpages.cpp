// Runs the controller slot editor's page tests (the tst_*.qml files of the
// controllerpages folder) on the application's own start-up, offline
// against the in-process unit. "controllerSupport" reads the setting
// records the unit's controller objects hold, changes one as another client
// of the unit would, and counts QML warnings, which must stay 0.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "TBNetTypes.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "cTBNetMessage.h"
#include "controllers/cGPIOUnitManager.h"
#include "controllers/cIPCUnitManager.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cSoftControlBank.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <atomic>

namespace ZRM_TOPIC
{

namespace {

QString Hex(const cSoftControlSetting& setting)
{
    cTBNetMessage message;
    setting.SetLengthAndPackMessage(message);
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength()).toHex(' ');
}
} // namespace

class cControllerTestSupport : public cPageSupport
{
    Q_OBJECT
public:
    // Every queued link made: a retargeted slot mirror is then linked to
    // its unit object and holds the unit's records.
    Q_INVOKABLE bool linksMade() const { return builderIdle(); }

    // The packed press record of switch index in layer of the named unit
    // object ("WC6 Manager 01", "GPIO Manager" or "level Sensing Soft
    // Switch Manager"), as spaced hex bytes; empty when there is none.
    Q_INVOKABLE QString unitPress(const QString& object, int layer, int index) const
    {
        cSyscallPollLocker lock;
        cNetObject* found = gRegistryRouter ? gRegistryRouter->FindObjectByName(object.toLatin1().constData()) : nullptr;
        if (auto* wall = dynamic_cast<cIPCtlrManager*>(found))
            return Hex(wall->GetPressSetting(layer, index));
        if (auto* gpio = dynamic_cast<cGPIOUnitManager*>(found))
            return Hex(gpio->GetSetting(0, index));
        if (auto* bank = dynamic_cast<cSoftControlBank*>(found))
            return Hex(bank->GetSetting(0, index));
        return QString();
    }
    // The press record a slot mirror holds (and sends to its unit object).
    Q_INVOKABLE QString mirrorPress(QObject* mirror, int layer, int index) const
    {
        auto* unitManager = qobject_cast<cIPCUnitManager*>(mirror);
        return unitManager ? Hex(unitManager->GetSoftSwitchSetting(UWORD(layer), UWORD(index), true)) : QString();
    }
    // Sends a record (spaced hex bytes) to method of the named unit object
    // as another client of the unit would.
    Q_INVOKABLE bool sendToUnit(const QString& object, int method, const QString& hex)
    {
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        cSyscallPollLocker lock;
        cNetObject* found = gRegistryRouter ? gRegistryRouter->FindObjectByName(object.toLatin1().constData()) : nullptr;
        if (!found)
            return false;
        cTBNetMessage message;
        message.SetLength(UWORD(bytes.size()));
        for (int i = 0; i < bytes.size(); ++i)
            message.SetDataBufferUBYTE(UBYTE(bytes.at(i)), i);
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = found->GetHandle();
        message.mSource = 0x7777;
        message.mMethod = UWORD(method);
        found->EntrypointMessage(message);
        return true;
    }
};

class cControllerPagesTestSetup : public cPageTestSetup
{
public:
    cControllerPagesTestSetup() { Publish(QStringLiteral("controllerSupport"), &mSupport); }

private:
    cControllerTestSupport mSupport;
};

ZRM_QUICK_TEST_MAIN_WITH_SETUP(controllerpages, cControllerPagesTestSetup)

} // namespace ZRM_TOPIC

#include "tst_controllerpages.moc"
