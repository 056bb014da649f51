#include "cSSLMIDIBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"
#include "cTBNetFileSender.h"
#include "shell/cSystemManager.h"

#include <cstring>

namespace
{
const char* const IDENTIFICATION_OBJECT = "Box Identification";
}

cSSLMIDIBackend::cSSLMIDIBackend(cSystemManager& manager)
    : QObject(&manager)
    , cNetObject("SM SSLMIDI Backend", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
{
    connect(this, &cSSLMIDIBackend::UploadOKSignal, this, &cSSLMIDIBackend::UploadOKSlot, Qt::QueuedConnection);
    connect(this, &cSSLMIDIBackend::UploadFailedSignal, this, &cSSLMIDIBackend::UploadFailedSlot,
            Qt::QueuedConnection);
    connect(this, &cSSLMIDIBackend::SecurityLevelChangedSignal, this, &cSSLMIDIBackend::SecurityLevelChangedSlot,
            Qt::QueuedConnection);

    QueueLink(P_SECURITY_LEVEL, P_SECURITY_LEVEL, false, true, true);
    QueueLink(P_UPLOAD_OK, P_UPLOAD_OK, false, false, false);
    QueueLink(P_UPLOAD_FAILED, P_UPLOAD_FAILED, false, false, false);
    QueueLink(P_CANCEL, P_CANCEL, true, false, false);
}

cSSLMIDIBackend::~cSSLMIDIBackend()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    // The connection is ending: nothing more is sent on it.
    ReleaseSender(false);
}

void cSSLMIDIBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    ReleaseSender(false);
    deleteLater();
}

void cSSLMIDIBackend::QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool toUnit, bool sync,
                                bool bidirect)
{
    if (!gSystemBuilder)
        return;
    char unitPath[cSystemManagerServices::PATH_SIZE];
    mManager.SetConnectedUnitPath(unitPath, IDENTIFICATION_OBJECT);
    sParameterLinkingCommand command;
    const bool paths = toUnit ? command.SetSourcePath(GetName()) && command.SetDestinationPath(unitPath)
                              : command.SetSourcePath(unitPath) && command.SetDestinationPath(GetName());
    if (!paths)
        return;
    command.mSourceParameter = UWORD(PARAMETER_BASE + sourceParameter);
    command.mDestinationParameter = UWORD(PARAMETER_BASE + destinationParameter);
    command.mSync = sync;
    // A connection that ends while the links are being made leaves an end
    // that is never found: traced and dropped so that the builder goes on.
    // Captures nothing, as the command may outlive this object.
    command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
        if (failed && !failed->mRemove)
            TRACE_ERR("Security settings link \"%s\" to \"%s\" not made", failed->mSourcePath,
                      failed->mDestinationPath);
    };
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
}

