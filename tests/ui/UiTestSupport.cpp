/*
 * Runs an in-process registry by hand for the control-binding tests, with no event loop of its
 * own. Tick, Send and SubscribeTarget post a local message and then call Settle, so the effects
 * have normally been delivered when they return. Replies collect in a probe's received list, which
 * the Take functions read and empty. TakeLinkRequests leaves other messages in that list while
 * TakeParameterMessages discards them, so a test that wants both has to take the link requests
 * first.
 */
#include "UiTestSupport.h"

#include "SystemBuilderLink.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

cUiNetFixture::cUiNetFixture(UWORD targetParameters, bool withBuilder)
{
    if (withBuilder)
        SetSystemBuilder(
            CreateSystemBuilder(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT));
    mTarget = new cProbeObject("Mixer", targetParameters);
}

cUiNetFixture::~cUiNetFixture()
{
    // The body runs before the members are destroyed, so the probe goes while the registry scope
    // and the logger still exist.
    delete mTarget;
}

void cUiNetFixture::Settle()
{
    // A GUI slot may post new messages, so the buffer is checked after the events have run, and a
    // non-empty buffer means another round. The limit of 200 ends the loop when messages keep
    // producing messages.
    for (int round = 0; round < 200; ++round) {
        Poll();
        QCoreApplication::sendPostedEvents();
        // Deferred deletions are asked for by type, since a plain sendPostedEvents can leave them
        // waiting when no event loop is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (gRegistryRouter->GetNumberOfMessagesInBuffer() == 0)
            break;
    }
}

void cUiNetFixture::Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    gRegistryRouter->PostLocalMessage(tick);
    Settle();
}

void cUiNetFixture::Send(UWORD handle, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        m.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = handle;
    m.mSource = mTarget->GetHandle();
    m.mMethod = method;
    gRegistryRouter->PostLocalMessage(m);
    Settle();
}

void cUiNetFixture::SubscribeTarget(UWORD handle, UWORD param)
{
    gRegistryRouter->PostLocalMessage(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, handle, 0,
                                                      mTarget->GetHandle(), param, param, 0, 0));
    Settle();
    // The result is dropped on purpose: what the subscription itself delivered must not appear in
    // the test's next take.
    TakeParameterMessages();
}

std::vector<cTBNetMessage> cUiNetFixture::TakeParameterMessages()
{
    return TakeParameterMessages(*mTarget);
}

std::vector<cTBNetMessage> cUiNetFixture::TakeParameterMessages(cProbeObject& probe)
{
    std::vector<cTBNetMessage> result;
    for (const auto& m : probe.mReceived)
        if (m.mMethod >= PARAMETER_BASE)
            result.push_back(m);
    probe.mReceived.clear();
    return result;
}

QByteArray cUiNetFixture::Payload(const cTBNetMessage& message)
{
    return QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()),
                      message.GetLength());
}

QStringList cUiNetFixture::TakeLinkRequests(cProbeObject& probe)
{
    QStringList requests;
    std::vector<cTBNetMessage> rest;
    for (const auto& m : probe.mReceived) {
        // The length is checked before the payload is read; the word at offset 6 takes bytes 6 and
        // 7, hence the minimum of 8 for an unlink.
        if (m.mMethod == M_OBJECT_ADD_TO_INFORM_LIST && m.GetLength() >= LINK_PAYLOAD_LENGTH)
            requests << QString("link %1 %2").arg(m.GetDataBufferUWORD(6)).arg(m.GetDataBufferUBYTE(9));
        else if (m.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST && m.GetLength() >= 8)
            requests << QString("unlink %1").arg(m.GetDataBufferUWORD(6));
        else
            rest.push_back(m);
    }
    probe.mReceived = rest;
    return requests;
}

QImage GrabAlone(QQuickItem& item, const QSize& windowSize)
{
    QQuickWindow window;
    window.resize(windowSize);
    item.setParentItem(window.contentItem());
    window.show();
    QImage image;
    if (QTest::qWaitForWindowExposed(&window)) {
        // The grab is asynchronous, so the shared pointer has to live until the image has arrived.
        QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
        if (grab && QTest::qWaitFor([&grab] { return !grab->image().isNull(); }, 60000))
            image = grab->image().convertToFormat(QImage::Format_ARGB32);
    }
    // The window is a local, so the caller's item is detached before the window is destroyed.
    item.setParentItem(nullptr);
    return image;
}
