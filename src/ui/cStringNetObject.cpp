/*
 * Keeps one text in step between the GUI and the network. SendStringMessage stores a changed text
 * and informs the subscribers; EntrypointMessage stores a received one and emits StringChanged;
 * UpdateNewObject sends the current text to one new subscriber. Both writers drop a text equal to
 * the stored one, which ends the echo between the two sides.
 */
#include "cStringNetObject.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <cstring>

namespace {
// Leaves room for the closing zero byte: 65534 + 1 = 65535, the largest length a UWORD holds.
constexpr int MAX_TEXT_BYTES = 0xFFFF - 1;
}

cStringNetObject::cStringNetObject(const char* name)
    : QObject(nullptr)
    , cNetObject(name, 1, false, false)
{
}

cStringNetObject::~cStringNetObject()
{
    // Unregisters while the text and its mutex still exist, as the message handlers use both.
    Unregister();
}

QString cStringNetObject::Text() const
{
    QMutexLocker guard(&mTextMutex);
    return mText;
}

void cStringNetObject::FillTextMessage(cTBNetMessage& message, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > MAX_TEXT_BYTES) {
        TRACE_ERR("Text of %d bytes cut to %d", int(bytes.size()), MAX_TEXT_BYTES);
        bytes.truncate(MAX_TEXT_BYTES);
    }
    // The length counts the zero byte: "ab" gives 3, and an empty text gives 1.
    message.SetLength(UWORD(bytes.size() + 1));
    memcpy(message.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
    message.SetDataBufferUBYTE(0, bytes.size());
}

void cStringNetObject::SendStringMessage(const QString& text)
{
    {
        QMutexLocker guard(&mTextMutex);
        if (text == mText)
            return;
        mText = text;
    }
    // Taken after the text mutex is released, to keep the lock order. It also covers the shared
    // mOutMessage from filling to sending.
    cSyscallPollLocker lock;
    FillTextMessage(mOutMessage, text);
    mOutMessage.mConnectionId = INVALID_CONNECTION;
    mOutMessage.mDestination = INVALID_HANDLE;
    mOutMessage.mSource = GetHandle();
    mOutMessage.mMethod = PARAMETER_BASE;
    InformOtherObjects(mOutMessage);
}

void cStringNetObject::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Up to the first zero byte, never beyond the payload.
    const int length = message.GetLength();
    const char* bytes = reinterpret_cast<const char*>(message.GetDataBuffer());
    // The search is bounded by the length because the payload may lack a zero byte; the whole
    // payload is then the text.
    const void* nul = length > 0 ? memchr(bytes, 0, size_t(length)) : nullptr;
    const int size = nul ? int(static_cast<const char*>(nul) - bytes) : length;
    const QString text = size > 0 ? QString::fromUtf8(bytes, size) : QString();
    {
        QMutexLocker guard(&mTextMutex);
        if (text == mText)
            return;
        // The mutex is released before the signal, since a directly connected receiver may call
        // Text or SendStringMessage, which lock it again.
        mText = text;
    }
    // Not informed on: the driver's echo through SendStringMessage finds the
    // text already stored and sends nothing.
    emit StringChanged(text);
}

void cStringNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE) {
        TRACE_ERR("Method undefined at this level");
        return;
    }
    // Works on a copy, so the text mutex is not held while sending.
    const QString text = Text();
    FillTextMessage(mSystemMessage, text);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = GetHandle();
    // The subscriber chose which of its own methods receives the text, so PARAMETER_BASE is not
    // used here.
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}
