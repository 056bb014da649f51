#pragma once
// The certificate and private key the secure MIDI server presents: a PEM
// certificate ("key.pem"; the first "CERTIFICATE" block of the file is
// used) and the PEM private key of its public key ("key.key", RSA or EC,
// traditional or PKCS#8, without a pass phrase: the unit has nobody to
// type one).
//
// The unit checks an uploaded pair with this before installing it, and the
// server checks the installed pair before it listens, so that a pair the
// server could not use is refused when it is offered rather than failing
// every handshake after the next start. What is checked is the parsed
// certificate and key the server will present, through the TLS library
// that serves them; the unit installs those (GetCertificate, GetKey in
// PEM), not the text they came from.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>

class cTLSCredentials
{
public:
    // Far above a certificate chain or a private key of any usual size,
    // small enough to read whole. Read one byte more than this to tell a
    // file that is too large.
    static constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

    enum eResult { OK, BAD_CERTIFICATE, BAD_KEY, KEY_MISMATCH, NOT_SERVED, CERTIFICATE_TOO_LARGE, KEY_TOO_LARGE };

    // Parses both and checks that the key belongs to the certificate and
    // that TLS serves the certificate at its security level (an EC key only
    // on a curve TLS clients offer: P-256, P-384 or P-521); on OK
    // the two are kept for GetCertificate and GetKey. Either text empty is
    // refused as not a certificate or key, above MAX_FILE_SIZE as too large.
    eResult Check(const QByteArray& certificatePem, const QByteArray& keyPem);

    const QSslCertificate& GetCertificate() const { return mCertificate; }
    const QSslKey& GetKey() const { return mKey; }

    // Why a pair was refused, as the manager application shows it and the
    // server traces it (Latin-1); empty for OK.
    static const char* ResultText(eResult result);

private:
    QSslCertificate mCertificate;
    QSslKey mKey;
};