void cSSLMIDIBackend::InformParameter(UWORD parameter, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    mInformMessage.SetLength(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(mInformMessage.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mDestination = INVALID_HANDLE;
    mInformMessage.mSource = mHandle;
    mInformMessage.mMethod = UWORD(PARAMETER_BASE + parameter);
    InformOtherObjects(mInformMessage);
}

// ---------------------------------------------------------------- level

void cSSLMIDIBackend::setSecurityLevel(int level)
{
    if (level < 0 || level > 2 || level == mSecurityLevel)
        return;
    mSecurityLevel = level;
    InformParameter(P_SECURITY_LEVEL, QByteArray(1, char(level)));
    emit securityLevelChanged();
}

void cSSLMIDIBackend::SecurityLevelChangedSlot(int level)
{
    if (level == mSecurityLevel)
        return;
    mSecurityLevel = level;
    emit securityLevelChanged();
}

// ---------------------------------------------------------------- unit messages

void cSSLMIDIBackend::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case PARAMETER_BASE + P_SECURITY_LEVEL:
        if (message.HasBytes(0, 1) && message.GetDataBufferUBYTE(0) <= 2)
            emit SecurityLevelChangedSignal(int(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    case PARAMETER_BASE + P_UPLOAD_OK:
        emit UploadOKSignal(AnsweredUpload());
        return;
    case PARAMETER_BASE + P_UPLOAD_FAILED: {
        // Up to the first NUL, never past the payload.
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        const int length = text ? int(strnlen(text, message.GetLength())) : 0;
        emit UploadFailedSignal(QString::fromLatin1(text, length), AnsweredUpload());
        return;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

// ---------------------------------------------------------------- upload

float cSSLMIDIBackend::uploadProgress()
{
    return mFileSender ? mFileSender->fileProgress() : 0.0f;
}

quint32 cSSLMIDIBackend::AnsweredUpload() const
{
    // The unit answers an upload's last message before it says what became
    // of the pair, both on the one connection: a word that comes while
    // the last message is unanswered was said before the unit had it.
    return mFileSender && mFileSender->AllAnswered() ? mUpload : 0;
}

void cSSLMIDIBackend::uploadCertificate(QUrl certificate, QUrl key)
{
    mUploading = true;
    emit uploadingChanged();
    // The unit would take the new certificate as the rest of the upload it
    // holds; the sender's cancel goes ahead of the new sender's messages.
    ReleaseSender(true);

    char target[cSystemManagerServices::PATH_SIZE];
    mManager.SetConnectedUnitPath(target, IDENTIFICATION_OBJECT);
    {
        cSyscallPollLocker lock;
        mFileSender = new cTBNetFileSender("SM SSLMIDI File Sender", target, UWORD(PARAMETER_BASE + P_UPLOAD));
        ++mUpload;
        if (mUpload == 0)
            mUpload = 1;
    }
    connect(mFileSender, &cTBNetFileSender::fileProgressChanged, this, &cSSLMIDIBackend::uploadProgressChanged);
    // By the upload's number: an error a dropped sender queued before it was
    // dropped still comes, from a sender no longer connected.
    const quint32 upload = mUpload;
    connect(mFileSender, &cTBNetFileSender::errorEncountered, this,
            [this, upload]() { UploadErrorEncountered(upload); });
    mFileSender->SendFiles(QStringList{certificate.toLocalFile(), key.toLocalFile()});
    emit uploadProgressChanged();
}

void cSSLMIDIBackend::cancelUpload()
{
    InformParameter(P_CANCEL, QByteArray());
    // Ends here rather than at the unit's "Upload Cancelled": the unit says
    // nothing to a cancel it does not take (another connection's upload
    // runs, or it gave ours up), and the page would stay uploading. Its
    // "Upload Cancelled", when it comes, is this upload's word and ends no
    // later one.
    EndUpload(QStringLiteral("Upload Cancelled"), false);
}

void cSSLMIDIBackend::UploadOKSlot(quint32 upload)
{
    UnitWord(QStringLiteral("Upload successful"), upload);
}

void cSSLMIDIBackend::UploadFailedSlot(QString text, quint32 upload)
{
    UnitWord(text, upload);
}

void cSSLMIDIBackend::UnitWord(const QString& status, quint32 upload)
{
    if (mUploading && upload != mUpload)
        return;
    EndUpload(status, false);
}

void cSSLMIDIBackend::UploadErrorEncountered(quint32 upload)
{
    if (!mUploading || upload != mUpload)
        return;
    // A refusal that says why (a file larger than the unit takes) is shown
    // as the unit's word on the pair would be.
    const QString refusal = mFileSender ? mFileSender->LastFailure().mCause : QString();
    EndUpload(refusal.isEmpty() ? QStringLiteral("File transfer error") : refusal, true);
}

void cSSLMIDIBackend::EndUpload(const QString& status, bool cancelAtUnit)
{
    mUploading = false;
    mStatusText = status;
    emit uploadingChanged();
    emit statusTextChanged();
    ReleaseSender(cancelAtUnit);
    emit uploadProgressChanged();
}

void cSSLMIDIBackend::ReleaseSender(bool cancelAtUnit)
{
    if (!mFileSender)
        return;
    disconnect(mFileSender, nullptr, this, nullptr);
    cSyscallPollLocker lock;
    cTBNetFileSender* sender = mFileSender;
    mFileSender = nullptr;
    if (cancelAtUnit && !sender->AllAnswered())
        sender->CancelSend();
    sender->UnregisterAndDeleteLater();
}
