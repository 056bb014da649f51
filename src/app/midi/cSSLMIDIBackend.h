#pragma once
// "SM SSLMIDI Backend": the external-control security page's view of the
// connected unit's "Box Identification" - the TCP MIDI security level
// (parameter 2: 0 plain, 1 TLS with login, 2 no server) and the upload of a
// new TLS certificate and private key (file transfer to parameter 5,
// certificate first; the result comes back on parameter 3, success, or 4, a
// failure text; parameter 6 cancels). Both act at the unit core's next
// start.
//
// The unit informs its word on an upload (installed, refused, cancelled)
// to every page linked to it, with nothing that names the upload. While an
// upload runs, a word ends it only when it comes after the unit answered
// the last message of its key: one that comes before is about an upload
// the page already ended or replaced, or another connection's, and is let
// go. With no upload running, the word shows as the status.
//
// An upload the page gives up before the unit's word (replaced by a new
// one, or stopped by a transfer error) is cancelled at the unit through
// its sender, so that the unit holds nothing of it.
//
// Threads: the QML calls and the slots run on the GUI thread, which
// informs and makes, drops or deletes the file sender under the dispatch
// lock. EntrypointMessage runs on the syscall thread, reads the file
// sender and the upload's number there, and only emits the *Signal
// signals, which reach their *Slot slots queued.

#include "cNetObject.h"
#include "cTBNetFileSender.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class cSystemManager;

class cSSLMIDIBackend : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(int securityLevel READ securityLevel WRITE setSecurityLevel NOTIFY securityLevelChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 7;
    static constexpr UWORD P_SECURITY_LEVEL = 2;
    static constexpr UWORD P_UPLOAD_OK = 3;
    static constexpr UWORD P_UPLOAD_FAILED = 4;
    static constexpr UWORD P_UPLOAD = 5;
    static constexpr UWORD P_CANCEL = 6;

    explicit cSSLMIDIBackend(cSystemManager& manager);
    ~cSSLMIDIBackend() override;

    int securityLevel() const { return mSecurityLevel; }
    // Levels outside 0 to 2 are refused; the level already set sends
    // nothing.
    void setSecurityLevel(int level);
    float uploadProgress();
    bool uploading() const { return mUploading; }
    QString statusText() const { return mStatusText; }

    Q_INVOKABLE void uploadCertificate(QUrl certificate, QUrl key);
    Q_INVOKABLE void cancelUpload();

    void EntrypointMessage(cTBNetMessage& message) override;
    void UnregisterAndDeleteLater();

    // The upload in progress, if any (tests).
    cTBNetFileSender* FileSender() const { return mFileSender; }

public Q_SLOTS:
    void SecurityLevelChangedSlot(int level);
    // upload: the number of the upload the word ends, 0 for none.
    void UploadOKSlot(quint32 upload);
    void UploadFailedSlot(QString text, quint32 upload);
    // The sender of that upload stopped: refused, or a file it could not send.
    void UploadErrorEncountered(quint32 upload);

Q_SIGNALS:
    void securityLevelChanged();
    void uploadProgressChanged();
    void uploadingChanged();
    void statusTextChanged();

    void SecurityLevelChangedSignal(int level);
    void UploadOKSignal(quint32 upload);
    void UploadFailedSignal(QString text, quint32 upload);

private:
    void QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool toUnit, bool sync, bool bidirect);
    void InformParameter(UWORD parameter, const QByteArray& payload);
    // Syscall thread: the number of the running upload when the unit
    // answered its last message, else 0.
    quint32 AnsweredUpload() const;
    void UnitWord(const QString& status, quint32 upload);
    // cancelAtUnit: the unit is told to drop what it holds of the upload
    // (the sender's cancel) unless it answered all of it.
    void ReleaseSender(bool cancelAtUnit);
    void EndUpload(const QString& status, bool cancelAtUnit);

    cSystemManager& mManager;
    // Set and cleared on the GUI thread under the dispatch lock, read on
    // the syscall thread.
    QPointer<cTBNetFileSender> mFileSender;
    quint32 mUpload = 0; // the running upload's number, counted from 1
    int mSecurityLevel = 0;
    bool mUploading = false;
    QString mStatusText;
};
