#pragma once
// Pieces shared by the control-binding tests: one in-process registry with
// a recording logger, a recording target object, and helpers that post
// ticks and messages, deliver them and run the queued hand-overs to the GUI
// thread (the test thread plays both the syscall and the GUI thread).

#include "TBNetTestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <vector>

class cUiNetFixture
{
public:
    // targetParameters: size of the recording object "Mixer"; withBuilder
    // adds the system builder, whose links then run inside Settle.
    explicit cUiNetFixture(UWORD targetParameters = 0x200, bool withBuilder = false);
    ~cUiNetFixture();

    // One action tick: the registry's tick walk, the queued GUI work it
    // started, and delivery of whatever that sent.
    void Tick();
    // Delivers everything queued and runs the queued GUI slots, until quiet.
    void Settle();
    // A message from the target to (handle, method) with the payload.
    void Send(UWORD handle, UWORD method, const QByteArray& payload);
    // Makes the target a subscriber of parameter `param` of the object at
    // handle (method 6 with Sync 0, as a link's first half).
    void SubscribeTarget(UWORD handle, UWORD param);
    // Parameter messages the target (or probe) got since the last call.
    std::vector<cTBNetMessage> TakeParameterMessages();
    static std::vector<cTBNetMessage> TakeParameterMessages(cProbeObject& probe);
    // Link requests (methods 6 and 7) that probe got since the last call,
    // as "link P sync" / "unlink P", P the source parameter.
    static QStringList TakeLinkRequests(cProbeObject& probe);

    static QByteArray Payload(const cTBNetMessage& message);

    cRecordingLogger mLogger;
    cRegistryScope mScope;
    cProbeObject* mTarget;
};

class QQuickItem;

// The item drawn alone in a window of the given size on the scene graph's
// current backend, grabbed; a null image when no frame came. The item is
// given back without a parent.
QImage GrabAlone(QQuickItem& item, const QSize& windowSize);
