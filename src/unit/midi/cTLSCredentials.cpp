#include "cTLSCredentials.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace
{

// Refuses every pass phrase: without a callback, OpenSSL would prompt on
// the controlling terminal for an encrypted key.
int TLSCredentialsNoPassPhrase(char*, int, int, void*)
{
    return -1;
}

struct sBIODeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct sX509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct sEVPKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, sBIODeleter> MemoryBIO(const QByteArray& bytes)
{
    return std::unique_ptr<BIO, sBIODeleter>(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// Qt 5 cannot tell whether a private key belongs to a certificate: it
// derives no public key from a private one and makes no signatures. The
// OpenSSL library that Qt's own TLS runs on can, for RSA and EC alike.
bool KeyBelongsToCertificate(const QByteArray& certificatePem, const QByteArray& keyPem)
{
    const auto certificateBIO = MemoryBIO(certificatePem);
    const auto keyBIO = MemoryBIO(keyPem);
    if (!certificateBIO || !keyBIO)
        return false;
    const std::unique_ptr<X509, sX509Deleter> certificate(
        PEM_read_bio_X509(certificateBIO.get(), nullptr, TLSCredentialsNoPassPhrase, nullptr));
    const std::unique_ptr<EVP_PKEY, sEVPKeyDeleter> key(
        PEM_read_bio_PrivateKey(keyBIO.get(), nullptr, TLSCredentialsNoPassPhrase, nullptr));
    const bool belongs = certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1;
    // A refusal leaves its reasons queued on this thread, where Qt would
    // read them as the cause of its next TLS error.
    ERR_clear_error();
    return belongs;
}

} // namespace

cTLSCredentials::eResult cTLSCredentials::Check(const QByteArray& certificatePem, const QByteArray& keyPem)
{
    mCertificate = QSslCertificate();
    mKey = QSslKey();
    if (certificatePem.isEmpty() || certificatePem.size() > MAX_FILE_SIZE)
        return BAD_CERTIFICATE;
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    const QSsl::KeyAlgorithm algorithm = certificate.publicKey().algorithm();
    if (certificate.isNull() || (algorithm != QSsl::Rsa && algorithm != QSsl::Ec))
        return BAD_CERTIFICATE;
    if (keyPem.isEmpty() || keyPem.size() > MAX_FILE_SIZE)
        return BAD_KEY;
    // Loaded as the certificate's kind, as the server loads it; a good key
    // of the other kind cannot belong to this certificate.
    const QSslKey key(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull()) {
        const QSsl::KeyAlgorithm other = algorithm == QSsl::Rsa ? QSsl::Ec : QSsl::Rsa;
        return QSslKey(keyPem, other, QSsl::Pem, QSsl::PrivateKey).isNull() ? BAD_KEY : KEY_MISMATCH;
    }
    if (!KeyBelongsToCertificate(certificatePem, keyPem))
        return KEY_MISMATCH;
    mCertificate = certificate;
    mKey = key;
    return OK;
}

const char* cTLSCredentials::ResultText(eResult result)
{
    switch (result) {
    case OK:
        return "";
    case BAD_CERTIFICATE:
        return "Certificate refused: not a PEM certificate with an RSA or EC key";
    case BAD_KEY:
        return "Key refused: not an unencrypted PEM RSA or EC private key";
    case KEY_MISMATCH:
        return "Key refused: it does not belong to the certificate";
    }
    return "Certificate and key refused";
}
