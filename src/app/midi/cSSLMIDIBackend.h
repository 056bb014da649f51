#pragma once
// "SM SSLMIDI Backend": the external-control security page's view of the
// connected unit's "Box Identification" - the TCP MIDI security level
// (parameter 2: 0 plain, 1 TLS with login, 2 no server) and the upload of a
// new TLS certificate and private key (file transfer to parameter 5,
// certificate first; the result comes back on parameter 3, success, or 4, a
// failure text; parameter 6 cancels). Both act at the unit core's next
// start.
//
// Threads: the QML calls and the slots run on the GUI thread, which
// informs and makes or deletes the file sender under the dispatch lock.
// EntrypointMessage runs on the syscall thread and only emits the *Signal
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
    void UploadOKSlot();
    void UploadFailedSlot(QString text);
    void UploadErrorEncountered();

Q_SIGNALS:
    void securityLevelChanged();
    void uploadProgressChanged();
    void uploadingChanged();
    void statusTextChanged();

    void SecurityLevelChangedSignal(int level);
    void UploadOKSignal();
    void UploadFailedSignal(QString text);

private:
    void QueueLink(UWORD sourceParameter, UWORD destinationParameter, bool toUnit, bool sync, bool bidirect);
    void InformParameter(UWORD parameter, const QByteArray& payload);
    void ReleaseSender();
    void EndUpload(const QString& status);

    cSystemManager& mManager;
    QPointer<cTBNetFileSender> mFileSender;
    int mSecurityLevel = 0;
    bool mUploading = false;
    QString mStatusText;
};
