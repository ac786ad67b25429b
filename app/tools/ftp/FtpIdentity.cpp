/*
 * Provides the server's TLS identity. loadOrCreate reads a PEM key and certificate from a folder.
 * When both files are missing, it first uses OpenSSL to create a 2048-bit RSA key and a
 * self-signed certificate. Every failure leaves an empty identity with a message in its error
 * field.
 */
#include "tools/ftp/FtpIdentity.h"

#include "ZDFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Lets std::unique_ptr release each OpenSSL object with its own free function, so every early
// return below frees what was made.
template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    // The pointer refers into the memory BIO; the QByteArray copies the bytes before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restricted before the first byte is written, so the key is never readable by others.
    if (!file.setPermissions(permissions))
        return false;
    // A short write cancels the save, leaving any existing file untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return ZDFile::commitSaveFile(file);
}

} // namespace

bool FtpIdentity::create(const QString &folder, QString *error)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no folder for the TLS identity");
        return false;
    }
    KeyPtr key(EVP_RSA_gen(2048));
    CertPtr cert(X509_new());
    if (!key || !cert) {
        *error = QStringLiteral("the TLS key could not be made");
        return false;
    }
    // Version field 2 means X.509 v3, since the field counts from 0.
    X509_set_version(cert.get(), 2);
    // The serial is the current epoch seconds masked to 31 bits, so it stays positive in a long.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Valid from one hour before now until ten 365-day years later.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Morvane FTP server"),
                               -1, -1, 0);
    // Issuer equals subject, and the certificate is signed with its own key below.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = QStringLiteral("the TLS certificate could not be signed");
        return false;
    }
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    BioPtr certBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !certBio || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(certBio.get(), cert.get()) != 1) {
        *error = QStringLiteral("the TLS identity could not be encoded");
        return false;
    }
    const QDir dir(folder);
    // The key file is readable by its owner only; the certificate is readable by all.
    if (!writeFile(dir.filePath(QLatin1String(kKeyFile)), bioBytes(keyBio.get()), QFile::ReadOwner | QFile::WriteOwner)
        || !writeFile(dir.filePath(QLatin1String(kCertificateFile)), bioBytes(certBio.get()),
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        *error = QStringLiteral("the TLS identity could not be written to ") + folder;
        return false;
    }
    return true;
}

FtpIdentity FtpIdentity::loadOrCreate(const QString &folder)
{
    FtpIdentity identity;
    const QDir dir(folder);
    const QString keyPath = dir.filePath(QLatin1String(kKeyFile));
    const QString certPath = dir.filePath(QLatin1String(kCertificateFile));
    if (folder.isEmpty()) {
        identity.error = QStringLiteral("no folder for the TLS identity");
        return identity;
    }
    // A new identity is made only when both files are missing; if just one exists, creation is
    // skipped and the open below fails with the read error.
    if (!QFileInfo::exists(keyPath) && !QFileInfo::exists(certPath) && !create(folder, &identity.error))
        return identity;

    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
        identity.error = QStringLiteral("the TLS identity in %1 cannot be read").arg(folder);
        return identity;
    }
    identity.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    identity.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    // If either part fails to parse, both are cleared, so callers get an empty identity with an
    // error naming the folder.
    if (!identity.isUsable()) {
        identity.key = QSslKey();
        identity.certificate = QSslCertificate();
        identity.error = QStringLiteral("the TLS identity in %1 is broken").arg(folder);
    }
    return identity;
}
