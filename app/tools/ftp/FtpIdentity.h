#pragma once
// The FTP server's TLS identity: an RSA 2048 key and a self-signed certificate kept in a folder
// of the data root ("<data root>/ftps/"). They are made once, at the first start, and loaded at
// every server start. GUI thread.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

struct FtpIdentity
{
    QSslKey key;
    QSslCertificate certificate;
    QString error; // why there is none; empty when usable

    bool isUsable() const { return !key.isNull() && !certificate.isNull(); }

    static constexpr const char *kKeyFile = "server.key";
    static constexpr const char *kCertificateFile = "server.crt";

    // Loads the pair from folder, first making it when neither file exists. A broken pair is
    // left as it is (the user may want to replace it) and reported in `error`.
    static FtpIdentity loadOrCreate(const QString &folder);
    // Writes a new key (mode 0600) and a certificate valid for ten years into folder.
    static bool create(const QString &folder, QString *error);
};
