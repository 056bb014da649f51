#include "cTLSCredentials.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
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
struct sSSLContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// Whether a TLS client can take the certificate's EC key: TLS signs with
// EC keys only on the named curves its signature schemes name (P-256,
// P-384, P-521). OpenSSL loads a key on any curve it knows (secp256k1, the
// Brainpool curves) and applies only its size to the security level, but no
// client offers those curves, so every handshake would fail. An RSA key
// passes here; its size is the security level's to judge.
bool CurveOfferedByTLS(X509* certificate)
{
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    if (!publicKey)
        return false;
    if (EVP_PKEY_get_base_id(publicKey) != EVP_PKEY_EC)
        return true;
    char group[80] = {};
    size_t length = 0;
    // No name: explicit curve parameters, which TLS does not sign with.
    if (EVP_PKEY_get_group_name(publicKey, group, sizeof group, &length) != 1 || length == 0)
        return false;
    const int curve = OBJ_txt2nid(group);
    return curve == NID_X9_62_prime256v1 || curve == NID_secp384r1 || curve == NID_secp521r1;
}

// Loads the certificate and key exactly as the server will present them
// (Qt's parsed objects, not the file: Qt and OpenSSL may each take another
// block of the same text) into a server context of the OpenSSL library
// that Qt's own TLS runs on. Qt 5 cannot tell whether a private key
// belongs to a certificate, nor whether TLS will serve a certificate at
// all; the context does both as every handshake's context does: it applies
// the library's security level to the certificate (key size, signature)
// and checks the key against it. The curve of an EC key is checked apart
// (CurveOfferedByTLS): the context takes curves no client offers.
cTLSCredentials::eResult CheckAsServed(const QSslCertificate& certificate, const QSslKey& key)
{
    const QByteArray der = certificate.toDer();
    const QByteArray keyPem = key.toPem();
    const auto* derBytes = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<X509, sX509Deleter> x509(d2i_X509(nullptr, &derBytes, long(der.size())));
    const std::unique_ptr<BIO, sBIODeleter> keyBIO(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    const std::unique_ptr<EVP_PKEY, sEVPKeyDeleter> pkey(
        keyBIO ? PEM_read_bio_PrivateKey(keyBIO.get(), nullptr, TLSCredentialsNoPassPhrase, nullptr) : nullptr);
    const std::unique_ptr<SSL_CTX, sSSLContextDeleter> context(SSL_CTX_new(TLS_server_method()));
    cTLSCredentials::eResult result = cTLSCredentials::OK;
    if (!x509)
        result = cTLSCredentials::BAD_CERTIFICATE;
    else if (!pkey)
        result = cTLSCredentials::BAD_KEY;
    else if (!context || SSL_CTX_use_certificate(context.get(), x509.get()) != 1 || !CurveOfferedByTLS(x509.get()))
        result = cTLSCredentials::NOT_SERVED; // a check that cannot run refuses too
    else if (SSL_CTX_use_PrivateKey(context.get(), pkey.get()) != 1
             || SSL_CTX_check_private_key(context.get()) != 1)
        result = cTLSCredentials::KEY_MISMATCH;
    // A refusal leaves its reasons queued on this thread, where Qt would
    // read them as the cause of its next TLS error.
    ERR_clear_error();
    return result;
}

} // namespace

cTLSCredentials::eResult cTLSCredentials::Check(const QByteArray& certificatePem, const QByteArray& keyPem)
{
    mCertificate = QSslCertificate();
    mKey = QSslKey();
    if (certificatePem.size() > MAX_FILE_SIZE)
        return CERTIFICATE_TOO_LARGE;
    if (certificatePem.isEmpty())
        return BAD_CERTIFICATE;
    const QSslCertificate certificate(certificatePem, QSsl::Pem);
    const QSsl::KeyAlgorithm algorithm = certificate.publicKey().algorithm();
    if (certificate.isNull() || (algorithm != QSsl::Rsa && algorithm != QSsl::Ec))
        return BAD_CERTIFICATE;
    if (keyPem.size() > MAX_FILE_SIZE)
        return KEY_TOO_LARGE;
    if (keyPem.isEmpty())
        return BAD_KEY;
    // Loaded as the certificate's kind, as the server loads it; a good key
    // of the other kind cannot belong to this certificate.
    const QSslKey key(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull()) {
        const QSsl::KeyAlgorithm other = algorithm == QSsl::Rsa ? QSsl::Ec : QSsl::Rsa;
        return QSslKey(keyPem, other, QSsl::Pem, QSsl::PrivateKey).isNull() ? BAD_KEY : KEY_MISMATCH;
    }
    const eResult served = CheckAsServed(certificate, key);
    if (served != OK)
        return served;
    mCertificate = certificate;
    mKey = key;
    return OK;
}

static_assert(cTLSCredentials::MAX_FILE_SIZE == 64 * 1024, "the too-large texts name the limit");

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
    case NOT_SERVED:
        return "Certificate refused: TLS will not serve it (key too short or signature too weak)";
    // The limit is MAX_FILE_SIZE.
    case CERTIFICATE_TOO_LARGE:
        return "Certificate refused: the file is larger than 64 KiB, too large for a certificate";
    case KEY_TOO_LARGE:
        return "Key refused: the file is larger than 64 KiB, too large for a key";
    }
    return "Certificate and key refused";
}
